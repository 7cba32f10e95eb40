/*
 * Keeps the selected date in shared fields and draws the month panel from them. ReadSystemDate
 * refills the fields from the date service, and both the date line and the grid call it before
 * they draw. MakeTodayText only formats what the fields already hold. Drawing the grid moves the
 * service's date to the 1st for a moment and then puts it back.
 */
#include "calendar/Dates.h"
#include "calendar/DatesInternal.h"

#include "pc/Clock.h"
#include "pc/Console.h"
#include "pc/Graphics.h"
#include "screen/Draw.h"
#include "ui/Frame.h"

uint16_t CurrentYear = 0;
uint16_t CurrentMonth = 0;
uint16_t CurrentDay = 0;
uint16_t CurrentWeekday = 0;
std::string TodayText;
std::string DayName;
uint16_t MonthLength = 0;

const ButtonRow MonthArrows[2] = {
    {"", 0, LeftFlatArrow, {145, 75}, {140, 160, 70, 90}, AnyButton},
    {"", 0, RightFlatArrow, {445, 75}, {460, 480, 70, 90}, AnyButton},
};

namespace {

constexpr const char* DayNames[7] = {"SUNDAY",   "MONDAY", "TUESDAY", "WENDESDAY",
                                     "THURSDAY", "FRIDAY", "SATURDAY"};
constexpr const char* MonthNames[12] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                        "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};

// A month outside 1-12, such as the 0 the field holds before the first read, gives an empty name
// instead of an index outside the table.
const char* MonthName(int month) {
    return month >= 1 && month <= 12 ? MonthNames[month - 1] : "";
}

void StoreDate(const DosDate& date) {
    CurrentYear = date.Year;
    CurrentMonth = date.Month;
    CurrentDay = date.Day;
    CurrentWeekday = date.Weekday;
}

// The weekday of the 1st, asked of the date service by moving to it and back.
int FirstWeekday() {
    // The fields must be current on entry, because the year, month and day to return to come from
    // them. Rereading them at the end keeps fields and service in step.
    const uint16_t day = CurrentDay;
    SetDate(CurrentYear, CurrentMonth, 1);
    const int first = GetDate().Weekday;
    SetDate(CurrentYear, CurrentMonth, day);
    StoreDate(GetDate());
    return first;
}

void DrawDayCell(int day, int c, int r, int highlight, const PageDays& pages) {
    // Clearing the cell first wipes an earlier highlight or page marker.
    FillBox(8 * c - 2, 12 * r - 1, 8 * c + 33, 12 * r + 18, Black, LightGrey, SolidFill);
    if (day == CurrentDay && highlight == 1)
        FillBox(8 * c - 2, 12 * r - 1, 8 * c + 33, 12 * r + 18, Black, Red, SolidFill);
    DrawTextIn(8 * c, 12 * r, Black, std::to_string(day));
    if (pages[static_cast<std::size_t>(day)]) DrawTextIn(8 * c + 22, 12 * r, Black, "\x1b");
}

void DrawGridLines() {
    DrawLine(140, 70, 485, 70);
    DrawLine(140, 70, 140, 264);
    DrawLine(485, 70, 485, 264);
    for (int x : {190, 240, 290, 340, 385, 435}) DrawLine(x, 115, x, 264);
    for (int y : {115, 140, 165, 189, 214, 238, 264}) DrawLine(140, y, 485, y);
}

} // namespace

void ReadSystemDate() {
    StoreDate(GetDate());
    DayName = CurrentWeekday < 7 ? DayNames[CurrentWeekday] : "";
}

void MakeTodayText() {
    TodayText = DateText(CurrentMonth, CurrentDay, CurrentYear);
}

void DrawDateLine(int x, int y) {
    ReadSystemDate();
    DrawText(x - 80, y, DayName);
    DrawText(x, y, MonthName(CurrentMonth));
    DrawText(x + 30, y, std::to_string(CurrentDay));
    DrawText(x + 50, y, std::to_string(CurrentYear));
}

void DrawMonthFrame() {
    FillBox(100, 55, 525, 290, Black, LightGrey, SolidFill);
    FillBox(140, 70, 485, 93, Black, Green, SolidFill);
    SetPen(Black);
    DrawDateLine(320, 80);
    FillBox(526, 60, 535, 290, Black, Black, SolidFill);
    FillBox(108, 291, 535, 298, Black, Black, SolidFill);
    DrawLine(140, 93, 485, 93);
    DrawTitleRules();
    DrawText(130, 100, "   SUN   MON   TUE   WED   THR   FRI   SAT     ");
    DrawGridLines();
    DrawButtonRows(MonthArrows);
    DrawLine(170, 70, 170, 93);
    DrawLine(455, 70, 455, 93);
}

void DrawMonthGrid(int highlight, const PageDays& pages) {
    ReadSystemDate();
    // Columns count 8 pixels each: Sunday starts at 19 and each weekday is 6 further, so a month
    // beginning on Wednesday (3) starts at 37, x 296.
    int c = 19 + 6 * FirstWeekday();
    int r = 10;
    ConsoleSetColours(White, ConsoleBackground());
    MonthLength = static_cast<uint16_t>(DaysInMonth(CurrentYear, CurrentMonth));
    for (int day = 1; day <= MonthLength; ++day) {
        DrawDayCell(day, c, r, highlight, pages);
        c += 6;
        // Saturday sits at 55, so the step to 61 wraps to Sunday, one row (24 pixels) lower.
        if (c > 56) {
            c = 19;
            r += 2;
        }
    }
}
