// The date fields and texts only the calendar's tests look at.
#pragma once
#include <cstdint>
#include <string>

extern uint16_t CurrentWeekday; // 0 Sunday ... 6 Saturday
extern std::string DayName;     // the weekday's name, as the date line shows it
// The date text: month/day/two-digit year without leading zeros, for example 1/5/93.
std::string DateText(int month, int day, int year);
