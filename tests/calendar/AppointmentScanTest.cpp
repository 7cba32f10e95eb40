#include "InTempDir.h"
#include "TestHelpers.h"
#include "calendar/AppointmentBook.h"
#include "calendar/AppointmentBookInternal.h"
#include "host/Faults.h"
#include "pc/Clock.h"
#include "storage/NoteFile.h"

#include <cerrno>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

std::string DayText(int day) {
    const DosDate today = GetDate();
    const std::string year = std::to_string(today.Year % 100);
    return std::to_string(today.Month) + "/" + std::to_string(day) + "/" +
           (year.size() == 1 ? "0" + year : year);
}

std::string PagesTitled(const std::vector<std::string>& titles) {
    std::string file;
    for (const std::string& title : titles) file += NoteRecordWith(title, "x");
    return file;
}

PageDays Days(const std::vector<int>& days) {
    PageDays set;
    for (int day : days) set[static_cast<std::size_t>(day)] = true;
    return set;
}

struct Seen {
    int64_t Record;
    std::string Title; // "<unreadable>" for none
};

class AppointmentScanTest : public InTempDir {
  protected:
    void TearDown() override {
        ClearFaults();
        ForgetScannedPages();
        InTempDir::TearDown();
    }

    std::vector<Seen> Scan() {
        std::vector<Seen> seen;
        const DosDate today = GetDate();
        ScanAppointmentPages("HAPPOINT.dat", Agenda(today.Year, today.Month, today.Day),
                             [&seen](const Agenda::Seen& page) {
                                 seen.push_back({page.Record, page.Page != nullptr
                                                                  ? TextOf(page.Page->Title)
                                                                  : "<unreadable>"});
                             });
        return seen;
    }

    // The same number of pages, every one on another day: a calendar that read the file
    // again would show only that day.
    void RewriteInPlace(int records) {
        Dir.Write("HAPPOINT.dat", PagesTitled(std::vector<std::string>(
                                      static_cast<std::size_t>(records), DayText(9))));
    }
};

} // namespace

// The pass shows every page in order, the first too, and the calendar opening after it shows
// the days the pass found without reading the file again.
TEST_F(AppointmentScanTest, TheCalendarAfterThePassTakesItsDays) {
    const std::vector<std::string> titles = {DayText(7),  DayText(3),        "13/5/93",
                                             DayText(31), DayText(5) + " x", DayText(5)};
    Dir.Write("HAPPOINT.dat", PagesTitled(titles));
    const std::vector<Seen> seen = Scan();
    ASSERT_EQ(seen.size(), titles.size());
    for (std::size_t i = 0; i < titles.size(); ++i) {
        EXPECT_EQ(seen[i].Record, static_cast<int64_t>(i));
        EXPECT_EQ(seen[i].Title, titles[i]);
    }
    EXPECT_EQ(RecordCount, 6);
    EXPECT_EQ(TextOf(NoteBuffer.Title), DayText(5)); // the last page, as reading leaves it
    RewriteInPlace(6);
    OpenCalendarPages();
    const int lastDay = DaysInMonth(GetDate().Year, GetDate().Month);
    EXPECT_EQ(ShownPageDays(), lastDay >= 31 ? Days({3, 5, 7, 31}) : Days({3, 5, 7}));
}

// Only the opening that follows the pass takes its days; the next one reads the file.
TEST_F(AppointmentScanTest, TheDaysAreTakenOnce) {
    Dir.Write("HAPPOINT.dat", PagesTitled({DayText(3)}));
    Scan();
    OpenCalendarPages();
    EXPECT_EQ(ShownPageDays(), Days({3}));
    RewriteInPlace(1);
    OpenCalendarPages();
    EXPECT_EQ(ShownPageDays(), Days({9}));
}

TEST_F(AppointmentScanTest, ForgottenDaysAreReadAgain) {
    Dir.Write("HAPPOINT.dat", PagesTitled({DayText(3)}));
    Scan();
    ForgetScannedPages();
    RewriteInPlace(1);
    OpenCalendarPages();
    EXPECT_EQ(ShownPageDays(), Days({9}));
}

// A file that changed its length after the pass is read again.
TEST_F(AppointmentScanTest, AFileOfAnotherLengthIsReadAgain) {
    Dir.Write("HAPPOINT.dat", PagesTitled({DayText(3)}));
    Scan();
    RewriteInPlace(2);
    OpenCalendarPages();
    EXPECT_EQ(ShownPageDays(), Days({9}));
}

// A page that cannot be read is shown as none and has no day, the pages after it do.
TEST_F(AppointmentScanTest, AnUnreadablePageIsNoPage) {
    Dir.Write("HAPPOINT.dat", PagesTitled({DayText(3), DayText(4), DayText(6)}));
    ArmFault(FaultKind::Read, 1, EIO); // the first read of the pass, which is the first page's
    const std::vector<Seen> seen = Scan();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].Title, "<unreadable>");
    EXPECT_EQ(seen[1].Title, DayText(4));
    RewriteInPlace(3);
    OpenCalendarPages();
    EXPECT_EQ(ShownPageDays(), Days({4, 6}));
}

// Without a file the pass shows nothing and leaves nothing for the calendar.
TEST_F(AppointmentScanTest, NoFileNoPages) {
    EXPECT_TRUE(Scan().empty());
    EXPECT_EQ(RecordCount, 0);
    OpenCalendarPages();
    EXPECT_EQ(ShownPageDays(), Days({}));
}
