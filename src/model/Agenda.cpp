/*
 * Lays out a run of days once, as dates, date texts and a table by month and day, then tells from
 * a record's title which of those days it belongs to. The constructor fills these tables; the
 * lookups only read them and give -1 when no day fits.
 */
#include "model/Agenda.h"

#include "pc/Clock.h"
#include "storage/DateTexts.h"

Agenda::Agenda(int year, int month, int day, int days) {
    for (auto& row : DayOfMonthDay) row.fill(-1);
    days = std::clamp(days, 1, AgendaMostDays);
    for (int n = 0; n < days; ++n) {
        Dates.push_back({year, month, day});
        Texts.push_back(::DateText(month, day, year));
        DayOfText.emplace(Texts.back(), n); // the first of two days a century apart
        // A date outside the table, such as one in month 0, keeps its text but gets no cell, so no
        // reminder is found for it.
        if (month >= 1 && month <= Months && day >= 1 && day <= MonthDays)
            DayOfMonthDay[static_cast<std::size_t>(month)][static_cast<std::size_t>(day)] =
                static_cast<int16_t>(n);
        if (++day > DaysInMonth(year, month)) {
            day = 1;
            if (++month > Months) {
                month = 1;
                ++year;
            }
        }
    }
}

int Agenda::PageDay(const LengthText<80>& title) const {
    const std::string text = TextOf(title);
    if (Texts.size() == 1) return text == Texts.front() ? 0 : -1;
    const auto found = DayOfText.find(text);
    return found == DayOfText.end() ? -1 : found->second;
}

int Agenda::ReminderDay(const LengthText<80>& title) const {
    int month = 0, day = 0;
    ReminderDate(title, month, day);
    if (month < 1 || month > Months || day < 1 || day > MonthDays) return -1;
    return DayOfMonthDay[static_cast<std::size_t>(month)][static_cast<std::size_t>(day)];
}

bool Agenda::IsTodo(const LengthText<80>& title) {
    // A byte 0 shows as a blank, as every blank does.
    const std::string text = TextOf(title);
    // The length 2 is needed: without it the set would end at its own byte 0 and hold the blank
    // alone.
    return text.find_first_not_of(std::string(" \0", 2)) != std::string::npos;
}
