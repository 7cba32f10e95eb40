// The texts an item takes from a record's, and a record's from an item's: lines joined, a
// page's summary (its first line), a reminder's description and its Title. Plain text work,
// with no file behind it, so that the formats can use it too.
#pragma once
#include <string>
#include <string_view>
#include <vector>

std::string Joined(const std::vector<std::string>& lines); // with "\n" between
std::string FirstLine(const std::string& text);            // the first with text
// The year a reminder's recurrence is written from: a leap year, so 29 February recurs.
constexpr int ReminderBaseYear = 2000;
// The reminder's description: its Title past "m/d - ", or the whole Title.
std::string ReminderDescription(std::string_view title);
// A reminder Title for a month, a day and a description, typed as the start-up check reads
// it: two-digit month and day.
std::string ReminderTitle(int month, int day, std::string_view cp437Description);
