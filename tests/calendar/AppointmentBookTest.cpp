/*
 * Drives the calendar through scripted runs and checks both what it stores in HAPPOINT.dat and
 * what it draws. A test typically builds a file with AppointmentFile, runs a script that opens the
 * calendar and ends the program, then reads records with TitleOf and BodyOf and probes single
 * pixels of the screenshots. A new file starts with two blank records, so the first page added is
 * record 2. Runs that set no date start on 5 January 1993, the day that January5 locates in the
 * grid. The last test draws text frames in its own process instead.
 */
#include "Headless.h"
#include "TestHelpers.h"
#include "pc/ClockInternal.h"

#include "calendar/AppointmentBook.h"
#include "pc/Clock.h"
#include "pc/Console.h"
#include "pc/Glyphs.h"
#include "pc/Graphics.h"
#include "ui/TextCells.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// A record is a Title of 81 bytes, one for its length and 80 for its characters, followed by a
// body of 1501 bytes: 81 + 1501 = 1582.
constexpr std::size_t RecordSize = 1582;
constexpr std::size_t BodyStart = 81;

// HAPPOINT.dat as start-up makes it, followed by the given records.
std::string AppointmentFile(const std::vector<std::string>& pages = {}) {
    // The two blank records come first, so pages[0] becomes record 2, pages[1] record 3 and so on.
    std::string bytes(2 * RecordSize, '\0');
    for (const std::string& page : pages) bytes += page;
    return bytes;
}

// Counts whole records: the division drops an incomplete one at the end, so a test that cares
// about such a tail has to compare the file size as well.
std::size_t Records(const std::string& file) {
    return file.size() / RecordSize;
}

std::string TitleOf(const std::string& file, std::size_t n) {
    const std::size_t at = n * RecordSize;
    // A record that is not completely there gives a text no Title in these tests has, so the
    // comparison fails with a readable message instead of substr throwing.
    if (at + RecordSize > file.size()) return "<missing>";
    // The first byte is the length. The cast keeps values above 127 from turning negative where
    // char is signed, which would become a huge count.
    return file.substr(at + 1, static_cast<uint8_t>(file[at]));
}

// Body positions 1 onwards up to the last non-NUL; position 0 must stay NUL.
std::string BodyOf(const std::string& file, std::size_t n) {
    const std::size_t at = n * RecordSize + BodyStart;
    if (at + 1501 > file.size()) return "<missing>";
    if (file[at] != '\0') return "<position 0 set>";
    std::string body = file.substr(at + 1, 1500);
    // For a body of NULs alone, find_last_not_of returns npos, and adding 1 wraps it to 0, so
    // everything is erased and the result is empty.
    body.erase(body.find_last_not_of('\0') + 1);
    return body;
}

// Builds the date as Titles hold it: no leading zeros in month and day, and two digits for the
// year. 5 January 1994 gives 1/5/94, and a year such as 2005 gets its zero back as 05.
std::string DateText(int year, int month, int day) {
    const std::string shortYear = std::to_string(year % 100);
    return std::to_string(month) + "/" + std::to_string(day) + "/" +
           (shortYear.size() == 1 ? "0" + shortYear : shortYear);
}

struct Point {
    int X, Y;
};

// Top-left of the day number in the month grid: day cells are 48 across, 24 down.
Point DayCell(int year, int month, int day) {
    // The index counts cells from the grid's first one, with the weekday of the 1st as the number
    // of cells left blank. Index 9, for example, is column 2 of the second week: X = 8 * (19 + 12)
    // = 248 and Y = 12 * (10 + 2) = 144.
    const int index = WeekdayOf(year, month, 1) + day - 1;
    return {8 * (19 + 6 * (index % 7)), 12 * (10 + 2 * (index / 7))};
}

// A corner of the cell that neither the number nor the marker touches.
int CellColour(const std::string& shot, Point cell) {
    return PpmPixel(shot, cell.X + 30, cell.Y + 16);
}

// Finds a pixel the glyph really sets, going row by row from the top; bit 0x80 is the leftmost
// column. Probing that pixel tells a drawn character from bare background. A blank glyph gives (0,
// 0), which proves nothing, so pass a character with set pixels.
Point FirstSetPixel(const uint8_t (&glyph)[8]) {
    for (int row = 0; row < 8; ++row)
        for (int col = 0; col < 8; ++col)
            if ((glyph[row] & (0x80 >> col)) != 0) return {col, row};
    return {0, 0};
}

Point FirstSetPixel14(const uint8_t (&glyph)[14]) {
    for (int row = 0; row < 14; ++row)
        for (int col = 0; col < 8; ++col)
            if ((glyph[row] & (0x80 >> col)) != 0) return {col, row};
    return {0, 0};
}

// The marker is character 27, drawn in colour 0 with its left edge 22 pixels into the cell. One of
// its set pixels is enough to tell it from the cell's background, whether the day is selected or
// not.
bool HasMarker(const std::string& shot, Point cell) {
    const Point p = FirstSetPixel(Glyph8x8[27]);
    return PpmPixel(shot, cell.X + 22 + p.X, cell.Y + p.Y) == 0;
}

// A set pixel of a character drawn at (x, y) has the colour.
int GlyphColour(const std::string& shot, int x, int y, unsigned char c) {
    const Point p = FirstSetPixel(Glyph8x8[c]);
    return PpmPixel(shot, x + p.X, y + p.Y);
}

// The page window's green header covers what is the month panel on the calendar screen.
bool PageWindowShown(const std::string& shot) {
    return PpmPixel(shot, 100, 85) == 2;
}

const Point January5 = DayCell(1993, 1, 5);

} // namespace

// Add stores the page behind the two blank records, which must stay zero, and marks the day as
// soon as the editor closes. The three Esc keys leave the editor, the calendar and the program in
// turn.
TEST(AppointmentBookPages, AddAppendsThePageOfTheSelectedDay) {
    TempDir dir;
    HeadlessRun run = RunHeadless(dir, "key c\nshot before.ppm\nkey a\ntype Hello\nkey Esc\n"
                                       "shot after.ppm\nkey Esc\nkey Esc\n");
    ASSERT_EQ(run.ExitCode, 0) << run.Output;
    const std::string file = dir.Read("HAPPOINT.dat");
    ASSERT_EQ(Records(file), 3u);
    EXPECT_EQ(file.substr(0, 2 * RecordSize), std::string(2 * RecordSize, '\0'));
    EXPECT_EQ(TitleOf(file, 2), "1/5/93");
    EXPECT_EQ(BodyOf(file, 2), "Hello");
    EXPECT_FALSE(HasMarker(dir.Read("before.ppm"), January5));
    EXPECT_TRUE(HasMarker(dir.Read("after.ppm"), January5));
    EXPECT_EQ(CellColour(dir.Read("after.ppm"), January5), 4);
}

// A page is stored even when nothing is typed into it: the Title alone makes the day count as
// having a page, so the marker appears and Enter opens the page window.
TEST(AppointmentBookPages, EmptyNewPageIsStoredMarkedAndShown) {
    TempDir dir;
    HeadlessRun run = RunHeadless(dir, "key c\nkey a\nkey Esc\nshot marked.ppm\nkey Enter\n"
                                       "shot page.ppm\nkey x\nshot back.ppm\nkey Esc\nkey Esc\n");
    ASSERT_EQ(run.ExitCode, 0) << run.Output;
    const std::string file = dir.Read("HAPPOINT.dat");
    ASSERT_EQ(Records(file), 3u);
    EXPECT_EQ(TitleOf(file, 2), "1/5/93");
    EXPECT_EQ(BodyOf(file, 2), "");
    EXPECT_TRUE(HasMarker(dir.Read("marked.ppm"), January5));
    const std::string page = dir.Read("page.ppm");
    EXPECT_TRUE(PageWindowShown(page));
    EXPECT_EQ(GlyphColour(page, 480, 78, 'U'), 4);
    EXPECT_FALSE(PageWindowShown(dir.Read("back.ppm")));
}

TEST(AppointmentBookPages, EnterShowsThePageTextAndUpdateEditsIt) {
    struct Case {
        const char* Name;
        const char* Keys;
        const char* Body;
    };
    // Typed text goes in at the start of the body, so X before Old gives XOld. In the last case
    // the second edit starts at the front again: A gives AOld, then B gives BAOld. Add on a day
    // that has a page edits that page, which is why the file stays at three records.
    const Case cases[] = {
        {"U on the calendar", "key u\ntype X\nkey Esc\n", "XOld"},
        {"U on the shown page", "key Enter\nkey U\ntype Y\nkey Esc\n", "YOld"},
        {"Enter, then another key", "key Enter\nkey x\n", "Old"},
        {"Add on a day with a page", "key a\ntype Z\nkey Esc\n", "ZOld"},
        {"Add twice", "key a\ntype A\nkey Esc\nkey a\ntype B\nkey Esc\n", "BAOld"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        dir.Write("HAPPOINT.dat", AppointmentFile({NoteRecordWith("1/5/93", "Old")}));
        // Each case first looks at the page and closes it with x, so its own keys start from the
        // calendar. Today's page has already opened the calendar at start-up, and the c then
        // changes nothing.
        HeadlessRun run = RunHeadless(dir, std::string("key c\nkey Enter\nshot page.ppm\nkey x\n") +
                                               c.Keys + "key Esc\nkey Esc\n");
        ASSERT_EQ(run.ExitCode, 0) << c.Name << run.Output;
        const std::string file = dir.Read("HAPPOINT.dat");
        EXPECT_EQ(Records(file), 3u) << c.Name;
        EXPECT_EQ(TitleOf(file, 2), "1/5/93") << c.Name;
        EXPECT_EQ(BodyOf(file, 2), c.Body) << c.Name;
        const std::string page = dir.Read("page.ppm");
        EXPECT_TRUE(PageWindowShown(page)) << c.Name;
        EXPECT_EQ(GlyphColour(page, 90, 108, 'O'), 0) << c.Name;
    }
}

TEST(AppointmentBookPages, DayWithoutPageLeavesTheFileAlone) {
    struct Case {
        const char* Name;
        const char* Keys;
    };
    // After Enter the next key is taken by the view, so the "a" adds nothing.
    const Case cases[] = {
        {"Enter consumes one key", "key Enter\nshot view.ppm\nkey a\n"},
        {"Update", "key u\n"},
        {"Delete answered y", "key d\nkey y\n"},
    };
    // The page belongs to the 6th while the 5th is selected, so a command that picked up a wrong
    // record would change these bytes.
    const std::string fixture = AppointmentFile({NoteRecordWith("1/6/93", "Other")});
    for (const Case& c : cases) {
        TempDir dir;
        dir.Write("HAPPOINT.dat", fixture);
        HeadlessRun run = RunHeadless(dir, std::string("key c\n") + c.Keys + "key Esc\nkey Esc\n");
        ASSERT_EQ(run.ExitCode, 0) << c.Name << run.Output;
        EXPECT_EQ(dir.Read("HAPPOINT.dat"), fixture) << c.Name;
        // The first case alone takes this screenshot; the others leave no view.ppm behind.
        if (dir.Exists("view.ppm")) {
            EXPECT_FALSE(PageWindowShown(dir.Read("view.ppm")));
        }
    }
}

// The pages are records 2, 3 and 4, and the day owns 2 and 4. Deleting clears both where they
// stand, so record 3 keeps its number. The page added afterwards goes to the end as record 5
// instead of filling a cleared one, which makes six records.
TEST(AppointmentBookPages, DeleteEmptiesEveryRecordOfTheDayInPlace) {
    TempDir dir;
    dir.Write("HAPPOINT.dat",
              AppointmentFile({NoteRecordWith("1/5/93", "One"), NoteRecordWith("1/6/93", "Keep"),
                               NoteRecordWith("1/5/93", "Two")}));
    HeadlessRun run = RunHeadless(dir, "key c\nkey d\nkey y\nshot deleted.ppm\nkey a\ntype N\n"
                                       "key Esc\nkey Esc\nkey Esc\n");
    ASSERT_EQ(run.ExitCode, 0) << run.Output;
    const std::string file = dir.Read("HAPPOINT.dat");
    ASSERT_EQ(Records(file), 6u);
    for (std::size_t n : {2u, 4u}) {
        EXPECT_EQ(TitleOf(file, n), "") << n;
        EXPECT_EQ(BodyOf(file, n), "") << n;
    }
    EXPECT_EQ(TitleOf(file, 3), "1/6/93");
    EXPECT_EQ(BodyOf(file, 3), "Keep");
    EXPECT_EQ(TitleOf(file, 5), "1/5/93");
    EXPECT_EQ(BodyOf(file, 5), "N");
    const std::string shot = dir.Read("deleted.ppm");
    EXPECT_FALSE(HasMarker(shot, January5));
    EXPECT_TRUE(HasMarker(shot, DayCell(1993, 1, 6)));
}

// Any answer that still wrote to the file would show here, since the whole file is compared and
// the marker has to remain.
TEST(AppointmentBookPages, DeleteAnsweredNoKeepsThePage) {
    TempDir dir;
    const std::string fixture = AppointmentFile({NoteRecordWith("1/5/93", "One")});
    dir.Write("HAPPOINT.dat", fixture);
    HeadlessRun run = RunHeadless(dir, "key c\nkey d\nkey n\nshot kept.ppm\nkey Esc\nkey Esc\n");
    ASSERT_EQ(run.ExitCode, 0) << run.Output;
    EXPECT_EQ(dir.Read("HAPPOINT.dat"), fixture);
    EXPECT_TRUE(HasMarker(dir.Read("kept.ppm"), January5));
}

// When HAPPOINT.dat cannot be opened again for the write, the program stops with the
// run-time error instead of dropping the edit without a word.
TEST(AppointmentBookPages, AWriteThatCannotOpenTheFileStopsTheProgram) {
    const std::string fixture = AppointmentFile({NoteRecordWith("1/5/93", "One")});
    // After the fault is armed: Update opens the file to find the page, to show it, to write.
    for (const char* keys :
         {"fault open 3 eio\nkey u\ntype X\nkey Esc\n", "fault open 1 eio\nkey d\nkey y\n"}) {
        TempDir dir;
        dir.Write("HAPPOINT.dat", fixture);
        // The error is armed after c, so opens made on the way into the calendar are not counted.
        // For the delete, the first open after that point is already the one for the write.
        HeadlessRun run = RunHeadless(dir, std::string("key c\n") + keys + "key Esc\nkey Esc\n");
        EXPECT_EQ(run.ExitCode, 103) << keys << run.Output;
        EXPECT_NE(run.Output.find("Runtime error 103 at WriteNoteRecord."), std::string::npos);
        EXPECT_EQ(dir.Read("HAPPOINT.dat"), fixture);
    }
}

// A page whose read fails when it is shown for the edit is refused with the error box, and
// nothing typed afterwards reaches the file.
TEST(AppointmentBookPages, APageThatCannotBeReadIsNeverWrittenOver) {
    TempDir dir;
    const std::string before = AppointmentFile({NoteRecordWith("1/5/93", "One")});
    dir.Write("HAPPOINT.dat", before);
    // The calendar's look for the page takes the first two reads; the third is the page shown
    // for the edit.
    HeadlessRun run = RunHeadless(dir, "key c\nfault read 3 eio\nkey u\n"
                                       "expect pixel 300 130 1\n" // the error box
                                       "key Space\ntype new\nkey Esc\nkey Esc\nkey Esc\n");
    // Exit code 0 also covers the pixel check inside the script: without the error box there, the
    // run would end with 71. Space closes the box, and the typed letters then go to the calendar
    // and not to an editor.
    ASSERT_EQ(run.ExitCode, 0) << run.Output;
    EXPECT_EQ(dir.Read("HAPPOINT.dat"), before);
}

TEST(AppointmentBookErase, YesRecreatesTheFileAndLaterPagesAreStored) {
    TempDir dir;
    dir.Write("HAPPOINT.dat",
              AppointmentFile({NoteRecordWith("1/5/93", "One"), NoteRecordWith("1/6/93", "Two")}));
    // Right moves to the 6th before Add, so the new page has to bear 1/6/93. It must be record 2,
    // straight behind two fresh blank records, which shows that the old pages are gone from the
    // file and not just emptied.
    HeadlessRun run = RunHeadless(dir, "key c\nkey Alt+F10\nshot question.ppm\nkey y\n"
                                       "shot erased.ppm\nkey Right\nkey a\ntype Z\nkey Esc\n"
                                       "key Esc\nkey Esc\n");
    ASSERT_EQ(run.ExitCode, 0) << run.Output;
    const std::string question = dir.Read("question.ppm");
    EXPECT_EQ(PpmPixel(question, 83, 146), 3);            // a blank cell of the cyan box
    const Point corner = FirstSetPixel14(Glyph8x14[218]); // the frame's top-left corner
    // Text column 10 and row 10, counted from 1, start at x 9 * 8 = 72 and y 9 * 14 = 126.
    EXPECT_EQ(PpmPixel(question, 72 + corner.X, 126 + corner.Y), 0);
    const std::string erased = dir.Read("erased.ppm");
    EXPECT_FALSE(HasMarker(erased, January5));
    EXPECT_FALSE(HasMarker(erased, DayCell(1993, 1, 6)));
    const std::string file = dir.Read("HAPPOINT.dat");
    ASSERT_EQ(Records(file), 3u);
    EXPECT_EQ(file.substr(0, 2 * RecordSize), std::string(2 * RecordSize, '\0'));
    EXPECT_EQ(TitleOf(file, 2), "1/6/93");
    EXPECT_EQ(BodyOf(file, 2), "Z");
}

// Nothing is added after the erase, so the file must be back to its two blank records by the
// answer alone. This run answers with a capital Y.
TEST(AppointmentBookErase, YesLeavesAFreshFileAtOnce) {
    TempDir dir;
    dir.Write("HAPPOINT.dat", AppointmentFile({NoteRecordWith("1/5/93", "One")}));
    HeadlessRun run = RunHeadless(dir, "key c\nkey Alt+F10\nkey Y\nkey Esc\nkey Esc\n");
    ASSERT_EQ(run.ExitCode, 0) << run.Output;
    EXPECT_EQ(dir.Read("HAPPOINT.dat"), AppointmentFile());
}

TEST(AppointmentBookErase, NoKeepsTheFile) {
    TempDir dir;
    const std::string fixture = AppointmentFile({NoteRecordWith("1/5/93", "One")});
    dir.Write("HAPPOINT.dat", fixture);
    HeadlessRun run = RunHeadless(dir, "key c\nkey Alt+F10\nkey n\nshot kept.ppm\nkey Esc\n"
                                       "key Esc\n");
    ASSERT_EQ(run.ExitCode, 0) << run.Output;
    EXPECT_EQ(dir.Read("HAPPOINT.dat"), fixture);
    EXPECT_TRUE(HasMarker(dir.Read("kept.ppm"), January5));
}

// Whatever the answer, later console text is drawn in its own colours again: the time popup's
// cells stay black around the time, not the question's cyan.
TEST(AppointmentBookErase, LaterConsoleTextKeepsItsBlackBackground) {
    // Both answers are tried because the question's colours have to be undone on either way out of
    // it.
    for (const char* answer : {"n", "y"}) {
        TempDir dir;
        HeadlessRun run =
            RunHeadless(dir, std::string("key c\nkey Alt+F10\nkey ") + answer +
                                 "\nkey Esc\nkey F2\nshot popup.ppm\nkey Esc\nkey Esc\n");
        ASSERT_EQ(run.ExitCode, 0) << run.Output;
        const std::string shot = dir.Read("popup.ppm");
        // Cell (32, 12) holds the first of the blanks before the time.
        for (int y = 154; y < 168; ++y)
            for (int x = 248; x < 256; ++x)
                ASSERT_EQ(PpmPixel(shot, x, y), Black)
                    << "answer " << answer << " at " << x << ", " << y;
    }
}

// A day is marked when the first 10 characters of a Title are its date text exactly, however
// many pages the file holds; the file is read in one pass per month shown.
TEST(AppointmentBookMoves, PageMarkersFollowTheTitles) {
    struct Case {
        const char* Name;
        std::vector<std::string> Titles;
        bool Marked;
    };
    // Record 402 holds the matching Title here, after two blank records and 400 pages of another
    // month.
    std::vector<std::string> many(400, "7/4/93");
    many.push_back("1/15/93");
    // Near misses are kept apart from matches: 1/15/93 with a blank behind it, with leading zeros
    // or with a four-digit year is another text. In FirstTenCharacters the first ten are the date
    // and three blanks, so the x itself is cut off, yet the blanks still prevent a match.
    const Case cases[] = {
        {"Twice", {"1/15/93", "2/1/93", "1/15/93"}, true},
        {"Once", {"1/15/93"}, true},
        {"FirstTenCharacters", {"1/15/93   x"}, false},
        {"Never", {"1/14/93", "1/15/1993", "01/15/93", "1/15/93 "}, false},
        {"PastThreeHundredFivePages", many, true},
    };
    for (const Case& c : cases) {
        std::vector<std::string> pages;
        for (const std::string& title : c.Titles) pages.push_back(NoteRecordWith(title, "x"));
        TempDir dir;
        dir.Write("HAPPOINT.dat", AppointmentFile(pages));
        HeadlessRun run = RunHeadless(dir, "key c\nshot grid.ppm\nkey Esc\nkey Esc\n");
        ASSERT_EQ(run.ExitCode, 0) << c.Name << "\n" << run.Output;
        const std::string shot = dir.Read("grid.ppm");
        EXPECT_EQ(HasMarker(shot, DayCell(1993, 1, 15)), c.Marked) << c.Name;
        // The neighbouring day shows that markers are not simply drawn on the whole grid.
        EXPECT_FALSE(HasMarker(shot, DayCell(1993, 1, 16))) << c.Name;
    }
}

// A host clock outside 1980-2099 starts the calendar on the nearest day inside; moves work and
// leaving puts that day back. Add then names the selected day.
TEST(AppointmentBookMoves, HostDatesOutsideTheServiceStartOnTheNearestDay) {
    struct Case {
        const char* Name;
        const char* Host;
        const char* Keys;
        const char* Title;
    };
    const Case cases[] = {
        {"Before1980", "1975-06-01", "", "1/1/80"},
        {"After2099", "2100-03-01", "", "12/31/99"},
        {"NextMonthFrom1980", "1975-06-01", "key PgDn\n", "2/1/80"},
        {"PreviousDayFrom2099", "2100-03-01", "key Left\n", "12/30/99"},
        {"LeavingPutsTheDayBack", "1975-06-01", "key PgDn\nkey Esc\nkey c\n", "1/1/80"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        HeadlessRun run = RunHeadless(dir, std::string("date ") + c.Host + "\nkey c\n" + c.Keys +
                                               "key a\nkey Esc\nkey Esc\nkey Esc\n");
        ASSERT_EQ(run.ExitCode, 0) << c.Name << "\n" << run.Output;
        const std::string file = dir.Read("HAPPOINT.dat");
        // The file starts out with its two blank records, so the last record is the page Add has
        // just written, and its Title tells which day was selected.
        EXPECT_EQ(TitleOf(file, Records(file) - 1), c.Title) << c.Name;
    }
}

// Each case selects a day, then Add writes a page whose Title names the day selected.
TEST(AppointmentBookMoves, KeysAndArrowsSelectDaysAndRefusedDatesChangeNothing) {
    struct Case {
        const char* Name;
        const char* Start;
        const char* Moves;
        int Year, Month, Day;
    };
    // A move is refused when its target day does not exist or lies outside 1980 to 2099, and the
    // selection then stays put. Down from 28 January would reach 35, and PgUp from 31 March would
    // need 31 February. Left, Right, Up and Down do not cross into another month. After the
    // refused Up on the 7th, Right still works and gives the 8th.
    const Case cases[] = {
        {"End: next year", "1993-01-05", "key End\n", 1994, 1, 5},
        {"Home: previous year", "1993-01-05", "key Home\n", 1992, 1, 5},
        {"PgUp into the previous year", "1993-01-05", "key PgUp\n", 1992, 12, 5},
        {"PgDn: next month", "1993-01-05", "key PgDn\n", 1993, 2, 5},
        {"PgDn into the next year", "1993-12-05", "key PgDn\n", 1994, 1, 5},
        {"Right: next day", "1993-01-05", "key Right\n", 1993, 1, 6},
        {"Left: previous day", "1993-01-05", "key Left\n", 1993, 1, 4},
        {"Down: next week", "1993-01-05", "key Down\n", 1993, 1, 12},
        {"Up: previous week", "1993-01-15", "key Up\n", 1993, 1, 8},
        {"Left on the 1st", "1993-01-01", "key Left\n", 1993, 1, 1},
        {"Right on the last day", "1993-01-31", "key Right\n", 1993, 1, 31},
        {"Down past the month's end", "1993-01-28", "key Down\n", 1993, 1, 28},
        {"Up on the 7th, then Right", "1993-01-07", "key Up\nkey Right\n", 1993, 1, 8},
        {"31 March to February", "1993-03-31", "key PgUp\n", 1993, 3, 31},
        {"29 February to another year", "1996-02-29", "key End\n", 1996, 2, 29},
        {"before 1980", "1980-01-05", "key Home\n", 1980, 1, 5},
        {"after 2099", "2099-06-05", "key End\n", 2099, 6, 5},
        {"click next day", "1993-01-05", "click 370 25\n", 1993, 1, 6},
        {"right-button click previous day", "1993-01-05", "click 460 25 right\n", 1993, 1, 4},
        {"click next week", "1993-01-05", "click 400 25\n", 1993, 1, 12},
        {"click previous week", "1993-01-15", "click 430 25\n", 1993, 1, 8},
        {"click previous month", "1993-01-05", "click 150 80\n", 1992, 12, 5},
        {"click next month", "1993-01-05", "click 470 80\n", 1993, 2, 5},
        {"a key over the arrow is no click", "1993-01-05", "move 370 25\nkey x\n", 1993, 1, 5},
    };
    for (const Case& c : cases) {
        TempDir dir;
        HeadlessRun run =
            RunHeadless(dir, std::string("date ") + c.Start + "\nkey c\n" + c.Moves +
                                 "shot moved.ppm\nkey a\nkey Esc\nkey Esc\nkey Esc\n");
        ASSERT_EQ(run.ExitCode, 0) << c.Name << run.Output;
        const std::string file = dir.Read("HAPPOINT.dat");
        // No appointment file exists at the start, so record 2 is the page this run added.
        EXPECT_EQ(TitleOf(file, 2), DateText(c.Year, c.Month, c.Day)) << c.Name;
        const std::string shot = dir.Read("moved.ppm");
        EXPECT_EQ(CellColour(shot, DayCell(c.Year, c.Month, c.Day)), 4) << c.Name;
        // Checks a neighbouring day as well, so that a grid painted wholly in the selection colour
        // fails. The 1st has no day before it, so the 2nd is taken.
        const int other = c.Day == 1 ? 2 : c.Day - 1;
        EXPECT_EQ(CellColour(shot, DayCell(c.Year, c.Month, other)), 7) << c.Name;
    }
}

TEST(AppointmentBookMoves, LeavingPutsTheOpeningDateBack) {
    TempDir dir;
    // End, PgDn and Right lead from 5 January 1993 to 6 February 1994. Opening the calendar a
    // second time has to start from 5 January 1993 again.
    HeadlessRun run = RunHeadless(dir, "key c\nkey End\nkey PgDn\nkey Right\nkey Esc\nkey c\n"
                                       "shot again.ppm\nkey a\nkey Esc\nkey Esc\nkey Esc\n");
    ASSERT_EQ(run.ExitCode, 0) << run.Output;
    EXPECT_EQ(TitleOf(dir.Read("HAPPOINT.dat"), 2), "1/5/93");
    const std::string shot = dir.Read("again.ppm");
    EXPECT_EQ(CellColour(shot, January5), 4);
    // In the January 1993 grid this cell holds Sunday the 3rd, since both Sundays fall on the same
    // place. It must be plain, with no selection left over from the earlier visit.
    EXPECT_EQ(CellColour(shot, DayCell(1994, 2, 6)), 7);
}

TEST(AppointmentBookMoves, HelpAndTheEscFieldAnswerKeysAndClicks) {
    struct Case {
        const char* Name;
        const char* Keys;
        bool Help, Calendar; // what the shot shows
    };
    // Help covers part of the calendar but not the point probed for it, so both flags are true
    // there. The two ESC cases differ in the mouse button alone.
    const Case cases[] = {
        {"H shows help page 3", "key H\nshot s.ppm\nkey x\n", true, true},
        {"a click on Help", "click 30 25\nshot s.ppm\nclick 300 200\n", true, true},
        {"a left click on the ESC field leaves", "click 20 5\nshot s.ppm\n", false, false},
        {"a right click on the ESC field does not", "click 20 5 right\nshot s.ppm\n", false, true},
    };
    for (const Case& c : cases) {
        TempDir dir;
        // Two Esc keys suit each case: if the click has already left the calendar, the first one
        // ends the program and the second is not needed.
        HeadlessRun run = RunHeadless(dir, std::string("key c\n") + c.Keys + "key Esc\nkey Esc\n");
        ASSERT_EQ(run.ExitCode, 0) << c.Name << run.Output;
        const std::string shot = dir.Read("s.ppm");
        EXPECT_EQ(PpmPixel(shot, 60, 300) == 7, c.Help) << c.Name;
        EXPECT_EQ(PpmPixel(shot, 120, 60) == 7, c.Calendar) << c.Name;
    }
}

TEST(AppointmentBookLarge, PagesPastTheThreeHundredFifthAreMarkedShownAndDeleted) {
    std::vector<std::string> pages;
    // The loop starts at 2, so n is also the record number in the file: today's page is record 350
    // and that of the 9th is record 320.
    for (int n = 2; n < 400; ++n)
        pages.push_back(n == 350   ? NoteRecordWith("1/5/93", "Far")
                        : n == 320 ? NoteRecordWith("1/9/93", "Nine")
                                   : NoteRecordWith("2/1/93", "x"));
    TempDir dir;
    dir.Write("HAPPOINT.dat", AppointmentFile(pages));
    // Today's page makes start-up open the calendar.
    HeadlessRun run = RunHeadless(dir, "shot open.ppm\nkey Enter\nshot page.ppm\nkey x\n"
                                       "key d\nkey y\nshot deleted.ppm\nkey Esc\nkey Esc\n");
    ASSERT_EQ(run.ExitCode, 0) << run.Output;
    // Three beeps are the alert for today's page, so start-up too has looked past the 305th
    // record.
    EXPECT_EQ(Beeps(run.Trace), 3);
    const std::string open = dir.Read("open.ppm");
    EXPECT_TRUE(HasMarker(open, January5));
    EXPECT_TRUE(HasMarker(open, DayCell(1993, 1, 9)));
    EXPECT_FALSE(HasMarker(open, DayCell(1993, 1, 8)));
    const std::string page = dir.Read("page.ppm");
    EXPECT_TRUE(PageWindowShown(page));
    EXPECT_EQ(GlyphColour(page, 90, 108, 'F'), 0);
    EXPECT_FALSE(HasMarker(dir.Read("deleted.ppm"), January5));
    const std::string file = dir.Read("HAPPOINT.dat");
    ASSERT_EQ(Records(file), 400u);
    EXPECT_EQ(TitleOf(file, 350), "");
    EXPECT_EQ(BodyOf(file, 350), "");
    // The other page beyond that point must come through the delete unchanged.
    EXPECT_EQ(TitleOf(file, 320), "1/9/93");
}

TEST(AppointmentBookPages, DamagedRecordsNeitherMatchNorStopTheProgram) {
    std::string damaged = NoteRecordWith("1/5/93", "Bad");
    // The length is read as 80, so the Title becomes 1/5/93 followed by NULs, which is not equal
    // to the date text.
    damaged[0] = static_cast<char>(200); // reads as all 80 characters
    TempDir dir;
    // The file is three records and 100 bytes long, so its end is not on a record boundary.
    dir.Write("HAPPOINT.dat", AppointmentFile({damaged}) + std::string(100, 'x'));
    HeadlessRun run = RunHeadless(dir, "key c\nshot open.ppm\nkey Enter\nkey x\nkey a\n"
                                       "type New\nkey Esc\nkey Esc\nkey Esc\n");
    ASSERT_EQ(run.ExitCode, 0) << run.Output;
    EXPECT_FALSE(HasMarker(dir.Read("open.ppm"), January5));
    const std::string file = dir.Read("HAPPOINT.dat");
    // The torn tail is filled with NULs to make record 3, and the new page becomes record 4, five
    // records in all. Writing straight after the 100 bytes would put the new page off the record
    // boundaries.
    ASSERT_EQ(file.size(), 5 * RecordSize); // the new page goes after the torn tail
    EXPECT_EQ(file.substr(2 * RecordSize, RecordSize), damaged);
    EXPECT_EQ(file.substr(3 * RecordSize, RecordSize),
              std::string(100, 'x') + std::string(RecordSize - 100, '\0'));
    EXPECT_EQ(TitleOf(file, 4), "1/5/93");
    EXPECT_EQ(BodyOf(file, 4), "New");
}

TEST(AppointmentBookStartUp, DisplayOptionDecidesWhetherTodaysPageOpensTheCalendar) {
    struct Case {
        int Option;
        bool Shown;
    };
    // Options 2 and 4 let today's page open the calendar at start-up, while 0 and 5 do not.
    const Case cases[] = {{2, true}, {4, true}, {0, false}, {5, false}};
    for (const Case& c : cases) {
        TempDir dir;
        dir.Write("HAPPOINT.dat", AppointmentFile({NoteRecordWith("1/5/93", "Today")}));
        dir.Write("dezo.cfg", ConfigWithDisplayOption(c.Option));
        HeadlessRun run = RunHeadless(dir, "shot first.ppm\nkey Esc\nshot second.ppm\nkey Esc\n");
        ASSERT_EQ(run.ExitCode, 0) << c.Option << run.Output;
        EXPECT_EQ(Beeps(run.Trace), c.Shown ? 3 : 0) << c.Option;
        // The month panel is light grey where the main screen has its desktop.
        EXPECT_EQ(PpmPixel(dir.Read("first.ppm"), 120, 60) == 7, c.Shown) << c.Option;
        // If the calendar was not opened, the first Esc has already ended the program and
        // second.ppm does not exist. If it was, that Esc must have led back to the main screen.
        if (c.Shown) {
            EXPECT_NE(PpmPixel(dir.Read("second.ppm"), 120, 60), 7) << c.Option;
        }
    }
}

TEST(AppointmentBookStartUp, CalendarEntryBeepsOnlyWhenTodayHasAPage) {
    struct Case {
        const char* Title;
        int Beeps;
    };
    // The last Title is a beginning of today's date text, which must not count as a match.
    const Case cases[] = {{"1/5/93", 3}, {"1/6/93", 0}, {"1/5/9", 0}};
    for (const Case& c : cases) {
        TempDir dir;
        dir.Write("HAPPOINT.dat", AppointmentFile({NoteRecordWith(c.Title, "Page")}));
        // Option 5 keeps start-up from opening the calendar, so the beeps counted come from
        // entering it with c.
        dir.Write("dezo.cfg", ConfigWithDisplayOption(5));
        HeadlessRun run = RunHeadless(dir, "key c\nkey Esc\nkey Esc\n");
        ASSERT_EQ(run.ExitCode, 0) << c.Title << run.Output;
        EXPECT_EQ(Beeps(run.Trace), c.Beeps) << c.Title;
    }
}

// The calendar that today's page opens at start-up marks every day of the month with a page,
// the first record's too, though the first record is not looked at for today's page.
TEST(AppointmentBookStartUp, TheCalendarOpenedAtStartMarksEveryDayWithAPage) {
    TempDir dir;
    // Built without AppointmentFile because the first two records carry Titles here. Today's page
    // is record 3, and the one of 2/4/93 belongs to a month that is not shown.
    dir.Write("HAPPOINT.dat", NoteRecordWith("1/7/93") + NoteRecordWith("1/3/93") +
                                  NoteRecordWith("2/4/93") + NoteRecordWith("1/5/93"));
    HeadlessRun run = RunHeadless(dir, "shot grid.ppm\nkey Esc\nkey Esc\n");
    ASSERT_EQ(run.ExitCode, 0) << run.Output;
    EXPECT_EQ(Beeps(run.Trace), 3);
    const std::string shot = dir.Read("grid.ppm");
    for (int day : {3, 5, 7}) EXPECT_TRUE(HasMarker(shot, DayCell(1993, 1, day))) << day;
    for (int day : {4, 6}) EXPECT_FALSE(HasMarker(shot, DayCell(1993, 1, day))) << day;
}

TEST(AppointmentBookStartUp, TodaysTitleOnTheFirstRecordOpensNothing) {
    TempDir dir;
    // A single Esc is enough to end the program, since the calendar has not opened on top of the
    // main screen.
    dir.Write("HAPPOINT.dat", NoteRecordWith("1/5/93") + NoteRecordWith("1/6/93"));
    HeadlessRun run = RunHeadless(dir, "shot first.ppm\nkey Esc\n");
    ASSERT_EQ(run.ExitCode, 0) << run.Output;
    EXPECT_EQ(Beeps(run.Trace), 0);
    EXPECT_NE(PpmPixel(dir.Read("first.ppm"), 120, 60), 7);
}

TEST(AppointmentBookTextScreen, FramesUseTheCodePageLineCharacters) {
    struct Case {
        int Style;
        unsigned char TopLeft, TopRight, BottomLeft, BottomRight, Across, Down;
    };
    const Case cases[] = {{0, 218, 191, 192, 217, 196, 179}, {1, 201, 187, 200, 188, 205, 186}};
    // Drawing happens in this process, so console graphics are turned on here and off again at the
    // end.
    ConsoleUseGraphics(true);
    for (const Case& c : cases) {
        ClearFramebuffer();
        FillTextCells(2, 2, 6, 5, ' ', 0, 3);
        DrawTextFrame(2, 2, 6, 5, 0, 3, c.Style);
        WriteTextAt(3, 3, "Hi");
        const std::vector<uint8_t> drawn = FramebufferCopy();
        // The first drawing is kept as a copy and the framebuffer cleared, so the expected picture
        // is built from nothing and missing characters cannot be hidden by the old ones.
        ClearFramebuffer();
        ConsoleSetColours(0, 3);
        for (int row = 2; row <= 5; ++row) {
            for (int column = 2; column <= 6; ++column) {
                const bool top = row == 2, bottom = row == 5, left = column == 2,
                           right = column == 6;
                // Later assignments win: edges replace the blank, corners replace the edges they
                // belong to, and the two letters stand inside the frame. Cell (2, 2), for example,
                // is first Across, then Down and finally TopLeft.
                unsigned char ch = ' ';
                if (top || bottom) ch = c.Across;
                if (left || right) ch = c.Down;
                if (top && left) ch = c.TopLeft;
                if (top && right) ch = c.TopRight;
                if (bottom && left) ch = c.BottomLeft;
                if (bottom && right) ch = c.BottomRight;
                if (row == 3 && column == 3) ch = 'H';
                if (row == 3 && column == 4) ch = 'i';
                ConsoleGoto(column, row);
                ConsoleWrite(std::string(1, static_cast<char>(ch)));
            }
        }
        const std::vector<uint8_t> expected = FramebufferCopy();
        EXPECT_EQ(drawn, expected) << "style " << c.Style;
    }
    ConsoleUseGraphics(false);
}
