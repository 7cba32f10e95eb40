/*
 * Checks the month/day/two-digit-year text both ways over the hundred years it can express, and
 * that other spellings are refused. A last test covers ReminderDate, which takes month and day
 * from the front of a reminder's title and gives 0 for a part it cannot read.
 */
#include "storage/DateTexts.h"

#include "pc/Clock.h"

#include <gtest/gtest.h>

namespace {

TEST(DateTexts, EveryDayOfTheHundredYearsReadsBackAsItself) {
    for (int year = 1980; year <= 2079; ++year)
        for (int month = 1; month <= 12; ++month)
            for (int day = 1; day <= DaysInMonth(year, month); ++day) {
                int y = 0, m = 0, d = 0;
                // DateText takes month, day, year, but ReadDateText fills year, month, day.
                ASSERT_TRUE(ReadDateText(DateText(month, day, year), y, m, d))
                    << DateText(month, day, year);
                ASSERT_EQ(y * 10000 + m * 100 + d, year * 10000 + month * 100 + day);
            }
}

TEST(DateTexts, OnlyTheTextDateTextWritesIsADate) {
    const char* const notDates[] = {"",        "1/5",     "01/5/93",  "1/05/93", "1/5/993",
                                    "1/5/9",   "13/1/93", "0/1/93",   "2/29/93", "2/30/00",
                                    "4/31/26", "1/5/9a",  "a/5/93",   "1/5/93 ", " 1/5/93",
                                    "1//93",   "1/5/-3",  "100/1/93", "Dentist", "1/5/93/1"};
    for (const char* text : notDates) {
        int y = 0, m = 0, d = 0;
        EXPECT_FALSE(ReadDateText(text, y, m, d)) << '"' << text << '"';
    }
    int y = 0, m = 0, d = 0;
    ASSERT_TRUE(ReadDateText("2/29/00", y, m, d)); // 2000 was a leap year
    EXPECT_EQ(y, 2000);
    // Years 80 to 99 belong to the 1900s and 00 to 79 to the 2000s.
    ASSERT_TRUE(ReadDateText("12/31/79", y, m, d));
    EXPECT_EQ(y, 2079);
    ASSERT_TRUE(ReadDateText("1/1/80", y, m, d));
    EXPECT_EQ(y, 1980);
}

TEST(DateTexts, ReminderDateReadsTheFixedPositions) {
    struct Case {
        const char* Title;
        int Month, Day;
    };
    // The month comes from characters 1 and 2, the day from 4 and 5. "7/04" still gives day 4, as
    // "4 " stands there, but "7/4 - x" has " -" and gives 0.
    const Case cases[] = {{"12/05 - Dentist", 12, 5},
                          {"7/04 - Picnic", 7, 4},
                          {"07/04 - x", 7, 4},
                          {"7/4 - x", 7, 0},
                          {"/ - ", 0, 0},
                          {"ab/cd", 0, 0},
                          {"", 0, 0}};
    for (const Case& c : cases) {
        LengthText<80> title{};
        SetText(title, c.Title);
        // Starts at -1 because 0 is a real result here.
        int month = -1, day = -1;
        ReminderDate(title, month, day);
        EXPECT_EQ(month, c.Month) << c.Title;
        EXPECT_EQ(day, c.Day) << c.Title;
    }
}

} // namespace
