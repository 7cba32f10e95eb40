// DOS date and time services and the millisecond delay.
// Set date never changes the machine's clock: the selected date is kept as a day offset
// from the host's today, and dates the DOS service refuses are refused here too.
#pragma once
#include <cstdint>

struct DosDate {
    uint16_t Year;
    uint8_t Month;
    uint8_t Day;
    uint8_t Weekday; // 0 Sunday ... 6 Saturday
};

struct DosTime {
    uint8_t Hour;
    uint8_t Minute;
    uint8_t Second;
    uint8_t Hundredths;
};

constexpr int MonthsInYear = 12;
constexpr uint64_t MsPerDay = 86400000;
constexpr uint32_t TicksPerDay = 1573040; // BIOS timer ticks from midnight to midnight

// The years the date service takes.
constexpr int FirstYear = 1980, LastYear = 2099;

// Start of the program: when the host's date lies outside the years the service takes, the
// program's date starts on the nearest day inside them. The host clock is never changed.
void StartClock();
DosDate GetDate();
// Returns false and changes nothing for years outside FirstYear-LastYear or days that do not
// exist.
bool SetDate(int year, int month, int day);
DosTime GetTime();
// BIOS timer count: ticks since midnight at 18.2 a second.
uint32_t TimerTicks();
void DelayMs(int milliseconds);

// Gregorian calendar helpers.
int DaysInMonth(int year, int month);
