// The date fields and texts only the calendar's tests look at.
#pragma once
#include <cstdint>
#include <string>

extern uint16_t CurrentWeekday; // 0 Sunday ... 6 Saturday
extern std::string DayName;     // the weekday's name, as the date line shows it
