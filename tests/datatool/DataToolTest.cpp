// paperlantern-data end to end: the program run on data directories, its output, exit status
// and the bytes of the files it leaves.
#include "DataTool.h"
#include "TestHelpers.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Calendar pages are laid out 49 characters to the line, the lists and the journal 54. With the
// wrong width every body line after the first would start at the wrong place.
constexpr int PageWidth = 49, ListWidth = 54;
constexpr std::size_t PhoneSize = 912, NoteSize = 1582;

class DataTool : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(mkdir(Dir.File("data").c_str(), 0700), 0); }
    void Put(const std::string& name, const std::string& bytes) {
        Dir.Write("data/" + name, bytes);
    }
    std::string Get(const std::string& name) { return Dir.Read("data/" + name); }
    // The data directory emptied and given the files.
    void Reset(const std::vector<std::pair<std::string, std::string>>& files) {
        ASSERT_EQ(std::system(("rm -rf '" + Dir.File("data") + "'").c_str()), 0);
        ASSERT_EQ(mkdir(Dir.File("data").c_str(), 0700), 0);
        for (const auto& [name, bytes] : files) Put(name, bytes);
    }
    // The calls of each kind of the file layer that a run of the arguments makes.
    std::map<std::string, int> CallsOf(const std::string& arguments, int exitCode = 0) {
        const DataRun run =
            RunData(Dir, arguments, "PAPERLANTERN_FAULT_COUNTS='" + Dir.File("counts.txt") + "'");
        EXPECT_EQ(run.ExitCode, exitCode) << arguments << "\n" << run.Out << run.Err;
        std::map<std::string, int> calls;
        std::istringstream lines(Dir.Read("counts.txt"));
        std::string kind;
        int count = 0;
        while (lines >> kind >> count) calls[kind] = count;
        return calls;
    }
    // Whether a staged copy was left beside the data files.
    bool CopiesLeft() {
        return std::system(("ls -a '" + Dir.File("data") + "' | grep -q tmp-").c_str()) == 0;
    }
    TempDir Dir;
};

// A run with the Nth call of the kind failing (for kill: the program killed before the Nth
// change).
std::string Fault(const std::string& kind, int n) {
    return "PAPERLANTERN_FAULT='" + kind + " " + std::to_string(n) + "'";
}

// The fifteen list slots and the unused sixteenth, with slots set.
std::string ListWith(const std::vector<std::pair<int, std::string>>& slots) {
    // Slots count from 0 here, while the program's reports count records from 1. Each record given
    // must be exactly NoteSize bytes, or the slots after it would move.
    std::string file = EmptyRecords(16);
    for (const auto& [n, record] : slots)
        file.replace(static_cast<std::size_t>(n) * NoteSize, NoteSize, record);
    return file;
}

TEST_F(DataTool, TodayPrintsThePageEveryReminderOfTheDayAndTheToDos) {
    // Record 0 is never a page: start-up looks from record 1 on.
    Put("HAPPOINT.dat",
        PageWith("12/20/26", {"not a page"}, PageWidth) +
            PageWith("12/19/26", {"yesterday"}, PageWidth) +
            PageWith("12/20/26", {"9:00 dentist", "", "bring the card"}, PageWidth));
    Put("HREMIND.DAT", ListWith({{0, PageWith("12/20 - Anniversary", {}, ListWidth)},
                                 {3, PageWith("12/21 - Tomorrow", {}, ListWidth)},
                                 {7, PageWith("12/20 - Call Ann", {"her new number"}, ListWidth)},
                                 {9, PageWith("12/2 - too short a day", {}, ListWidth)}}));
    Put("HTODO.DAT", ListWith({{1, PageWith("Buy milk", {}, ListWidth)},
                               {2, PageWith(std::string(30, ' '), {}, ListWidth)}, // deleted
                               {5, PageWith("Post the cards", {}, ListWidth)}}));
    const DataRun run = RunData(Dir, "today --date 2026-12-20", "LC_ALL=C");
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    EXPECT_EQ(run.Out, "Sun 20 Dec 2026\n"
                       "Appointments:\n"
                       "  9:00 dentist\n"
                       "\n"
                       "  bring the card\n"
                       "\nReminders:\n"
                       "  12/20 - Anniversary\n"
                       "  12/20 - Call Ann\n"
                       "    her new number\n"
                       "\nTo do:\n"
                       "  Buy milk\n"
                       "  Post the cards\n");
}

TEST_F(DataTool, TodayWithNothingDueExitsOneAndBadInputTwo) {
    Put("HAPPOINT.dat", EmptyRecords(2) + PageWith("12/19/26", {"yesterday"}, PageWidth));
    Put("HREMIND.DAT", ListWith({}));
    Put("HTODO.DAT", ListWith({}));
    DataRun run = RunData(Dir, "today --date 2026-12-20");
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_EQ(run.Out, "");
    for (const char* bad :
         {"--date 2026-02-30", "--date 20261220", "--date", "--when x", "extra"}) {
        run = RunData(Dir, std::string("today ") + bad);
        EXPECT_EQ(run.ExitCode, 2) << bad;
        EXPECT_NE(run.Err, "") << bad;
    }
}

TEST_F(DataTool, CheckFindsTheDamageAndRepairMendsWhatItCanAfterABackup) {
    std::string phone = PhoneRecordWith({"Ann", "555"}) + PhoneRecordWith({"Bob"});
    phone[PhoneSize + 81] = static_cast<char>(200); // Bob's PHONE length past its 80 places
    phone += std::string(10, 'x');                  // a fragment
    Put("HPHONE.dat", phone);
    std::string pages = EmptyRecords(2) + PageWith("12/20/26", {"a"}, PageWidth) +
                        PageWith("Dentist", {"no date"}, PageWidth) +
                        PageWith("12/20/26", {"again"}, PageWidth);
    pages[0] = static_cast<char>(93); // record 1's Title length past 80
    Put("HAPPOINT.dat", pages);
    Put("HREMIND.DAT", ListWith({{0, PageWith("07/04 - Picnic", {}, ListWidth)},
                                 {1, PageWith("7/4 - Picnic", {}, ListWidth)}}));
    Put("dezo.cfg", "\r\nabc\r\n1\r\n");
    const std::string phoneBefore = Get("HPHONE.dat"), pagesBefore = Get("HAPPOINT.dat");

    DataRun run = RunData(Dir, "check");
    EXPECT_EQ(run.ExitCode, 1) << run.Out << run.Err;
    const char* const found[] = {
        "HPHONE.dat: 10 bytes past the last whole record",
        "HPHONE.dat: record 2: PHONE length 200 is past its 80 places",
        "HAPPOINT.dat: record 1: Title length 93 is past its 80 places",
        "HAPPOINT.dat: record 4 \"Dentist\": the Title is no date",
        "HAPPOINT.dat: record 5 \"12/20/26\": a second page for the date of record 3",
        "HREMIND.DAT: record 2 \"7/4 - Picnic\": the start-up check reads no date from it",
        "dezo.cfg: only 3 of its 15 lines",
        "dezo.cfg: line 2 \"abc\" is no number"};
    for (const char* line : found)
        EXPECT_NE(run.Out.find(line), std::string::npos) << line << "\n" << run.Out;
    EXPECT_EQ(run.Out.find("07/04"), std::string::npos) << run.Out;
    EXPECT_EQ(Difference(Get("HPHONE.dat"), phoneBefore), "") << "check alone changes nothing";

    run = RunData(Dir, "check --repair");
    EXPECT_EQ(run.ExitCode, 1) << "the titles and settings cannot be mended\n"
                               << run.Out << run.Err;
    // The fragment is an entry cut short: completed with zeros, its name's length clamped.
    std::string mended = phoneBefore + std::string(PhoneSize - 10, '\0');
    mended[PhoneSize + 81] = 80;
    mended[2 * PhoneSize] = 80;
    for (const char* line : {"HPHONE.dat: entry 2 \"Bob\": PHONE length 200 set to 80\n",
                             "HPHONE.dat: entry 3 \"xxxxxxxxx\": completed with zeros after its 10 "
                             "bytes\n",
                             "HPHONE.dat: entry 3 \"xxxxxxxxx\": NAME length 120 set to 80\n",
                             "HAPPOINT.dat: record 1: Title length 93 set to 80\n"})
        EXPECT_NE(run.Out.find(line), std::string::npos) << line << run.Out;
    EXPECT_EQ(Difference(Get("HPHONE.dat"), mended), "");
    std::string pagesMended = pagesBefore;
    pagesMended[0] = 80;
    EXPECT_EQ(Difference(Get("HAPPOINT.dat"), pagesMended), "");
    EXPECT_EQ(Get("dezo.cfg"), "\r\nabc\r\n1\r\n") << "the settings are never rewritten";
    // The originals, byte for byte, in the backup folder the report names.
    const std::size_t at = run.Out.find("backups/repair-");
    ASSERT_NE(at, std::string::npos) << run.Out;
    const std::string folder = run.Out.substr(at, run.Out.find('/', at + 8) - at);
    EXPECT_EQ(Difference(Get(folder + "/HPHONE.dat"), phoneBefore), "");
    EXPECT_EQ(Difference(Get(folder + "/HAPPOINT.dat"), pagesBefore), "");
    EXPECT_FALSE(Dir.Exists("data/" + folder + "/HREMIND.DAT")) << "only changed files are kept";

    run = RunData(Dir, "check");
    EXPECT_EQ(run.Out.find("HPHONE.dat"), std::string::npos) << run.Out;
}

TEST_F(DataTool, CheckOfSoundFilesSaysSoAndAnUnreadableSettingsFileIsAnError) {
    // The lists and the journal are not written at all, and the report below still calls the files
    // sound, so a file that does not exist is no damage.
    Put("HPHONE.dat", PhoneRecordWith({"Ann"}));
    Put("HAPPOINT.dat", EmptyRecords(2) + PageWith("1/5/93", {"x"}, PageWidth));
    Put("dezo.cfg", ConfigWithDisplayOption(4));
    DataRun run = RunData(Dir, "check");
    EXPECT_EQ(run.ExitCode, 0) << run.Out;
    EXPECT_EQ(run.Out, "every data file is sound\n");
    // A settings "file" that cannot be read (here a folder in its place; permissions would
    // not stop a test run as root).
    ASSERT_EQ(unlink(Dir.File("data/dezo.cfg").c_str()), 0);
    ASSERT_EQ(mkdir(Dir.File("data/dezo.cfg").c_str(), 0700), 0);
    run = RunData(Dir, "check");
    // Status 2 sets a file that cannot be read apart from damage that was found, which gives 1.
    // The message stands in the report on standard output.
    EXPECT_EQ(run.ExitCode, 2) << run.Out;
    EXPECT_NE(run.Out.find("dezo.cfg: cannot be read"), std::string::npos) << run.Out;
}

// A small data set of every kind: entries with a free one between them, pages with and
// without a date, reminders with a date the start-up check reads and one it does not, a
// to-do in the third slot, a journal page.
class DataSet : public DataTool {
  protected:
    // The base SetUp has to run first, since it makes the folder that Put writes into.
    void SetUp() override {
        DataTool::SetUp();
        // The second entry is empty, so the later tests can tell whether a free entry keeps its
        // place. The escapes are the organiser's single-byte characters, and the exports turn them
        // into Unicode. A hex escape runs on through any hex digit, so a letter from a to f
        // straight after one would be taken into it.
        Put("HPHONE.dat",
            PhoneRecordWith({"Smith, Ann", "555-0101", "1 Main St", "Springfield", "IL", "62701"},
                            {"likes tea", "", "call, evenings; ok"}) +
                PhoneRecordWith({}) +
                PhoneRecordWith({"Zo\x89 M\x81ller", "+49 30 1234"}, {"\xC9\xCD\xCD\xBB box"}));
        Put("HAPPOINT.dat",
            EmptyRecords(2) +
                PageWith("12/20/26", {"9:00 dentist", "", "bring the card"}, PageWidth) +
                PageWith("Holiday", {"no date here"}, PageWidth));
        Put("HREMIND.DAT", ListWith({{0, PageWith("12/25 - Christmas", {"family"}, ListWidth)},
                                     {3, PageWith("7/4 - picnic", {}, ListWidth)}}));
        Put("HTODO.DAT", ListWith({{2, PageWith("Buy milk", {"2 litres"}, ListWidth)}}));
        Put("HJOURNAL.DAT", PageWith("", {"Dear diary", "it rained"}, ListWidth));
    }
};

// The files that an export and import must bring back unchanged and a failed import must leave
// alone. The settings and the identity file are not among them.
const char* const DataFiles[] = {"HPHONE.dat", "HAPPOINT.dat", "HREMIND.DAT", "HTODO.DAT",
                                 "HJOURNAL.DAT"};

// Records must return to their old places, not just with their old contents: the free phone entry,
// the two empty calendar records and the unused list slots have to come back too.
TEST_F(DataSet, ExportThenImportIntoAnEmptyDirectoryGivesTheFilesBackByteForByte) {
    struct Case {
        const char* Name;
        std::vector<std::string> Exports; // each "FORMAT --output PATH"
        const char* Import;
    };
    const Case cases[] = {
        {"vdir", {"vdir --output out"}, "out"},
        {"csv", {"csv --output out"}, "out"},
        {"ics and vcf", {"ics --output out/all.ics", "vcf --output out/all.vcf"}, "out"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Both folders are removed before each case, since files left by the last format would be
        // imported along with the new ones, and an old copy could hide a record that was not
        // written.
        ASSERT_EQ(
            std::system(("rm -rf '" + Dir.File("out") + "' '" + Dir.File("copy") + "'").c_str()),
            0);
        ASSERT_EQ(mkdir(Dir.File("out").c_str(), 0700), 0);
        for (const std::string& e : c.Exports) {
            const DataRun run = RunData(Dir, "export " + e);
            ASSERT_EQ(run.ExitCode, 0) << run.Err;
        }
        // The fourth argument names another data folder, which does not exist yet; the import has
        // to make it.
        const DataRun run = RunData(Dir, std::string("import ") + c.Import, "", "copy");
        ASSERT_EQ(run.ExitCode, 0) << run.Out << run.Err;
        // Two phone entries, two pages, two reminders, one to-do and one journal page make 8. They
        // count as updated although the folder is new, because their UIDs name the records they
        // came from.
        EXPECT_NE(run.Out.find("0 added, 8 updated, 0 left out"), std::string::npos) << run.Out;
        for (const char* file : DataFiles)
            EXPECT_EQ(Difference(Dir.Read(std::string("copy/") + file), Get(file)), "") << file;
    }
}

TEST_F(DataSet, ExportsAreReadBackByIndependentParsers) {
    if (std::system("/usr/bin/python3 -c 'import vobject, icalendar' 2>/dev/null") != 0)
        GTEST_SKIP() << "python3-vobject and python3-icalendar are not installed";
    ASSERT_EQ(RunData(Dir, "export vcf --output all.vcf").ExitCode, 0);
    ASSERT_EQ(RunData(Dir, "export ics --output all.ics").ExitCode, 0);
    const std::string identity = Get(".paperlantern-id").substr(0, 32);
    const auto run = [&](const std::string& command) {
        return std::system(("cd '" + Dir.Path() + "' && " + command).c_str());
    };
    ASSERT_EQ(
        run("/usr/bin/python3 '" SOURCE_DIR "/tests/exchange/check_vcard.py' all.vcf > vcards.txt"),
        0);
    ASSERT_EQ(
        run("/usr/bin/python3 '" SOURCE_DIR "/tests/exchange/check_ical.py' all.ics > ical.txt"),
        0);
    EXPECT_EQ(
        Dir.Read("vcards.txt"),
        R"({"ADR": [{"box": "", "city": "Springfield", "code": "62701", "country": "", "extended": "", "region": "IL", "street": "1 Main St"}], "FN": "Smith, Ann", "N": {"additional": "", "family": "Smith", "given": "Ann", "prefix": "", "suffix": ""}, "NOTE": ["likes tea\n\ncall, evenings; ok"], "TEL": ["555-0101"], "UID": ")" +
            identity +
            R"(-phone-0"})"
            "\n" +
            R"({"ADR": [], "FN": "Zo\u00eb M\u00fcller", "N": {"additional": "", "family": "M\u00fcller", "given": "Zo\u00eb", "prefix": "", "suffix": ""}, "NOTE": ["\u2554\u2550\u2550\u2557 box"], "TEL": ["+49 30 1234"], "UID": ")" +
            identity +
            R"(-phone-2"})"
            "\n");
    const std::string u = identity;
    EXPECT_EQ(
        Dir.Read("ical.txt"),
        R"({"type": "VEVENT", "UID": ")" + u +
            R"(-calendar-2", "DTSTART": "2026-12-20", "DTEND": "2026-12-21", "RRULE": null, "SUMMARY": "9:00 dentist", "DESCRIPTION": "\nbring the card", "X-PAPERLANTERN-TITLE": "12/20/26"})"
            "\n"
            R"({"type": "VJOURNAL", "UID": ")" +
            u +
            R"(-calendar-3", "DTSTART": null, "DTEND": null, "RRULE": null, "SUMMARY": "Holiday", "DESCRIPTION": "no date here", "X-PAPERLANTERN-TITLE": "Holiday"})"
            "\n"
            R"({"type": "VEVENT", "UID": ")" +
            u +
            R"(-reminders-0", "DTSTART": "2000-12-25", "DTEND": "2000-12-26", "RRULE": "FREQ=YEARLY", "SUMMARY": "Christmas", "DESCRIPTION": "family", "X-PAPERLANTERN-TITLE": "12/25 - Christmas"})"
            "\n"
            R"({"type": "VJOURNAL", "UID": ")" +
            u +
            R"(-reminders-3", "DTSTART": null, "DTEND": null, "RRULE": null, "SUMMARY": "7/4 - picnic", "DESCRIPTION": null, "X-PAPERLANTERN-TITLE": "7/4 - picnic"})"
            "\n"
            R"({"type": "VTODO", "UID": ")" +
            u +
            R"(-todo-2", "DTSTART": null, "DTEND": null, "RRULE": null, "SUMMARY": "Buy milk", "DESCRIPTION": "2 litres", "X-PAPERLANTERN-TITLE": "Buy milk"})"
            "\n"
            R"({"type": "VJOURNAL", "UID": ")" +
            u +
            R"(-journal-0", "DTSTART": null, "DTEND": null, "RRULE": null, "SUMMARY": "Dear diary", "DESCRIPTION": "Dear diary\nit rained", "X-PAPERLANTERN-TITLE": null})"
            "\n");
}

TEST_F(DataSet, ImportOfAnItemOfOurOwnUpdatesItAndAForeignOneGoesWhereTheOrganiserPutsIt) {
    ASSERT_EQ(RunData(Dir, "export vcf --output ann.vcf --module phone").ExitCode, 0);
    std::string cards = Dir.Read("ann.vcf");
    const std::size_t tel = cards.find("TEL:555-0101");
    ASSERT_NE(tel, std::string::npos) << cards;
    cards.replace(tel, 12, "TEL:555-9999");
    cards += "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Carl\r\nTEL:1\r\nEND:VCARD\r\n"
             "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Dora\r\nTEL:2\r\nEND:VCARD\r\n"
             "BEGIN:VCARD\r\nVERSION:3.0\r\nTEL:77\r\nEND:VCARD\r\n"; // no name
    Dir.Write("ann.vcf", cards);
    const DataRun run = RunData(Dir, "import ann.vcf");
    ASSERT_EQ(run.ExitCode, 0) << run.Out << run.Err;
    EXPECT_NE(run.Out.find("3 added, 2 updated, 0 left out"), std::string::npos) << run.Out;
    const std::string phone = Get("HPHONE.dat");
    ASSERT_EQ(phone.size(), 5 * PhoneSize) << "Carl takes the free entry, Dora comes at the end";
    EXPECT_EQ(RecordOf(phone, PhoneSize, 0),
              PhoneRecordWith({"Smith, Ann", "555-9999", "1 Main St", "Springfield", "IL", "62701"},
                              {"likes tea", "", "call, evenings; ok"}));
    EXPECT_EQ(Difference(RecordOf(phone, PhoneSize, 1), PhoneRecordWith({"Carl", "1"})), "");
    EXPECT_EQ(Difference(RecordOf(phone, PhoneSize, 3), PhoneRecordWith({"Dora", "2"})), "");
    // A card without a name would make a free entry, which the next Add writes over.
    EXPECT_EQ(Difference(RecordOf(phone, PhoneSize, 4), PhoneRecordWith({"77", "77"})), "");

    // Events: onto the page of their day after a blank line, each its own, or a new page;
    // to-dos into the free slots.
    Dir.Write("more.ics", "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:x\r\n"
                          "BEGIN:VEVENT\r\nUID:a@x\r\nDTSTART;VALUE=DATE:20261220\r\nSUMMARY:Lunch "
                          "with Bea\r\nEND:VEVENT\r\n"
                          "BEGIN:VEVENT\r\nUID:b@x\r\nDTSTART:20270102T090000\r\nSUMMARY:"
                          "Caf\xC3\xA9 \xE2\x80\x9Cnew\xE2\x80\x9D\r\nEND:VEVENT\r\n"
                          "BEGIN:VTODO\r\nUID:c@x\r\nSUMMARY:Call the plumber\r\nEND:VTODO\r\n"
                          "END:VCALENDAR\r\n");
    const DataRun events = RunData(Dir, "import more.ics");
    ASSERT_EQ(events.ExitCode, 0) << events.Out << events.Err;
    const std::string pages = Get("HAPPOINT.dat");
    ASSERT_EQ(pages.size(), 5 * NoteSize);
    EXPECT_EQ(RecordOf(pages, NoteSize, 2),
              PageWith("12/20/26", {"9:00 dentist", "", "bring the card", "", "Lunch with Bea"},
                       PageWidth));
    EXPECT_EQ(Difference(RecordOf(pages, NoteSize, 4),
                         PageWith("1/2/27", {"9:00 Caf\x82 \"new\""}, PageWidth)),
              "");
    EXPECT_NE(events.Out.find("took their nearest form"), std::string::npos) << events.Out;
    EXPECT_EQ(Difference(RecordOf(Get("HTODO.DAT"), NoteSize, 0),
                         PageWith("Call the plumber", {}, ListWidth)),
              "");
}

TEST_F(DataSet, AnImportThatFailsPartWayOrADryRunChangesNothing) {
    // The 40 cards fill the one free entry and add 39 to the three there are, which gives the 42
    // entries worked out below.
    std::string cards;
    for (int i = 0; i < 40; ++i)
        cards +=
            "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Person " + std::to_string(i) + "\r\nEND:VCARD\r\n";
    Dir.Write("many.vcf", cards);
    Dir.Write("one.ics",
              "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:x\r\nBEGIN:VTODO\r\nSUMMARY:x\r\n"
              "END:VTODO\r\nEND:VCALENDAR\r\n");
    // One folder with a calendar file and an address file, so that a single import changes more
    // than one data file and a half-done one would show.
    ASSERT_EQ(mkdir(Dir.File("both").c_str(), 0700), 0);
    ASSERT_EQ(std::system(("cp '" + Dir.File("one.ics") + "' '" + Dir.File("many.vcf") + "' '" +
                           Dir.File("both") + "'")
                              .c_str()),
              0);
    // Kept in the order of DataFiles, so the same index finds a file and its old contents.
    std::vector<std::string> before;
    for (const char* file : DataFiles) before.push_back(Get(file));

    // A file-size limit anywhere from the first copy to the last record of the grown phone
    // book (42 entries: 38,304 bytes): whichever write fails, no file is replaced. (The limit
    // holds for the report on standard output and error too: below a few hundred bytes
    // nothing could be said.)
    for (const int limit : {1024, 2736, 6000, 25311, 25312, 30000, 38303}) {
        // Some limits sit right at a file's size: 2736 is the old phone book of three entries,
        // 25312 a list of 16 records and 25311 one byte less, and 38303 is one byte short of the
        // new phone book. The limit applies to each file the program writes, not to their sum.
        const DataRun run = RunData(Dir, "import both", "prlimit --fsize=" + std::to_string(limit));
        EXPECT_EQ(run.ExitCode, 2) << limit << "\n" << run.Out << run.Err;
        EXPECT_NE(run.Err.find("nothing was changed"), std::string::npos) << limit << run.Err;
        for (std::size_t i = 0; i < before.size(); ++i)
            EXPECT_EQ(Difference(Get(DataFiles[i]), before[i]), "") << limit << DataFiles[i];
        // And no copy is left beside the files.
        EXPECT_NE(std::system(("ls -a '" + Dir.File("data") + "' | grep -q tmp-").c_str()), 0)
            << limit;
    }
    DataRun run = RunData(Dir, "import both --dry-run");
    EXPECT_EQ(run.ExitCode, 0) << run.Out << run.Err;
    // The 40 cards and the one to-do. A dry run counts them as a real import would but leaves the
    // files as they were.
    EXPECT_NE(run.Out.find("dry run: 41 added"), std::string::npos) << run.Out;
    for (std::size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ(Difference(Get(DataFiles[i]), before[i]), "") << DataFiles[i];
    // With room for the last record, the import lands whole.
    run = RunData(Dir, "import both", "prlimit --fsize=38304");
    EXPECT_EQ(run.ExitCode, 0) << run.Out << run.Err;
    EXPECT_EQ(Get("HPHONE.dat").size(), 42 * PhoneSize);
}

// The address books' and calendars' own files, imported into a new data directory and read
// back through our CSV export: each lands in the records the organiser would use.
TEST_F(DataTool, ImportsOfAddressBookAndCalendarFilesLandInTheirRecords) {
    const std::string fixtures = FIXTURE_DIR "/exchange/";
    for (const char* file :
         {"vcard/outlook-2.1.vcf", "vcard/old-phone-2.1.vcf", "vcard/google-contacts.vcf",
          "ical/google.ics", "ical/thunderbird.ics", "ical/apple-birthday.ics"}) {
        // A user in Berlin, where the web calendar's times are the clock.
        const DataRun run = RunData(Dir, "import '" + fixtures + file + "'", "TZ=Europe/Berlin");
        EXPECT_LE(run.ExitCode, 1) << file << "\n" << run.Out << run.Err;
    }
    ASSERT_EQ(RunData(Dir, "export csv --output out").ExitCode, 0);
    const std::string uid = Get(".paperlantern-id").substr(0, 32) + "-";
    const std::string phone = Dir.Read("out/phone.csv");
    // 2.1 quoted-printable in windows-1252, the preferred TEL, what has no field on the note
    // lines in order of use: ways to reach first, short ones sharing a line.
    EXPECT_NE(phone.find(uid +
                         "phone-0,Hélène Dupré,(555) 010-3001,\"12 Rue de la Paix, Bâtiment "
                         "C\",Paris,,75002,TEL work: (555) 010-3000  EMAIL: "
                         "helene@example.fr,Country: France,\"Rendez-vous prévu à 10h, EUR 50 "
                         "par personne.\",Deuxième ligne; fin,ORG: Société Générale,\r\n"),
              std::string::npos)
        << phone;
    // A NOTE longer than a note line shows carries on over the next one.
    EXPECT_NE(phone.find(",Met at the spring fair. Likes gardening and old maps; call,\"after six "
                         "on weekday evenings, please.\",\"ORG: Acme Corp.  CATEGORIES: "
                         "myContacts, Friends\",\r\n"),
              std::string::npos)
        << phone;
    EXPECT_NE(phone.find(uid + "phone-1,Sam Taylor,07700900001,,,,,TEL home: 01632960002,,,,,\r\n"),
              std::string::npos)
        << phone;
    EXPECT_NE(phone.find(",François Garçon,+441632960004,"), std::string::npos) << phone;
    const std::string calendar = Dir.Read("out/calendar.csv");
    EXPECT_NE(
        calendar.find(",2026-12-14,12/14/26,\"23:30 Review, Q4\nQuarterly review with the whole "
                      "team, bring the\nfigures,"),
        std::string::npos)
        << calendar;
    EXPECT_NE(calendar.find(",2026-12-24,12/24/26,"), std::string::npos) << calendar;
    EXPECT_NE(Dir.Read("out/todo.csv").find(",Renew passport,Photos from the shop"),
              std::string::npos);
    // A yearly birthday goes into a reminder slot the start-up check finds.
    EXPECT_NE(Dir.Read("out/reminders.csv")
                  .find(",--04-12,04/12 - J\xC3\xB6rg M\xC3\xBCller's Birthday,"),
              std::string::npos)
        << Dir.Read("out/reminders.csv");
}

TEST_F(DataTool, AnImportWaitsForNoOrganiserAndChangesNothingWhileOneRuns) {
    Put("HPHONE.dat", PhoneRecordWith({"Ann"}));
    Dir.Write("one.vcf", "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Bob\r\nEND:VCARD\r\n");
    // The organiser holds the data directory's lock while it runs.
    const std::string lock = Dir.File("data/.paperlantern.lock");
    // flock takes the lock, runs the program while holding it and passes on its exit status. It
    // lets go only after the program has ended, so an import that waited for the lock would hang
    // here for good.
    const int status =
        std::system(("cd '" + Dir.Path() + "' && flock '" + lock +
                     "' '" DATA_BINARY "' --data-dir data import one.vcf > held.txt 2>&1")
                        .c_str());
    // 75 is a status of its own, so a script can tell a busy data folder, where trying again later
    // helps, from the errors that give 2.
    EXPECT_EQ(WEXITSTATUS(status), 75) << Dir.Read("held.txt");
    EXPECT_NE(Dir.Read("held.txt").find("another organiser is using"), std::string::npos)
        << Dir.Read("held.txt");
    // The phone book must still hold Ann alone.
    EXPECT_EQ(Difference(Get("HPHONE.dat"), PhoneRecordWith({"Ann"})), "");
}

TEST_F(DataSet, WithoutItsCalendarModuleTheToolSaysSoAndDoesTheRest) {
    // The program alone, away from the module it loads for iCalendar.
    ASSERT_EQ(std::system(("cp '" DATA_BINARY "' '" + Dir.File("lone") + "'").c_str()), 0);
    // RunData starts the program from where it was built, so the copy needs a runner of its own.
    // It uses the same output files and gives -1 in the same way.
    const auto run = [&](const std::string& arguments) {
        const int status = std::system(("cd '" + Dir.Path() + "' && ./lone --data-dir data " +
                                        arguments + " > out.txt 2> err.txt")
                                           .c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    // Only iCalendar needs the module, so this export fails while the vCard export and today,
    // further down, work as usual.
    EXPECT_EQ(run("export ics --output all.ics"), 2);
    EXPECT_NE(Dir.Read("err.txt").find("iCalendar cannot be written: no paperlantern-ical.so"),
              std::string::npos)
        << Dir.Read("err.txt");
    // A failed export must not leave an empty or partial file behind.
    EXPECT_FALSE(Dir.Exists("all.ics"));
    EXPECT_EQ(run("export vcf --output all.vcf"), 0) << Dir.Read("err.txt");
    // vCard needs the comma within a name escaped, so the file holds a backslash before it.
    EXPECT_NE(Dir.Read("all.vcf").find("FN:Smith\\, Ann"), std::string::npos);
    EXPECT_EQ(run("today --date 2026-12-20"), 0) << Dir.Read("err.txt");
    Dir.Write("one.ics", "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nEND:VCALENDAR\r\n");
    // This calendar has no items at all, and the import still fails: without the module the file
    // cannot be read, which must not pass for an import with nothing in it.
    EXPECT_EQ(run("import one.ics"), 2);
}

TEST_F(DataTool, EveryCommandHasItsHelpAndWrongWordsAreSaidOnStandardError) {
    for (const char* command :
         {"today", "export", "import", "check", "sync-out", "sync-in", "sync"}) {
        const DataRun run = RunData(Dir, std::string(command) + " --help");
        EXPECT_EQ(run.ExitCode, 0) << command;
        // Searching backwards from position 0 can match only at the very start, so this checks
        // that the help begins with the usage line of the command asked for.
        EXPECT_EQ(
            run.Out.rfind("Usage: paperlantern-data [--data-dir DIR] " + std::string(command), 0),
            0u)
            << run.Out;
    }
    DataRun run = RunData(Dir, "--version");
    EXPECT_EQ(run.Out, "paperlantern-data " PAPERLANTERN_VERSION "\n");
    struct Case {
        const char* Words;
        const char* Says;
    };
    // Each entry is a command line and a part of the message it must give. Matching a part leaves
    // the rest of the wording free to change.
    const Case wrong[] = {{"frobnicate", "no command frobnicate"},
                          {"export", "export wants one FORMAT"},
                          {"export pdf", "no format pdf"},
                          {"export csv", "export csv needs --output DIR"},
                          {"export vcf --module journal", "vcf holds the phone book only"},
                          {"export ics --module bogus", "no module bogus"},
                          {"import", "import wants one FILE or DIR"},
                          {"import missing.vcf", "cannot read"},
                          {"check --fix", "unknown option --fix"},
                          {"sync-out", "sync-out wants one DIR"}};
    for (const Case& c : wrong) {
        run = RunData(Dir, c.Words);
        EXPECT_EQ(run.ExitCode, 2) << c.Words;
        // Standard output stays empty on a mistake, so a script that reads it never takes a
        // message for data.
        EXPECT_EQ(run.Out, "") << c.Words;
        EXPECT_NE(run.Err.find(c.Says), std::string::npos) << c.Words << ": " << run.Err;
    }
}

TEST_F(DataSet, AUidOfOursPastWhereItsRecordsCanBeIsAddedAsNew) {
    // This export is run for the identity file it leaves, since the UIDs below have to start with
    // this data folder's own identity to count as ours.
    ASSERT_EQ(RunData(Dir, "export vcf --module phone --output ann.vcf").ExitCode, 0);
    const std::string identity = Get(".paperlantern-id").substr(0, 32);
    Dir.Write("far.vcf", "BEGIN:VCARD\r\nVERSION:4.0\r\nUID:" + identity +
                             "-phone-99999999\r\nFN:Far\r\nEND:VCARD\r\n");
    // Slot numbers in a UID count from 0, so 15 names the sixteenth record of the list, one past
    // the fifteen slots.
    Dir.Write("slot.ics",
              "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:x\r\nBEGIN:VTODO\r\nUID:" + identity +
                  "-todo-15\r\nSUMMARY:Past the slots\r\nEND:VTODO\r\n" + "END:VCALENDAR\r\n");
    for (const char* file : {"far.vcf", "slot.ics"}) {
        const DataRun run = RunData(Dir, std::string("import ") + file);
        EXPECT_EQ(run.ExitCode, 0) << run.Out << run.Err;
        // A UID that names no usable record must neither be refused nor counted as an update; the
        // item is kept and placed like a foreign one.
        EXPECT_NE(run.Out.find("1 added, 0 updated"), std::string::npos) << run.Out;
    }
    // Into the free entry, not 99,999,999 entries on.
    EXPECT_EQ(Get("HPHONE.dat").size(), 3 * PhoneSize);
    EXPECT_EQ(Difference(RecordOf(Get("HPHONE.dat"), PhoneSize, 1), PhoneRecordWith({"Far"})), "");
    // Into the first free slot; the sixteenth record is never a slot.
    EXPECT_EQ(Difference(RecordOf(Get("HTODO.DAT"), NoteSize, 0),
                         PageWith("Past the slots", {}, ListWidth)),
              "");
    EXPECT_EQ(Difference(RecordOf(Get("HTODO.DAT"), NoteSize, 15), EmptyRecords(1)), "");
}

// Five entries and a day's page; the import adds two entries and an event onto that page.
// Whichever call that reads a data file, its size or an input fails, the import either lands
// whole or stops with the reason and changes nothing: a record that cannot be read is never
// taken for an empty one (the event once replaced the day's page), a file that cannot be
// sized never for a missing one (the five entries once became the two imported), a folder
// that cannot be listed never for an empty one, and the counts are said only once the
// change has landed.
TEST_F(DataTool, AnImportThatCannotReadWhatItNeedsStopsAndChangesNothing) {
    std::string phone;
    for (const char* name : {"Ann", "Bob", "Cy", "Di", "Ed"}) phone += PhoneRecordWith({name});
    const std::string pages = EmptyRecords(2) + PageWith("12/20/26", {"9:00 dentist"}, PageWidth);
    const std::vector<std::pair<std::string, std::string>> before = {{"HPHONE.dat", phone},
                                                                     {"HAPPOINT.dat", pages}};
    ASSERT_EQ(mkdir(Dir.File("in").c_str(), 0700), 0);
    Dir.Write("in/cards.vcf", "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Fay\r\nEND:VCARD\r\n"
                              "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Gus\r\nEND:VCARD\r\n");
    Dir.Write("in/lunch.ics", "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\n"
                              "DTSTART;VALUE=DATE:20261220\r\nSUMMARY:Lunch\r\nEND:VEVENT\r\n"
                              "END:VCALENDAR\r\n");
    Reset(before);
    const std::map<std::string, int> calls = CallsOf("import in");
    const std::string phoneAfter = Get("HPHONE.dat"), pagesAfter = Get("HAPPOINT.dat");
    ASSERT_EQ(phoneAfter.size(), 7 * PhoneSize);
    ASSERT_EQ(RecordOf(pagesAfter, NoteSize, 2),
              PageWith("12/20/26", {"9:00 dentist", "Lunch"}, PageWidth));
    bool listingFailed = false;
    for (const char* kind : {"open", "stat", "read", "list"}) {
        ASSERT_GT(calls.count(kind), 0u) << kind;
        for (int n = 1; n <= calls.at(kind); ++n) {
            Reset(before);
            const DataRun run = RunData(Dir, "import in", Fault(kind, n));
            const std::string what =
                std::string(kind) + " " + std::to_string(n) + "\n" + run.Out + run.Err;
            const bool landed = run.ExitCode == 0;
            EXPECT_TRUE(landed || run.ExitCode == 2 || run.ExitCode == 75) << what;
            EXPECT_EQ(Difference(Get("HPHONE.dat"), landed ? phoneAfter : phone), "") << what;
            EXPECT_EQ(Difference(Get("HAPPOINT.dat"), landed ? pagesAfter : pages), "") << what;
            EXPECT_FALSE(CopiesLeft()) << what;
            if (landed) continue;
            EXPECT_EQ(run.Out.find(" added, "), std::string::npos) << what;
            EXPECT_NE(run.Err, "") << what;
            if (std::string(kind) == "list" &&
                run.Err.find("cannot read in: ") != std::string::npos)
                listingFailed = true;
        }
    }
    EXPECT_TRUE(listingFailed) << "no failed listing of the folder stopped the import";
}

// On a full disk nothing lands and no counts are said.
TEST_F(DataTool, AnImportOnAFullDiskSaysNoCounts) {
    Put("HPHONE.dat", PhoneRecordWith({"Ann"}));
    Dir.Write("one.vcf", "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Bob\r\nEND:VCARD\r\n");
    const DataRun run = RunData(Dir, "import one.vcf", "PAPERLANTERN_FAULT=diskfull");
    EXPECT_EQ(run.ExitCode, 2) << run.Out << run.Err;
    EXPECT_NE(run.Err.find("nothing was changed"), std::string::npos) << run.Err;
    EXPECT_EQ(run.Out.find("added"), std::string::npos) << run.Out;
    EXPECT_EQ(Difference(Get("HPHONE.dat"), PhoneRecordWith({"Ann"})), "");
}

// In a folder, a symbolic link (to a card or to nothing), anything that is no file and a
// folder deeper than a vdir's are each said and left out, never followed.
TEST_F(DataTool, AnImportSaysWhatItLeavesOutOfAFolderAndFollowsNoLink) {
    const auto card = [](const std::string& name) {
        return "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:" + name + "\r\nEND:VCARD\r\n";
    };
    for (const char* folder : {"in", "in/a", "in/a/b", "in/a/b/c", "in/a/b/c/d"})
        ASSERT_EQ(mkdir(Dir.File(folder).c_str(), 0700), 0);
    Dir.Write("in/one.vcf", card("Ann"));
    Dir.Write("in/a/b/c/deep.vcf", card("Deep"));
    Dir.Write("in/a/b/c/d/deeper.vcf", card("Deeper"));
    Dir.Write("outside.vcf", card("Outsider"));
    ASSERT_EQ(symlink("../outside.vcf", Dir.File("in/link.vcf").c_str()), 0);
    ASSERT_EQ(symlink("nowhere.vcf", Dir.File("in/dangling.vcf").c_str()), 0);
    ASSERT_EQ(symlink("..", Dir.File("in/up").c_str()), 0);
    ASSERT_EQ(mkfifo(Dir.File("in/pipe.vcf").c_str(), 0600), 0);
    const DataRun run = RunData(Dir, "import in");
    EXPECT_EQ(run.ExitCode, 1) << run.Out << run.Err;
    for (const char* line :
         {"in/dangling.vcf: a symbolic link; left out, not followed\n",
          "in/link.vcf: a symbolic link; left out, not followed\n",
          "in/up: a symbolic link; left out, not followed\n",
          "in/pipe.vcf: neither a file nor a folder; left out\n",
          "in/a/b/c/d: a folder more than 3 deep; left out\n", "2 added, 0 updated, 0 left out\n"})
        EXPECT_NE(run.Out.find(line), std::string::npos) << line << run.Out;
    const std::string phone = Get("HPHONE.dat");
    ASSERT_EQ(phone.size(), 2 * PhoneSize);
    EXPECT_EQ(Difference(RecordOf(phone, PhoneSize, 0), PhoneRecordWith({"Deep"})), "");
    EXPECT_EQ(Difference(RecordOf(phone, PhoneSize, 1), PhoneRecordWith({"Ann"})), "");
}

// An import of many items, read in blocks: every item of the files arrives, in order, and the
// report numbers every one in the whole file. (Its memory, which stays that of an item
// whatever the file's size, is measured by make bench.)
TEST_F(DataTool, AnImportOfManyItemsReadsEveryOneInOrder) {
    constexpr int Many = 40000;
    std::string cards, events = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\n";
    for (int i = 1; i <= Many; ++i) {
        cards += "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Person " + std::to_string(i) +
                 "\r\nTEL:" + std::to_string(i) + "\r\nEND:VCARD\r\n";
        events += "BEGIN:VEVENT\r\nDTSTART;VALUE=DATE:2026" + std::string(i % 12 < 9 ? "0" : "") +
                  std::to_string(i % 12 + 1) + "15\r\n" + "SUMMARY:Event " + std::to_string(i) +
                  "\r\nEND:VEVENT\r\n";
    }
    Dir.Write("cards.vcf", cards);
    Dir.Write("events.ics", events + "END:VCALENDAR\r\n");
    for (const char* file : {"cards.vcf", "events.ics"}) {
        Reset({});
        const DataRun run = RunData(Dir, std::string("import ") + file);
        ASSERT_EQ(run.ExitCode, 0) << file << run.Err;
        EXPECT_NE(run.Out.find("40000 added, 0 updated, 0 left out"), std::string::npos) << file;
    }
    Reset({});
    const DataRun run = RunData(Dir, "import cards.vcf");
    EXPECT_NE(run.Out.find("cards.vcf card 40000: phone entry 40000 added (Person 40000)\n"),
              std::string::npos);
    EXPECT_EQ(Difference(RecordOf(Get("HPHONE.dat"), PhoneSize, Many - 1),
                         PhoneRecordWith({"Person 40000", "40000"})),
              "");
}

// A file past the 256 MB an import once cut its input at is read to its end: the card after
// the lines outside any card that fill it is imported too, not dropped without a word.
TEST_F(DataTool, AnImportReadsAFileOfAnySizeToItsEnd) {
    constexpr std::size_t Past = (std::size_t{256} << 20) + (std::size_t{1} << 20);
    constexpr std::size_t FillerLine = 64 * 1024; // long lines: the reader's work is per line
    std::string blank;
    while (blank.size() < (std::size_t{1} << 20))
        blank += "X-FILLER:" + std::string(FillerLine, 'x') + "\r\n";
    {
        std::ofstream out(Dir.File("big.vcf"), std::ios::binary);
        out << "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:First\r\nEND:VCARD\r\n";
        for (std::size_t written = 0; written < Past; written += blank.size()) out << blank;
        out << "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Last\r\nEND:VCARD\r\n";
    }
    Reset({});
    const DataRun run = RunData(Dir, "import big.vcf");
    std::filesystem::remove(Dir.File("big.vcf"));
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    EXPECT_NE(run.Out.find("2 added, 0 updated, 0 left out"), std::string::npos) << run.Out;
    EXPECT_EQ(RecordOf(Get("HPHONE.dat"), PhoneSize, 1).substr(0, 5), std::string("\x04Last"));
}

// The identity an import takes from the export it reads lands with the records that carry
// it: killed anywhere, the data directory holds both or neither once the next program has
// finished what the import left.
TEST_F(DataSet, TheIdentityAnImportTakesLandsWithItsRecords) {
    ASSERT_EQ(mkdir(Dir.File("out").c_str(), 0700), 0);
    ASSERT_EQ(RunData(Dir, "export vcf --output out/all.vcf").ExitCode, 0);
    ASSERT_EQ(RunData(Dir, "export ics --output out/all.ics").ExitCode, 0);
    const std::string identity = Get(".paperlantern-id");
    const auto fresh = [&] {
        ASSERT_EQ(std::system(("rm -rf '" + Dir.File("copy") + "'").c_str()), 0);
    };
    fresh();
    const DataRun clean = RunData(
        Dir, "import out", "PAPERLANTERN_FAULT_COUNTS='" + Dir.File("counts.txt") + "'", "copy");
    ASSERT_EQ(clean.ExitCode, 0) << clean.Out << clean.Err;
    ASSERT_EQ(Dir.Read("copy/.paperlantern-id"), identity);
    int changes = 0;
    std::istringstream counts(Dir.Read("counts.txt"));
    for (std::string kind; counts >> kind;)
        if (!(counts >> changes) || kind == "write") break;
    ASSERT_GT(changes, 0);
    int both = 0;
    for (int n = 1; n <= changes; ++n) {
        fresh();
        (void)RunData(Dir, "import out", Fault("kill", n), "copy"); // killed, or done
        (void)RunData(Dir, "today", "", "copy");                    // finishes what the import left
        const bool records =
            Dir.Exists("copy/HPHONE.dat") && Dir.Read("copy/HPHONE.dat") == Get("HPHONE.dat");
        const bool taken = Dir.Exists("copy/.paperlantern-id");
        EXPECT_EQ(records, taken) << "killed before change " << n;
        if (taken) {
            EXPECT_EQ(Dir.Read("copy/.paperlantern-id"), identity) << n;
        }
        both += records && taken;
    }
    EXPECT_GT(both, 0);
}

// An entry cut short at 812 of its 912 bytes, name and all, is completed, not dropped, and
// every entry the repair changes is named.
TEST_F(DataTool, CheckRepairCompletesAnEntryCutShortAndNamesWhatItChanges) {
    std::string phone;
    for (const char* name : {"Ann", "Bob", "Cy", "Di", "Ed"}) phone += PhoneRecordWith({name});
    phone[PhoneSize + 81] = static_cast<char>(200); // Bob's PHONE length
    const std::string anna = PhoneRecordWith({"Smith, Anna", "555-0199", "1 Main St"});
    phone += anna.substr(0, 812);
    Put("HPHONE.dat", phone);
    const DataRun run = RunData(Dir, "check --repair");
    EXPECT_EQ(run.ExitCode, 0) << run.Out << run.Err;
    EXPECT_NE(run.Out.find("HPHONE.dat: 812 bytes past the last whole record: entry 6 \"Smith, "
                           "Anna\" cut short\n"),
              std::string::npos)
        << run.Out;
    EXPECT_NE(run.Out.find("HPHONE.dat: entry 6 \"Smith, Anna\": completed with zeros after its "
                           "812 bytes\n"),
              std::string::npos)
        << run.Out;
    EXPECT_NE(run.Out.find("HPHONE.dat: entry 2 \"Bob\": PHONE length 200 set to 80\n"),
              std::string::npos)
        << run.Out;
    std::string mended = phone + std::string(PhoneSize - 812, '\0');
    mended[PhoneSize + 81] = 80;
    EXPECT_EQ(Difference(Get("HPHONE.dat"), mended), "");
    EXPECT_EQ(RecordOf(Get("HPHONE.dat"), PhoneSize, 5), anna) << "its own bytes, then zeros";
}

// A repair takes the directory's lock before its first look: while the organiser runs it
// says nothing of the files (what it saw could change before it mends).
TEST_F(DataTool, CheckRepairTakesTheLockBeforeItLooks) {
    Put("HPHONE.dat", PhoneRecordWith({"Ann"}) + "cut");
    const std::string lock = Dir.File("data/.paperlantern.lock");
    const int status =
        std::system(("cd '" + Dir.Path() + "' && flock '" + lock +
                     "' '" DATA_BINARY "' --data-dir data check --repair > out.txt 2> err.txt")
                        .c_str());
    EXPECT_EQ(WEXITSTATUS(status), 75) << Dir.Read("err.txt");
    EXPECT_EQ(Dir.Read("out.txt"), "");
    EXPECT_EQ(Get("HPHONE.dat"), PhoneRecordWith({"Ann"}) + "cut");
}

// Two files to mend: whichever call fails, and wherever the repair is killed, the files end
// both mended (once the next program has finished the change) or both as they were, and a
// repair that failed says so and claims nothing. (The mends once landed file by file.)
TEST_F(DataTool, CheckRepairMendsEveryFileTogetherOrNone) {
    std::string phone = PhoneRecordWith({"Ann"}) + PhoneRecordWith({"Bob"});
    phone[PhoneSize + 81] = static_cast<char>(200);
    std::string pages = EmptyRecords(2) + PageWith("12/20/26", {"a"}, PageWidth);
    pages[0] = static_cast<char>(93);
    pages += "12";
    const std::vector<std::pair<std::string, std::string>> before = {{"HPHONE.dat", phone},
                                                                     {"HAPPOINT.dat", pages}};
    Reset(before);
    const std::map<std::string, int> calls = CallsOf("check --repair");
    const std::string phoneAfter = Get("HPHONE.dat"), pagesAfter = Get("HAPPOINT.dat");
    ASSERT_NE(phoneAfter, phone);
    ASSERT_EQ(pagesAfter.size(), 4 * NoteSize);
    for (const char* kind : {"open", "stat", "read", "list", "link", "write", "kill"}) {
        for (int n = 1; n <= calls.at(std::string(kind) == "kill" ? "write" : kind); ++n) {
            Reset(before);
            const DataRun run = RunData(Dir, "check --repair", Fault(kind, n));
            (void)RunData(Dir, "today"); // finishes what a killed repair left
            const std::string what =
                std::string(kind) + " " + std::to_string(n) + "\n" + run.Out + run.Err;
            const bool mended = Get("HPHONE.dat") == phoneAfter;
            EXPECT_EQ(Difference(Get("HPHONE.dat"), mended ? phoneAfter : phone), "") << what;
            EXPECT_EQ(Difference(Get("HAPPOINT.dat"), mended ? pagesAfter : pages), "") << what;
            // A killed repair's copies are the next writing command's to remove.
            if (std::string(kind) == "kill") continue;
            EXPECT_FALSE(CopiesLeft()) << what;
            if (run.ExitCode == 0) continue;
            EXPECT_EQ(run.Out.find("set to"), std::string::npos) << what;
            EXPECT_NE(run.Err, "") << what;
        }
    }
}

// A data file check cannot open, size or read is a problem of its own and an error, never a
// sound file.
TEST_F(DataTool, CheckSaysWhichFileItCannotRead) {
    Put("HAPPOINT.dat", EmptyRecords(2) + PageWith("1/5/93", {"x"}, PageWidth));
    ASSERT_EQ(mkfifo(Dir.File("data/HPHONE.dat").c_str(), 0600), 0);
    DataRun run = RunData(Dir, "check");
    EXPECT_EQ(run.ExitCode, 2) << run.Out << run.Err;
    EXPECT_EQ(run.Out, "HPHONE.dat: cannot be read: it is no regular file\n");
    ASSERT_EQ(unlink(Dir.File("data/HPHONE.dat").c_str()), 0);
    Put("HPHONE.dat", PhoneRecordWith({"Ann"}));
    struct Case {
        const char* Fault;
        const char* Says;
    };
    for (const Case& c : {Case{"open 1 eacces", "HPHONE.dat: cannot be read: Permission denied\n"},
                          Case{"stat 1", "HPHONE.dat: cannot be read: Input/output error\n"},
                          Case{"read 1", "HPHONE.dat: record 1 cannot be read: Input/output "
                                         "error\n"}}) {
        run = RunData(Dir, "check", std::string("PAPERLANTERN_FAULT='") + c.Fault + "'");
        EXPECT_EQ(run.ExitCode, 2) << c.Fault << run.Out << run.Err;
        EXPECT_EQ(run.Out, c.Says) << c.Fault;
    }
    // What could not be read might need mending too: a repair mends nothing then.
    ASSERT_EQ(unlink(Dir.File("data/HPHONE.dat").c_str()), 0);
    ASSERT_EQ(mkfifo(Dir.File("data/HPHONE.dat").c_str(), 0600), 0);
    const std::string cut = EmptyRecords(2) + "12";
    Put("HAPPOINT.dat", cut);
    run = RunData(Dir, "check --repair");
    EXPECT_EQ(run.ExitCode, 2) << run.Out << run.Err;
    EXPECT_NE(run.Err.find("nothing was repaired"), std::string::npos) << run.Err;
    EXPECT_EQ(Get("HAPPOINT.dat"), cut);
}

// today says every record it cannot read and ends with status 2, printing what it could.
TEST_F(DataTool, TodaySaysWhatItCannotRead) {
    Put("HAPPOINT.dat", EmptyRecords(2) + PageWith("12/20/26", {"9:00 dentist"}, PageWidth));
    Put("HREMIND.DAT", ListWith({{0, PageWith("12/20 - Call Ann", {}, ListWidth)}}));
    Put("HTODO.DAT", ListWith({{1, PageWith("Buy milk", {}, ListWidth)}}));
    const DataRun whole = RunData(Dir, "today --date 2026-12-20");
    ASSERT_EQ(whole.ExitCode, 0) << whole.Err;
    const std::map<std::string, int> calls = CallsOf("today --date 2026-12-20");
    int unread = 0;
    for (int n = 1; n <= calls.at("read"); ++n) {
        const DataRun run = RunData(Dir, "today --date 2026-12-20", Fault("read", n));
        if (run.ExitCode == 0) {
            EXPECT_EQ(run.Out, whole.Out) << n;
            continue;
        }
        EXPECT_EQ(run.ExitCode, 2) << n << run.Out << run.Err;
        EXPECT_NE(run.Err.find("cannot read "), std::string::npos) << n << run.Err;
        ++unread;
    }
    EXPECT_GT(unread, 0);
}

// A sparse file of gigabytes, a few kilobytes on the disk: today, check and export pass over
// its holes without reading them, and find what lies past them.
TEST_F(DataTool, SparseFilesArePassedOverWhereTheyHoldNothing) {
    constexpr off_t Holes = 4LL * 1024 * 1024 * 1024;
    const auto sparse = [&](const std::string& name, const std::string& first,
                            std::size_t recordSize, const std::string& last) {
        const std::string path = Dir.File("data/" + name);
        Dir.Write("data/" + name, first);
        const off_t at = (Holes / static_cast<off_t>(recordSize)) * static_cast<off_t>(recordSize);
        ASSERT_EQ(truncate(path.c_str(), at), 0);
        FILE* file = std::fopen(path.c_str(), "r+b");
        ASSERT_NE(file, nullptr);
        ASSERT_EQ(fseeko(file, at, SEEK_SET), 0);
        ASSERT_EQ(std::fwrite(last.data(), 1, last.size(), file), last.size());
        ASSERT_EQ(std::fclose(file), 0);
    };
    sparse("HAPPOINT.dat", EmptyRecords(2), NoteSize,
           PageWith("12/20/26", {"past the holes"}, PageWidth));
    std::string zed = PhoneRecordWith({"Zed", "555"});
    zed[81] = static_cast<char>(90); // a PHONE length past its places, for check
    sparse("HPHONE.dat", PhoneRecordWith({"Ann"}), PhoneSize, zed);
    const std::string zedRecord = std::to_string(Holes / static_cast<off_t>(PhoneSize) + 1);
    const int fd = open(Dir.File("data/HAPPOINT.dat").c_str(), O_RDONLY);
    const off_t data = lseek(fd, 1 << 20, SEEK_DATA);
    close(fd);
    if (data < Holes / 2) GTEST_SKIP() << "this file system shows no holes";
    constexpr int FewReads = 1000;
    const std::map<std::string, int> today = CallsOf("today --date 2026-12-20");
    EXPECT_LT(today.at("read"), FewReads);
    DataRun run = RunData(Dir, "today --date 2026-12-20");
    EXPECT_NE(run.Out.find("past the holes"), std::string::npos) << run.Out << run.Err;
    EXPECT_LT(CallsOf("check", 1).at("read"), FewReads);
    run = RunData(Dir, "check");
    EXPECT_EQ(run.Out,
              "HPHONE.dat: record " + zedRecord + ": PHONE length 90 is past its 80 places\n");
    const std::map<std::string, int> exported = CallsOf("export vcf --output all.vcf");
    EXPECT_LT(exported.at("read"), FewReads);
    EXPECT_NE(Dir.Read("all.vcf").find("FN:Zed"), std::string::npos);
}

// sync-in reads the records it compares through the same staged copies: whichever read fails,
// the data files end as a whole sync-in leaves them, or as they were (a record that could
// not be read once counted as an empty one, and the day's page changed).
TEST_F(DataTool, ASyncInThatCannotReadARecordChangesNothing) {
    std::string phone;
    for (const char* name : {"Ann", "Bob", "Cy"}) phone += PhoneRecordWith({name, "555"});
    const std::string pages = EmptyRecords(2) + PageWith("12/20/26", {"9:00 dentist"}, PageWidth);
    const std::vector<std::pair<std::string, std::string>> before = {{"HPHONE.dat", phone},
                                                                     {"HAPPOINT.dat", pages}};
    Reset(before);
    ASSERT_EQ(RunData(Dir, "sync-out vdir").ExitCode, 0);
    const std::string synced = Dir.Read("data/.paperlantern-sync");
    const std::string card =
        "vdir/contacts/" + Get(".paperlantern-id").substr(0, 32) + "-phone-0.vcf";
    std::string text = Dir.Read(card);
    ASSERT_NE(text.find("FN:Ann"), std::string::npos) << text;
    text.replace(text.find("FN:Ann"), 6, "FN:Anne");
    const std::string identity = Get(".paperlantern-id");
    const auto fresh = [&] {
        Reset(before);
        Put(".paperlantern-id", identity);
        Put(".paperlantern-sync", synced);
        Dir.Write(card, text);
    };
    fresh();
    const std::map<std::string, int> calls = CallsOf("sync-in vdir", 1);
    const std::string phoneAfter = Get("HPHONE.dat"), pagesAfter = Get("HAPPOINT.dat");
    ASSERT_NE(phoneAfter, phone);
    for (int n = 1; n <= calls.at("read"); ++n) {
        fresh();
        const DataRun run = RunData(Dir, "sync-in vdir", Fault("read", n));
        const std::string what = "read " + std::to_string(n) + "\n" + run.Out + run.Err;
        const bool landed = run.ExitCode <= 1;
        EXPECT_EQ(Difference(Get("HPHONE.dat"), landed ? phoneAfter : phone), "") << what;
        EXPECT_EQ(Difference(Get("HAPPOINT.dat"), landed ? pagesAfter : pages), "") << what;
    }
}

} // namespace
