#include "model/Agenda.h"

#include "storage/DateTexts.h"

Agenda::Agenda(int year, int month, int day)
    : Month(month), Day(day), Date(::DateText(month, day, year)) {}

bool Agenda::IsPage(const LengthText<80>& title) const {
    return TextOf(title) == Date;
}

bool Agenda::IsReminder(const LengthText<80>& title) const {
    int month = 0, day = 0;
    ReminderDate(title, month, day);
    return month == Month && day == Day;
}

bool Agenda::IsTodo(const LengthText<80>& title) {
    // A byte 0 shows as a blank, as every blank does.
    const std::string text = TextOf(title);
    return text.find_first_not_of(std::string(" \0", 2)) != std::string::npos;
}
