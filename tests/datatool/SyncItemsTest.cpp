// Items from elsewhere through sync and import: each keeps its own UID and goes back as the text
// it came as, with only what the user changed in the organiser replaced; several events of one
// day share its page and stay items of their own.
#include "TestHelpers.h"
#include "datatool/DataTool.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int PageWidth = 49; // the lines of a page
constexpr std::size_t PhoneSize = 912, NoteSize = 1582, FieldSize = 81;
constexpr std::size_t CityField = 3; // name, phone, street, city
constexpr mode_t FolderMode = 0700;
constexpr const char* Berlin = "TZ=Europe/Berlin";

// As a desktop calendar writes them: a weekly yoga with its zone, an exception and a changed
// occurrence, and a concert the same evening.
const std::string Yoga =
    "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Desk//Calendar 4.1//EN\r\n"
    "BEGIN:VTIMEZONE\r\nTZID:Europe/Berlin\r\nBEGIN:STANDARD\r\nDTSTART:19701025T030000\r\n"
    "RRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU\r\nTZOFFSETFROM:+0200\r\nTZOFFSETTO:+0100\r\n"
    "END:STANDARD\r\nBEGIN:DAYLIGHT\r\nDTSTART:19700329T020000\r\n"
    "RRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU\r\nTZOFFSETFROM:+0100\r\nTZOFFSETTO:+0200\r\n"
    "END:DAYLIGHT\r\nEND:VTIMEZONE\r\n"
    "BEGIN:VEVENT\r\nUID:yoga-7f3a@desk.example\r\nDTSTAMP:20261201T080000Z\r\n"
    "DTSTART;TZID=Europe/Berlin:20270111T070000\r\nDTEND;TZID=Europe/Berlin:20270111T080000\r\n"
    "RRULE:FREQ=WEEKLY;COUNT=11\r\nEXDATE;TZID=Europe/Berlin:20270201T070000\r\n"
    "SUMMARY:Yoga\r\nDESCRIPTION:Bring the mat\r\nBEGIN:VALARM\r\nACTION:DISPLAY\r\n"
    "TRIGGER:-PT15M\r\nDESCRIPTION:Yoga\r\nEND:VALARM\r\nEND:VEVENT\r\n"
    "BEGIN:VEVENT\r\nUID:yoga-7f3a@desk.example\r\nDTSTAMP:20261201T080000Z\r\n"
    "RECURRENCE-ID;TZID=Europe/Berlin:20270118T070000\r\n"
    "DTSTART;TZID=Europe/Berlin:20270118T073000\r\nDTEND;TZID=Europe/Berlin:20270118T083000\r\n"
    "SUMMARY:Yoga (late)\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
const std::string Concert =
    "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Desk//Calendar 4.1//EN\r\n"
    "BEGIN:VEVENT\r\nUID:concert-19c2@desk.example\r\nDTSTAMP:20261201T080000Z\r\n"
    "DTSTART:20270111T183000Z\r\nDTEND:20270111T200000Z\r\nSUMMARY:Concert\r\n"
    "LOCATION:Town hall\r\nATTENDEE;CN=Ann:mailto:ann@example.org\r\nEND:VEVENT\r\n"
    "END:VCALENDAR\r\n";
// A card as a phone's address book keeps it: three phones, a mail address, a birthday, an
// organisation, a name the PC character set lacks some of.
const std::string Zoe = "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:zoe-0001@phone.example\r\n"
                        "FN:Zo\xC3\xAB \xC3\x98ster-\xC5\x81\xC3\xB3"
                        "d\xC5\xBA \xF0\x9F\x99\x82\r\n"
                        "N:\xC3\x98ster-\xC5\x81\xC3\xB3"
                        "d\xC5\xBA;Zo\xC3\xAB;;;\r\n"
                        "TEL;TYPE=cell:+49 170 1234567\r\nTEL;TYPE=work:+49 30 555 0100\r\n"
                        "TEL;TYPE=home:+49 30 555 0199\r\nEMAIL;TYPE=internet:zoe@example.org\r\n"
                        "BDAY:1990-05-01\r\nORG:Acme GmbH;Sales\r\n"
                        "ADR;TYPE=home:;;Hauptstr. 5;Berlin;;10115;Germany\r\nEND:VCARD\r\n";

// The lines of a text, unfolded, as a set: what an item holds whatever the order of its lines.
std::multiset<std::string> LinesOf(const std::string& text) {
    std::multiset<std::string> lines;
    std::string line;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text.compare(i, 2, "\r\n") != 0) {
            line += text[i];
            continue;
        }
        ++i;
        if (i + 1 < text.size() && (text[i + 1] == ' ' || text[i + 1] == '\t')) {
            ++i; // a folded line goes on
            continue;
        }
        lines.insert(line);
        line.clear();
    }
    if (!line.empty()) lines.insert(line);
    return lines;
}

// What is in one text and not in the other, line by line.
std::string Changed(const std::string& was, const std::string& now) {
    const std::multiset<std::string> a = LinesOf(was), b = LinesOf(now);
    std::string out;
    for (const std::string& line : a)
        if (b.count(line) < a.count(line)) out += "- " + line + "\n";
    for (const std::string& line : b)
        if (a.count(line) < b.count(line)) out += "+ " + line + "\n";
    return out;
}

// The lines of a page record as the calendar shows them.
std::vector<std::string> PageLines(const std::string& record) {
    std::vector<std::string> lines;
    const std::string body = record.substr(sizeof(uint8_t) + 80 + 1);
    for (std::size_t at = 0; at < body.size(); at += PageWidth) {
        std::string line = body.substr(at, PageWidth);
        for (char& c : line)
            if (c == '\0') c = ' ';
        line.erase(line.find_last_not_of(' ') + 1);
        lines.push_back(line);
    }
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    return lines;
}

class SyncItems : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* folder : {"data", "vdir", "vdir/contacts", "vdir/calendar", "vdir/tasks"})
            ASSERT_EQ(mkdir(Dir.File(folder).c_str(), FolderMode), 0);
    }
    DataRun Run(const std::string& words) const { return RunData(Dir, words, Berlin); }
    // The page of the title, as record n of the calendar.
    int PageOf(const std::string& title) const {
        const std::string file = Dir.Read("data/HAPPOINT.dat");
        for (std::size_t n = 0; n * NoteSize < file.size(); ++n)
            if (file.compare(n * NoteSize, 1 + title.size(),
                             std::string(1, static_cast<char>(title.size())) + title) == 0)
                return static_cast<int>(n);
        return -1;
    }
    std::vector<std::string> Page(int n) const {
        return PageLines(RecordOf(Dir.Read("data/HAPPOINT.dat"), NoteSize, n));
    }
    void WritePage(int n, const std::string& title, const std::vector<std::string>& lines) const {
        std::string file = Dir.Read("data/HAPPOINT.dat");
        file.replace(static_cast<std::size_t>(n) * NoteSize, NoteSize,
                     PageWith(title, lines, PageWidth));
        Dir.Write("data/HAPPOINT.dat", file);
    }
    TempDir Dir;
};

// Two events of one day, on a page that has text of its own: one page, each event its own
// lines; a sync with nothing changed changes no file of theirs; the user's changes go back
// into the one they were made in, a deleted one goes, and the page's own lines are an event of
// their own.
TEST_F(SyncItems, EventsOfOneDayShareItsPageAndStayTheirOwn) {
    Dir.Write("data/HAPPOINT.dat",
              EmptyRecords(1) + PageWith("1/11/27", {"Dentist 9:00"}, PageWidth));
    Dir.Write("vdir/calendar/yoga.ics", Yoga);
    Dir.Write("vdir/calendar/concert.ics", Concert);
    const DataRun in = Run("sync-in vdir");
    ASSERT_EQ(in.ExitCode, 0) << in.Out << in.Err;
    EXPECT_NE(in.Out.find("sync-in: 2 added"), std::string::npos) << in.Out;
    const int page = PageOf("1/11/27");
    ASSERT_EQ(page, 1);
    const std::vector<std::string> lines = Page(page);
    ASSERT_GE(lines.size(), 6U) << ::testing::PrintToString(lines);
    EXPECT_EQ(lines[0], "Dentist 9:00");
    EXPECT_EQ(lines[1], "");
    EXPECT_EQ(Dir.Read("vdir/calendar/yoga.ics"), Yoga);
    EXPECT_EQ(Dir.Read("vdir/calendar/concert.ics"), Concert);

    // The page's own lines go out as its own event; the two from elsewhere stay as they are.
    const DataRun out = Run("sync-out vdir");
    ASSERT_EQ(out.ExitCode, 0) << out.Out << out.Err;
    EXPECT_NE(out.Out.find("sync-out: 1 written, 0 removed"), std::string::npos) << out.Out;
    EXPECT_EQ(Dir.Read("vdir/calendar/yoga.ics"), Yoga);
    EXPECT_EQ(Dir.Read("vdir/calendar/concert.ics"), Concert);
    const DataRun again = Run("sync-out vdir");
    EXPECT_NE(again.Out.find("sync-out: 0 written, 0 removed"), std::string::npos) << again.Out;
    const DataRun back = Run("sync-in vdir");
    EXPECT_EQ(back.Out, "sync-in: 0 added, 0 updated, 0 left out, 0 conflicts\n") << back.Out;

    // The concert's lines deleted (from its first to the blank line after them, or the end):
    // its file goes, the rest stays.
    std::vector<std::string> kept;
    bool inConcert = false;
    for (const std::string& line : lines) {
        if (line.find("Concert") != std::string::npos) inConcert = true;
        if (!inConcert) kept.push_back(line);
        if (inConcert && line.empty()) inConcert = false;
    }
    while (!kept.empty() && kept.back().empty()) kept.pop_back();
    WritePage(page, "1/11/27", kept);
    const DataRun gone = Run("sync-out vdir");
    EXPECT_NE(gone.Out.find("sync-out: 0 written, 1 removed"), std::string::npos) << gone.Out;
    EXPECT_FALSE(fs::exists(Dir.File("vdir/calendar/concert.ics")));
    EXPECT_EQ(Dir.Read("vdir/calendar/yoga.ics"), Yoga);

    // A line typed under the yoga's (the page's last): only its DESCRIPTION changes.
    ASSERT_NE(kept.back().find("Bring the mat"), std::string::npos)
        << ::testing::PrintToString(kept);
    kept.push_back("and a towel");
    WritePage(page, "1/11/27", kept);
    const DataRun edited = Run("sync-out vdir");
    EXPECT_NE(edited.Out.find("sync-out: 1 written, 0 removed"), std::string::npos) << edited.Out;
    const std::string yoga = Dir.Read("vdir/calendar/yoga.ics");
    EXPECT_EQ(Changed(Yoga, yoga),
              "- DESCRIPTION:Bring the mat\n+ DESCRIPTION:Bring the mat\\nand a towel\n");
}

// A card from elsewhere changed in one field in the organiser goes back with only that part
// changed: its other phones, its mail address, birthday, organisation and its name as it was.
TEST_F(SyncItems, AContactChangedInOneFieldKeepsEverythingElse) {
    Dir.Write("vdir/contacts/zoe.vcf", Zoe);
    ASSERT_EQ(Run("sync-in vdir").ExitCode, 0);
    std::string book = Dir.Read("data/HPHONE.dat");
    ASSERT_EQ(book.size(), PhoneSize);
    const std::size_t city = CityField * FieldSize;
    book.replace(city, FieldSize, std::string(1, 7) + "Potsdam" + std::string(FieldSize - 8, '\0'));
    Dir.Write("data/HPHONE.dat", book);
    const DataRun out = Run("sync-out vdir");
    ASSERT_EQ(out.ExitCode, 0) << out.Out << out.Err;
    EXPECT_EQ(Changed(Zoe, Dir.Read("vdir/contacts/zoe.vcf")),
              "- ADR;TYPE=home:;;Hauptstr. 5;Berlin;;10115;Germany\n"
              "+ ADR;TYPE=home:;;Hauptstr. 5;Potsdam;;10115;Germany\n");
}

// An entry deleted and another added in its free place is no edit of the card it was: nothing
// of that card (its other phones, its mail address, birthday) goes to the new one.
TEST_F(SyncItems, AnotherEntryInTheSamePlaceTakesNothingOfTheCardItWas) {
    Dir.Write("vdir/contacts/zoe.vcf", Zoe);
    ASSERT_EQ(Run("sync-in vdir").ExitCode, 0);
    Dir.Write("data/HPHONE.dat", PhoneRecordWith({"Bob Brown", "555-0123"}));
    const DataRun out = Run("sync-out vdir");
    ASSERT_EQ(out.ExitCode, 0) << out.Out << out.Err;
    const std::string card = Dir.Read("vdir/contacts/zoe.vcf");
    EXPECT_NE(card.find("FN:Bob Brown"), std::string::npos) << card;
    for (const char* gone : {"zoe@example.org", "+49 30 555 0100", "BDAY", "Acme", "Hauptstr"})
        EXPECT_EQ(card.find(gone), std::string::npos) << gone << " in\n" << card;
}

// A to-do done on the server leaves the organiser's list; its file stays on the server.
TEST_F(SyncItems, AToDoDoneElsewhereLeavesTheListAndStaysOnTheServer) {
    const std::string todo =
        "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:x\r\nBEGIN:VTODO\r\n"
        "UID:taxes@phone\r\nDTSTAMP:20261201T080000Z\r\nSUMMARY:Taxes\r\n"
        "DUE;VALUE=DATE:20270415\r\nPRIORITY:1\r\nEND:VTODO\r\nEND:VCALENDAR\r\n";
    Dir.Write("vdir/tasks/taxes.ics", todo);
    ASSERT_EQ(Run("sync-in vdir").ExitCode, 0);
    ASSERT_EQ(Run("sync-out vdir").Out,
              "sync-out: 0 written, 0 removed, 0 conflicts, 0 left alone\n");
    std::string done = todo;
    done.replace(done.find("PRIORITY:1"), 10, "STATUS:COMPLETED");
    Dir.Write("vdir/tasks/taxes.ics", done);
    const DataRun in = Run("sync-in vdir");
    EXPECT_NE(in.Out.find("done; taken off the todo list"), std::string::npos) << in.Out;
    EXPECT_EQ(PageLines(RecordOf(Dir.Read("data/HTODO.DAT"), NoteSize, 0)),
              std::vector<std::string>{});
    const DataRun out = Run("sync-out vdir");
    EXPECT_NE(out.Out.find("0 removed"), std::string::npos) << out.Out;
    EXPECT_EQ(Dir.Read("vdir/tasks/taxes.ics"), done);
}

// An import keeps the UIDs and the texts of what it takes: a sync into a folder after it writes
// the same items under the same UIDs, text for text, so a server that has them doubles nothing.
TEST_F(SyncItems, AnImportKeepsTheUidsAndTextsOfItsItems) {
    Dir.Write("data/HPHONE.dat", PhoneRecordWith({"Smith, Ann", "555-0101"}));
    Dir.Write("zoe.vcf", Zoe);
    Dir.Write("yoga.ics", Yoga);
    ASSERT_EQ(Run("import zoe.vcf").ExitCode, 0);
    ASSERT_EQ(Run("import yoga.ics").ExitCode, 0);
    const DataRun out = Run("sync-out vdir");
    ASSERT_EQ(out.ExitCode, 0) << out.Out << out.Err;
    // (The UIDs hold an "@", which vdirsyncer never puts in a file name: they are named by
    // their hash.)
    const auto texts = [&](const char* folder) {
        std::multiset<std::string> all;
        for (const auto& entry : fs::directory_iterator(Dir.File(folder)))
            all.insert(Dir.Read(std::string(folder) + "/" + entry.path().filename().string()));
        return all;
    };
    EXPECT_EQ(texts("vdir/contacts").count(Zoe), 1U) << out.Out;
    EXPECT_EQ(texts("vdir/calendar"), std::multiset<std::string>{Yoga}) << out.Out;
    // The same file imported again updates what it made.
    const DataRun again = Run("import zoe.vcf");
    EXPECT_NE(again.Out.find("0 added, 1 updated"), std::string::npos) << again.Out;
}

// Data files copied to another machine without the files that remember the items: the first
// sync there pairs the server's items with the records that hold them and doubles nothing.
TEST_F(SyncItems, DataFilesCopiedAloneDoubleNothingAtTheirFirstSync) {
    Dir.Write("data/HAPPOINT.dat",
              EmptyRecords(1) + PageWith("1/11/27", {"Dentist 9:00"}, PageWidth));
    Dir.Write("vdir/calendar/yoga.ics", Yoga);
    Dir.Write("vdir/calendar/concert.ics", Concert);
    Dir.Write("vdir/contacts/zoe.vcf", Zoe);
    ASSERT_EQ(Run("sync-in vdir").ExitCode, 0);
    ASSERT_EQ(Run("sync-out vdir").ExitCode, 0);
    ASSERT_EQ(mkdir(Dir.File("copy").c_str(), FolderMode), 0);
    for (const char* file : {"HAPPOINT.dat", "HPHONE.dat"})
        Dir.Write(std::string("copy/") + file, Dir.Read(std::string("data/") + file));
    const auto before = [&] {
        std::multiset<std::string> texts;
        for (const char* folder : {"vdir/contacts", "vdir/calendar"})
            for (const auto& entry : fs::directory_iterator(Dir.File(folder)))
                texts.insert(
                    Dir.Read(std::string(folder) + "/" + entry.path().filename().string()));
        return texts;
    };
    const std::multiset<std::string> server = before();
    const DataRun in = RunData(Dir, "sync-in vdir", Berlin, "copy");
    EXPECT_NE(in.Out.find("sync-in: 0 added"), std::string::npos) << in.Out << in.Err;
    const DataRun out = RunData(Dir, "sync-out vdir", Berlin, "copy");
    EXPECT_NE(out.Out.find("sync-out: 0 written, 0 removed"), std::string::npos)
        << out.Out << out.Err;
    EXPECT_EQ(before(), server);
    // The page holds the same lines (their order may follow the UIDs the events are known by).
    const auto lines = [&](const char* file) {
        const std::vector<std::string> page = PageLines(RecordOf(Dir.Read(file), NoteSize, 1));
        return std::multiset<std::string>(page.begin(), page.end());
    };
    EXPECT_EQ(lines("copy/HAPPOINT.dat"), lines("data/HAPPOINT.dat"));
}

// An export gives the items from elsewhere as they came, each zone once in the calendar, and
// each event of a shared page as its own.
TEST_F(SyncItems, AnExportGivesItemsFromElsewhereAsTheyCame) {
    Dir.Write("yoga.ics", Yoga);
    Dir.Write("concert.ics", Concert);
    Dir.Write("second.ics", Yoga.substr(0, Yoga.find("BEGIN:VEVENT")) +
                                "BEGIN:VEVENT\r\nUID:tea@desk.example\r\n"
                                "DTSTART;TZID=Europe/Berlin:20270111T160000\r\nSUMMARY:Tea\r\n"
                                "END:VEVENT\r\nEND:VCALENDAR\r\n");
    for (const char* file : {"yoga.ics", "concert.ics", "second.ics"})
        ASSERT_EQ(Run(std::string("import ") + file).ExitCode, 0) << file;
    const DataRun run = Run("export ics --module calendar --output all.ics");
    ASSERT_EQ(run.ExitCode, 0) << run.Out << run.Err;
    const std::string all = Dir.Read("all.ics");
    const auto count = [&](const std::string& line) {
        std::size_t n = 0;
        for (std::size_t at = all.find(line); at != std::string::npos; at = all.find(line, at + 1))
            ++n;
        return n;
    };
    EXPECT_EQ(count("BEGIN:VCALENDAR"), 1U) << all;
    EXPECT_EQ(count("BEGIN:VTIMEZONE"), 1U) << all;
    EXPECT_EQ(count("BEGIN:VEVENT"), 4U) << all; // the yoga, its changed day, the concert, tea
    for (const char* line :
         {"RRULE:FREQ=WEEKLY;COUNT=11\r\n", "EXDATE;TZID=Europe/Berlin:20270201T070000\r\n",
          "RECURRENCE-ID;TZID=Europe/Berlin:20270118T070000\r\n", "TRIGGER:-PT15M\r\n",
          "ATTENDEE;CN=Ann:mailto:ann@example.org\r\n", "UID:tea@desk.example\r\n"})
        EXPECT_EQ(count(line), 1U) << line << all;
}

// A file imported again changes only what it changed since; what the user changed in the
// organiser in between stays.
TEST_F(SyncItems, AnUpdatedFileImportedAgainKeepsTheUsersChanges) {
    Dir.Write("zoe.vcf", Zoe);
    ASSERT_EQ(Run("import zoe.vcf").ExitCode, 0);
    std::string book = Dir.Read("data/HPHONE.dat");
    const std::size_t phone = 1 * FieldSize;
    book.replace(phone, FieldSize,
                 std::string(1, 8) + "555-7777" + std::string(FieldSize - 9, '\0'));
    Dir.Write("data/HPHONE.dat", book);
    std::string moved = Zoe;
    moved.replace(moved.find("Berlin;;10115"), 13, "Potsdam;;14467");
    Dir.Write("zoe.vcf", moved);
    const DataRun run = Run("import zoe.vcf");
    ASSERT_EQ(run.ExitCode, 0) << run.Out << run.Err;
    book = Dir.Read("data/HPHONE.dat");
    EXPECT_EQ(book.substr(phone + 1, 8), "555-7777");
    EXPECT_EQ(book.substr(CityField * FieldSize + 1, 7), "Potsdam");
    EXPECT_NE(run.Out.find("changed in the organiser since the last import is kept"),
              std::string::npos)
        << run.Out;
}

// A to-do from elsewhere is fitted to what the list lets one type, and the cut is said.
TEST_F(SyncItems, AToDoFromElsewhereFitsItsListAsTyped) {
    const std::string summary(80, 'x');
    Dir.Write("todo.ics", "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:x\r\nBEGIN:VTODO\r\nUID:t@x\r\n"
                          "SUMMARY:" +
                              summary + "\r\nEND:VTODO\r\nEND:VCALENDAR\r\n");
    const DataRun run = Run("import todo.ics");
    ASSERT_EQ(run.ExitCode, 0) << run.Out << run.Err;
    const std::string slot = RecordOf(Dir.Read("data/HTODO.DAT"), NoteSize, 0);
    EXPECT_EQ(slot.substr(0, 36), std::string(1, 35) + std::string(35, 'x'));
    EXPECT_NE(run.Out.find("summary: cut to 35 characters"), std::string::npos) << run.Out;
}

} // namespace
