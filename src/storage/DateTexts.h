// The dates the note records carry in their Titles: an appointment page's date text and a
// reminder's month and day.
#pragma once
#include "storage/Text.h"

#include <string>
#include <string_view>

// The date text: month/day/two-digit year without leading zeros, for example 1/5/93.
std::string DateText(int month, int day, int year);

// The years a two-digit year stands for: 80-99 are 1980-1999, 00-79 are 2000-2079.
constexpr int FirstCenturyYear = 80;
// A Title read back as the date text DateText writes, with the day valid for its month;
// false for any other text (leading zeros included: the calendar never finds such a page).
bool ReadDateText(std::string_view text, int& year, int& month, int& day);

// Month and day from the fixed positions of a reminder's Title, read whatever its length:
// "m/dd" or "mm/dd"; a text that is not a whole number gives 0.
void ReminderDate(const LengthText<80>& title, int& month, int& day);
