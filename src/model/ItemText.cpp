/*
 * Plain string work on item texts; the two reminder functions are a pair, so a Title built from
 * month, day and description gives that description back when read.
 */
#include "model/ItemText.h"

#include <cstring>

namespace {
constexpr const char* ReminderSeparator = " - "; // between a reminder's date and description
} // namespace

std::string FirstLine(const std::string& text) {
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        // Empty lines are passed over, but one of blanks alone counts as text: "\n\nDentist" gives
        // "Dentist".
        if (end > start) return text.substr(start, end - start);
        start = end + 1;
    }
    return {};
}

std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) text += '\n';
        text += lines[i];
    }
    return text;
}

std::string ReminderDescription(std::string_view title) {
    const std::size_t slash = title.find('/');
    const std::size_t separator = title.find(ReminderSeparator);
    constexpr std::size_t MostDateCharacters = 5; // "mm/dd"
    // The separator must follow the slash and start by index 5: "3/14 - Call" splits at 4, while
    // "Tea and/or milk - now" has its separator at 15 and stays whole.
    if (slash == std::string_view::npos || separator == std::string_view::npos ||
        separator < slash || separator > MostDateCharacters)
        return std::string(title);
    return std::string(title.substr(separator + std::strlen(ReminderSeparator)));
}

std::string ReminderTitle(int month, int day, std::string_view cp437Description) {
    auto twoDigits = [](int n) { return std::string(n < 10 ? "0" : "") + std::to_string(n); };
    return twoDigits(month) + "/" + twoDigits(day) + ReminderSeparator +
           std::string(cp437Description);
}
