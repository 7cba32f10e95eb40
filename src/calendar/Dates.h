// Date texts, date lines and the month panel of the calendar.
#pragma once
#include "ui/ButtonRow.h"

#include <cstdint>
#include <string>
#include <vector>

// The selected date, as the date service last gave it.
extern uint16_t CurrentYear;
extern uint16_t CurrentMonth;
extern uint16_t CurrentDay;
extern std::string TodayText; // date text of the date fields, as appointment pages carry it
extern uint16_t MonthLength;  // days of the month the grid shows
// First 10 characters of the Title of every record of HAPPOINT.dat, in record order.
extern std::vector<std::string> DateKeys;

enum MonthArrow { EarlierMonthArrow, LaterMonthArrow };
// The month panel's arrows on its title strip, as the panel draws them and clicks find them.
extern const ButtonRow MonthArrows[2];

// Reads the system date into the four date fields and sets DayName.
void ReadSystemDate();
void MakeTodayText();
void DrawDateLine(int x, int y);
void DrawMonthFrame();
void DrawMonthGrid(int highlight);
