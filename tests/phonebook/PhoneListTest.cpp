/*
 * Plays key and click scripts to the headless program over phone books written byte for byte, then
 * judges the screenshots and the book file left behind. RunBook stores a test's records as
 * HPHONE.dat, opens the book, plays the keys and leaves again; small helpers then look for text,
 * highlight and counter at fixed pixels. Where it matters which entry is current, a script ends by
 * deleting it, so that the file itself gives the answer. One test calls the name comparison
 * directly, without running the program.
 */
#include "phonebook/PhoneList.h"
#include "TestHelpers.h"
#include "pc/Graphics.h"
#include "phonebook/PhoneFixture.h"
#include "phonebook/PhoneListInternal.h"

#include <cstdio>
#include <gtest/gtest.h>

using namespace phonefixture;

namespace {

// The zero keeps names up to 99 equally long. ShowsText looks only at the cells of its own text,
// so an unpadded Name1 would also be found where Name10 stands.
std::string Numbered(int n) {
    char text[16];
    std::snprintf(text, sizeof text, "Name%02d", n);
    return text;
}

// Names count from 1 and the vector from 0: book[19] is Name20 with phone 555-20.
std::vector<PhoneRecord> NumberedBook(int count) {
    std::vector<PhoneRecord> book;
    for (int n = 1; n <= count; ++n) book.push_back(Entry(Numbered(n), "555-" + std::to_string(n)));
    return book;
}

// A list line: its number, name and phone at y = 14 * Row.
bool ListShows(const std::string& shot, int line, int number, const PhoneRecord& entry) {
    int y = 14 * (line + 2);
    return ShowsText(shot, 16, y, std::to_string(number), Black) &&
           ShowsText(shot, 64, y, TextOf(entry.Name), Black) &&
           ShowsText(shot, 296, y, TextOf(entry.Phone), Black);
}

// Only black counts, so the highlight's red does not make a line look used. The columns cover the
// number, the name and the first 13 characters of the phone, which starts at x 296.
bool LineEmpty(const std::string& shot, int line) {
    int y = 14 * (line + 2);
    for (int x = 16; x < 400; ++x)
        for (int dy = 0; dy < 8; ++dy)
            if (x != 40 && PpmPixel(shot, x, y + dy) == Black) return false; // 40: the divider
    return true;
}

bool HighlightOn(const std::string& shot, int line) {
    return PpmPixel(shot, 44, 37 + 14 * (line - 1)) == Red &&
           PpmPixel(shot, 625, 51 + 14 * (line - 1)) == Red;
}

// The phone book's counter, and through it the current entry.
bool CounterShows(const std::string& shot, int number, int total) {
    // TOTAL RECORDS tells this counter from the line find shows between matches. Six digits from x
    // 570 reach x 617, hence the looser check for the total.
    return ShowsText(shot, 120, 340, std::to_string(number), Black) &&
           ShowsText(shot, 450, 340, "TOTAL RECORDS", Black) &&
           DrawsText(shot, 570, 340, std::to_string(total), Black); // long totals cross x 615
}

// The two closing Esc leave the book and then the program, so the keys given must end on the
// book's own screen, not inside a list or a prompt.
HeadlessRun RunBook(const TempDir& dir, const std::vector<PhoneRecord>& book,
                    const std::string& keys) {
    // Written before the start, because start-up makes a book of one free entry when there is
    // none.
    dir.Write("HPHONE.dat", BookBytes(book));
    return RunHeadless(dir, OpenBook + keys + "key Esc\nkey Esc\n");
}

// Deleting the entry on screen shows which one find or the list left current.
void ExpectOnlyEmptied(const TempDir& dir, std::vector<PhoneRecord> book, std::size_t n) {
    // Works on its own copy of the book, with n counted from 0. A deleted entry stays in the file
    // as an all-zero record, so the later ones keep their places and the file its length.
    book[n] = PhoneRecord{};
    EXPECT_EQ(dir.Read("HPHONE.dat"), BookBytes(book)) << "expected record " << n + 1;
}

// For the key sm, records 2, 4 and 6 match. Osmond has the letters too late, S is shorter than the
// key, and Other lacks them.
const std::vector<PhoneRecord> SmBook = {Entry("Osmond", "1"), Entry("Smith", "2"),
                                         Entry("S", "3"),      Entry("SMALL", "4"),
                                         Entry("Other", "5"),  Entry("smart", "6")};

} // namespace

// Twenty is exactly one page, so the second l finds no further page and goes back to the book.
TEST(PhoneList, TwentyEntriesFillOnePageAndLClosesAtOnce) {
    std::vector<PhoneRecord> book = NumberedBook(20);
    TempDir dir;
    HeadlessRun run = RunBook(dir, book, "key l\nshot list.ppm\nkey l\nshot book.ppm\n");
    ASSERT_EQ(run.ExitCode, 0) << run.Output;
    std::string list = dir.Read("list.ppm");
    for (int line = 1; line <= 20; ++line)
        EXPECT_TRUE(ListShows(list, line, line, book[static_cast<std::size_t>(line - 1)])) << line;
    EXPECT_TRUE(ShowsText(list, 12, 12, " #      NAME                       NUMBER", 7));
    EXPECT_TRUE(DrawsText(list, 506, 11, "Enter", Red));
    EXPECT_TRUE(HighlightOn(list, 1));
    std::string back = dir.Read("book.ppm");
    EXPECT_TRUE(ShowsText(back, 152, 65, "Name01", Black));
    EXPECT_TRUE(CounterShows(back, 1, 20));
    // Looking at the list must not change a byte of the file.
    EXPECT_EQ(dir.Read("HPHONE.dat"), BookBytes(book));
}

// The first l opens the list, the capital L turns the page, and the third finds no page left and
// closes it.
TEST(PhoneList, TwentyFiveEntriesTakeASecondPage) {
    std::vector<PhoneRecord> book = NumberedBook(25);
    TempDir dir;
    HeadlessRun run = RunBook(dir, book, "key l\nkey L\nshot page2.ppm\nkey l\nshot book.ppm\n");
    ASSERT_EQ(run.ExitCode, 0) << run.Output;
    std::string page = dir.Read("page2.ppm");
    for (int line = 1; line <= 5; ++line)
        EXPECT_TRUE(ListShows(page, line, 20 + line, book[static_cast<std::size_t>(19 + line)]))
            << line;
    for (int line = 6; line <= 20; ++line) EXPECT_TRUE(LineEmpty(page, line)) << line;
    EXPECT_TRUE(HighlightOn(page, 1));
    EXPECT_TRUE(CounterShows(dir.Read("book.ppm"), 1, 25));
}

TEST(PhoneList, HighlightStopsAtTheFirstAndTwentiethLine) {
    std::vector<PhoneRecord> book = NumberedBook(25);
    TempDir dir;
    HeadlessRun run = RunBook(dir, book,
                              "key l\nkey Up\nshot top.ppm\n" + Repeat("key Down\n", 25) +
                                  "shot bottom.ppm\nkey Enter\nshot picked.ppm\nkey d\nkey y\n");
    ASSERT_EQ(run.ExitCode, 0) << run.Output;
    EXPECT_TRUE(HighlightOn(dir.Read("top.ppm"), 1));
    std::string bottom = dir.Read("bottom.ppm");
    EXPECT_TRUE(HighlightOn(bottom, 20));
    // Moving on must also remove the highlight from the line before.
    EXPECT_FALSE(HighlightOn(bottom, 19));
    EXPECT_TRUE(CounterShows(dir.Read("picked.ppm"), 20, 25));
    ExpectOnlyEmptied(dir, book, 19);
}

TEST(PhoneList, ShortPageHighlightStillReachesLineTwenty) {
    std::vector<PhoneRecord> book = NumberedBook(25);
    TempDir dir;
    HeadlessRun run = RunBook(dir, book,
                              "key l\nkey l\n" + Repeat("key Down\n", 22) +
                                  "shot bottom.ppm\nkey Enter\nshot book.ppm\n");
    ASSERT_EQ(run.ExitCode, 0) << run.Output;
    EXPECT_TRUE(HighlightOn(dir.Read("bottom.ppm"), 20));
    EXPECT_TRUE(CounterShows(dir.Read("book.ppm"), 1, 25)); // below the last entry: unchanged
}

TEST(PhoneList, EnterAndTheArrowButtonsPickALineOfTheSecondPage) {
    std::vector<PhoneRecord> book = NumberedBook(25);
    TempDir dir;
    HeadlessRun run = RunBook(dir, book,
                              "key l\nkey l\nclick 610 15\nclick 610 15 right\nclick 610 15\n"
                              "click 580 15\nshot list.ppm\nclick 520 15\nshot book.ppm\n"
                              "key d\nkey y\n");
    ASSERT_EQ(run.ExitCode, 0) << run.Output;
    EXPECT_TRUE(HighlightOn(dir.Read("list.ppm"), 3));
    EXPECT_NE(run.Trace.find("delay 100"), std::string::npos);
    std::string shot = dir.Read("book.ppm");
    EXPECT_TRUE(ShowsText(shot, 152, 65, "Name23", Black));
    EXPECT_TRUE(CounterShows(shot, 23, 25));
    ExpectOnlyEmptied(dir, book, 22);
}

// PgDn first makes entry 2 current, so a return to entry 1 on Esc would show.
TEST(PhoneList, EscClosesTheListAndKeepsTheEntry) {
    std::vector<PhoneRecord> book = NumberedBook(5);
    TempDir dir;
    HeadlessRun run = RunBook(dir, book, "key PgDn\nkey l\nkey Down\nkey Esc\nshot book.ppm\n");
    ASSERT_EQ(run.ExitCode, 0) << run.Output;
    EXPECT_TRUE(CounterShows(dir.Read("book.ppm"), 2, 5));
}

TEST(PhoneFind, NameBeginsWithTheKeyLettersAsCapitals) {
    struct Case {
        const char* Name;
        const char* Key;
        bool Matches;
    };
    // Case is ignored for plain letters, but the bytes 81 and 9a stay different. The literals are
    // split after \x81 because b and e are hex digits and would be read as part of the escape.
    const Case cases[] = {
        {"Smith", "sm", true},
        {"SMALL", "sm", true},
        {"smart", "SM", true},
        {"Osmond", "sm", false},
        {"S", "sm", false},
        {"", "", true},
        {"Anything", "", true},
        {"", "a", false},
        {"sm", "sm", true},
        {"\x81"
         "ber",
         "\x81", true},
        {"\x81"
         "ber",
         "\x9a", false},
        {"a-1", "A-1", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NameBeginsWith(c.Name, c.Key), c.Matches) << c.Name << " / " << c.Key;
}

// Space and x both step on, as the prompt asks for no particular key. Reaching the third and last
// match ends find by itself, so the usual counter is back without another key.
TEST(PhoneFind, SmFindsSmithSmallAndSmartAndEndsOnTheLast) {
    TempDir dir;
    HeadlessRun run = RunBook(dir, SmBook,
                              "key f\nshot ask.ppm\ntype sm\nkey Enter\nshot m1.ppm\nkey Space\n"
                              "shot m2.ppm\nkey x\nshot end.ppm\nkey d\nkey y\n");
    ASSERT_EQ(run.ExitCode, 0) << run.Output;
    EXPECT_TRUE(ShowsText(dir.Read("ask.ppm"), 96, 118, "  FIND : ", Black));
    struct Shown {
        const char* Shot;
        const char* Name;
        // Record is the number in the book and K the place among the matches: SMALL is record 4
        // but match 2 of 3.
        int Record, K;
    };
    for (Shown s : {Shown{"m1.ppm", "Smith", 2, 1}, Shown{"m2.ppm", "SMALL", 4, 2}}) {
        SCOPED_TRACE(s.Shot);
        std::string shot = dir.Read(s.Shot);
        EXPECT_TRUE(ShowsText(shot, 152, 65, s.Name, Black));
        EXPECT_TRUE(ShowsText(shot, 20, 340, "RECORD COUNT", Black));
        EXPECT_TRUE(ShowsText(shot, 120, 340, std::to_string(s.Record), Black));
        EXPECT_TRUE(ShowsText(shot, 192, 340, "PRESS KEY FOR NEXT RECORD FOUND", Black));
        EXPECT_TRUE(ShowsText(shot, 495, 340, std::to_string(s.K), Black));
        EXPECT_TRUE(ShowsText(shot, 520, 340, "OF", Black));
        EXPECT_TRUE(ShowsText(shot, 550, 340, "3", Black));
        // The match number at x 495 falls inside the cells of these words, so both cannot stand
        // there at once.
        EXPECT_FALSE(ShowsText(shot, 450, 340, "TOTAL RECORDS", Black));
    }
    std::string end = dir.Read("end.ppm");
    EXPECT_TRUE(ShowsText(end, 152, 65, "smart", Black));
    EXPECT_TRUE(CounterShows(end, 6, 6));
    ExpectOnlyEmptied(dir, SmBook, 5);
}

// Space moves from record 2 to record 4, and Esc ends the search there instead of going back to
// the entry current before it.
TEST(PhoneFind, EscAtTheSecondOfThreeMatchesKeepsTheSecond) {
    TempDir dir;
    HeadlessRun run = RunBook(dir, SmBook,
                              "key f\ntype sm\nkey Enter\nkey Space\nkey Esc\nshot end.ppm\n"
                              "key d\nkey y\n");
    ASSERT_EQ(run.ExitCode, 0) << run.Output;
    EXPECT_TRUE(CounterShows(dir.Read("end.ppm"), 4, 6));
    ExpectOnlyEmptied(dir, SmBook, 3);
}

// An empty key begins every name, even an empty one, so record number and match number run
// together. The nameless entry has a phone so that the screenshot can tell it is shown.
TEST(PhoneFind, EmptyKeyStepsThroughEveryEntryFreeOnesIncluded) {
    std::vector<PhoneRecord> book = {Entry("Ann", "1"), Entry("", "2"), Entry("Cy", "3")};
    TempDir dir;
    HeadlessRun run = RunBook(dir, book,
                              "key f\nkey Enter\nshot m1.ppm\nkey Space\nshot m2.ppm\nkey Space\n"
                              "shot end.ppm\nkey d\nkey y\n");
    ASSERT_EQ(run.ExitCode, 0) << run.Output;
    for (int k = 1; k <= 2; ++k) {
        std::string shot = dir.Read("m" + std::to_string(k) + ".ppm");
        EXPECT_TRUE(ShowsText(shot, 120, 340, std::to_string(k), Black)) << k;
        EXPECT_TRUE(ShowsText(shot, 495, 340, std::to_string(k), Black)) << k;
        EXPECT_TRUE(ShowsText(shot, 550, 340, "3", Black)) << k;
        EXPECT_TRUE(ShowsText(shot, 152, 78, std::to_string(k), Black)) << k; // the phone
    }
    EXPECT_TRUE(CounterShows(dir.Read("end.ppm"), 3, 3));
    ExpectOnlyEmptied(dir, book, 2);
}

// Two PgDn make record 3 current, so neither a jump to the first entry nor one to the last would
// pass. The capital F opens find too.
TEST(PhoneFind, NoMatchKeepsTheCurrentEntry) {
    TempDir dir;
    HeadlessRun run = RunBook(dir, SmBook,
                              "key PgDn\nkey PgDn\nkey F\ntype zz\nkey Enter\nshot end.ppm\n"
                              "key d\nkey y\n");
    ASSERT_EQ(run.ExitCode, 0) << run.Output;
    EXPECT_TRUE(CounterShows(dir.Read("end.ppm"), 3, 6));
    ExpectOnlyEmptied(dir, SmBook, 2);
}

// A book far past 16-bit record numbers still opens, lists and finds the right entries.
TEST(PhoneBigBook, HundredThousandEntriesOpenListAndFind) {
    constexpr int Count = 100000;
    std::vector<PhoneRecord> book;
    book.reserve(Count);
    char name[16];
    // Names count from 0 and records from 1, so Entry099999 is record 100000, well above the 65535
    // that 16 bits can hold.
    for (int n = 0; n < Count; ++n) {
        std::snprintf(name, sizeof name, "Entry%06d", n);
        book.push_back(Entry(name, std::to_string(n)));
    }
    TempDir dir;
    // The key entry09999 leaves one digit open, so it matches the ten names Entry099990 to
    // Entry099999. Space goes on to the second, Entry099991, and Esc keeps it as record 99992.
    HeadlessRun run = RunBook(dir, book,
                              "key End\nshot end.ppm\nkey l\nkey l\nshot list.ppm\nkey Esc\n"
                              "key f\ntype entry09999\nkey Enter\nshot find.ppm\nkey Space\n"
                              "key Esc\nshot found.ppm\n");
    ASSERT_EQ(run.ExitCode, 0) << run.Output;
    std::string end = dir.Read("end.ppm");
    EXPECT_TRUE(ShowsText(end, 152, 65, "Entry099999", Black));
    EXPECT_TRUE(CounterShows(end, 100000, 100000));
    // Although the last entry is current, the list starts at its first page, so the second l shows
    // number 21.
    EXPECT_TRUE(ListShows(dir.Read("list.ppm"), 1, 21, book[20]));
    std::string find = dir.Read("find.ppm");
    EXPECT_TRUE(ShowsText(find, 152, 65, "Entry099990", Black));
    EXPECT_TRUE(ShowsText(find, 550, 340, "10", Black));
    std::string found = dir.Read("found.ppm");
    EXPECT_TRUE(ShowsText(found, 152, 65, "Entry099991", Black));
    EXPECT_TRUE(CounterShows(found, 99992, 100000));
    EXPECT_EQ(RecordsIn(dir.Read("HPHONE.dat")), static_cast<std::size_t>(Count));
}
