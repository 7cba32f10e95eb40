/*
 * Turns the host's clock into the program's date and time, handling dates as plain day counts.
 * DayNumber and CivilDate convert between a calendar date and a count, so shifting the date is one
 * addition of DayOffset. StartClock and SetDate write that offset; GetDate applies it to a fresh
 * host reading, so the program's date moves on when the host passes midnight. GetTime and
 * TimerTicks use the host's time unshifted.
 */
#include "pc/Clock.h"
#include "pc/ClockInternal.h"

#include "host/Host.h"

namespace {

// Days between the host's today and the selected date.
long DayOffset = 0;

// Day number of a Gregorian date (days since 1970-01-01).
long DayNumber(int year, int month, int day) {
    year -= month <= 2 ? 1 : 0;
    const long era = (year >= 0 ? year : year - 399) / 400;
    const long yoe = year - era * 400;
    // Years run from March here, which puts the leap day last. Five months from March hold 153
    // days, so April 1 gives (153 * 1 + 2) / 5 + 1 - 1 = 31, counted from 0.
    const long doy = (153L * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void CivilDate(long days, int& year, int& month, int& day) {
    days += 719468;
    const long era = (days >= 0 ? days : days - 146096) / 146097;
    const long doe = days - era * 146097;
    // Leap days come out before the division by 365. The last term counts only on the era's final
    // day: doe 146096 gives 145999 / 365 = 399, not 400.
    const long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(yoe + era * 400 + (month <= 2 ? 1 : 0));
}

long HostToday() {
    HostDateTime now = HostNow();
    return DayNumber(now.Year, now.Month, now.Day);
}

bool IsLeapYear(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

} // namespace

int DaysInMonth(int year, int month) {
    static constexpr int Lengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) return 0;
    return month == 2 && IsLeapYear(year) ? 29 : Lengths[month - 1];
}

int WeekdayOf(int year, int month, int day) {
    long days = DayNumber(year, month, day);
    // The remainder lies in -6..6, so adding 11 keeps it positive before 1970: day -1 gives 10 % 7
    // = 3, Wednesday.
    return static_cast<int>(((days % 7) + 11) % 7); // 1970-01-01 was a Thursday
}

void StartClock() {
    const long today = HostToday();
    const long first = DayNumber(FirstYear, 1, 1);
    const long last = DayNumber(LastYear, MonthsInYear, 31);
    // A host date of 2100-01-01 gives an offset of -1; one inside the range gives 0.
    DayOffset = (today < first ? first : today > last ? last : today) - today;
}

DosDate GetDate() {
    int year = 0, month = 0, day = 0;
    long today = HostToday() + DayOffset;
    CivilDate(today, year, month, day);
    return {static_cast<uint16_t>(year), static_cast<uint8_t>(month), static_cast<uint8_t>(day),
            static_cast<uint8_t>(WeekdayOf(year, month, day))};
}

bool SetDate(int year, int month, int day) {
    if (year < FirstYear || year > LastYear || month < 1 || month > MonthsInYear) return false;
    if (day < 1 || day > DaysInMonth(year, month)) return false;
    DayOffset = DayNumber(year, month, day) - HostToday();
    return true;
}

DosTime GetTime() {
    HostDateTime now = HostNow();
    return {static_cast<uint8_t>(now.Hour), static_cast<uint8_t>(now.Minute),
            static_cast<uint8_t>(now.Second), static_cast<uint8_t>(now.Millisecond / 10)};
}

uint32_t TimerTicks() {
    HostDateTime now = HostNow();
    uint64_t ms =
        ((now.Hour * 60ULL + now.Minute) * 60ULL + now.Second) * 1000ULL + now.Millisecond;
    // Multiplying first keeps the precision and needs the 64 bits: noon, 43200000 ms, gives
    // 786520.
    return static_cast<uint32_t>(ms * TicksPerDay / MsPerDay);
}

void DelayMs(int milliseconds) {
    if (milliseconds > 0) HostDelay(milliseconds);
}
