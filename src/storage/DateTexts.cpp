/*
 * Turns calendar dates into the short texts that note records carry in their Titles, and back
 * again. DateText and ReadDateText form a pair for the month/day/year text, and the reader accepts
 * only the writer's exact form. ReminderDate is looser: it picks digits from fixed positions and
 * checks no range.
 */
#include "storage/DateTexts.h"

#include "pc/Clock.h"
#include "storage/Numbers.h"

namespace {

constexpr int YearDigits = 2;

// A number of one or more digits with no leading zero; -1 for anything else.
int PlainNumber(std::string_view text) {
    // Two digits at most keep the value within 99, so the loop cannot overflow. "07" is refused
    // for its zero, as DateText would write "7".
    if (text.empty() || text.size() > YearDigits || text[0] == '0') return -1;
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

} // namespace

std::string DateText(int month, int day, int year) {
    const std::string yearText = std::to_string(year);
    const std::string shortYear = yearText.size() > 2 ? yearText.substr(2) : std::string();
    return std::to_string(month) + "/" + std::to_string(day) + "/" + shortYear;
}

bool ReadDateText(std::string_view text, int& year, int& month, int& day) {
    const std::size_t first = text.find('/');
    const std::size_t second = first == std::string_view::npos ? first : text.find('/', first + 1);
    if (second == std::string_view::npos) return false;
    // A third slash ends up in this part and fails its length or digit test.
    const std::string_view yearText = text.substr(second + 1);
    if (yearText.size() != YearDigits || yearText[0] < '0' || yearText[0] > '9' ||
        yearText[1] < '0' || yearText[1] > '9')
        return false;
    const int shortYear = (yearText[0] - '0') * 10 + (yearText[1] - '0');
    const int m = PlainNumber(text.substr(0, first));
    const int d = PlainNumber(text.substr(first + 1, second - first - 1));
    // 93 becomes 1993 and 5 becomes 2005. The full year has to be known before the day is checked,
    // because February's length depends on it.
    const int y = shortYear >= FirstCenturyYear ? 1900 + shortYear : 2000 + shortYear;
    if (m < 1 || d < 1 || d > DaysInMonth(y, m)) return false;
    // The results are set only after every check has passed, so a refused text leaves the caller's
    // values alone.
    year = y;
    month = m;
    day = d;
    return true;
}

void ReminderDate(const LengthText<80>& title, int& month, int& day) {
    // All 80 character positions are copied whatever the Title's length, so the fixed indexes
    // below stay in range. "3/07" gives 3 and 7.
    const std::string chars(title.Chars, sizeof title.Chars);
    std::string monthText, dayText;
    if (chars[1] == '/') {
        monthText = chars.substr(0, 1);
        dayText = chars.substr(2, 2);
    }
    if (chars[2] == '/') {
        monthText = chars.substr(0, 2);
        dayText = chars.substr(3, 2);
    }
    month = static_cast<int>(WholeNumber(monthText));
    day = static_cast<int>(WholeNumber(dayText));
}
