// today over the days ahead and search across the modules, end to end: the program run on a
// data directory, its output and exit status.
#include "DataTool.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// Each test writes record files into a fresh temporary directory, runs the program on it and
// compares exit status and standard output exactly. Data supplies the directory and the writer;
// TodayDays fills it inside its test body, while Search fills it in SetUp so that its
// parameterised cases and its two single tests share the same records. The expected statuses are 0
// when something is printed, 1 when nothing is due or found, and 2 for bad arguments or a failed
// read, even if other matches were printed.
constexpr int PageWidth = 49, ListWidth = 54;
constexpr std::size_t NoteSize = 1582;

// The fifteen list slots and the unused sixteenth, with slots set.
std::string ListWith(const std::vector<std::pair<int, std::string>>& slots) {
    // Slot n begins at byte n * NoteSize, so slot 2 is at 3164. Each record must be exactly
    // NoteSize bytes long, since replace would otherwise shift every slot after it.
    std::string file = EmptyRecords(16);
    for (const auto& [n, record] : slots)
        file.replace(static_cast<std::size_t>(n) * NoteSize, NoteSize, record);
    return file;
}

// The test framework builds a new fixture object for each test and each parameter, so Dir is never
// shared and no case sees files from another.
class Data : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(mkdir(Dir.File("data").c_str(), 0700), 0); }
    void Put(const std::string& name, const std::string& bytes) {
        Dir.Write("data/" + name, bytes);
    }
    TempDir Dir;
};

struct DayCase {
    std::string Name;
    std::string Arguments;
    std::string Environment;
    int ExitCode;
    std::string Out;
};

class TodayDays : public Data, public ::testing::WithParamInterface<DayCase> {};

// A week across the end of a month and a year: a page on its first and on its fourth day, a
// reminder on its second, one the day after it; the to-do list on the first day alone.
TEST_P(TodayDays, PrintsEachDayThatHoldsAnything) {
    // The pages stand out of date order, 1/2/27 before 12/30/26, while the output must run by day.
    // Two pages carry 12/30/26 and only the earlier one in the file is expected to print. The
    // first record is left empty because a page there is not read, as the search for "secret" also
    // shows.
    Put("HAPPOINT.dat", EmptyRecords(1) + PageWith("1/2/27", {"9:00 second"}, PageWidth) +
                            PageWith("12/30/26", {"first"}, PageWidth) +
                            PageWith("12/30/26", {"a later page of the day"}, PageWidth));
    // Seven days from 12/30 end on 1/5, so the reminder for 1/6 misses the range by one day.
    Put("HREMIND.DAT", ListWith({{2, PageWith("12/31 - Party", {}, ListWidth)},
                                 {4, PageWith("1/6 - Past the week", {}, ListWidth)}}));
    Put("HTODO.DAT", ListWith({{0, PageWith("Buy milk", {}, ListWidth)}}));
    const DayCase& c = GetParam();
    const DataRun run = RunData(Dir, "today " + c.Arguments, c.Environment);
    EXPECT_EQ(run.ExitCode, c.ExitCode) << run.Err;
    EXPECT_EQ(run.Out, c.Out);
    // A refused argument must leave standard output empty and explain itself on standard error;
    // the wording is left open.
    if (c.ExitCode == 2) {
        EXPECT_NE(run.Err, "");
    }
}

// Follows the date heading of the first day, hence the leading newline. The blank line at its end
// separates that day from the next one printed, so it fits only where another day follows.
const std::string Week = "\nAppointments:\n  first\n\nTo do:\n  Buy milk\n\n";

// Days with nothing on them, such as 1 January, get no heading. The to-do list belongs to the
// first day asked for, whatever its date, so it appears under 2 January when the range starts
// there. LC_ALL outranks LC_TIME and is emptied in the German case to let LC_TIME decide; only day
// and month names change, not the section headings.
INSTANTIATE_TEST_SUITE_P(
    Cases, TodayDays,
    ::testing::Values(
        DayCase{"WeekInC", "--date 2026-12-30 --days 7", "LC_ALL=C", 0,
                "Wed 30 Dec 2026" + Week + "Thu 31 Dec 2026\nReminders:\n  12/31 - Party\n\n" +
                    "Sat 2 Jan 2027\nAppointments:\n  9:00 second\n"},
        DayCase{"WeekInGerman", "--date 2026-12-30 --days 7", "LC_ALL= LC_TIME=de_DE.UTF-8", 0,
                "Mi 30 Dez 2026" + Week + "Do 31 Dez 2026\nReminders:\n  12/31 - Party\n\n" +
                    "Sa 2 Jan 2027\nAppointments:\n  9:00 second\n"},
        DayCase{"FormatForScripts", "--date 2026-12-31 --days 2 --format %F", "LC_ALL=C", 0,
                "2026-12-31\nReminders:\n  12/31 - Party\n\nTo do:\n  Buy milk\n"},
        DayCase{"OneDayIsTheDefault", "--date 2027-01-02", "LC_ALL=C", 0,
                "Sat 2 Jan 2027\nAppointments:\n  9:00 second\n\nTo do:\n  Buy milk\n"},
        DayCase{"NoDaysIsNoNumber", "--days 0", "", 2, ""},
        DayCase{"MoreDaysThanAYear", "--days 366", "", 2, ""},
        DayCase{"DaysAreANumber", "--days 7x", "", 2, ""}),
    CaseName());

// A user's login shell before the organiser first ran: nothing is due, nothing is found, and
// nothing is made.
TEST_F(Data, AMissingDataDirectoryHoldsNothing) {
    for (const char* command : {"today", "today --days 7", "search x"}) {
        // SetUp has made "data", so the run is pointed at another name that does not exist.
        const DataRun run = RunData(Dir, command, "", "not-made");
        EXPECT_EQ(run.ExitCode, 1) << command << run.Err;
        EXPECT_EQ(run.Out + run.Err, "") << command;
    }
    EXPECT_FALSE(Dir.Exists("not-made"));
}

struct SearchCase {
    std::string Name;
    std::string Arguments;
    int ExitCode;
    std::string Out;
};

class Search : public Data, public ::testing::WithParamInterface<SearchCase> {
  protected:
    // Every module with a line to find, in code page 437: é 82, è 8A, û 96, ß E1, ö 94, and a
    // box of double lines (C9 CD BB).
    void SetUp() override {
        // The base version must run first, as Put writes into the directory it makes.
        Data::SetUp();
        // Literals are split after an escape when a hex digit follows: "\x82e" would be read as
        // one escape, not as byte 82 and the letter e. The second entry has no name lines and
        // counts as free, so its "plumber" must never be found.
        Put("HPHONE.dat",
            PhoneRecordWith({"Ren\x82 Dupont", "555-1234"}, {"", "likes cr\x8Ame br\x96l\x82"
                                                                 "e"}) +
                PhoneRecordWith({}, {"a free entry's plumber"}) +
                PhoneRecordWith({"Bob Stra\xE1"
                                 "e",
                                 "555-9"}));
        Put("HAPPOINT.dat",
            PageWith("secret", {"secret"}, PageWidth) +
                PageWith("12/20/26", {"9:00 Caf\x82 Paris", "\xC9\xCD\xCD\xBB box"}, PageWidth));
        Put("HJOURNAL.DAT",
            PageWith("12/19/26", {"the plumber came", "Hauptstrasse 5"}, ListWidth));
        Put("Hnote.dat", PageWith("Groceries", {"M\x94hren for Soren"}, ListWidth));
        Put("HTODO.DAT", ListWith({{1, PageWith("Call the plumber", {}, ListWidth)}}));
        Put("HREMIND.DAT", ListWith({{0, PageWith("12/24 - Gift for Ann", {}, ListWidth)}}));
        Put("HFACTS.DAT", ListWith({{0, PageWith("Shoe size 44", {}, ListWidth)}}));
    }
};

TEST_P(Search, FindsEveryLineThatHoldsTheText) {
    const SearchCase& c = GetParam();
    const DataRun run = RunData(Dir, "search " + c.Arguments);
    EXPECT_EQ(run.ExitCode, c.ExitCode) << run.Err;
    EXPECT_EQ(run.Out, c.Out);
}

// Output lines read module, title, matching line. Matching ignores case and accents, and ß equals
// ss, so "straße" also finds "Hauptstrasse". Text that the code page cannot hold, such as the euro
// sign, is merely not found and gives 1, while blank text or an unknown module gives 2. Naming a
// module twice prints its matches once.
INSTANTIATE_TEST_SUITE_P(
    Cases, Search,
    ::testing::Values(
        SearchCase{"CapitalsAndNoAccent", "RENE", 0, "phone: René Dupont: René Dupont\n"},
        SearchCase{"AccentsOfTheirOwn", "'CRÊME BRÜLÊE'", 0,
                   "phone: René Dupont: likes crème brûlée\n"},
        SearchCase{"AnAccentLetterCodePage437Lacks", "cafÈ", 0,
                   "calendar: 12/20/26: 9:00 Café Paris\n"},
        SearchCase{"SharpSBothWays", "straße", 0,
                   "phone: Bob Straße: Bob Straße\njournal: 12/19/26: Hauptstrasse 5\n"},
        SearchCase{"UmlautAndStroke", "'möhren for søren'", 0,
                   "note: Groceries: Möhren for Soren\n"},
        SearchCase{"BoxDrawingMatchesItself", "═╗", 0, "calendar: 12/20/26: ╔══╗ box\n"},
        SearchCase{"BoxDrawingIsNoEqualsSign", "'='", 1, ""},
        SearchCase{"EveryModuleHoldingIt", "plumber", 0,
                   "todo: Call the plumber: Call the plumber\n"
                   "journal: 12/19/26: the plumber came\n"},
        SearchCase{"OnlyTheModulesNamed", "plumber --module journal --module journal", 0,
                   "journal: 12/19/26: the plumber came\n"},
        SearchCase{"ListsAndFacts", "'e 4' --module reminders --module facts", 0,
                   "facts: Shoe size 44: Shoe size 44\n"},
        SearchCase{"ARecordThatHoldsNoPage", "secret", 1, ""},
        SearchCase{"NoneFound", "zebra", 1, ""},
        SearchCase{"ACharacterTheDataCannotHold", "'€uro'", 1, ""},
        SearchCase{"NoModuleOfThatName", "x --module diary", 2, ""},
        SearchCase{"NothingButBlanks", "'  '", 2, ""}, SearchCase{"NoText", "", 2, ""}),
    CaseName());

// --json: one object a line that a script reads, the matches in characters of the line.
TEST_F(Search, JsonLinesAScriptReads) {
    const DataRun run = RunData(Dir, "search E --json --module phone --module calendar");
    ASSERT_EQ(run.ExitCode, 0) << run.Err;
    Dir.Write("out.json", run.Out);
    // The script sits in single quotes for the shell, so its own strings use double quotes.
    // Slicing each line by its offsets proves they count characters: é in "René Dupont" is 3 to 4,
    // whereas UTF-8 byte offsets 3 to 5 would also take the space.
    const std::string read = "python3 -c 'import json,sys\n"
                             "for l in open(sys.argv[1], encoding=\"utf-8\"):\n"
                             "  o = json.loads(l)\n"
                             "  print(o[\"module\"], o[\"record\"], o[\"title\"],"
                             " \"|\".join(o[\"line\"][b:e] for b, e in o[\"matches\"]))' '" +
                             Dir.File("out.json") + "' > '" + Dir.File("read.txt") + "'";
    ASSERT_EQ(std::system(read.c_str()), 0) << run.Out;
    // Record numbers count from 1 and include skipped records: Bob is 3 although the free entry
    // before him yields nothing, and the calendar page is 2.
    EXPECT_EQ(Dir.Read("read.txt"), "phone 1 René Dupont e|é\n"
                                    "phone 1 René Dupont e|è|e|é|e\n"
                                    "phone 3 Bob Straße e\n"
                                    "calendar 2 12/20/26 é\n");
}

// A record that cannot be read is said, the rest still searched, and the status is 2.
TEST_F(Search, AFileThatCannotBeReadIsSaidAndTheRestSearched) {
    // The only "plumber" in the phone file is in the free entry, so losing that file changes the
    // status and standard error but not the matches printed.
    const DataRun run = RunData(Dir, "search plumber", "PAPERLANTERN_FAULT='read 1'");
    EXPECT_EQ(run.ExitCode, 2);
    EXPECT_NE(run.Err.find("cannot read HPHONE.dat"), std::string::npos) << run.Err;
    EXPECT_EQ(run.Out, "todo: Call the plumber: Call the plumber\n"
                       "journal: 12/19/26: the plumber came\n");
}

} // namespace
