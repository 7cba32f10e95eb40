/*
 * Runs the phone book in the headless program with scripts of keys and clicks, then checks the
 * shots it took and the bytes it left in HPHONE.dat. RunBook writes a book, opens it, plays the
 * keys and leaves; ExpectShowing checks an entry's name and the record counter on a shot. Tests
 * that edit make the same change in their own list of records and compare the whole file, so a
 * stray write to another entry fails too. TargetConversion alone calls the code directly, without
 * a run.
 */
#include "phonebook/PhoneBook.h"
#include "TestHelpers.h"
#include "pc/Graphics.h"
#include "phonebook/PhoneFixture.h"
#include "storage/Numbers.h"

#include <gtest/gtest.h>

using namespace phonefixture;

namespace {

// The letter begins the field texts, as in a-name and a-zip, so a text on screen or in the file
// tells which entry it belongs to.
std::vector<PhoneRecord> FiveFullEntries() {
    return {FullEntry("a"), FullEntry("b"), FullEntry("c"), FullEntry("d"), FullEntry("e")};
}

// The entry on screen, by its name and the record counter.
void ExpectShowing(const std::string& shot, const std::string& name, int number, int total) {
    EXPECT_TRUE(ShowsText(shot, 152, 65, name, Black)) << name;
    EXPECT_TRUE(ShowsText(shot, 20, 340, "   RECORD ", Black));
    EXPECT_TRUE(ShowsText(shot, 120, 340, std::to_string(number), Black)) << number;
    EXPECT_TRUE(ShowsText(shot, 450, 340, "TOTAL RECORDS", Black));
    EXPECT_TRUE(ShowsText(shot, 570, 340, std::to_string(total), Black)) << total;
}

HeadlessRun RunBook(const TempDir& dir, const std::vector<PhoneRecord>& book,
                    const std::string& keys) {
    // The keys have to end on the phone book's own screen: the first Esc added here leaves the
    // book and the second leaves the program.
    dir.Write("HPHONE.dat", BookBytes(book));
    return RunHeadless(dir, OpenBook + keys + "key Esc\nkey Esc\n");
}

} // namespace

TEST(PhoneBookScreen, OpensOnTheFirstEntryWithTheFormHighlightAndCounter) {
    TempDir dir;
    HeadlessRun run = RunBook(dir, FiveFullEntries(), "shot book.ppm\n");
    ASSERT_EQ(run.ExitCode, 0) << run.Output;
    std::string shot = dir.Read("book.ppm");
    ExpectShowing(shot, "a-name", 1, 5);
    EXPECT_TRUE(ShowsText(shot, 250, 2, "   PHONEBOOK", Black));
    EXPECT_TRUE(ShowsText(shot, 72, 91, " STREET   ", Black));
    EXPECT_TRUE(ShowsText(shot, 152, 130, "a-zip", Black));
    EXPECT_TRUE(ShowsText(shot, 72, 260, "a-note6", Black));
    // Two opposite corners of the frame, which spans one row of 13 pixels, from y = 62 to 75.
    EXPECT_EQ(PpmPixel(shot, 147, 62), Red); // the frame around NAME
    EXPECT_EQ(PpmPixel(shot, 574, 75), Red);
    EXPECT_TRUE(ShowsText(shot, 85, 21, "A", Red)); // the Add button's key letter
}

// Ten entries and one more: the total's cells hold "11" and nothing left of "10".
TEST(PhoneBookScreen, TwoDigitTotalsAreDrawnOnClearedCells) {
    std::vector<PhoneRecord> book;
    // No name is empty, so Add finds no free entry among the ten and appends the eleventh.
    for (int i = 0; i < 10; ++i) book.push_back(Entry("n" + std::to_string(i)));
    TempDir dir;
    HeadlessRun run = RunBook(dir, book, "key a\ntype Kim\nkey Esc\nshot book.ppm\n");
    ASSERT_EQ(run.ExitCode, 0) << run.Output;
    ExpectShowing(dir.Read("book.ppm"), "Kim", 11, 11);
}

TEST(PhoneBookScreen, StepsThroughTheEntries) {
    struct Step {
        const char* Event;
        int Shown; // 1-based
    };
    // The steps run in one session, each from where the last one ended, so adding or removing a
    // step changes what the later ones show. The repeated 3 and 1 check that paging stops at both
    // ends. The button at x = 570 goes forward and the one at 535 goes back, with either mouse
    // button.
    const Step steps[] = {
        {"key PgDn", 2},
        {"key PgDn", 3},
        {"key PgDn", 3},
        {"key PgUp", 2},
        {"key End", 3},
        {"key Home", 1},
        {"key PgUp", 1},
        {"click 570 300", 2},
        {"click 570 300", 3},
        {"click 535 300", 2},
        {"click 535 300 right", 1},
        {"click 570 300 right", 2},
    };
    std::vector<PhoneRecord> book = {FullEntry("a"), FullEntry("b"), FullEntry("c")};
    std::string script;
    for (std::size_t i = 0; i < std::size(steps); ++i)
        script += std::string(steps[i].Event) + "\nshot s" + std::to_string(i) + ".ppm\n";
    TempDir dir;
    HeadlessRun run = RunBook(dir, book, script);
    ASSERT_EQ(run.ExitCode, 0) << run.Output;
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE(std::string("step ") + std::to_string(i) + ": " + steps[i].Event);
        // Turns the entry number into its letter: 3 gives 'a' + 2, which is c.
        std::string tag(1, static_cast<char>('a' + steps[i].Shown - 1));
        ExpectShowing(dir.Read("s" + std::to_string(i) + ".ppm"), tag + "-name", steps[i].Shown, 3);
    }
}

TEST(PhoneBookScreen, OneEntryKeepsShowingRecordOne) {
    TempDir dir;
    HeadlessRun run = RunBook(dir, {Entry("Only", "1")},
                              "key PgDn\nkey PgUp\nkey Home\nkey End\nclick 570 300\n"
                              "click 535 300\nshot one.ppm\n");
    ASSERT_EQ(run.ExitCode, 0) << run.Output;
    ExpectShowing(dir.Read("one.ppm"), "Only", 1, 1);
    EXPECT_EQ(dir.Read("HPHONE.dat"), BookBytes({Entry("Only", "1")}));
}

TEST(PhoneBookScreen, DownAndUpMoveTheHighlightOverTheSixRows) {
    TempDir dir;
    // Five Downs lead from NAME to ZIP, and the two extra ones check that the highlight stops
    // there instead of wrapping round. The seven Ups, starting from row 5, check the same at the
    // top.
    const std::string script = Repeat("key Down\n", 7) + "shot down.ppm\nkey Up\nshot up.ppm\n" +
                               Repeat("key Up\n", 7) + "shot top.ppm\n";
    HeadlessRun run = RunBook(dir, FiveFullEntries(), script);
    ASSERT_EQ(run.ExitCode, 0) << run.Output;
    struct Expected {
        const char* Shot;
        int Row; // 1 NAME ... 6 ZIP
    };
    for (Expected e : {Expected{"down.ppm", 6}, Expected{"up.ppm", 5}, Expected{"top.ppm", 1}}) {
        std::string shot = dir.Read(e.Shot);
        // Each row is compared both ways, so the expected row is red and the other five are not.
        // Row 6 is sampled at y = 68 + 13 * 5 = 133.
        for (int row = 1; row <= 6; ++row)
            EXPECT_EQ(PpmPixel(shot, 147, 68 + 13 * (row - 1)) == Red, row == e.Row)
                << e.Shot << " row " << row;
    }
}

TEST(PhoneBookScreen, EscKeyAndEscCornerReturnToTheMainScreen) {
    for (const char* leave : {"key Esc", "click 20 5"}) {
        TempDir dir;
        dir.Write("HPHONE.dat", BookBytes({Entry("X")}));
        // RunBook would send one Esc too many here, since the event under test has already left
        // the book.
        HeadlessRun run = RunHeadless(dir, OpenBook + leave + "\nshot main.ppm\nkey Esc\n");
        ASSERT_EQ(run.ExitCode, 0) << leave << run.Output;
        EXPECT_TRUE(ShowsText(dir.Read("main.ppm"), 250, 2, "   MAIN SCREEN", Black)) << leave;
    }
}

TEST(PhoneBookScreen, HelpAndCalendarReturnToTheSameEntry) {
    // Both screens are opened once by key and once by button. Help is left with Space and the
    // calendar with Esc.
    for (const char* visit :
         {"key h\nshot away.ppm\nkey Space", "key C\nshot away.ppm\nkey Esc",
          "click 20 25\nshot away.ppm\nkey Space", "click 550 25\nshot away.ppm\nkey Esc"}) {
        SCOPED_TRACE(visit);
        TempDir dir;
        HeadlessRun run = RunBook(dir, FiveFullEntries(),
                                  std::string("key PgDn\n") + visit + "\nshot back.ppm\n");
        ASSERT_EQ(run.ExitCode, 0) << run.Output;
        // Without this check a visit that never left the entry would pass as well.
        EXPECT_FALSE(ShowsText(dir.Read("away.ppm"), 152, 65, "b-name", Black));
        ExpectShowing(dir.Read("back.ppm"), "b-name", 2, 5);
    }
}

TEST(PhoneBookAdd, IntoAnEmptyBookFillsRecordOne) {
    TempDir dir; // the first start creates the book with one free entry
    HeadlessRun run = RunHeadless(dir, OpenBook + "key a\ntype Smith\nkey Enter\ntype 555-1234\n"
                                                  "key Esc\nshot added.ppm\nkey Esc\nkey Esc\n");
    ASSERT_EQ(run.ExitCode, 0) << run.Output;
    EXPECT_EQ(dir.Read("HPHONE.dat"), BookBytes({Entry("Smith", "555-1234")}));
    ExpectShowing(dir.Read("added.ppm"), "Smith", 1, 1);
}

TEST(PhoneBookAdd, IntoAFreedEntryShowsItsOldPhone) {
    // The empty name marks the second entry as free although it still holds a phone. Add leaves
    // that phone in the form and saves it with the new name.
    std::vector<PhoneRecord> book = {FullEntry("a"), Entry("", "999-0000"), FullEntry("c")};
    TempDir dir;
    HeadlessRun run =
        RunBook(dir, book, "key a\nshot form.ppm\ntype Bob\nkey Esc\nshot added.ppm\n");
    ASSERT_EQ(run.ExitCode, 0) << run.Output;
    EXPECT_TRUE(ShowsText(dir.Read("form.ppm"), 152, 78, "999-0000", Black));
    book[1] = Entry("Bob", "999-0000");
    EXPECT_EQ(dir.Read("HPHONE.dat"), BookBytes(book));
    ExpectShowing(dir.Read("added.ppm"), "Bob", 2, 3);
}

TEST(PhoneBookAdd, WithoutAFreeEntryAppendsAtTheEnd) {
    std::vector<PhoneRecord> book = {FullEntry("a"), FullEntry("b")};
    TempDir dir;
    HeadlessRun run = RunBook(dir, book,
                              "key a\nshot form.ppm\ntype Carl\nkey Down\ntype 123\n"
                              "key Esc\nshot added.ppm\n");
    ASSERT_EQ(run.ExitCode, 0) << run.Output;
    EXPECT_FALSE(ShowsText(dir.Read("form.ppm"), 152, 65, "a-name", Black)); // an empty form
    book.push_back(Entry("Carl", "123"));
    EXPECT_EQ(dir.Read("HPHONE.dat"), BookBytes(book));
    ExpectShowing(dir.Read("added.ppm"), "Carl", 3, 3);
}

TEST(PhoneBookUpdate, FieldSequenceKeepsWhatWasTypedUpToEsc) {
    struct Case {
        const char* Name;
        std::string Keys;
        // Makes the expected edit on the test's own record. Lambdas without captures convert to
        // this plain function pointer.
        void (*Change)(PhoneRecord&);
    };
    std::string elevenEnters;
    for (int i = 0; i < 11; ++i) elevenEnters += "key Enter\n";
    // NAME, PHONE and STREET come first, ZIP is the sixth field and six note lines follow, twelve
    // in all. Typed text goes after what the field already holds. Six Downs from PHONE, the second
    // field, reach the eighth, NoteLines[1]; eleven Enters from NAME reach the twelfth,
    // NoteLines[5].
    const Case cases[] = {
        {"Esc on NAME", "type X\nkey Esc\n", [](PhoneRecord& r) { SetText(r.Name, "b-nameX"); }},
        {"Esc on STREET", "key Enter\nkey Enter\ntype Y\nkey Esc\n",
         [](PhoneRecord& r) { SetText(r.Street, "b-streetY"); }},
        {"Up steps back and stays on NAME", "key Enter\nkey Up\nkey Up\ntype Z\nkey Esc\n",
         [](PhoneRecord& r) { SetText(r.Name, "b-nameZ"); }},
        {"PgDn and PgUp step on", "key PgDn\nkey PgUp\ntype W\nkey Esc\n",
         [](PhoneRecord& r) { SetText(r.Street, "b-streetW"); }},
        {"Esc on a note line after typing in two fields",
         "type 1\nkey Down\ntype 2\nkey Down\nkey Down\nkey Down\nkey Down\nkey Down\n"
         "key Down\ntype 3\nkey Esc\n",
         [](PhoneRecord& r) {
             SetText(r.Name, "b-name1");
             SetText(r.Phone, "b-phone2");
             SetText(r.NoteLines[1], "b-note23");
         }},
        {"Enter on the sixth note line stays there",
         elevenEnters + "type A\nkey Enter\ntype B\nkey Esc\n",
         [](PhoneRecord& r) { SetText(r.NoteLines[5], "b-note6AB"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        std::vector<PhoneRecord> book = {FullEntry("a"), FullEntry("b"), FullEntry("c")};
        TempDir dir;
        HeadlessRun run = RunBook(dir, book, "key PgDn\nkey u\n" + c.Keys + "shot after.ppm\n");
        ASSERT_EQ(run.ExitCode, 0) << run.Output;
        c.Change(book[1]);
        EXPECT_EQ(dir.Read("HPHONE.dat"), BookBytes(book));
        ExpectShowing(dir.Read("after.ppm"), TextOf(book[1].Name), 2, 3);
    }
}

// A book shorter than one entry shows what there is; Update refuses it before anything is
// typed, and Add puts the new entry after it.
TEST(PhoneBookUpdate, AnEntryCutShortIsShownAndNeverWrittenOver) {
    const std::string cut = RecordBytes(Entry("Ann", "555")).substr(0, 500);
    TempDir dir;
    dir.Write("HPHONE.dat", cut);
    // The X is typed after the error box is closed: had Update opened the form all the same, it
    // would end up in the file.
    HeadlessRun run = RunHeadless(dir, OpenBook + "shot cut.ppm\nkey u\n"
                                                  "expect pixel 300 130 1\n" // the error box
                                                  "key Space\ntype X\nkey Esc\nkey Esc\n");
    ASSERT_EQ(run.ExitCode, 0) << run.Output;
    EXPECT_TRUE(ShowsText(dir.Read("cut.ppm"), 152, 65, "Ann", Black));
    EXPECT_EQ(dir.Read("HPHONE.dat"), cut);

    run = RunHeadless(dir, OpenBook + "key a\ntype Bo\nkey Esc\nkey Esc\nkey Esc\n");
    ASSERT_EQ(run.ExitCode, 0) << run.Output;
    const std::string after = dir.Read("HPHONE.dat");
    // The 500 bytes stay as they were, yet the new entry reads as the second of two records, so it
    // was placed a full entry's length from the start.
    ASSERT_EQ(RecordsIn(after), 2u);
    EXPECT_EQ(after.substr(0, cut.size()), cut);
    EXPECT_EQ(TextOf(RecordAt(after, 1).Name), "Bo");
}

TEST(PhoneBookDelete, EmptiesTheEntryInPlaceAndAddReusesIt) {
    std::vector<PhoneRecord> book = FiveFullEntries();
    TempDir dir;
    HeadlessRun run = RunBook(dir, book,
                              "key PgDn\nkey PgDn\nkey d\nshot ask.ppm\nkey y\nshot gone.ppm\n"
                              "key a\ntype New\nkey Esc\n");
    ASSERT_EQ(run.ExitCode, 0) << run.Output;
    std::string ask = dir.Read("ask.ppm");
    EXPECT_TRUE(ShowsText(ask, 96, 120, "  DO YOU REALLY WANT TO DELETE THIS RECORD. [Y/N] ? ", 7));
    EXPECT_EQ(PpmPixel(ask, 85, 112), Red);
    // Deleting keeps the entry's place: the counter still says 3 of 5, above all because later
    // entries do not move up, and the form is shown without the name.
    std::string gone = dir.Read("gone.ppm");
    EXPECT_TRUE(ShowsText(gone, 120, 340, "3", Black));
    EXPECT_TRUE(ShowsText(gone, 570, 340, "5", Black));
    EXPECT_FALSE(ShowsText(gone, 152, 65, "c-name", Black));
    EXPECT_TRUE(ShowsText(gone, 72, 65, " NAME   ", Black));
    // Expects a record with nothing but the new name. Add keeps what a free entry still holds, so
    // the delete itself must have cleared the other fields.
    book[2] = Entry("New");
    EXPECT_EQ(dir.Read("HPHONE.dat"), BookBytes(book));
}

TEST(PhoneBookDelete, AnyOtherAnswerChangesNothing) {
    std::vector<PhoneRecord> book = FiveFullEntries();
    TempDir dir;
    // Both d and D ask the question; n declines the first time and Enter the second.
    HeadlessRun run = RunBook(dir, book, "key PgDn\nkey d\nkey n\nkey D\nkey Enter\nshot s.ppm\n");
    ASSERT_EQ(run.ExitCode, 0) << run.Output;
    EXPECT_EQ(dir.Read("HPHONE.dat"), BookBytes(book));
    ExpectShowing(dir.Read("s.ppm"), "b-name", 2, 5);
}

TEST(PhoneBookMove, CopiesTheEntryOnScreenOverTheTarget) {
    struct Case {
        const char* Typed;
        const char* Answer;
        bool Written; // record 4 becomes a copy of record 2
    };
    // The target is the low 16 bits of the number: 65540 is 65536 + 4 and -65532 is -65536 + 4, so
    // both mean record 4. A dollar sign starts a hexadecimal number, and $80000004 is refused
    // because it does not fit a signed 32-bit number. Anything after the digits, even a blank,
    // spoils the number. Record 5 is refused as well, being the last one.
    const Case cases[] = {
        {"4", "y", true},         {"$4", "Y", true},         {"  +4", "y", true},
        {"65540", "y", true},     {"-65532", "y", true},     {"4", "n", false},
        {"5", "y", false},        {"6", "y", false},         {"0", "y", false},
        {"", "y", false},         {"4x", "y", false},        {"4 ", "y", false},
        {"$7FFF0004", "y", true}, {"$80000004", "y", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.Typed + "\" " + c.Answer);
        std::vector<PhoneRecord> book = FiveFullEntries();
        TempDir dir;
        // An empty text gets no type line at all, so Enter is pressed on an untouched field.
        std::string typed = *c.Typed ? std::string("type ") + c.Typed + "\n" : "";
        HeadlessRun run =
            RunBook(dir, book,
                    "key PgDn\nkey m\nshot from.ppm\n" + typed + "key Enter\nshot to.ppm\nkey " +
                        c.Answer + "\nshot after.ppm\n");
        ASSERT_EQ(run.ExitCode, 0) << run.Output;
        // The whole record is copied and the source stays, so entry 2 is then in the book twice.
        if (c.Written) book[3] = book[1];
        EXPECT_EQ(dir.Read("HPHONE.dat"), BookBytes(book));
        std::string from = dir.Read("from.ppm");
        EXPECT_TRUE(ShowsText(from, 96, 118, "MOVE FROM RECORD", 7));
        EXPECT_TRUE(ShowsText(from, 230, 118, "2", 14));
        EXPECT_TRUE(ShowsText(from, 270, 118, "TO", Black));
        std::string to = dir.Read("to.ppm");
        // The question comes up for each target, even an empty or impossible one, so a refusal
        // shows only in the unchanged file.
        EXPECT_TRUE(ShowsText(to, 96, 118, "THIS WILL OVERWRITE RECORD NUMBER ", 7));
        EXPECT_TRUE(ShowsText(to, 405, 118, "CONTINUE [Y/N] ?", 7));
        ExpectShowing(dir.Read("after.ppm"), "b-name", 2, 5);
    }
}

// Move reads the entry again: a display read that failed leaves nothing stale to copy, and a
// read that fails at the move itself is refused with the error box.
TEST(PhoneBookMove, CopiesTheEntryAsItIsInTheFileOrNothing) {
    // The place of the fault line decides which read fails: before PgDn it is the read that shows
    // entry 2, after Enter it is the one the move makes once y is pressed.
    const struct {
        const char* Name;
        std::string Keys;
        bool Written; // record 4 becomes a copy of record 2
    } cases[] = {
        {"after a failed display read",
         "fault read 1 eio\nkey PgDn\nkey m\ntype 4\nkey Enter\nkey y\n", true},
        {"when the move's own read fails",
         "key PgDn\nkey m\ntype 4\nkey Enter\nfault read 1 eio\nkey y\n"
         "expect pixel 300 130 1\nkey Space\n",
         false},
    };
    for (const auto& c : cases) {
        std::vector<PhoneRecord> book = FiveFullEntries();
        TempDir dir;
        HeadlessRun run = RunBook(dir, book, c.Keys);
        ASSERT_EQ(run.ExitCode, 0) << c.Name << run.Output;
        if (c.Written) book[3] = book[1];
        // Compared through EXPECT_TRUE, so a failure names the case without printing both files.
        EXPECT_TRUE(dir.Read("HPHONE.dat") == BookBytes(book)) << c.Name;
    }
}

TEST(PhoneBookMove, TargetConversion) {
    struct Case {
        const char* Text;
        uint16_t Target;
    };
    // Text that is no valid number gives 0, and so does a number whose low 16 bits are zero, such
    // as 65536. -1 gives 65535, but $FFFFFFFF does not fit a signed 32-bit number and gives 0.
    // Blanks are skipped before the number only.
    const Case cases[] = {
        {"4", 4},          {"  12", 12},       {"+7", 7},    {"-1", 65535}, {"$1F", 31},
        {"$ff", 255},      {"-$1", 65535},     {"65536", 0}, {"65537", 1},  {"2147483647", 65535},
        {"2147483648", 0}, {"-2147483648", 0}, {"", 0},      {"   ", 0},    {"-", 0},
        {"$", 0},          {"12a", 0},         {"1 2", 0},   {"12 ", 0},    {"x", 0},
        {"$FFFFFFFF", 0},  {"99999999999", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(MoveTargetOf(c.Text), c.Target) << '"' << c.Text << '"';
}

// A name whose length byte says 90, past the field's 80 places (a damaged or foreign file):
// the form and the list show its 80 characters as they show any name of 80, never the bytes
// of the next field, and looking at it changes nothing.
TEST(PhoneBookScreen, ANameLengthPastItsPlacesShowsItsEightyCharacters) {
    std::string name;
    for (int i = 0; i < 80; ++i) name += static_cast<char>('A' + i % 26);
    PhoneRecord damaged = Entry(name, "555-0101");
    // Changes the length byte alone; the 80 characters themselves stay intact.
    damaged.Name.Length = 90;
    const std::string book = BookBytes({damaged, Entry("Bob", "555-0202")});
    TempDir dir;
    dir.Write("HPHONE.dat", book);
    const HeadlessRun run =
        RunHeadless(dir, OpenBook + "shot form.ppm\nkey l\nshot list.ppm\nkey Esc\n"
                                    "key Esc\nkey Esc\n");
    ASSERT_EQ(run.ExitCode, 0) << run.Output;
    // As far as the form's frame and the list's number column.
    constexpr int FormColumns = (574 - 152) / 8, ListColumns = (296 - 64) / 8;
    // The form has room for 422 / 8 = 52 of the 80 characters, and the list for 232 / 8 = 29
    // before its number column.
    const std::string form = dir.Read("form.ppm");
    EXPECT_TRUE(ShowsText(form, 152, 65, name.substr(0, FormColumns), Black));
    EXPECT_TRUE(ShowsText(form, 152, 78, "555-0101", Black));
    const std::string list = dir.Read("list.ppm");
    EXPECT_TRUE(ShowsText(list, 64, 42, name.substr(0, ListColumns), Black));
    EXPECT_TRUE(DrawsText(list, 296, 42, "555-0101", Black));
    EXPECT_TRUE(ShowsText(list, 64, 56, "Bob", Black));
    EXPECT_EQ(dir.Read("HPHONE.dat"), book);
}
