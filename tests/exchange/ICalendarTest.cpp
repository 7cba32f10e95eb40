/*
 * Exercises the iCalendar codec in its three directions: writing items as components and
 * calendars, reading text back into items and report lines, and patching changed fields into a
 * text that came from elsewhere. Most suites are tables whose rows run through one parameterised
 * test, so a new case is usually a new row, not new code. Reading is checked on whole texts, then
 * in pieces of several sizes, then through the module loaded at run time, with ReadCalendar's
 * result as the yardstick for the last two. Dates depend on the process's TZ variable, so a test
 * whose text holds zoned or UTC times sets it through a TimeZone object before it reads. Where a
 * Python interpreter with the icalendar package is found, a second reader checks the written and
 * patched texts as well.
 */
#include "exchange/ICalendar.h"

#include "exchange/CalendarModule.h"

#include "exchange/Utf8Check.h"

#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <tuple>
#include <unistd.h>
#include <vector>

// The tables give an item its first fields; the rest keep their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

bool operator==(const CalendarItem& a, const CalendarItem& b) {
    // Compares eight fields and leaves out Minute, EndMinute, Repeats, Completed and Origin. A
    // test that cares about those has to compare them itself, as ExpectShown does for the first
    // four and the Origin tests do for the last; EXPECT_EQ on items alone would not notice a
    // difference there.
    return std::tie(a.Kind, a.Uid, a.Year, a.Month, a.Day, a.Summary, a.Description, a.Title) ==
           std::tie(b.Kind, b.Uid, b.Year, b.Month, b.Day, b.Summary, b.Description, b.Title);
}

// GoogleTest finds this printer by argument-dependent lookup, as std::vector's comparison finds
// the operator== above, so both stand at global scope beside CalendarItem and not in the unnamed
// namespace below. Without it a failed comparison would print an item as raw bytes.
void PrintTo(const CalendarItem& item, std::ostream* out) {
    // The number of the kind is the index, so the names must keep the order of CalendarKind's
    // enumerators, and a kind added there needs a name here or the index runs past the array.
    static const char* const kinds[] = {"Page", "Reminder", "Todo", "Journal"};
    *out << "{" << kinds[static_cast<int>(item.Kind)] << " uid=\"" << item.Uid << "\" " << item.Year
         << "-" << item.Month << "-" << item.Day << " summary=\"" << item.Summary
         << "\" description=\"" << item.Description << "\" title=\"" << item.Title << "\"}";
}

namespace {

// A fixed time passed to the writer keeps its output independent of the clock. GoldenCases repeats
// this value in its DTSTAMP lines, so the two have to change together.
constexpr const char* Stamp = "20261220T164000Z";
// The limit counts octets, not characters, and leaves out the line end. Lines() strips the CR LF,
// so a line's size can be compared with it directly.
constexpr std::size_t FoldedLineOctets = 75;

std::string CalendarFixture(const std::string& name) {
    return FixtureText("exchange/ical/" + name);
}

// The machine's time zone for one test, as a POSIX TZ string (no time zone database needed).
class TimeZone {
  public:
    // The old value is kept as a string of its own, because the pointer getenv returns need not
    // stay valid once setenv changes the variable. tzset makes the C library take up the new zone.
    explicit TimeZone(const char* zone) {
        if (const char* old = std::getenv("TZ")) Old = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~TimeZone() {
        // An unset TZ and an empty one mean different things to the C library: unset is the
        // system's zone, empty is UTC. The optional keeps them apart, so a variable that was not
        // there is removed again instead of being left empty.
        if (Old)
            setenv("TZ", Old->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    // A copy would put the old zone back a second time when it is destroyed, perhaps in the middle
    // of another test.
    TimeZone(const TimeZone&) = delete;
    TimeZone& operator=(const TimeZone&) = delete;

  private:
    std::optional<std::string> Old;
};

// Splits at CR LF alone, so a bare LF or CR stays inside its line and makes a comparison with the
// expected line fail. The CR LF at the end adds no empty line: "A\r\nB\r\n" gives "A" and "B".
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text.find("\r\n", at);
        if (end == std::string::npos) {
            lines.push_back(text.substr(at)); // no CR LF at the end: a fault of its own
            break;
        }
        lines.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    return lines;
}

// ---- The text of one component of each kind ----

struct GoldenCase {
    // Also shown beside a failure in the test that walks this table in a plain loop, where
    // GoogleTest has no parameter name to print.
    const char* Name;
    CalendarItem Item;
    const char* Text;
};

const GoldenCase GoldenCases[] = {
    {"Page",
     {CalendarKind::Page, "page-1@paperlantern", 1993, 1, 5, "Dentist", "Bring the card\nRoom 2",
      "01/05/93"},
     "BEGIN:VEVENT\r\n"
     "UID:page-1@paperlantern\r\n"
     "DTSTAMP:20261220T164000Z\r\n"
     "DTSTART;VALUE=DATE:19930105\r\n"
     "DTEND;VALUE=DATE:19930106\r\n"
     "SUMMARY:Dentist\r\n"
     "DESCRIPTION:Bring the card\\nRoom 2\r\n"
     "X-PAPERLANTERN-TITLE:01/05/93\r\n"
     "END:VEVENT\r\n"},
    {"PageOnTheLastDayOfTheYear",
     {CalendarKind::Page, "page-2", 1999, 12, 31, "Party", "", ""},
     "BEGIN:VEVENT\r\n"
     "UID:page-2\r\n"
     "DTSTAMP:20261220T164000Z\r\n"
     "DTSTART;VALUE=DATE:19991231\r\n"
     "DTEND;VALUE=DATE:20000101\r\n"
     "SUMMARY:Party\r\n"
     "END:VEVENT\r\n"},
    {"Reminder",
     {CalendarKind::Reminder, "reminder-7@paperlantern", 2026, 3, 14, "Anna's birthday", "",
      "Mar 14"},
     "BEGIN:VEVENT\r\n"
     "UID:reminder-7@paperlantern\r\n"
     "DTSTAMP:20261220T164000Z\r\n"
     "DTSTART;VALUE=DATE:20260314\r\n"
     "DTEND;VALUE=DATE:20260315\r\n"
     "RRULE:FREQ=YEARLY\r\n"
     "SUMMARY:Anna's birthday\r\n"
     "X-PAPERLANTERN-TITLE:Mar 14\r\n"
     "END:VEVENT\r\n"},
    {"ReminderWithoutValidDate",
     {CalendarKind::Reminder, "r-0", 2026, 2, 30, "Never", "", ""},
     "BEGIN:VEVENT\r\n"
     "UID:r-0\r\n"
     "DTSTAMP:20261220T164000Z\r\n"
     "SUMMARY:Never\r\n"
     "END:VEVENT\r\n"},
    {"TodoWithoutUid",
     {CalendarKind::Todo, "", 1993, 1, 5, "Call the bank", "About the loan", ""},
     "BEGIN:VTODO\r\n"
     "DTSTAMP:20261220T164000Z\r\n"
     "SUMMARY:Call the bank\r\n"
     "DESCRIPTION:About the loan\r\n"
     "STATUS:NEEDS-ACTION\r\n"
     "END:VTODO\r\n"},
    {"DatedJournal",
     {CalendarKind::Journal, "journal-3@paperlantern", 1993, 2, 1, "Monday", "Rain all day.",
      "02/01/93"},
     "BEGIN:VJOURNAL\r\n"
     "UID:journal-3@paperlantern\r\n"
     "DTSTAMP:20261220T164000Z\r\n"
     "DTSTART;VALUE=DATE:19930201\r\n"
     "SUMMARY:Monday\r\n"
     "DESCRIPTION:Rain all day.\r\n"
     "X-PAPERLANTERN-TITLE:02/01/93\r\n"
     "END:VJOURNAL\r\n"},
    {"JournalWithoutDateOrSummary",
     {CalendarKind::Journal, "journal-4", 0, 0, 0, "", "Ideas for the garden", "Ideas"},
     "BEGIN:VJOURNAL\r\n"
     "UID:journal-4\r\n"
     "DTSTAMP:20261220T164000Z\r\n"
     "DESCRIPTION:Ideas for the garden\r\n"
     "X-PAPERLANTERN-TITLE:Ideas\r\n"
     "END:VJOURNAL\r\n"},
};

class GoldenComponent : public testing::TestWithParam<GoldenCase> {};

TEST_P(GoldenComponent, IsExactlyTheText) {
    // The whole string is compared, so the order of the properties and the CR LF after the END
    // line count as much as the values.
    EXPECT_EQ(CalendarComponent(GetParam().Item, Stamp), GetParam().Text);
}

INSTANTIATE_TEST_SUITE_P(EveryKind, GoldenComponent, testing::ValuesIn(GoldenCases), CaseName());

TEST(CalendarText, HeadAndFootAroundComponentsMakeTheCalendarOfOne) {
    // PAPERLANTERN_VERSION is joined to its neighbours by the compiler, so it has to be defined as
    // a string literal.
    EXPECT_EQ(CalendarHead(),
              "BEGIN:VCALENDAR\r\n"
              "VERSION:2.0\r\n"
              "PRODID:-//PaperLantern//paperlantern-data " PAPERLANTERN_VERSION "//EN\r\n");
    EXPECT_EQ(CalendarFoot(), "END:VCALENDAR\r\n");
    // Ties CalendarOfOne to the golden texts: it must give the same bytes as head, component and
    // foot put together, which is how the tests below build calendars of many components.
    for (const GoldenCase& golden : GoldenCases)
        EXPECT_EQ(CalendarOfOne(golden.Item, Stamp), CalendarHead() + golden.Text + CalendarFoot())
            << golden.Name;
}

TEST(CalendarText, TheStampIsTheOneGiven) {
    const CalendarItem item{CalendarKind::Todo, "t", 0, 0, 0, "x", "", ""};
    // The stamp differs from the constant used elsewhere, so a writer that ignored its argument
    // would be caught. The line ends on both sides of the pattern make sure that a whole line is
    // matched.
    EXPECT_NE(CalendarComponent(item, "19930105T083000Z").find("\r\nDTSTAMP:19930105T083000Z\r\n"),
              std::string::npos);
}

// ---- Folding ----

struct FoldCase {
    const char* Name;
    std::string Text;
};

// Runs of two-, three- and four-octet characters after every offset of ASCII, so that a fold
// falls on each octet of a sequence somewhere; with and without blanks to fold at.
std::vector<FoldCase> FoldCases() {
    // Gives 20 cases: for each of the four pieces, four runs without a blank and one with blanks.
    // The shortest text is 180 octets, well over two lines, so folding cannot be avoided.
    std::vector<FoldCase> cases;
    const std::pair<const char*, std::string> pieces[] = {
        {"Accented", "\xC3\xA9"},          // é
        {"BoxDrawing", "\xE2\x94\x80"},    // ─
        {"Emoji", "\xF0\x9F\x98\x80"},     // 😀
        {"Mixed", "a\xC3\xA9\xE2\x95\x90"} // aé═
    };
    for (const auto& [name, piece] : pieces) {
        // Four offsets are enough because no UTF-8 sequence is longer than four octets. After
        // "SUMMARY:" 67 of the 75 octets are left; with the emoji, offsets 0 to 3 put that limit
        // 3, 2, 1 and 0 octets into a character.
        for (int offset = 0; offset < 4; ++offset) {
            cases.push_back({name, std::string(offset, 'x') + Repeat(piece, 120)});
        }
        // A blank after each piece gives the writer places to fold at, and the text ends in a
        // blank, which has to survive the way back too.
        cases.push_back({name, Repeat(piece + " ", 60)});
    }
    return cases;
}

class Folding : public testing::TestWithParam<FoldCase> {};

TEST_P(Folding, LinesAreAtMost75OctetsOfWholeCharactersAndUnfoldToTheText) {
    const std::string& text = GetParam().Text;
    // The same text goes into summary, description and title, so three properties with names of
    // different lengths are folded and the limit falls at a different place in each.
    const CalendarItem item{CalendarKind::Page, "fold", 1993, 1, 5, text, text, text};
    const std::string component = CalendarComponent(item, Stamp);
    // Lines() would take a remainder without a line end as an ordinary line, so the end is checked
    // here first.
    ASSERT_EQ(component.substr(component.size() - 2), "\r\n");
    int continuations = 0;
    for (const std::string& line : Lines(component)) {
        EXPECT_LE(line.size(), FoldedLineOctets) << line;
        // A fold inside a character would leave the start of its sequence on one line and the rest
        // on the next, and neither line would be valid UTF-8. The blank that begins a continuation
        // is ASCII and does not disturb the check.
        EXPECT_TRUE(IsUtf8(line)) << "a character split by a fold: " << line;
        // The comparison counts as 0 or 1. A line that begins with a blank continues the one
        // before it.
        continuations += !line.empty() && line[0] == ' ';
    }
    // One fold for each of the three long fields is the least to expect. Without this count a text
    // that was never long enough to fold would pass the checks above and prove nothing.
    EXPECT_GE(continuations, 3);
    std::vector<std::string> report;
    const auto items = ReadCalendar(CalendarOfOne(item, Stamp), report);
    // An ASSERT and not an EXPECT, here and in the tests below, because the next line uses
    // items[0], which does not exist if the reader gave nothing.
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0], item);
    // Comparing with an empty list, and not asking whether the report is empty, makes a failure
    // print the lines that should not be there.
    EXPECT_EQ(report, std::vector<std::string>{});
}

// No CaseName() here: FoldCases uses the same Name for the five cases of a piece, and GoogleTest
// does not accept repeated test names within a suite. The cases are numbered instead.
INSTANTIATE_TEST_SUITE_P(MultiOctetCharacters, Folding, testing::ValuesIn(FoldCases()));

// ---- Escaping ----

struct EscapeCase {
    const char* Name;
    std::string Text;
    // Has to begin with "SUMMARY:", since the test cuts off those eight characters to get the
    // escaped text for the description.
    const char* Summary; // the lines written for it
    const char* Title;
};

// Summary and title are escaped differently. Commas and semicolons get a backslash in SUMMARY but
// stand as they are in X-PAPERLANTERN-TITLE, while a backslash is doubled and a line end becomes
// backslash and n in both. BackslashBeforeN guards the hard case: a real backslash followed by an
// n must not come back as a line end.
const EscapeCase EscapeCases[] = {
    {"Comma", "a,b", "SUMMARY:a\\,b", "X-PAPERLANTERN-TITLE:a,b"},
    {"Semicolon", "a;b", "SUMMARY:a\\;b", "X-PAPERLANTERN-TITLE:a;b"},
    {"Backslash", "a\\b", "SUMMARY:a\\\\b", "X-PAPERLANTERN-TITLE:a\\\\b"},
    {"Newline", "a\nb", "SUMMARY:a\\nb", "X-PAPERLANTERN-TITLE:a\\nb"},
    {"BackslashBeforeN", "a\\nb", "SUMMARY:a\\\\nb", "X-PAPERLANTERN-TITLE:a\\\\nb"},
    {"Colon", "10:30 Dr. A", "SUMMARY:10:30 Dr. A", "X-PAPERLANTERN-TITLE:10:30 Dr. A"},
    {"Quotes", "\"x\"", "SUMMARY:\"x\"", "X-PAPERLANTERN-TITLE:\"x\""},
    {"All", ",;\\\n", "SUMMARY:\\,\\;\\\\\\n", "X-PAPERLANTERN-TITLE:,;\\\\\\n"},
};

class Escaping : public testing::TestWithParam<EscapeCase> {};

TEST_P(Escaping, IsWrittenEscapedAndReadBackExactly) {
    const EscapeCase& c = GetParam();
    // A description that is not the summary's line again, which is written on its own.
    const CalendarItem item{CalendarKind::Journal, "e",   0, 0, 0, c.Text,
                            "(" + c.Text + ")",    c.Text};
    // The same text is searched for the escaped lines and then read back, so a mistake made alike
    // by writer and reader still shows in the lines.
    const std::string text = CalendarOfOne(item, Stamp);
    const std::vector<std::string> lines = Lines(text);
    // Skips the eight characters of "SUMMARY:" to reuse the escaped text. For the row Comma this
    // gives DESCRIPTION:(a\,b), since a description is escaped like a summary.
    const std::string description = std::string("DESCRIPTION:(") + (c.Summary + 8) + ")";
    // Whole lines are looked for, not parts of the text. This works because the rows are short
    // enough to stay under the fold limit, so a much longer row would need another check.
    for (const std::string& expected : {std::string(c.Summary), description, std::string(c.Title)})
        EXPECT_NE(std::find(lines.begin(), lines.end(), expected), lines.end())
            << expected << " in\n"
            << text;
    std::vector<std::string> report;
    const auto items = ReadCalendar(text, report);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0], item);
}

INSTANTIATE_TEST_SUITE_P(SpecialCharacters, Escaping, testing::ValuesIn(EscapeCases), CaseName());

TEST(Escaping, EscapesOfOtherWritersAreRead) {
    // Uses forms that our own writer does not produce: a capital N for the line end, and escaped
    // commas and semicolons in the title.
    const std::string text = "BEGIN:VCALENDAR\r\nBEGIN:VJOURNAL\r\n"
                             "SUMMARY:a\\, b\\; c\\\\ d\\N e\r\n"
                             "X-PAPERLANTERN-TITLE:x\\,y\\;z\r\n"
                             "END:VJOURNAL\r\nEND:VCALENDAR\r\n";
    std::vector<std::string> report;
    const auto items = ReadCalendar(text, report);
    ASSERT_EQ(items.size(), 1u);
    // The blank after the escaped line end belongs to the text and stays, so the second line
    // begins with it. The doubled backslash gives one.
    EXPECT_EQ(items[0].Summary, "a, b; c\\ d\n e");
    EXPECT_EQ(items[0].Title, "x,y;z");
}

TEST(Escaping, ControlCharactersOtherThanTabAndLineEndAreLeftOut) {
    // The summary's literal is cut after \x01 because a hexadecimal escape takes in every
    // hexadecimal digit that follows, and the c would become part of it. The rows below with an
    // accented letter before an f are cut for the same reason.
    const CalendarItem item{CalendarKind::Journal,
                            "c",
                            0,
                            0,
                            0,
                            "a\tb\x01"
                            "c\x7F",
                            "one\r\ntwo\rthree",
                            ""};
    std::vector<std::string> report;
    const auto items = ReadCalendar(CalendarOfOne(item, Stamp), report);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].Summary, "a\tbc");
    // CR LF counts as one line end and so does a CR alone; both come back as LF.
    EXPECT_EQ(items[0].Description, "one\ntwo\nthree");
}

// ---- Round trip ----

struct RoundTripCase {
    const char* Name;
    CalendarItem Item;
};

// A row has to be an item that the writer can keep whole. The to-dos have no date for that reason:
// it would not be written and could not come back. LongDescription folds first in a run without
// blanks and then in 200 blanks, where unfolding must take away one blank for each fold and no
// more. The table also feeds the test of order and the Python reader below, so a new row has to
// suit those too.
const RoundTripCase RoundTripCases[] = {
    {"Page", {CalendarKind::Page, "p1", 1993, 1, 5, "Dentist", "Bring the card", "01/05/93"}},
    {"PageOnFebruary29",
     {CalendarKind::Page, "p2", 2024, 2, 29, "Leap day", "Once in four years", "02/29/24"}},
    {"BoxDrawing",
     {CalendarKind::Page, "p3", 1993, 3, 1, "\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97 Plan",
      "\xE2\x94\x8C\xE2\x94\x80\xE2\x94\x90\n\xE2\x94\x82x\xE2\x94\x82\n"
      "\xE2\x94\x94\xE2\x94\x80\xE2\x94\x98",
      "\xE2\x96\x91\xE2\x96\x92\xE2\x96\x93"}},
    {"Accented",
     {CalendarKind::Reminder, "r1", 2026, 7, 14, "F\xC3\xAAte de la R\xC3\xA9publique",
      "D\xC3\xA9"
      "fil\xC3\xA9 \xC3\xA0 10h, caf\xC3\xA9"
      " apr\xC3\xA8s",
      "Jul 14"}},
    {"ReminderOnFebruary29", {CalendarKind::Reminder, "r2", 2028, 2, 29, "Leap birthday", "", ""}},
    {"EmptyDescription", {CalendarKind::Todo, "t1", 0, 0, 0, "Buy stamps", "", ""}},
    {"TodoWithNotes",
     {CalendarKind::Todo, "t2", 0, 0, 0, "Tax return", "Forms; receipts, \\ and more\n\nend",
      "Tax return"}},
    {"TitleWithTrailingSpaces",
     {CalendarKind::Journal, "j1", 1993, 1, 5, "Tuesday", "Rain.", "01/05/93        "}},
    {"IndentedAndBlankEnds",
     {CalendarKind::Journal, "j2", 0, 0, 0, "  Indented", "   first line\n\tsecond  ",
      "\tTab title "}},
    {"OnlyBlanks", {CalendarKind::Journal, "j3", 0, 0, 0, " ", "  ", "   "}},
    {"PrivateUseCharacters",
     {CalendarKind::Journal, "j4", 0, 0, 0, " \xEE\x80\x80 ", "\xEE\x80\x81\t",
      " \xEE\x80\x82\xEE\x80\x83 "}},
    {"JournalWithoutDate", {CalendarKind::Journal, "", 0, 0, 0, "Ideas", "A\nB\nC", "Ideas"}},
    {"LongDescription",
     {CalendarKind::Page, "p4", 1995, 12, 31, "Year end",
      std::string(300, '=') + "\n" + std::string(200, ' ') + "x", "12/31/95"}},
};

class RoundTrip : public testing::TestWithParam<RoundTripCase> {};

TEST_P(RoundTrip, ComesBackExactlyWithoutAReport) {
    std::vector<std::string> report;
    // The zone is not set here, because the written dates are plain days without a time and do not
    // move with the user's clock.
    const auto items = ReadCalendar(CalendarOfOne(GetParam().Item, Stamp), report);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0], GetParam().Item);
    EXPECT_EQ(report, std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(EveryKind, RoundTrip, testing::ValuesIn(RoundTripCases), CaseName());

// In the order written, but the repeating ones (reminders) wait with the last item for the
// calendar to be over: the changed occurrences of a repeating event may come anywhere in it.
TEST(RoundTrip, ACalendarOfManyComponentsComesBackInOrder) {
    std::string text = CalendarHead();
    std::size_t last = 0;
    for (std::size_t i = 0; i < std::size(RoundTripCases); ++i) {
        text += CalendarComponent(RoundTripCases[i].Item, Stamp);
        // Finds the last item that is not a reminder. It is held back like the reminders, because
        // no later item of its own sort begins and pushes it out.
        if (RoundTripCases[i].Item.Kind != CalendarKind::Reminder) last = i;
    }
    // Builds the order in which the reader hands items over. With the present table the reminders
    // at index 3 and 4 and the last row, index 12, go to waiting; the other ten come first as
    // written, then 3, 4 and 12.
    std::vector<CalendarItem> written, waiting;
    for (std::size_t i = 0; i < std::size(RoundTripCases); ++i) {
        const CalendarItem& item = RoundTripCases[i].Item;
        (item.Kind == CalendarKind::Reminder || i == last ? waiting : written).push_back(item);
    }
    // The items that waited follow in the order they have in the text.
    written.insert(written.end(), waiting.begin(), waiting.end());
    text += CalendarFoot();
    std::vector<std::string> report;
    EXPECT_EQ(ReadCalendar(text, report), written);
    EXPECT_EQ(report, std::vector<std::string>{});
}

// ---- Reading the exports of other programs ----

struct FixtureCase {
    // A fixture may appear in several rows under different names, as google.ics does with two
    // zones.
    const char* Name;
    const char* File;
    // In a POSIX zone string the number counts hours west of UTC, so the sign looks reversed:
    // NZDT-13 is 13 hours ahead of UTC and EST5 is five behind.
    const char* Zone;
    std::vector<CalendarItem> Items;
    std::vector<std::string> Report;
};

// The two Google rows read the same file on different clocks. The review at 23:30 in Berlin is
// 22:30 in UTC and 11:30 the next day in Auckland, so the item's date moves to the 15th and the
// report names the new day. A time that changes within the same day is reported without a date. A
// location has no field of its own and becomes the last line of the description, which is reported
// as well.
const FixtureCase FixtureCases[] = {
    {"GoogleCalendar",
     "google.ics",
     "UTC0",
     {{CalendarKind::Page, "4kq9m2c7l1h8v3s0b6d5n2f7ga@google.com", 2026, 12, 14, "Review, Q4",
       "Quarterly review with the whole team, bring the figures, the slides and the list of "
       "open points.\nRoom 4, second floor.\nLocation: Head office, Room 4",
       ""},
      {CalendarKind::Page, "0f3e8c2a9b7d@google.com", 2026, 12, 30, "Call Auckland", "", ""},
      {CalendarKind::Page, "7h2k4m6n8p@google.com", 2026, 1, 5, "Stand-up", "", ""}},
     {"event 1 \"Review, Q4\": 23:30 Europe/Berlin shown as 22:30",
      "event 1 \"Review, Q4\": its location is kept as the last line of its description",
      "event 1 \"Review, Q4\": STATUS CONFIRMED, 1 alarm not kept",
      "event 2 \"Call Auckland\": lasts until 2026-12-31; shown on its first day",
      "event 3 \"Stand-up\": 09:00 Europe/Berlin shown as 08:00",
      "event 3 \"Stand-up\": repeats every week; shown on its first day"}},
    {"GoogleCalendarInAuckland",
     "google.ics",
     "NZDT-13",
     {{CalendarKind::Page, "4kq9m2c7l1h8v3s0b6d5n2f7ga@google.com", 2026, 12, 15, "Review, Q4",
       "Quarterly review with the whole team, bring the figures, the slides and the list of "
       "open points.\nRoom 4, second floor.\nLocation: Head office, Room 4",
       ""},
      {CalendarKind::Page, "0f3e8c2a9b7d@google.com", 2026, 12, 31, "Call Auckland", "", ""},
      {CalendarKind::Page, "7h2k4m6n8p@google.com", 2026, 1, 5, "Stand-up", "", ""}},
     {"event 1 \"Review, Q4\": 23:30 Europe/Berlin shown as 11:30 on 2026-12-15",
      "event 1 \"Review, Q4\": its location is kept as the last line of its description",
      "event 1 \"Review, Q4\": STATUS CONFIRMED, 1 alarm not kept",
      "event 2 \"Call Auckland\": 23:30 UTC shown as 12:30 on 2026-12-31",
      "event 3 \"Stand-up\": 09:00 Europe/Berlin shown as 21:00",
      "event 3 \"Stand-up\": repeats every week; shown on its first day"}},
    {"ThunderbirdTasks",
     "thunderbird.ics",
     "UTC0",
     {{CalendarKind::Todo, "9b1f6a7e-3c2d-4e5f-8a9b-0c1d2e3f4a5b", 2027, 1, 15, "Renew passport",
       "Photos from the shop on the corner; form D-12.", ""},
      {CalendarKind::Todo, "1a2b3c4d-5e6f-4071-8293-a4b5c6d7e8f9", 0, 0, 0, "Buy stamps", "", ""},
      {CalendarKind::Page, "c0ffee00-1234-4abc-9def-00aa11bb22cc", 2026, 12, 24,
       "Caf\xC3\xA9 with Zo\xC3\xAB", "", ""}},
     {"to-do 1 \"Renew passport\": PRIORITY 1, DUE 2027-01-15 17:00 not kept",
      "to-do 2 \"Buy stamps\": PRIORITY 9 not kept"}},
    {"AppleBirthday",
     "apple-birthday.ics",
     "UTC0",
     {{CalendarKind::Reminder, "5E8F1C7A-2B4D-4E6F-9A8B-1C2D3E4F5A6B", 1985, 4, 12,
       "J\xC3\xB6rg M\xC3\xBCller\xE2\x80\x99s Birthday", "", ""}},
     {"event 1 \"J\xC3\xB6rg M\xC3\xBCller\xE2\x80\x99s Birthday\": 1 alarm not kept"}},
    {"LineFeedsAndByteOrderMark",
     "lf-bom.ics",
     "UTC0",
     {{CalendarKind::Journal, "journal-1@example.org", 2026, 12, 19, "Winter walk",
       "Snow on the hills.\n  Two deer by the river.", ""},
      {CalendarKind::Page, "event-2@example.org", 2027, 3, 1, "Dentist", "", ""}},
     {"event 2 \"Dentist\": repeats every 6 months; shown on its first day"}},
    {"Broken",
     "broken.ics",
     "UTC0",
     {{CalendarKind::Page, "good-1", 2026, 7, 4, "Picnic", "", ""},
      {CalendarKind::Journal, "no-end-2", 0, 0, 0, "Bad date", "", ""},
      {CalendarKind::Todo, "todo-3", 0, 0, 0, "Call back", "", ""}},
     // The report as the text goes: event 2 is read at the END that closes it, line 19.
     {"line 19: END:VCALENDAR where END:VEVENT was due",
      "event 2 \"Bad date\": a line could not be read (Got a data line, but could not find a "
      "property name or component begin tag: @@@ garbage @@@)",
      "event 2 \"Bad date\": a line could not be read (Parse error in property name: ;)",
      "event 2 \"Bad date\": starts on no valid date; read as a journal page with no date",
      "line 20: END:VEVENT where END:VCALENDAR was due",
      "1 line outside any calendar skipped, the first line 1"}},
};

class Fixture : public testing::TestWithParam<FixtureCase> {};

TEST_P(Fixture, ReadsEveryComponentWithItsReport) {
    // Has to be set before ReadCalendar and stay alive until it is done, since the reader turns
    // times into the user's clock as it goes.
    const TimeZone zone(GetParam().Zone);
    std::vector<std::string> report;
    EXPECT_EQ(ReadCalendar(CalendarFixture(GetParam().File), report), GetParam().Items);
    EXPECT_EQ(report, GetParam().Report);
}

INSTANTIATE_TEST_SUITE_P(OtherPrograms, Fixture, testing::ValuesIn(FixtureCases), CaseName());

// ---- Dates of other writers ----

struct DateCase {
    const char* Name;
    const char* Zone;
    const char* Line;
    int Year, Month, Day;
    // Null means that no report line is expected at all, not just none about the clock.
    const char* Report; // the line that names the change of clock, if any
};

// Plain dates and times without a zone stay as written on any clock. UTC and zoned times move,
// over a year's end or a leap day if need be: 01:00 UTC on 2024-03-01 is 20:00 on February 29 five
// hours to the west. Nothing is reported when both clocks agree, as with Berlin under a zone
// string that has the same offset in July. An unknown zone keeps the time as written and says so.
const DateCase DateCases[] = {
    {"DateEverywhere", "NZDT-13", "DTSTART;VALUE=DATE:20261230", 2026, 12, 30, nullptr},
    {"FloatingAsWritten", "NZDT-13", "DTSTART:20261230T233000", 2026, 12, 30, nullptr},
    {"ZoneOnTheUsersClock", "NZDT-13", "DTSTART;TZID=America/New_York:20261230T233000", 2026, 12,
     31, "event 1 \"x\": 23:30 America/New_York shown as 17:30 on 2026-12-31"},
    {"UtcInUtc", "UTC0", "DTSTART:20261230T233000Z", 2026, 12, 30, nullptr},
    {"UtcEastward", "NZDT-13", "DTSTART:20261230T233000Z", 2026, 12, 31,
     "event 1 \"x\": 23:30 UTC shown as 12:30 on 2026-12-31"},
    {"UtcEastwardIntoNewYear", "NZDT-13", "DTSTART:20261231T110000Z", 2027, 1, 1,
     "event 1 \"x\": 11:00 UTC shown as 00:00 on 2027-01-01"},
    {"UtcWestward", "EST5", "DTSTART:20270101T030000Z", 2026, 12, 31,
     "event 1 \"x\": 03:00 UTC shown as 22:00 on 2026-12-31"},
    {"UtcWestwardOnLeapDay", "EST5", "DTSTART:20240301T010000Z", 2024, 2, 29,
     "event 1 \"x\": 01:00 UTC shown as 20:00 on 2024-02-29"},
    {"ZoneOfTheSameClock", "CET-1CEST,M3.5.0,M10.5.0/3",
     "DTSTART;TZID=Europe/Berlin:20260705T090000", 2026, 7, 5, nullptr},
    {"SystemZoneInSummer", "UTC0", "DTSTART;TZID=Europe/Berlin:20260705T090000", 2026, 7, 5,
     "event 1 \"x\": 09:00 Europe/Berlin shown as 07:00"},
    {"UnknownZone", "UTC0", "DTSTART;TZID=Nowhere/Atlantis:20260705T090000", 2026, 7, 5,
     "event 1 \"x\": time zone Nowhere/Atlantis is not known; 09:00 read as written"},
};

class EventDate : public testing::TestWithParam<DateCase> {};

TEST_P(EventDate, IsTheDayOnTheUsersClock) {
    const TimeZone zone(GetParam().Zone);
    // The event is the smallest that can be read: one start line from the table and a summary,
    // which the expected report lines quote.
    const std::string text = std::string("BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\n") + GetParam().Line +
                             "\r\nSUMMARY:x\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
    std::vector<std::string> report;
    const auto items = ReadCalendar(text, report);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].Kind, CalendarKind::Page);
    EXPECT_EQ(std::tie(items[0].Year, items[0].Month, items[0].Day),
              std::tie(GetParam().Year, GetParam().Month, GetParam().Day));
    // Compares the complete list, so a second line next to the expected one is a failure too.
    EXPECT_EQ(report, GetParam().Report ? std::vector<std::string>{GetParam().Report}
                                        : std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Forms, EventDate, testing::ValuesIn(DateCases), CaseName());

// ---- Kinds and reports ----

struct KindCase {
    const char* Name;
    const char* Component; // the lines between BEGIN:VCALENDAR and END:VCALENDAR
    // The expected item has an empty Uid where the component has none: the reader does not make
    // one up.
    CalendarItem Item;
    std::vector<std::string> Report;
};

// The rows show how the kind is chosen. An event that repeats yearly is a reminder, one that
// repeats otherwise or not at all is a page, and one without a start becomes a journal page with
// no date. A to-do takes its day from DUE and not from DTSTART. A report line quotes at most 40
// characters of the summary, then three dots. A byte that is no UTF-8 is replaced by U+FFFD in the
// item and in the report alike.
const KindCase KindCases[] = {
    {"YearlyIsAReminder",
     "BEGIN:VEVENT\nDTSTART;VALUE=DATE:20260505\nRRULE:FREQ=YEARLY;BYMONTH=5\nSUMMARY:A\n"
     "END:VEVENT\n",
     {CalendarKind::Reminder, "", 2026, 5, 5, "A", "", ""},
     {}},
    {"EveryOtherYear",
     "BEGIN:VEVENT\nDTSTART;VALUE=DATE:20260505\nRRULE:FREQ=YEARLY;INTERVAL=2\nSUMMARY:A\n"
     "END:VEVENT\n",
     {CalendarKind::Reminder, "", 2026, 5, 5, "A", "", ""},
     {"event 1 \"A\": repeats every 2 years; read as every year on the day it starts"}},
    {"YearlyByWeekday",
     "BEGIN:VEVENT\nDTSTART;VALUE=DATE:20261126\nRRULE:FREQ=YEARLY;BYMONTH=11;BYDAY=4TH\n"
     "SUMMARY:Thanksgiving\nEND:VEVENT\n",
     {CalendarKind::Reminder, "", 2026, 11, 26, "Thanksgiving", "", ""},
     {"event 1 \"Thanksgiving\": repeats yearly by a rule of its own; read as every year on the "
      "day it starts"}},
    {"DailyKeepsTheFirstDay",
     "BEGIN:VEVENT\nDTSTART;VALUE=DATE:20260505\nRRULE:FREQ=DAILY;COUNT=3\nSUMMARY:Pills\n"
     "END:VEVENT\n",
     {CalendarKind::Page, "", 2026, 5, 5, "Pills", "", ""},
     {"event 1 \"Pills\": repeats every day; shown on its first day"}},
    {"EventWithoutStart",
     "BEGIN:VEVENT\nUID:u\nSUMMARY:Someday\nEND:VEVENT\n",
     {CalendarKind::Journal, "u", 0, 0, 0, "Someday", "", ""},
     {"event 1 \"Someday\": has no date it starts on; read as a journal page with no date"}},
    {"EventWithoutSummary",
     "BEGIN:VEVENT\nDESCRIPTION:d\nEND:VEVENT\n",
     {CalendarKind::Journal, "", 0, 0, 0, "", "d", ""},
     {"event 1: has no date it starts on; read as a journal page with no date"}},
    {"LocationOnly",
     "BEGIN:VEVENT\nDTSTART;VALUE=DATE:20260505\nLOCATION:Town hall\nEND:VEVENT\n",
     {CalendarKind::Page, "", 2026, 5, 5, "", "Location: Town hall", ""},
     {"event 1: its location is kept as the last line of its description"}},
    {"TodoDueDateTime",
     "BEGIN:VTODO\nDUE:20260505T120000\nSUMMARY:T\nPRIORITY:1\nEND:VTODO\n",
     {CalendarKind::Todo, "", 2026, 5, 5, "T", "", ""},
     {"to-do 1 \"T\": DUE 2026-05-05 12:00, PRIORITY 1 not kept"}},
    {"TodoStartIsNoDate",
     "BEGIN:VTODO\nDTSTART;VALUE=DATE:20260505\nSUMMARY:T\nEND:VTODO\n",
     {CalendarKind::Todo, "", 0, 0, 0, "T", "", ""},
     {}},
    {"LongSummaryInReport",
     "BEGIN:VEVENT\nSUMMARY:0123456789012345678901234567890123456789-and-more\nEND:VEVENT\n",
     {CalendarKind::Journal, "", 0, 0, 0, "0123456789012345678901234567890123456789-and-more", "",
      ""},
     {"event 1 \"0123456789012345678901234567890123456789...\": has no date it starts on; read "
      "as a journal page with no date"}},
    {"NotUtf8",
     "BEGIN:VJOURNAL\nSUMMARY:caf\xE9\nEND:VJOURNAL\n",
     {CalendarKind::Journal, "", 0, 0, 0, "caf\xEF\xBF\xBD", "", ""},
     {"journal 1 \"caf\xEF\xBF\xBD\": bytes that are no UTF-8 are read as U+FFFD"}},
    {"LowerCaseNames",
     "begin:vjournal\nsummary:quiet\nx-paperlantern-title:T\nend:vjournal\n",
     {CalendarKind::Journal, "", 0, 0, 0, "quiet", "", "T"},
     {}},
};

class Kind : public testing::TestWithParam<KindCase> {};

TEST_P(Kind, IsReadWithItsReport) {
    // These texts have bare LF line ends, so the table also covers reading without CR LF.
    const std::string text =
        std::string("BEGIN:VCALENDAR\n") + GetParam().Component + "END:VCALENDAR\n";
    std::vector<std::string> report;
    const auto items = ReadCalendar(text, report);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0], GetParam().Item);
    EXPECT_EQ(report, GetParam().Report);
}

INSTANTIATE_TEST_SUITE_P(Components, Kind, testing::ValuesIn(KindCases), CaseName());

// ---- Text that is no calendar ----

struct BadCase {
    const char* Name;
    std::string Text;
    std::size_t Items;
    std::vector<std::string> Report;
};

// An array and not a pointer, so that sizeof gives the full length with the NUL bytes in the
// middle. One is taken off where it is used, for the NUL that ends the literal; a string made from
// the bare pointer would stop right after the first BEGIN line.
constexpr char NulText[] = "BEGIN:VCALENDAR\0\nBEGIN:VJOURNAL\nSUMMARY:a\0b\nEND:VJOURNAL\n"
                           "END:VCALENDAR\n";

const BadCase BadCases[] = {
    {"Empty", "", 0, {"the text holds no calendar"}},
    {"ByteOrderMarkOnly", "\xEF\xBB\xBF", 0, {"the text holds no calendar"}},
    {"Prose",
     "Dear Anna,\nsee you Tuesday.\n",
     0,
     {"2 lines outside any calendar skipped, the first line 1", "the text holds no calendar"}},
    {"EndFirst",
     "END:VCALENDAR\n",
     0,
     {"line 1: END:VCALENDAR is skipped", "the text holds no calendar"}},
    {"BeginWithoutName",
     "BEGIN:\nBEGIN:VCALENDAR\nEND:VCALENDAR\n",
     0,
     {"line 1: BEGIN: is skipped"}},
    {"CalendarNeverEnded",
     "BEGIN:VCALENDAR\nBEGIN:VJOURNAL\nSUMMARY:s\n",
     1,
     {"calendar 1: a line could not be read (Missing END tag for this component. Closing "
      "component at end of input.)",
      "journal 1 \"s\": a line could not be read (Missing END tag for this component. Closing "
      "component at end of input.)"}},
    {"NulBytes", std::string(NulText, sizeof NulText - 1), 1, {}},
    {"EventWithoutCalendar",
     "BEGIN:VEVENT\nDTSTART;VALUE=DATE:20260505\nSUMMARY:Loose\nEND:VEVENT\n",
     1,
     {"line 1: BEGIN:VEVENT is outside any VCALENDAR; read all the same"}},
    {"UnknownComponent",
     "\nBEGIN:X-THING\nBEGIN:VTODO\nSUMMARY:t\nEND:VTODO\nEND:X-THING\n",
     1,
     {"line 2: BEGIN:X-THING is outside any VCALENDAR; read all the same"}},
    {"OnlyFolds", "  \n \n\t\n", 0, {"the text holds no calendar"}},
    {"DeepNesting",
     Repeat("BEGIN:VCALENDAR\n", 5000) + "BEGIN:VJOURNAL\nSUMMARY:deep\n",
     1,
     {"calendar 1: a line could not be read (Missing END tag for this component. Closing "
      "component at end of input.)",
      "journal 1 \"deep\": a line could not be read (Missing END tag for this component. "
      "Closing component at end of input.)"}},
};

class NoCalendar : public testing::TestWithParam<BadCase> {};

TEST_P(NoCalendar, GivesReportLinesAndNoCrash) {
    std::vector<std::string> report;
    const auto items = ReadCalendar(GetParam().Text, report);
    // The number of items is enough here; what they hold is the matter of the tables above.
    EXPECT_EQ(items.size(), GetParam().Items);
    EXPECT_EQ(report, GetParam().Report);
}

INSTANTIATE_TEST_SUITE_P(Inputs, NoCalendar, testing::ValuesIn(BadCases), CaseName());

// ---- Another reader: python3-icalendar ----

// What check_ical.py prints: json.dumps(..., ensure_ascii=False).
std::string Json(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        default: out += c;
        }
    }
    return out + "\"";
}

std::string JsonOrNull(const std::string& text) {
    // The writer leaves out the line of an empty field, and the checker prints null for a property
    // that is not there.
    return text.empty() ? "null" : Json(text);
}

std::string IsoDate(int year, int month, int day) {
    char date[16];
    std::snprintf(date, sizeof date, "%04d-%02d-%02d", year, month, day);
    return std::string("\"") + date + "\"";
}

// Gives the expected DTEND, which is the first day after the event. It is worked out here and not
// by the codec, so the two check each other.
std::string NextDay(int year, int month, int day) {
    std::tm date{};
    date.tm_year = year - 1900;
    date.tm_mon = month - 1;
    date.tm_mday = day + 1;
    date.tm_hour = 12;
    // Called for what it does to its argument: timegm brings the fields into range and its result
    // is not needed. Day 32 of December 1999 becomes 2000-01-01, and day 30 of February 2028
    // becomes March 1.
    timegm(&date);
    return IsoDate(date.tm_year + 1900, date.tm_mon + 1, date.tm_mday);
}

// Builds the line by hand with the keys, order and blanks of the checker's output, since the two
// are compared as text. A change to the script's fields has to be made here too.
std::string CheckerLine(const CalendarItem& item) {
    const bool event = item.Kind == CalendarKind::Page || item.Kind == CalendarKind::Reminder;
    const char* type = event ? "VEVENT" : item.Kind == CalendarKind::Todo ? "VTODO" : "VJOURNAL";
    // Events count as dated without a look at the date, so an event passed in here needs a valid
    // one. A journal page has a date if its year is set, and a to-do never has one in what the
    // writer gives.
    const bool dated = event || (item.Kind == CalendarKind::Journal && item.Year != 0);
    return std::string("{\"type\": \"") + type + "\", \"UID\": " + JsonOrNull(item.Uid) +
           ", \"DTSTART\": " + (dated ? IsoDate(item.Year, item.Month, item.Day) : "null") +
           ", \"DTEND\": " + (event ? NextDay(item.Year, item.Month, item.Day) : "null") +
           ", \"RRULE\": " + (item.Kind == CalendarKind::Reminder ? "\"FREQ=YEARLY\"" : "null") +
           ", \"SUMMARY\": " + JsonOrNull(item.Summary) +
           ", \"DESCRIPTION\": " + JsonOrNull(item.Description) +
           ", \"X-PAPERLANTERN-TITLE\": " + JsonOrNull(item.Title) + "}";
}

// The first interpreter with python3-icalendar: the one on the path, else Debian's own.
std::string PythonWithIcalendar() {
    for (const char* python : {"python3", "/usr/bin/python3"}) {
        // The import itself is the test: the exit status is 0 only if the interpreter exists and
        // finds the package. The output is thrown away, since failing is an ordinary result here.
        const std::string probe = std::string(python) + " -c 'import icalendar' >/dev/null 2>&1";
        if (std::system(probe.c_str()) == 0) return python;
    }
    // An empty string tells the caller that there is no such interpreter, and the test is skipped.
    return {};
}

// What check_ical.py prints for the calendar.
std::string CheckerOutput(const std::string& python, const std::string& calendar) {
    // The process number in the name keeps test processes that run side by side from overwriting
    // each other's file.
    const std::filesystem::path file = std::filesystem::temp_directory_path() /
                                       ("paperlantern-ical-" + std::to_string(getpid()) + ".ics");
    {
        // Binary mode keeps the CR LF line ends and other bytes as the codec wrote them. The block
        // around it ends the stream's life, which flushes and closes the file before the checker
        // opens it.
        std::ofstream out(file, std::ios::binary);
        out << calendar;
        // The EXPECT form is needed in this function: an ASSERT returns without a value, which a
        // function that returns a string cannot do.
        EXPECT_TRUE(out.good());
    }
    const std::string command =
        python + " " + SOURCE_DIR + "/tests/exchange/check_ical.py " + file.string();
    std::string printed;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        std::size_t got;
        while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) printed.append(buffer, got);
        // pclose waits for the checker and gives its exit status, so a script that fails is
        // noticed even if it printed something first.
        EXPECT_EQ(pclose(pipe), 0);
    } else {
        ADD_FAILURE() << "cannot run " << command;
    }
    std::filesystem::remove(file);
    return printed;
}

TEST(OtherReader, PythonIcalendarReadsEveryFieldAsWritten) {
    const std::string python = PythonWithIcalendar();
    if (python.empty()) GTEST_SKIP() << "python3 -c 'import icalendar' fails: no python3-icalendar";
    // Everything goes into one calendar, so the interpreter is started once for all rows. Each
    // component adds one line to the expected output, in the same order.
    std::string calendar = CalendarHead();
    std::string expected;
    for (const RoundTripCase& c : RoundTripCases) {
        calendar += CalendarComponent(c.Item, Stamp);
        expected += CheckerLine(c.Item) + "\n";
    }
    for (const EscapeCase& c : EscapeCases) {
        // python3-icalendar 4.0.3 reads the escaped backslash before an n as a line end.
        if (std::string(c.Name) == "BackslashBeforeN") continue;
        // The row's name serves as the UID, so an output line can be traced to its case. The day
        // after 2000-02-28 is the 29th, which lets DTEND check a leap day as well.
        const CalendarItem item{CalendarKind::Page, c.Name, 2000, 2, 28, c.Text,
                                "(" + c.Text + ")", c.Text};
        calendar += CalendarComponent(item, Stamp);
        expected += CheckerLine(item) + "\n";
    }
    calendar += CalendarFoot();
    const std::string printed = CheckerOutput(python, calendar);
    // The checker prints LF line ends.
    std::istringstream printedLines(printed), expectedLines(expected);
    std::string printedLine, expectedLine;
    int number = 0;
    // Comparing line by line names the component that differs, where a comparison of the two whole
    // texts would not. It stops at the first line that is missing.
    while (std::getline(expectedLines, expectedLine)) {
        ++number;
        ASSERT_TRUE(std::getline(printedLines, printedLine)) << "component " << number;
        EXPECT_EQ(printedLine, expectedLine) << "component " << number;
    }
    // The loop ends with the expected lines, so components that the checker printed beyond them
    // have to be looked for separately.
    EXPECT_FALSE(std::getline(printedLines, printedLine)) << "more components: " << printedLine;
}

} // namespace

// ---- Reading in pieces ----

namespace {

// What a reading gave through its callbacks, so that it can be compared with the items and the
// report of ReadCalendar.
struct Taken {
    std::vector<CalendarItem> Items;
    std::vector<std::string> Report;
};

// The size has to be at least 1, or the loop would not move on.
Taken ReadInPieces(const std::string& text, std::size_t size) {
    Taken taken;
    // The report lines go straight into the list passed in, while items arrive through the
    // callback. Both belong to taken, which is declared first and so outlives the reading.
    CalendarReading reading(taken.Report, [&](CalendarItem& item) { taken.Items.push_back(item); });
    for (std::size_t at = 0; at < text.size(); at += size) reading.Read(text.substr(at, size));
    // Hands over what still waits for the end of the text; without it the last item would be
    // missing.
    reading.End();
    return taken;
}

} // namespace

// Whatever the pieces, the items and the report are those of the whole text: pieces that end
// inside a CR LF, a fold, a byte order mark or a BEGIN line included.
TEST(ICalendarInPieces, GiveWhatTheWholeTextGives) {
    const TimeZone zone("UTC0");
    // Gathers the fixtures, the texts that are no calendar and the fuzzing corpus. The expected
    // values come from reading each text whole, so a new file in the corpus is covered without
    // more work.
    std::vector<std::string> texts;
    for (const char* file : {"google.ics", "thunderbird.ics", "apple-birthday.ics", "lf-bom.ics",
                             "broken.ics", "web-calendar.ics", "tasks.ics", "invitation.ics"})
        texts.push_back(CalendarFixture(file));
    for (const BadCase& bad : BadCases) texts.push_back(bad.Text);
    // The first two bytes of a byte order mark and nothing more: the reader holds them back for
    // the third, which never comes.
    texts.push_back("\xEF\xBB");
    const std::filesystem::path corpus =
        std::filesystem::path(SOURCE_DIR) / "tests/fuzz/corpus/ICalendar";
    for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        texts.push_back(bytes.str());
    }
    for (const std::string& text : texts) {
        std::vector<std::string> report;
        const std::vector<CalendarItem> items = ReadCalendar(text, report);
        // Size 1 puts a cut between any two bytes. The larger sizes let a piece hold parts of two
        // lines or several lines at once, which one byte at a time never does.
        for (const std::size_t size : {1u, 2u, 3u, 7u, 100u}) {
            const Taken pieces = ReadInPieces(text, size);
            EXPECT_EQ(pieces.Items, items) << size << "\n" << text;
            // Stops at the shorter list, because the EXPECT above lets the test go on when the
            // numbers of items differ. Origin has to be compared here, as operator== does not look
            // at it.
            for (std::size_t i = 0; i < std::min(items.size(), pieces.Items.size()); ++i)
                EXPECT_EQ(pieces.Items[i].Origin, items[i].Origin) << size << "\n" << text;
            EXPECT_EQ(pieces.Report, report) << size << "\n" << text;
        }
    }
}

// Each component is read at its END (once the next line shows that no fold goes on with it),
// its report lines numbered as in the whole text; its item is handed over as the next item
// begins, a repeating one when its calendar is over, the last at the end of the text. The
// calendar's time zones stay for the components after them.
TEST(ICalendarInPieces, HandsEachItemOverWhenNothingMoreCanBelongToIt) {
    const TimeZone zone("UTC0");
    std::vector<std::string> report;
    std::vector<CalendarItem> items;
    // The length of the report at the latest hand-over, which shows whether an item's report lines
    // were there before the item was.
    std::size_t reportAtTake = 0;
    CalendarReading reading(report, [&](CalendarItem& item) {
        items.push_back(item);
        reportAtTake = report.size();
    });
    // The piece breaks off inside END:VEVENT. The to-do has been handed over by then, because the
    // event after it has begun; the event itself is not read yet, so the report is still empty.
    reading.Read("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VTIMEZONE\r\nTZID:Here\r\n"
                 "BEGIN:STANDARD\r\nDTSTART:19701025T030000\r\nTZOFFSETFROM:+0200\r\n"
                 "TZOFFSETTO:+0100\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n"
                 "BEGIN:VTODO\r\nSUMMARY:First\r\nEND:VTODO\r\n"
                 "BEGIN:VEVENT\r\nDTSTART;TZID=Here:20261230T233000\r\nSUMMARY:Late\r\n"
                 "RRULE:FREQ=DAILY\r\nEND:VEV");
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].Summary, "First");
    EXPECT_EQ(report, std::vector<std::string>{});
    reading.Read("ENT\r\n");
    EXPECT_EQ(report.size(), 0u) << "a folded line may still go on with the END";
    // One letter is enough: the next line does not begin with a blank or a tab, so the END line is
    // complete and the event is read. Its zone, defined earlier in the text, is one hour ahead of
    // UTC, which makes 23:30 into 22:30.
    reading.Read("E");
    EXPECT_EQ(report, (std::vector<std::string>{
                          "event 2 \"Late\": 23:30 Here shown as 22:30",
                          "event 2 \"Late\": repeats every day; shown on its first day"}));
    reading.Read("ND:VCALENDAR\r\n");
    EXPECT_EQ(items.size(), 1u) << "another calendar may follow";
    // The second calendar shows that the first is over, so the repeating event is now handed over.
    // The journal page that follows becomes the one that waits.
    reading.Read("BEGIN:VCALENDAR\r\nBEGIN:VJOURNAL\r\nSUMMARY:Third\r\nEND:VJOURNAL\r\n");
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[1].Summary, "Late");
    // Minute counts from midnight: 22 * 60 + 30 is 1350.
    EXPECT_EQ(std::tie(items[1].Year, items[1].Month, items[1].Day, items[1].Minute),
              std::make_tuple(2026, 12, 30, 22 * 60 + 30));
    // Both lines about the event were in the report when the item arrived, so a receiver can show
    // them together.
    EXPECT_EQ(reportAtTake, 2u);
    reading.Read("END:VCALENDAR\r\n");
    EXPECT_EQ(items.size(), 2u);
    reading.End();
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[2].Summary, "Third");
    EXPECT_EQ(report.size(), 2u);
}

// ---- Calendars from elsewhere: what each item is, what the report says ----

namespace {

// The fields the organiser shows of an item from elsewhere, beyond those operator== compares.
struct Shown {
    CalendarItem Item;
    // Minutes since midnight on the user's clock; -1 stands for no time, as with an event that
    // lasts all day or an end that is not on the first day. A row that leaves these out expects an
    // item without times.
    int Minute = -1, EndMinute = -1;
    std::string Repeats;
    bool Completed = false;
};

// Compares in two steps, as operator== covers the first eight fields and the tie the four that an
// item from elsewhere adds.
void ExpectShown(const CalendarItem& got, const Shown& wanted) {
    EXPECT_EQ(got, wanted.Item);
    EXPECT_EQ(std::tie(got.Minute, got.EndMinute, got.Repeats, got.Completed),
              std::tie(wanted.Minute, wanted.EndMinute, wanted.Repeats, wanted.Completed))
        << got.Summary;
}

struct ElsewhereCase {
    const char* Name;
    const char* File;
    std::vector<Shown> Items;
    std::vector<std::string> Report;
};

// Minutes since midnight, the unit of Minute and EndMinute: At(5, 30) is 330.
constexpr int At(int hour, int minute) {
    return hour * 60 + minute;
}

// The expected times are Berlin's. The concert at 23:30 in New York is 04:30 UTC and so 05:30 the
// next day. Items stand in the order they are handed over, while the report counts components in
// the order of the text: Yoga is event 3 but the last item, and its line about changed occurrences
// comes at the end. A changed occurrence whose repeating event is not in the text gives no item,
// just a report line.
const ElsewhereCase ElsewhereCases[] = {
    {"WebCalendarExport",
     "web-calendar.ics",
     {{{CalendarKind::Page, "5q2m8c1k7v3h0s9b4d6n1f8gtc@google.com", 2027, 1, 6, "Concert",
        "Doors open at 23:00. Tickets at the box office, row F.\nLocation: Blue Note, 131 W 3rd "
        "St, New York",
        ""},
       At(5, 30),
       At(7, 0)},
      {{CalendarKind::Page, "2b7k1m9q4c8v5h3s0d6n2f7trp@google.com", 2027, 1, 5, "Trip",
        "Hotel booked for four nights.", ""}},
      {{CalendarKind::Page, "7c3k9m1q5v8h2s4b0d6n3f1flt@google.com", 2027, 1, 10, "Flight home", "",
        ""},
       At(16, 30),
       At(19, 0)},
      // Handed over once the calendar is over: its changed occurrences may come anywhere.
      {{CalendarKind::Page, "9h4k2m7c1q8v3s5b0d6n4f2yog@google.com", 2027, 1, 4, "Yoga",
        "Bring the mat.", ""},
       At(7, 0),
       At(8, 0),
       "every week"}},
     {"event 1 \"Concert\": 23:30 America/New_York shown as 05:30 on 2027-01-06",
      "event 1 \"Concert\": its location is kept as the last line of its description",
      "event 1 \"Concert\": STATUS CONFIRMED not kept",
      "event 2 \"Trip\": lasts until 2027-01-08; shown on its first day",
      "event 3 \"Yoga\": repeats every week; shown on its first day",
      "event 5 \"Flight home\": 15:30 UTC shown as 16:30",
      "event 7 \"Stand-up\": changes one occurrence of a repeating event not in the text; left "
      "out",
      "event 3 \"Yoga\": 2 changed occurrences, 1 date left out not shown"}},
    {"MailClientTasks",
     "tasks.ics",
     {{{CalendarKind::Todo, "3f9c1b2a-7d4e-4a6b-9c8d-1e2f3a4b5c6d", 2027, 4, 15, "Taxes",
        "Receipts are in the blue folder.", ""}},
      {{CalendarKind::Todo, "8e7d6c5b-4a39-4281-9f0e-d1c2b3a4f5e6", 0, 0, 0, "Buy a new kettle", "",
        ""},
       -1,
       -1,
       "",
       true},
      {{CalendarKind::Todo, "0b1c2d3e-4f50-4617-8a9b-c0d1e2f3a4b5", 2027, 1, 8, "Call the plumber",
        "", ""}}},
     {"to-do 1 \"Taxes\": PRIORITY 1, STATUS IN-PROCESS, PERCENT-COMPLETE 40, DUE 2027-04-15 "
      "not kept",
      "to-do 2 \"Buy a new kettle\": STATUS COMPLETED, COMPLETED, PERCENT-COMPLETE 100 not kept",
      "to-do 3 \"Call the plumber\": CATEGORIES, PRIORITY 5, DUE 2027-01-08 18:00, 1 alarm not "
      "kept"}},
    // A zone by a name of its writer's own: what the text's VTIMEZONE says it is.
    {"InvitationWithAlarmsAndAttendees",
     "invitation.ics",
     {{{CalendarKind::Page,
        "040000008200E00074C5B7101A82E0080000000010A3B6F1C2D8DA0100000000000000001000000045B1C2"
        "D3E4F5A6B7C8D9E0F1A2B3C4D5",
        2027, 3, 2, "Quarterly figures",
        "Agenda: figures for the first quarter, then the plan for the spring fair.\n\nJoin "
        "online: https://meet.example.com/j/44719\n\nLocation: Conference room 3",
        ""},
       At(16, 0),
       At(17, 30)}},
     {"event 1 \"Quarterly figures\": 10:00 Eastern Standard Time shown as 16:00",
      "event 1 \"Quarterly figures\": its location is kept as the last line of its description",
      "event 1 \"Quarterly figures\": ORGANIZER, 3 attendees, CLASS PRIVATE, PRIORITY 5, STATUS "
      "CONFIRMED, URL, X-MICROSOFT-CDO-BUSYSTATUS, X-MICROSOFT-CDO-IMPORTANCE, 2 alarms not "
      "kept"}},
};

class Elsewhere : public testing::TestWithParam<ElsewhereCase> {};

TEST_P(Elsewhere, EachItemOnTheUsersClockAndEveryPropertyNotKeptNamed) {
    // Unlike the POSIX strings in the tests above, this name is looked up in the system's time
    // zone database, so the machine needs to have it.
    const TimeZone zone("Europe/Berlin");
    std::vector<std::string> report;
    const std::vector<CalendarItem> items = ReadCalendar(CalendarFixture(GetParam().File), report);
    // The loop indexes both lists by the same number, so the test has to stop here if their
    // lengths differ.
    ASSERT_EQ(items.size(), GetParam().Items.size());
    for (std::size_t i = 0; i < items.size(); ++i) ExpectShown(items[i], GetParam().Items[i]);
    EXPECT_EQ(report, GetParam().Report);
}

INSTANTIATE_TEST_SUITE_P(Exports, Elsewhere, testing::ValuesIn(ElsewhereCases), CaseName());

// ---- Times and repetition, one rule each ----

struct TimeCase {
    const char* Name;
    const char* Lines; // of a VEVENT, between its SUMMARY and its END
    Shown Event;
    std::vector<std::string> Report;
};

// An end is kept as a time if it falls on the first day. 22:00 UTC is 23:00 in Berlin and stays;
// 23:30 UTC is 00:30 of the next day, so EndMinute is -1 and the report gives the last day. An end
// exactly at midnight still belongs to the day before and is not reported. For whole days the end
// is the day after, so four days from January 5 last until the 8th. A rule without short words for
// it is shown as "repeats", with its text in the report.
const TimeCase TimeCases[] = {
    {"FloatingAsWritten",
     "DTSTART:20270105T233000\nDTEND:20270105T234500\n",
     {{CalendarKind::Page, "", 2027, 1, 5, "E", "", ""}, At(23, 30), At(23, 45)},
     {}},
    {"DurationCountsLikeAnEnd",
     "DTSTART:20270105T090000\nDURATION:PT1H30M\n",
     {{CalendarKind::Page, "", 2027, 1, 5, "E", "", ""}, At(9, 0), At(10, 30)},
     {}},
    {"DurationPastMidnight",
     "DTSTART:20270105T230000\nDURATION:PT2H\n",
     {{CalendarKind::Page, "", 2027, 1, 5, "E", "", ""}, At(23, 0)},
     {"event 1 \"E\": lasts until 2027-01-06; shown on its first day"}},
    {"EndAtMidnightIsThatDay",
     "DTSTART:20270105T230000\nDTEND:20270106T000000\n",
     {{CalendarKind::Page, "", 2027, 1, 5, "E", "", ""}, At(23, 0)},
     {}},
    {"AllDayOfOneDay",
     "DTSTART;VALUE=DATE:20270105\nDTEND;VALUE=DATE:20270106\n",
     {{CalendarKind::Page, "", 2027, 1, 5, "E", "", ""}},
     {}},
    {"AllDayOfFourDays",
     "DTSTART;VALUE=DATE:20270105\nDURATION:P4D\n",
     {{CalendarKind::Page, "", 2027, 1, 5, "E", "", ""}},
     {"event 1 \"E\": lasts until 2027-01-08; shown on its first day"}},
    {"UtcEndOnTheUsersDay",
     "DTSTART:20270105T080000Z\nDTEND:20270105T220000Z\n",
     {{CalendarKind::Page, "", 2027, 1, 5, "E", "", ""}, At(9, 0), At(23, 0)},
     {"event 1 \"E\": 08:00 UTC shown as 09:00"}},
    {"UtcEndOnTheUsersNextDay",
     "DTSTART:20270105T080000Z\nDTEND:20270105T233000Z\n",
     {{CalendarKind::Page, "", 2027, 1, 5, "E", "", ""}, At(9, 0)},
     {"event 1 \"E\": 08:00 UTC shown as 09:00",
      "event 1 \"E\": lasts until 2027-01-06; shown on its first day"}},
    {"EveryTwoWeeks",
     "DTSTART;VALUE=DATE:20270105\nRRULE:FREQ=WEEKLY;INTERVAL=2\n",
     {{CalendarKind::Page, "", 2027, 1, 5, "E", "", ""}, -1, -1, "every 2 weeks"},
     {"event 1 \"E\": repeats every 2 weeks; shown on its first day"}},
    {"EveryWeekday",
     "DTSTART;VALUE=DATE:20270105\nRRULE:FREQ=WEEKLY;BYDAY=MO,TU,WE,TH,FR\n",
     {{CalendarKind::Page, "", 2027, 1, 5, "E", "", ""}, -1, -1, "every weekday"},
     {"event 1 \"E\": repeats every weekday; shown on its first day"}},
    {"EveryMonthOnItsDay",
     "DTSTART;VALUE=DATE:20270105\nRRULE:FREQ=MONTHLY;BYMONTHDAY=5\n",
     {{CalendarKind::Page, "", 2027, 1, 5, "E", "", ""}, -1, -1, "every month"},
     {"event 1 \"E\": repeats every month; shown on its first day"}},
    {"SecondTuesdayHasNoShortWords",
     "DTSTART;VALUE=DATE:20270112\nRRULE:FREQ=MONTHLY;BYDAY=2TU\n",
     {{CalendarKind::Page, "", 2027, 1, 12, "E", "", ""}, -1, -1, "repeats"},
     {"event 1 \"E\": repeats by the rule FREQ=MONTHLY;BYDAY=2TU; shown on its first day"}},
    {"DatesOfItsOwn",
     "DTSTART;VALUE=DATE:20270105\nRDATE;VALUE=DATE:20270107,20270109\n",
     {{CalendarKind::Page, "", 2027, 1, 5, "E", "", ""}, -1, -1, "repeats"},
     {"event 1 \"E\": repeats on dates of its own; shown on its first day",
      "event 1 \"E\": 2 dates added not shown"}},
    {"TimedYearlyLosesItsTime",
     "DTSTART:20270105T090000\nRRULE:FREQ=YEARLY\n",
     {{CalendarKind::Reminder, "", 2027, 1, 5, "E", "", ""}},
     {"event 1 \"E\": its time 09:00 is not kept; read as all day"}},
};

class EventTime : public testing::TestWithParam<TimeCase> {};

TEST_P(EventTime, IsShownAndReported) {
    const TimeZone zone("Europe/Berlin");
    // The summary is fixed as E because the expected report lines quote it.
    const std::string text = std::string("BEGIN:VCALENDAR\nBEGIN:VEVENT\nSUMMARY:E\n") +
                             GetParam().Lines + "END:VEVENT\nEND:VCALENDAR\n";
    std::vector<std::string> report;
    const std::vector<CalendarItem> items = ReadCalendar(text, report);
    ASSERT_EQ(items.size(), 1u);
    // Repeats is compared here too, so a row tests the words shown with the item and the longer
    // ones of the report together.
    ExpectShown(items[0], GetParam().Event);
    EXPECT_EQ(report, GetParam().Report);
}

INSTANTIATE_TEST_SUITE_P(Rules, EventTime, testing::ValuesIn(TimeCases), CaseName());

// ---- Origin: the text each item came as ----

// The text from the line that begins with first to the end of the line that begins with last.
std::string Slice(const std::string& text, const std::string& first, const std::string& last) {
    // The first match counts, so the text passed as first has to be long enough to be unique; the
    // callers add the line after BEGIN for that.
    const std::size_t from = text.find(first);
    EXPECT_NE(from, std::string::npos) << first;
    const std::size_t to = text.find("\r\n", text.find(last, from));
    EXPECT_NE(to, std::string::npos) << last;
    // Adds 2 to take in the CR LF of the last line, so that slices can be joined without anything
    // between them.
    return text.substr(from, to + 2 - from);
}

TEST(Origin, IsTheCalendarOfTheItemAloneInTheTextsOwnBytes) {
    const TimeZone zone("Europe/Berlin");
    const std::string text = CalendarFixture("web-calendar.ics");
    std::vector<std::string> report;
    const std::vector<CalendarItem> items = ReadCalendar(text, report);
    ASSERT_EQ(items.size(), 4u);
    const std::string head = Slice(text, "BEGIN:VCALENDAR", "X-WR-TIMEZONE:");
    const std::string newYork =
        Slice(text, "BEGIN:VTIMEZONE\r\nTZID:America/New_York", "END:VTIMEZONE");
    const std::string berlin =
        Slice(text, "BEGIN:VTIMEZONE\r\nTZID:Europe/Berlin", "END:VTIMEZONE");
    // Picks an event by the DTSTART line that directly follows its BEGIN in this fixture.
    const auto event = [&](const std::string& start) {
        return Slice(text, "BEGIN:VEVENT\r\n" + start, "END:VEVENT");
    };
    const std::string foot = "END:VCALENDAR\r\n";
    // An item's Origin is the calendar's head, the time zones that its own events use, its events
    // and the foot. The concert brings New York's zone; the two below have a plain date and a UTC
    // time and bring none. Yoga brings Berlin's zone and its changed occurrences along with the
    // repeating event.
    EXPECT_EQ(items[0].Origin,
              head + newYork + event("DTSTART;TZID=America/New_York:20270105T233000") + foot);
    EXPECT_EQ(items[1].Origin, head + event("DTSTART;VALUE=DATE:20270105") + foot);
    EXPECT_EQ(items[2].Origin, head + event("DTSTART:20270110T153000Z") + foot);
    EXPECT_EQ(items[3].Origin, head + berlin + event("DTSTART;TZID=Europe/Berlin:20270104T070000") +
                                   event("DTSTART;TZID=Europe/Berlin:20270111T080000") +
                                   event("DTSTART;TZID=Europe/Berlin:20270125T070000") + foot);
    // Read again, each is the same item with nothing lost on the way.
    for (const CalendarItem& item : items) {
        std::vector<std::string> again;
        const std::vector<CalendarItem> read = ReadCalendar(item.Origin, again);
        // Reading an Origin has to give one item with the same Origin again. If it lost or added
        // something, a text that is stored and read many times would drift further from what came
        // in.
        ASSERT_EQ(read.size(), 1u) << item.Origin;
        EXPECT_EQ(read[0], item);
        EXPECT_EQ(read[0].Origin, item.Origin);
    }
}

struct WholeCase {
    const char* Name;
    std::string Text;
};

// When the whole text makes a single item, its Origin is the text itself, byte for byte. That
// keeps parts that would be left out of an Origin cut from a larger calendar, such as a time zone
// that nothing uses.
const WholeCase WholeCases[] = {
    {"OwnExport",
     CalendarOfOne({CalendarKind::Page, "p", 1993, 1, 5, "Dentist", "Room 2", "01/05/93"}, Stamp)},
    // A zone no property counts in, LF line ends, a byte order mark, a blank line at the end.
    {"VdirFileOfAnotherWriter",
     "\xEF\xBB\xBF"
     "BEGIN:VCALENDAR\nVERSION:2.0\nPRODID:-//Example//Other client//EN\nBEGIN:VTIMEZONE\n"
     "TZID:Unused\nBEGIN:STANDARD\nDTSTART:19700101T000000\nTZOFFSETFROM:+0000\n"
     "TZOFFSETTO:+0000\nEND:STANDARD\nEND:VTIMEZONE\nBEGIN:VTODO\nUID:t-1\nSUMMARY:Sweep the\n"
     "  yard\nEND:VTODO\nEND:VCALENDAR\n\n"},
    {"RepeatingEventWithItsChange",
     "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\nUID:y\r\nDTSTART:20270104T070000\r\n"
     "RRULE:FREQ=WEEKLY\r\nSUMMARY:Yoga\r\nEND:VEVENT\r\nBEGIN:VEVENT\r\nUID:y\r\n"
     "RECURRENCE-ID:20270111T070000\r\nDTSTART:20270111T080000\r\nSUMMARY:Yoga\r\n"
     "END:VEVENT\r\nEND:VCALENDAR\r\n"},
};

class WholeText : public testing::TestWithParam<WholeCase> {};

TEST_P(WholeText, OfOneItemIsItsOrigin) {
    std::vector<std::string> report;
    const std::vector<CalendarItem> items = ReadCalendar(GetParam().Text, report);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].Origin, GetParam().Text);
}

INSTANTIATE_TEST_SUITE_P(Texts, WholeText, testing::ValuesIn(WholeCases), CaseName());

} // namespace

// ---- Patching a text from elsewhere ----

namespace {

struct PatchCase {
    const char* Name;
    std::string Original;
    // The item as it is after the change. Fields that Changed does not name are ignored, so many
    // rows leave the date or the summary empty although the original has one.
    CalendarItem Now;
    // Field flags joined with |. A flag means that the field may have changed; if the text turns
    // out the same, the line stays as it was.
    unsigned Changed;
    std::string Patched;
};

// Has to stand before PatchCases, which copies it: both are set up at program start, in the order
// in which they are defined in the file.
const std::string Long =
    "Caf\xC3\xA9 at the corner, then the museum; tickets for two at the desk, ask for "
    "Zo\xC3\xAB.";

// A text that becomes empty removes its line with its folds, and one that is new goes before the
// first nested component. A moved start takes its end along by the same number of days: January 5
// to 9 moved to February 27 ends on March 3, and a to-do moved to 2028-02-28 with two days left is
// due on March 1, as 2028 is a leap year. A start with a time is not moved, and parameters and
// rules stay. Of a repeating event the component without RECURRENCE-ID is changed, wherever it
// stands.
const PatchCase PatchCases[] = {
    {"DescriptionEscapedInPlace",
     "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\nUID:a\r\nDTSTART;VALUE=DATE:20270105\r\n"
     "SUMMARY:Old\r\nDESCRIPTION:Old text\r\nX-OTHER:keep\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n",
     {CalendarKind::Page, "a", 2027, 1, 5, "Old", "New, text; with\nlines\\", ""},
     FieldDescription,
     "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\nUID:a\r\nDTSTART;VALUE=DATE:20270105\r\n"
     "SUMMARY:Old\r\nDESCRIPTION:New\\, text\\; with\\nlines\\\\\r\nX-OTHER:keep\r\nEND:VEVENT\r\n"
     "END:VCALENDAR\r\n"},
    {"LongTextFoldedWithTheTextsLineEnd",
     "BEGIN:VCALENDAR\nBEGIN:VEVENT\nUID:a\nDESCRIPTION:x\nEND:VEVENT\nEND:VCALENDAR\n",
     {CalendarKind::Page, "a", 0, 0, 0, "", Long, ""},
     FieldDescription,
     // libical folds at a blank where one is near the 75th octet.
     "BEGIN:VCALENDAR\nBEGIN:VEVENT\nUID:a\nDESCRIPTION:Caf\xC3\xA9 at the corner\\, then the "
     "museum\\; tickets for two at \n the desk\\, ask for "
     "Zo\xC3\xAB.\nEND:VEVENT\nEND:VCALENDAR\n"},
    {"SummaryAddedBeforeTheAlarms",
     "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nUID:a\r\nBEGIN:VALARM\r\nACTION:DISPLAY\r\n"
     "SUMMARY:alarm's own\r\nEND:VALARM\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n",
     {CalendarKind::Page, "a", 0, 0, 0, "Picnic", "", ""},
     FieldSummary | FieldDescription,
     "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nUID:a\r\nSUMMARY:Picnic\r\nBEGIN:VALARM\r\n"
     "ACTION:DISPLAY\r\nSUMMARY:alarm's own\r\nEND:VALARM\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n"},
    {"SummaryRemovedFoldsAndAll",
     "BEGIN:VCALENDAR\r\nBEGIN:VTODO\r\nUID:t\r\nSUMMARY:a summary\r\n folded\r\nPRIORITY:1\r\n"
     "END:VTODO\r\nEND:VCALENDAR\r\n",
     {CalendarKind::Todo, "t", 0, 0, 0, "", "", ""},
     FieldSummary,
     "BEGIN:VCALENDAR\r\nBEGIN:VTODO\r\nUID:t\r\nPRIORITY:1\r\nEND:VTODO\r\nEND:VCALENDAR\r\n"},
    {"TheSameTextKeepsItsLine",
     "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nUID:a\r\nDESCRIPTION:one\\, t\r\n wo\\N\r\nEND:VEVENT\r\n"
     "END:VCALENDAR\r\n",
     {CalendarKind::Page, "a", 0, 0, 0, "", "one, two\n", ""},
     FieldDescription,
     "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nUID:a\r\nDESCRIPTION:one\\, t\r\n wo\\N\r\nEND:VEVENT\r\n"
     "END:VCALENDAR\r\n"},
    {"TheLocationLineStaysLocations",
     "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nUID:a\r\nDESCRIPTION:Bring cake\r\n"
     "LOCATION:Town hall\\, room 2\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n",
     {CalendarKind::Page, "a", 0, 0, 0, "", "Bring cake and tea\nLocation: Town hall, room 2", ""},
     FieldDescription,
     "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nUID:a\r\nDESCRIPTION:Bring cake and tea\r\n"
     "LOCATION:Town hall\\, room 2\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n"},
    {"ParametersKept",
     "BEGIN:VCALENDAR\r\nBEGIN:VJOURNAL\r\nUID:j\r\nSUMMARY;LANGUAGE=de:Alt\r\nEND:VJOURNAL\r\n"
     "END:VCALENDAR\r\n",
     {CalendarKind::Journal, "j", 0, 0, 0, "Neu", "", ""},
     FieldSummary,
     "BEGIN:VCALENDAR\r\nBEGIN:VJOURNAL\r\nUID:j\r\nSUMMARY;LANGUAGE=de:Neu\r\nEND:VJOURNAL\r\n"
     "END:VCALENDAR\r\n"},
    {"AllDayMovesWithItsEndAndKeepsItsRule",
     "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nUID:r\r\nDTSTART;VALUE=DATE:20270105\r\n"
     "DTEND;VALUE=DATE:20270109\r\nRRULE:FREQ=YEARLY;BYMONTH=1\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n",
     {CalendarKind::Reminder, "r", 2027, 2, 27, "", "", ""},
     FieldDate,
     "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nUID:r\r\nDTSTART;VALUE=DATE:20270227\r\n"
     "DTEND;VALUE=DATE:20270303\r\nRRULE:FREQ=YEARLY;BYMONTH=1\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n"},
    {"ToDoDueMovesWithItsStart",
     "BEGIN:VCALENDAR\nBEGIN:VTODO\nUID:t\nDTSTART;VALUE=DATE:20271231\nDUE;VALUE=DATE:20280102\n"
     "END:VTODO\nEND:VCALENDAR\n",
     {CalendarKind::Todo, "t", 2028, 2, 28, "", "", ""},
     FieldDate,
     "BEGIN:VCALENDAR\nBEGIN:VTODO\nUID:t\nDTSTART;VALUE=DATE:20280228\nDUE;VALUE=DATE:20280301\n"
     "END:VTODO\nEND:VCALENDAR\n"},
    {"ATimedStartStays",
     "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nUID:e\r\nDTSTART;TZID=Europe/Berlin:20270105T090000\r\n"
     "END:VEVENT\r\nEND:VCALENDAR\r\n",
     {CalendarKind::Page, "e", 2027, 2, 1, "", "", ""},
     FieldDate,
     "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nUID:e\r\nDTSTART;TZID=Europe/Berlin:20270105T090000\r\n"
     "END:VEVENT\r\nEND:VCALENDAR\r\n"},
    {"OnlyTheMasterNotTheChangedOccurrence",
     "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nUID:y\r\nRECURRENCE-ID;VALUE=DATE:20270111\r\n"
     "DTSTART;VALUE=DATE:20270112\r\nSUMMARY:Yoga\r\nEND:VEVENT\r\nBEGIN:VEVENT\r\nUID:y\r\n"
     "DTSTART;VALUE=DATE:20270104\r\nRRULE:FREQ=WEEKLY\r\nSUMMARY:Yoga\r\nEND:VEVENT\r\n"
     "END:VCALENDAR\r\n",
     {CalendarKind::Page, "y", 2027, 1, 4, "Yoga at the park", "", ""},
     FieldSummary,
     "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nUID:y\r\nRECURRENCE-ID;VALUE=DATE:20270111\r\n"
     "DTSTART;VALUE=DATE:20270112\r\nSUMMARY:Yoga\r\nEND:VEVENT\r\nBEGIN:VEVENT\r\nUID:y\r\n"
     "DTSTART;VALUE=DATE:20270104\r\nRRULE:FREQ=WEEKLY\r\nSUMMARY:Yoga at the park\r\n"
     "END:VEVENT\r\nEND:VCALENDAR\r\n"},
    {"FieldsOfAContactChangeNothing",
     "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nUID:a\r\nSUMMARY:S\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n",
     {CalendarKind::Page, "a", 0, 0, 0, "T", "D", ""},
     FieldName | FieldPhone | FieldNote,
     "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nUID:a\r\nSUMMARY:S\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n"},
    {"NoComponentNoChange",
     "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nEND:VCALENDAR\r\n",
     {CalendarKind::Page, "a", 0, 0, 0, "T", "D", ""},
     FieldSummary | FieldDescription,
     "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nEND:VCALENDAR\r\n"},
};

class Patch : public testing::TestWithParam<PatchCase> {};

TEST_P(Patch, ReplacesOnlyTheChangedLines) {
    EXPECT_EQ(PatchCalendar(GetParam().Original, GetParam().Now, GetParam().Changed),
              GetParam().Patched);
}

INSTANTIATE_TEST_SUITE_P(Cases, Patch, testing::ValuesIn(PatchCases), CaseName());

TEST(Patch, FoldsOfTheNewLineAreAtMost75OctetsOfWholeCharacters) {
    for (const FoldCase& fold : FoldCases()) {
        const CalendarItem now{CalendarKind::Page, "a", 0, 0, 0, fold.Text, fold.Text, ""};
        // The event has neither a summary nor a description, so both lines are new and the patch
        // does the folding for each of them.
        const std::string patched =
            PatchCalendar("BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nUID:a\r\nEND:VEVENT\r\n"
                          "END:VCALENDAR\r\n",
                          now, FieldSummary | FieldDescription);
        for (const std::string& line : Lines(patched)) {
            EXPECT_LE(line.size(), FoldedLineOctets) << line;
            EXPECT_TRUE(IsUtf8(line)) << "a character split by a fold: " << line;
        }
        std::vector<std::string> report;
        const std::vector<CalendarItem> items = ReadCalendar(patched, report);
        ASSERT_EQ(items.size(), 1u);
        // The event has no start and is read as a journal page, so the two texts are compared and
        // not the whole item.
        EXPECT_EQ(items[0].Summary, fold.Text);
        EXPECT_EQ(items[0].Description, fold.Text);
    }
}

// The content lines of a text as they came, folds and line ends included.
std::vector<std::string> RawContentLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        // The line end stays with its line, and a last line without one ends where the text does.
        end = end == std::string::npos ? text.size() : end + 1;
        const std::string line = text.substr(at, end - at);
        // A line that begins with a blank or a tab continues the one before and is joined to it
        // with its line end in between. Joined together, the results give back the text byte for
        // byte, so comparing them misses no changed fold. A first line that begins with a blank
        // has nothing to continue and stands alone.
        if (!lines.empty() && (line[0] == ' ' || line[0] == '\t'))
            lines.back() += line;
        else
            lines.push_back(line);
        at = end;
    }
    return lines;
}

// The lines without the first DESCRIPTION (the master's in each of the items below), and it.
std::pair<std::vector<std::string>, std::string> WithoutDescription(const std::string& text) {
    // Taking the line out of both texts lets them be compared even if just one has it, as when the
    // patch adds the first description.
    std::vector<std::string> lines = RawContentLines(text);
    const auto description = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
        // Tests the beginning of the line, so a DESCRIPTION with parameters is found as well.
        return line.rfind("DESCRIPTION", 0) == 0;
    });
    if (description == lines.end()) return {lines, ""};
    // Copied before the erase, which makes the iterator invalid.
    const std::string line = *description;
    lines.erase(description);
    return {lines, line};
}

// check_ical.py's lines with the DESCRIPTION of the first set to what is given.
std::string WithFirstDescription(const std::string& printed, const std::string& description) {
    const std::size_t key = printed.find("\"DESCRIPTION\": ");
    // The value ends where the next key begins, which works for null as for a string. The pattern
    // cannot occur inside a value, because JSON escapes the quotes there.
    const std::size_t end = printed.find(", \"X-PAPERLANTERN-TITLE\"", key);
    // If the keys are not both in the first line, the text is returned unchanged instead of
    // altering another component.
    if (key == std::string::npos || end == std::string::npos || end > printed.find('\n'))
        return printed;
    const std::size_t value = key + std::string("\"DESCRIPTION\": ").size();
    return printed.substr(0, value) + Json(description) + printed.substr(end);
}

struct PatchedItemCase {
    const char* Name;
    const char* File;
    std::size_t Item; // which of the file's items
    const char* Line; // the DESCRIPTION written for the new text
};

// Holds a comma, a semicolon and a line end, so the patched line has to escape all three.
constexpr const char* NewText = "Changed in the organiser, once;\nsecond line";

const PatchedItemCase PatchedItemCases[] = {
    {"WeeklyWithExcludedDateAndChanges", "web-calendar.ics", 3,
     "DESCRIPTION:Changed in the organiser\\, once\\;\\nsecond line\r\n"},
    {"Zoned", "web-calendar.ics", 0,
     "DESCRIPTION:Changed in the organiser\\, once\\;\\nsecond line\r\n"},
    {"AllDayOfFourDays", "web-calendar.ics", 1,
     "DESCRIPTION:Changed in the organiser\\, once\\;\\nsecond line\r\n"},
    {"AllDayEveryYear", "apple-birthday.ics", 0,
     "DESCRIPTION:Changed in the organiser\\, once\\;\\nsecond line\r\n"},
    {"ToDoWithDueAndPriority", "tasks.ics", 0,
     "DESCRIPTION:Changed in the organiser\\, once\\;\\nsecond line\r\n"},
    {"WithAlarmsAndAttendees", "invitation.ics", 0,
     "DESCRIPTION;LANGUAGE=en-US:Changed in the organiser\\, once\\;\\nsecond \r\n line\r\n"},
};

class PatchedItem : public testing::TestWithParam<PatchedItemCase> {};

// The user changed the text of an item from elsewhere: only its DESCRIPTION changes, every
// other line stays byte for byte, and both readers read the item as before but for that text.
TEST_P(PatchedItem, ChangesOnlyItsDescription) {
    const TimeZone zone("Europe/Berlin");
    std::vector<std::string> report;
    const std::vector<CalendarItem> items = ReadCalendar(CalendarFixture(GetParam().File), report);
    ASSERT_GT(items.size(), GetParam().Item);
    // What is patched is this item's Origin, not the fixture, so the other items of the file play
    // no part from here on.
    const CalendarItem& before = items[GetParam().Item];
    // The page shows the location as its last line; it stays LOCATION's.
    const std::size_t location = before.Description.rfind("\nLocation: ");
    CalendarItem now = before;
    now.Description =
        NewText + (location == std::string::npos ? "" : before.Description.substr(location));
    // The location line is passed along as the user would leave it, so the check of DESCRIPTION
    // below also shows that it was not written there.
    const std::string patched = PatchCalendar(before.Origin, now, FieldDescription);

    const auto [originalLines, originalDescription] = WithoutDescription(before.Origin);
    const auto [patchedLines, patchedDescription] = WithoutDescription(patched);
    EXPECT_EQ(patchedLines, originalLines);
    EXPECT_EQ(patchedDescription, GetParam().Line);

    std::vector<std::string> beforeReport, afterReport;
    // The Origin is read again for its report. The one from the fixture will not do, since
    // components are numbered by their place in the text: an event that is third there is the
    // first in its Origin.
    const std::vector<CalendarItem> again = ReadCalendar(before.Origin, beforeReport);
    const std::vector<CalendarItem> after = ReadCalendar(patched, afterReport);
    ASSERT_EQ(after.size(), 1u);
    // The expected item is the changed one with the times, repetition and completion it had
    // before.
    ExpectShown(after[0], {now, before.Minute, before.EndMinute, before.Repeats, before.Completed});
    EXPECT_EQ(afterReport, beforeReport);

    const std::string python = PythonWithIcalendar();
    // The checks with our own reader have been made by this point; what is skipped is the second
    // opinion.
    if (python.empty()) GTEST_SKIP() << "python3 -c 'import icalendar' fails: no python3-icalendar";
    const std::string printedBefore = CheckerOutput(python, before.Origin);
    const std::string printedAfter = CheckerOutput(python, patched);
    // Makes sure that the new text was printed at all. The comparison below would also hold if
    // WithFirstDescription had found nothing to replace and the patch had changed nothing.
    EXPECT_NE(printedAfter.find(Json(NewText)), std::string::npos) << printedAfter;
    EXPECT_EQ(printedAfter, WithFirstDescription(printedBefore, NewText));
}

INSTANTIATE_TEST_SUITE_P(FromElsewhere, PatchedItem, testing::ValuesIn(PatchedItemCases),
                         CaseName());

} // namespace

// ---- The module the data tool loads ----

namespace {

// The data tool's module carries every field across, the Origin's bytes all, and patches as
// the codec linked here does.
TEST(CalendarModuleTable, CarriesWhatTheCodecGivesAndPatches) {
    // The module is expected in the same directory as the data tool's program.
    const std::string file = std::filesystem::path(DATA_BINARY).parent_path() / CalendarModuleFile;
    // RTLD_NOW resolves the module's symbols at once, so a missing one fails here with a message
    // and not later in a call. RTLD_LOCAL keeps its symbols from being used for libraries loaded
    // after it.
    void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << dlerror();
    const auto entry =
        reinterpret_cast<const CalendarModule* (*)()>(dlsym(handle, CalendarModuleEntry));
    ASSERT_NE(entry, nullptr);
    const CalendarModule* module = entry();
    // Checked before any other member is used: with another version the layout of the table could
    // differ, and calls through it would go to the wrong place.
    ASSERT_EQ(module->Version, CalendarModuleVersion);

    const TimeZone zone("Europe/Berlin");
    // A NUL byte in the text stays in the Origin.
    std::string text = CalendarFixture("web-calendar.ics") + CalendarFixture("tasks.ics");
    // Goes into the description of the trip, which is items[1] here and below. A boundary that
    // passed text without its length would cut the Origin at this byte.
    text.insert(text.find("Hotel booked"), 1, '\0');
    std::vector<std::string> report;
    const std::vector<CalendarItem> items = ReadCalendar(text, report);
    Taken taken; // as the reading in pieces takes them
    // The reading is an opaque pointer that belongs to the module. It is passed to ReadPiece and
    // EndReading and not used after that.
    void* reading = module->StartReading();
    // The lambdas capture nothing, since only then do they convert to the plain function pointers
    // the table takes. Their state travels as the context pointer, here the address of taken.
    const auto item = [](void* context, const CalendarModuleItem* in) {
        static_cast<Taken*>(context)->Items.push_back(ItemOfModule(*in));
    };
    const auto line = [](void* context, const char* said) {
        static_cast<Taken*>(context)->Report.push_back(said);
    };
    // The whole text goes over as a single piece with its size. EndReading then needs the same
    // callbacks, because the last items come out there.
    module->ReadPiece(reading, text.data(), text.size(), &taken, item, line);
    module->EndReading(reading, &taken, item, line);
    EXPECT_EQ(taken.Report, report);
    ASSERT_EQ(taken.Items.size(), items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        // The expected values are those read by the codec linked into the test, so a field that is
        // lost or mixed up on the way through the module shows as a difference.
        ExpectShown(taken.Items[i], {items[i], items[i].Minute, items[i].EndMinute,
                                     items[i].Repeats, items[i].Completed});
        EXPECT_EQ(taken.Items[i].Origin, items[i].Origin);
    }
    EXPECT_NE(taken.Items[1].Origin.find('\0'), std::string::npos);

    CalendarItem now = items[1];
    now.Description = "Two nights only.";
    const CalendarModuleItem in = ModuleItemOf(now);
    std::string patched;
    // The result comes back through a callback with its size, so the module's memory is not handed
    // over to the caller. Its bytes are copied into patched, NUL included.
    module->Patch(now.Origin.data(), now.Origin.size(), &in, FieldDescription, &patched,
                  [](void* context, const char* bytes, std::size_t size) {
                      static_cast<std::string*>(context)->assign(bytes, size);
                  });
    EXPECT_EQ(patched, PatchCalendar(now.Origin, now, FieldDescription));
    // The comparison above would also pass if both patches did nothing, so the new line is looked
    // for as well, with its line ends to match it whole.
    EXPECT_NE(patched.find("\r\nDESCRIPTION:Two nights only.\r\n"), std::string::npos) << patched;
    // Comes last, as the table and the functions reached through it are gone once the module is
    // unloaded.
    dlclose(handle);
}

} // namespace
