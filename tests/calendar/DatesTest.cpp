/*
 * Checks the calendar's date texts, date line and month grid by setting the clock, drawing into
 * the framebuffer and reading pixels back. ShowMonth paints a month over a background of one known
 * colour, and the cell helpers turn a place in the grid into the pixels to look at. The clock, the
 * globals such as CurrentDay and the framebuffer are shared state, so a test sets the date before
 * it draws, and the fixture sets 5 January 1993 again afterwards.
 */
#include "calendar/Dates.h"
#include "TestHelpers.h"
#include "calendar/DatesInternal.h"
#include "pc/Clock.h"
#include "pc/Console.h"
#include "pc/ConsoleInternal.h"
#include "pc/Graphics.h"

#include <cstring>
#include <gtest/gtest.h>

namespace {

// Grid column and row of a cell (units of 8 and 12 pixels).
struct Cell {
    int C, R;
};

// Index 0 is the Sunday of the first row, and the grid has 42 places in six rows of seven. Index
// 36 gives column 19 + 6 * 1 = 25 and row 10 + 2 * 5 = 20.
Cell CellOf(int index) {
    return {19 + 6 * (index % 7), 10 + 2 * (index / 7)};
}

// A pixel of a cell's fill that neither the day number nor the marker covers.
int CellFill(Cell cell) {
    return GetPixel(8 * cell.C + 31, 12 * cell.R + 16);
}

// Looks for one black pixel in the 8 by 8 square that starts 22 pixels into the cell. The day
// number takes at most the first 16 pixels, so its black digits are not mistaken for a marker.
bool MarkerDrawn(Cell cell) {
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            if (GetPixel(8 * cell.C + 22 + x, 12 * cell.R + y) == 0) return true;
    return false;
}

// The date must be set before drawing, as DrawMonthGrid is given no month. A failed ASSERT ends
// this helper but not the test that called it.
void ShowMonth(int year, int month, int day, int highlight, const PageDays& pages = {}) {
    ASSERT_TRUE(SetDate(year, month, day));
    ClearFramebuffer();
    // Colour 9 underneath shows which places the grid paints.
    std::memset(Framebuffer, 9, sizeof Framebuffer);
    DrawMonthGrid(highlight, pages);
}

// A place counts as drawn when its fill is no longer the 9 that ShowMonth put underneath, so a
// month must be shown first.
std::vector<int> DrawnCells() {
    std::vector<int> drawn;
    for (int i = 0; i < 42; ++i)
        if (CellFill(CellOf(i)) != 9) drawn.push_back(i);
    return drawn;
}

class Dates : public ::testing::Test {
  protected:
    void TearDown() override { SetDate(1993, 1, 5); }
};

} // namespace

TEST_F(Dates, DateTextHasNoLeadingZerosAndTwoYearDigits) {
    struct Case {
        int Month, Day, Year;
        const char* Text;
    };
    const Case cases[] = {{1, 5, 1993, "1/5/93"},
                          {12, 25, 1993, "12/25/93"},
                          {3, 1, 2000, "3/1/00"},
                          {10, 9, 2009, "10/9/09"}};
    for (const Case& c : cases) {
        EXPECT_EQ(DateText(c.Month, c.Day, c.Year), c.Text);
        // MakeTodayText takes no arguments and reads these globals, so they are set by hand here,
        // without the clock. Both ways must give the same text.
        CurrentMonth = static_cast<uint16_t>(c.Month);
        CurrentDay = static_cast<uint16_t>(c.Day);
        CurrentYear = static_cast<uint16_t>(c.Year);
        MakeTodayText();
        EXPECT_EQ(TodayText, c.Text);
    }
}

TEST_F(Dates, ReadSystemDateNamesTheWeekday) {
    const char* names[7] = {"SUNDAY",   "MONDAY", "TUESDAY", "WENDESDAY",
                            "THURSDAY", "FRIDAY", "SATURDAY"};
    for (int day = 3; day <= 9; ++day) { // 3 January 1993 was a Sunday
        ASSERT_TRUE(SetDate(1993, 1, day));
        ReadSystemDate();
        EXPECT_EQ(CurrentYear, 1993);
        EXPECT_EQ(CurrentMonth, 1);
        EXPECT_EQ(CurrentDay, day);
        // Weekdays count from Sunday as 0, so the 3rd gives 0 and the 9th gives 6.
        EXPECT_EQ(CurrentWeekday, day - 3);
        EXPECT_EQ(DayName, names[day - 3]);
    }
}

TEST_F(Dates, DateLineDrawsItsFourParts) {
    ASSERT_TRUE(SetDate(1993, 1, 6));
    // A day that cannot be right: the 6 expected below shows that DrawDateLine reads the clock
    // itself.
    CurrentDay = 0;
    ClearFramebuffer();
    SetPen(1);
    DrawDateLine(500, 2);
    EXPECT_EQ(CurrentDay, 6);
    EXPECT_EQ(DayName, "WENDESDAY");
    const std::vector<uint8_t> drawn = FramebufferCopy();

    // The same line is drawn again from its four texts at their fixed places, so the whole picture
    // is compared and a stray pixel fails too.
    ClearFramebuffer();
    SetPen(1);
    DrawText(420, 2, "WENDESDAY");
    DrawText(500, 2, "JAN");
    DrawText(530, 2, "6");
    DrawText(550, 2, "1993");
    const std::vector<uint8_t> expected = FramebufferCopy();
    EXPECT_TRUE(drawn == expected);
}

TEST_F(Dates, GridStartsOnTheFirstWeekdayAndHasTheMonthsDays) {
    struct Case {
        int Year, Month, FirstIndex, Days;
    };
    const Case cases[] = {
        {1993, 8, 0, 31}, // Sunday first: column 19
        {2000, 1, 6, 31}, // Saturday first: column 55, six rows
        {1993, 1, 5, 31}, {1996, 2, 4, 29}, {2000, 2, 2, 29},
        {1993, 2, 1, 28}, {2010, 2, 1, 28}, {1993, 4, 4, 30},
    };
    for (const Case& c : cases) {
        ShowMonth(c.Year, c.Month, 1, 0);
        std::vector<int> expected;
        // The days must fill one unbroken run. February 1996 starts on a Thursday, index 4, and
        // has 29 days, so places 4 to 32 are expected and the other places keep colour 9.
        for (int i = 0; i < c.Days; ++i) expected.push_back(c.FirstIndex + i);
        EXPECT_EQ(DrawnCells(), expected) << c.Year << "-" << c.Month;
        EXPECT_EQ(MonthLength, c.Days) << c.Year << "-" << c.Month;
    }
    ShowMonth(1993, 8, 1, 0);
    EXPECT_EQ(GetPixel(8 * 19 + 31, 12 * 10 + 16), 7);
    ShowMonth(2000, 1, 1, 0);
    EXPECT_EQ(GetPixel(8 * 55 + 31, 12 * 10 + 16), 7);
    EXPECT_EQ(GetPixel(8 * 25 + 31, 12 * 20 + 16), 7); // the 31st, in the sixth row
}

TEST_F(Dates, GridDrawsDayNumbersInBlack) {
    ShowMonth(1993, 8, 1, 0);
    for (int d = 1; d <= 31; d += 10) {
        // August 1993 begins on a Sunday, so day d stands at index d - 1.
        Cell cell = CellOf(d - 1);
        ClearFramebuffer();
        std::memset(Framebuffer, 7, sizeof Framebuffer);
        SetPen(0);
        DrawText(8 * cell.C, 12 * cell.R, std::to_string(d));
        std::vector<int> expected;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 16; ++x)
                expected.push_back(GetPixel(8 * cell.C + x, 12 * cell.R + y));
        // The expected digits were drawn into the same framebuffer, so the month has to be painted
        // again before its pixels are read.
        ShowMonth(1993, 8, 1, 0);
        std::vector<int> got;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 16; ++x) got.push_back(GetPixel(8 * cell.C + x, 12 * cell.R + y));
        EXPECT_EQ(got, expected) << "day " << d;
    }
}

TEST_F(Dates, GridKeepsTheDateAndSetsTheConsoleColour) {
    ConsoleSetColours(3, 1);
    ShowMonth(1993, 12, 25, 0);
    DosDate now = GetDate();
    EXPECT_EQ(now.Year, 1993);
    EXPECT_EQ(now.Month, 12);
    EXPECT_EQ(now.Day, 25);
    EXPECT_EQ(CurrentDay, 25);
    EXPECT_EQ(CurrentWeekday, 6);
    EXPECT_EQ(DayName, "SATURDAY");
    // Drawing the grid leaves the foreground at 15, while the background of 1 set above stays.
    EXPECT_EQ(ConsoleForeground(), 15);
    EXPECT_EQ(ConsoleBackground(), 1);
}

TEST_F(Dates, PageMarkersStandOnTheDaysGiven) {
    PageDays pages;
    pages[15] = true;
    pages[31] = true;
    ShowMonth(1993, 1, 5, 0, pages);
    // January 1993 starts on a Friday, index 5, so day d stands at 5 + d - 1. The 16th and the
    // current day, the 5th, have no page and must stay without a marker.
    EXPECT_TRUE(MarkerDrawn(CellOf(5 + 14)));
    EXPECT_TRUE(MarkerDrawn(CellOf(5 + 30)));
    EXPECT_FALSE(MarkerDrawn(CellOf(5 + 15)));
    EXPECT_FALSE(MarkerDrawn(CellOf(5 + 4)));
}

TEST_F(Dates, HighlightMarksOnlyTheCurrentDay) {
    for (int highlight : {0, 1}) {
        ShowMonth(1993, 1, 20, highlight);
        int red = 0;
        for (int i = 0; i < 42; ++i)
            if (CellFill(CellOf(i)) == 4) ++red;
        // With highlight 0 no cell is red, with 1 exactly one is, and the next check shows that it
        // is the 20th.
        EXPECT_EQ(red, highlight);
        EXPECT_EQ(CellFill(CellOf(5 + 19)), highlight == 1 ? 4 : 7);
    }
}

TEST_F(Dates, MonthFrameDrawsPanelHeaderAndGrid) {
    ASSERT_TRUE(SetDate(1993, 1, 5));
    std::memset(Framebuffer, 9, sizeof Framebuffer);
    DrawMonthFrame();
    EXPECT_EQ(GetPixel(110, 60), 7);  // panel
    EXPECT_EQ(GetPixel(300, 72), 2);  // header strip
    EXPECT_EQ(GetPixel(530, 200), 0); // shadow right
    EXPECT_EQ(GetPixel(300, 295), 0); // shadow below
    EXPECT_EQ(GetPixel(190, 200), 0); // grid line
    EXPECT_EQ(GetPixel(191, 200), 7);
    EXPECT_EQ(GetPixel(300, 189), 0);
    EXPECT_EQ(GetPixel(35, 5), 0);
    EXPECT_EQ(GetPixel(175, 90), 2); // left arrow bar
    EXPECT_EQ(GetPixel(170, 90), 0); // its separator
    // Drawing the frame also brings the date globals up to date from the clock.
    EXPECT_EQ(CurrentDay, 5);
    EXPECT_EQ(DayName, "TUESDAY");
}
