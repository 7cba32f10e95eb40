// Date texts, date lines and the month panel of the calendar.
#pragma once
#include "ui/ButtonRow.h"

#include <cstdint>
#include <string>
#include <vector>

extern uint16_t CurrentYear;
extern uint16_t CurrentMonth;
extern uint16_t CurrentDay;
extern uint16_t CurrentWeekday; // 0 Sunday ... 6 Saturday
extern std::string TodayText;   // date text of the date fields, as appointment pages carry it
extern std::string DayName;
extern uint16_t MonthLength;
// First 10 characters of the Title of every record of HAPPOINT.dat, in record order.
extern std::vector<std::string> DateKeys;

enum MonthArrow { EarlierMonthArrow, LaterMonthArrow };
// The month panel's arrows on its title strip, as the panel draws them and clicks find them.
extern const ButtonRow MonthArrows[2];

// The date text: month/day/two-digit year without leading zeros, for example 1/5/93.
std::string DateText(int month, int day, int year);
// Reads the system date into the four date fields and sets DayName.
void ReadSystemDate();
void MakeTodayText();
void DrawDateLine(int x, int y);
void DrawMonthFrame();
void DrawMonthGrid(int highlight);
