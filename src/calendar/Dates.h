// Date texts, date lines and the month panel of the calendar.
#pragma once
#include "storage/DateTexts.h"
#include "ui/ButtonRow.h"

#include <bitset>
#include <cstdint>
#include <string>

// The selected date, as the date service last gave it.
extern uint16_t CurrentYear;
extern uint16_t CurrentMonth;
extern uint16_t CurrentDay;
extern std::string TodayText; // date text of the date fields, as appointment pages carry it
extern uint16_t MonthLength;  // days of the month the grid shows

enum MonthArrow { EarlierMonthArrow, LaterMonthArrow };
// The month panel's arrows on its title strip, as the panel draws them and clicks find them.
extern const ButtonRow MonthArrows[2];

// Reads the system date into the four date fields and sets DayName.
void ReadSystemDate();
void MakeTodayText();
void DrawDateLine(int x, int y);
void DrawMonthFrame();
// The days 1-31 of the month shown that have a page.
using PageDays = std::bitset<32>;
// The grid of the month the date service gives; days in pages carry the page marker.
void DrawMonthGrid(int highlight, const PageDays& pages);
