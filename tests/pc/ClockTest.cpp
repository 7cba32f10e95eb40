/*
 * Checks that SetDate accepts real dates from 1980 to 2099 and leaves the date alone when it
 * refuses, and that weekdays and month lengths follow the Gregorian calendar.
 */
#include "pc/Clock.h"
#include "pc/ClockInternal.h"

#include <gtest/gtest.h>

TEST(Clock, SetDateRefusesWhatTheDosServiceRefuses) {
    // A leap day as the starting date reveals a refused call that changes even one field.
    ASSERT_TRUE(SetDate(1996, 2, 29));
    struct Refused {
        int Year, Month, Day;
    };
    for (Refused r :
         {Refused{1993, 2, 29}, Refused{1979, 12, 31}, Refused{2100, 1, 1}, Refused{1996, 4, 31},
          Refused{1996, 1, 0}, Refused{1996, 13, 1}, Refused{1900, 2, 29}}) {
        EXPECT_FALSE(SetDate(r.Year, r.Month, r.Day)) << r.Year << "-" << r.Month << "-" << r.Day;
        DosDate d = GetDate();
        EXPECT_EQ(d.Year, 1996);
        EXPECT_EQ(d.Month, 2);
        EXPECT_EQ(d.Day, 29);
    }
    EXPECT_TRUE(SetDate(2000, 2, 29));
    EXPECT_TRUE(SetDate(2099, 12, 31));
    EXPECT_TRUE(SetDate(1980, 1, 1));
}

TEST(Clock, WeekdaysOfTheGregorianCalendar) {
    ASSERT_TRUE(SetDate(1993, 1, 5));
    EXPECT_EQ(GetDate().Weekday, 2); // a Tuesday
    ASSERT_TRUE(SetDate(2000, 3, 1));
    EXPECT_EQ(GetDate().Weekday, 3);
    // Weekdays count from 0 for Sunday to 6 for Saturday.
    EXPECT_EQ(WeekdayOf(1995, 10, 1), 0);
    EXPECT_EQ(WeekdayOf(1994, 1, 1), 6);
    EXPECT_EQ(DaysInMonth(1996, 2), 29);
    EXPECT_EQ(DaysInMonth(2010, 2), 28);
    EXPECT_EQ(DaysInMonth(2000, 2), 29);
    // 1900 is divisible by 100 but not by 400, so it has no leap day, while 2000 has one.
    EXPECT_EQ(DaysInMonth(1900, 2), 28);
}
