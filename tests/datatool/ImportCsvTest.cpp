// CSV files as address books and spreadsheets write them, imported end to end: the whole report
// line by line, the exit status and the phone book's bytes.
#include "DataTool.h"
#include "TestHelpers.h"
#include "exchange/Csv.h"
#include "text/CodePage437.h"
#include "text/Utf8.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

using namespace std::string_literals;

// Done still covers imports whose report names substitutions, re-encoding or a column that found
// no room. Findings means that rows or the whole file were left out, even when other contacts came
// in. Failed goes with a complaint on standard error and an unchanged phone book.
constexpr int Done = 0, Findings = 1, Failed = 2; // paperlantern-data's exit statuses
// PastTheFirstBlock measures its filler by this number, so it must not fall below the block the
// import really reads. Otherwise the late bytes in those cases would already be seen in the look
// at the file's start, and the expected reports would no longer fit.
constexpr std::size_t ImportBlock = 1024 * 1024;  // what an import reads of a file at a time

std::string Fixture(const std::string& name) {
    return FixtureText("exchange/csv/" + name);
}

// The code page 437 bytes of a text every character of which the code page has.
std::string Cp437(std::string_view utf8) {
    // Works through the UTF-8 text one character at a time, and each character gives one byte.
    // "Köln" is five bytes in and four bytes out.
    std::string bytes;
    for (std::size_t at = 0; at < utf8.size();) {
        const Utf8Character c = DecodeUtf8(utf8, at);
        const int byte = UnicodeToCp437(c.Point);
        // A negative result means the code page lacks the character. The check doesn't stop the
        // test. It prints the text concerned, so a wrong expectation in a case shows up as that
        // and not only as a difference in the phone book.
        EXPECT_GE(byte, 0) << utf8;
        bytes += static_cast<char>(byte);
        // The step is the character's length in UTF-8 bytes, 2 for "ü" and 1 for "M", so the next
        // decode starts on a character boundary.
        at += c.Length;
    }
    return bytes;
}

// A phone-book entry as the test writes it: name, phone, street, city, state, zip, then notes.
struct Entry {
    // Fields go by position. An empty string holds the place of a field in the middle, as the
    // state does in "Köln", "", "50667", while fields at the end can simply be left off, as in
    // {"Bob", "555-0101"}.
    std::vector<std::string> Fields;
    std::vector<std::string> Notes = {};
};

// Builds the expected phone book as the records' bytes one after another, in the order given.
// Entries are written in UTF-8 in this file and converted here, so an expected field has to hold
// the form that is stored, "Oslo" or "M?ller", and not the characters that were replaced.
std::string PhoneFile(const std::vector<Entry>& entries) {
    std::string file;
    for (const Entry& entry : entries) {
        std::vector<std::string> fields, notes;
        for (const std::string& field : entry.Fields) fields.push_back(Cp437(field));
        for (const std::string& note : entry.Notes) notes.push_back(Cp437(note));
        file += PhoneRecordWith(fields, notes);
    }
    return file;
}

// Every line gets its newline, the last one too, and an empty list gives an empty string. The
// cases with a refused option use that to say that nothing at all was reported.
std::string Lines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

// Rows with no text, as many as fill more than the import's first block: what follows them
// comes after the look at the file's start.
std::string PastTheFirstBlock() {
    // With the two-column header each row is just two empty fields. At 3 bytes a row the loop
    // stops after 349526 rows, 1048578 bytes, the first size above 1048576. Such rows are neither
    // contacts nor left out: the contact after them is still contact 1, and the summary counts 0
    // left out.
    std::string rows;
    while (rows.size() <= ImportBlock) rows += ",\r\n";
    return rows;
}

// The one entry the data directory holds before each import.
const Entry Before = {{"Ann", "555-0100"}};

// Every test gets a fixture object of its own, so it starts from a new directory with just Ann in
// the phone book. This is why the first contact to come in is always reported as phone entry 2.
class ImportCsv : public testing::Test {
  protected:
    void SetUp() override {
        // The data directory must exist before the phone book is written into it. A failure here
        // is fatal, so the test body doesn't run against a missing directory.
        ASSERT_EQ(mkdir(Dir.File("data").c_str(), 0700), 0);
        Dir.Write("data/HPHONE.dat", PhoneFile({Before}));
    }
    // The file imported with the options; the report, the exit status and the phone book.
    void Import(const std::string& name, const std::string& bytes, const std::string& options,
                int exitCode, const std::vector<std::string>& report,
                const std::vector<Entry>& added, const std::string& complaint = "") {
        // The file is written beside the data directory, not in it, so it doesn't count among the
        // files listed at the end. Its name also opens the report lines, so callers have to use
        // the same name in what they expect.
        Dir.Write(name, bytes);
        const DataRun run = RunData(Dir, "import " + options + " " + name);
        // The checks don't stop at the first failure, so one run shows a wrong status, report and
        // phone book together. Both outputs are printed with a wrong status because the reason may
        // stand in either.
        EXPECT_EQ(run.ExitCode, exitCode) << run.Out << run.Err;
        EXPECT_EQ(run.Out, Lines(report));
        // The complaint is given without the program's prefix. Left empty, it demands that
        // standard error is empty, so an unexpected warning fails the test as well.
        EXPECT_EQ(run.Err, complaint.empty() ? "" : "paperlantern-data: " + complaint + "\n");
        // Ann's record must come first and unchanged, with the new ones after it in the order of
        // the file. When nothing is expected to be added, this checks that the phone book is just
        // as it was, including after a failed import that had already reported a contact.
        std::vector<Entry> entries = {Before};
        entries.insert(entries.end(), added.begin(), added.end());
        EXPECT_EQ(Difference(Dir.Read("data/HPHONE.dat"), PhoneFile(entries)), "");
        // Names that begin with a dot and the backups directory are passed over. Exactly one name
        // may remain, so the order in which the directory is listed doesn't matter.
        std::vector<std::string> files;
        for (const auto& entry : std::filesystem::directory_iterator(Dir.File("data")))
            if (const std::string file = entry.path().filename().string();
                file[0] != '.' && file != "backups") // the day's snapshot of every change
                files.push_back(file);
        EXPECT_EQ(files, std::vector<std::string>{"HPHONE.dat"}) << "nothing else is written";
    }
    TempDir Dir;
};

// ---- As exporters write them -------------------------------------------------------------

struct FixtureCase {
    const char* Name;
    // Serves both as the name under exchange/csv/ and as the name the copy is imported by, so the
    // report lines of a case must begin with it.
    const char* File;
    // Complete and in order. Commas and UTF-8 go without a line of their own; other separators and
    // encodings are named.
    std::vector<std::string> Report;
    std::vector<Entry> Added;
};

// Takes the directory and the Import helper from ImportCsv and adds the case as a parameter, so
// the body is written once and each case runs as a test of its own.
class ImportCsvFixtures : public ImportCsv, public testing::WithParamInterface<FixtureCase> {};

TEST_P(ImportCsvFixtures, ComeInWithTheirReport) {
    const FixtureCase& c = GetParam();
    // No options are passed: the encoding and the separator have to be found from the file itself.
    // Done is expected throughout, since characters in their nearest form and columns moved to the
    // note lines are no findings.
    Import(c.File, Fixture(c.File), "", Done, c.Report, c.Added);
}

INSTANTIATE_TEST_SUITE_P(
    Exporters, ImportCsvFixtures,
    testing::Values(
        // A desktop mail client's export where the list separator is a semicolon: every field
        // quoted, the system's code page. Its umlauts are the PC's own: no substitution.
        FixtureCase{
            "SemicolonsWindows1252",
            "outlook-semicolons-1252.csv",
            {"outlook-semicolons-1252.csv: read as Windows-1252",
             "outlook-semicolons-1252.csv: columns separated by semicolons",
             "outlook-semicolons-1252.csv contact 1: TEL work kept as note line 1",
             "outlook-semicolons-1252.csv contact 1: EMAIL kept as note line 1",
             "outlook-semicolons-1252.csv contact 1: Country kept as note line 2",
             "outlook-semicolons-1252.csv contact 1: Company kept as note line 4",
             "outlook-semicolons-1252.csv contact 1: phone entry 2 added (Jürgen Müller)",
             "outlook-semicolons-1252.csv contact 2 street: characters the PC character set "
             "lacks (’) took their nearest form",
             "outlook-semicolons-1252.csv contact 2: Country kept as note line 1",
             "outlook-semicolons-1252.csv contact 2 note: characters the PC character set lacks "
             "(€–“”) took their nearest form",
             "outlook-semicolons-1252.csv contact 2: phone entry 3 added (François Lefèvre)",
             "outlook-semicolons-1252.csv contact 3: phone entry 4 added (Åsa Öberg)",
             "3 added, 0 updated, 0 left out"},
            {{{"Jürgen Müller", "0171 2345678", "Königstraße 12", "Köln", "", "50667"},
              // The ways to reach first, sharing a line, then the country, the note, the rest.
              {"TEL work: 0221 123456  EMAIL: j.mueller@example.de", "Country: Deutschland",
               "Tor 2; Klingel links", "Company: Müller & Söhne GmbH"}},
             {{"François Lefèvre", "01 42 00 00 00", "8 rue de l'Église", "Paris", "", "75004"},
              {"Country: France", "Budget 500 EUR - \"urgent\"", "rappeler lundi"}},
             {{"Åsa Öberg", "070-123 45 67"}}}},
        // A web address book's tab-separated values: commas in fields as they are.
        FixtureCase{
            "Tabs",
            "web-tabs.csv",
            {"web-tabs.csv: columns separated by tabs",
             "web-tabs.csv contact 1: EMAIL kept as note line 1",
             "web-tabs.csv contact 1: phone entry 2 added (Ray Newman)",
             "web-tabs.csv contact 2: phone entry 3 added (Chloé Dubois)",
             "2 added, 0 updated, 0 left out"},
            {{{"Ray Newman", "+44 7700 900456", "Flat 3, 12 High St", "York", "", "YO1 7HH"},
              {"EMAIL: ray@example.org", "gate code 1234", "ring twice"}},
             {{"Chloé Dubois", "06 12 34 56 78", "5 place Bellecour", "Lyon", "Rhône", "69002"}}}},
        // A spreadsheet's "Unicode text": UTF-16 LE after its mark, tabs, a character beyond
        // the first plane.
        FixtureCase{
            "Utf16LittleEndian",
            "spreadsheet-utf16le.csv",
            {"spreadsheet-utf16le.csv: read as UTF-16 LE",
             "spreadsheet-utf16le.csv: columns separated by tabs",
             "spreadsheet-utf16le.csv contact 1 name: characters the PC character set lacks "
             "(ØŁź🙂) took their nearest form",
             "spreadsheet-utf16le.csv contact 1: phone entry 2 added (Zoë Øster-Łódź 🙂)",
             "spreadsheet-utf16le.csv contact 2 name: characters the PC character set lacks (Δ) "
             "took their nearest form",
             "spreadsheet-utf16le.csv contact 2 city: characters the PC character set lacks "
             "(Αθήν) took their nearest form",
             "spreadsheet-utf16le.csv contact 2: phone entry 3 added (Ωmega Δelta)",
             "2 added, 0 updated, 0 left out"},
            {{{"Zoë Oster-Lódz ?", "+47 912 34 567", "", "Oslo"}, {"says \"hi\""}},
             {{"Ωmega Delta", "555-0101", "", "Athinα"}}}},
        // A spreadsheet's "CSV UTF-8" where the list separator is a semicolon: a mark first.
        FixtureCase{"Utf8MarkSemicolons",
                    "spreadsheet-utf8-bom-semicolons.csv",
                    {"spreadsheet-utf8-bom-semicolons.csv: columns separated by semicolons",
                     "spreadsheet-utf8-bom-semicolons.csv contact 1: Country kept as note line 1",
                     "spreadsheet-utf8-bom-semicolons.csv contact 1: phone entry 2 added (Hugo "
                     "Weiß)",
                     "spreadsheet-utf8-bom-semicolons.csv contact 2: phone entry 3 added (Renée "
                     "Doe; Jr.)",
                     "2 added, 0 updated, 0 left out"},
                    {{{"Hugo Weiß", "030 123456", "Hauptstraße 2", "Berlin", "", "10115"},
                      {"Country: Deutschland"}},
                     {{"Renée Doe; Jr.", "+33 1 23 45 67 89", "", "Nice", "", "06000"}}}}),
    CaseName());

// A row with more than six note lines hold: the second phone and the e-mail come first, sharing
// a line, the notes wrap over the next lines, and what is left over is named as not kept.
TEST_F(ImportCsv, WaysToReachComeFirstOnTheNoteLines) {
    // The text has commas in it, so the row has to put it in quotes. It is long enough for four
    // note lines. The first three come to 59 characters each, and the next word would take them to
    // 65 or 66.
    const std::string note = "Met at the harvest fair in Lyon; she runs the bakery on the corner "
                             "of Rue Merciere and orders flour from the mill every second "
                             "Tuesday. Call before noon, never on Sundays, and ask about the new "
                             "oven.";
    Import("x.csv",
           "Name,Phone,Mobile,Birthday,Gender,Language,Group,E-mail,Notes\r\n"
           "Ann Roux,555-0101,555-0102,1980-01-02,Female,English,Friends,ann@example.org,\"" +
               note + "\"\r\n",
           "", Done,
           {"x.csv contact 1: TEL mobile kept as note line 1",
            "x.csv contact 1: EMAIL kept as note line 1",
            "x.csv contact 1: NOTE carried on over note lines 2-5",
            "x.csv contact 1: Birthday kept as note line 6",
            "x.csv contact 1: Gender kept as note line 6",
            "x.csv contact 1: Language kept as note line 6",
            "x.csv contact 1: Group not kept: no room on the note lines",
            "x.csv contact 1: phone entry 2 added (Ann Roux)", "1 added, 0 updated, 0 left out"},
           {{{"Ann Roux", "555-0101"},
             {"TEL mobile: 555-0102  EMAIL: ann@example.org",
              "Met at the harvest fair in Lyon; she runs the bakery on the",
              "corner of Rue Merciere and orders flour from the mill every",
              "second Tuesday. Call before noon, never on Sundays, and ask", "about the new oven.",
              "Birthday: 1980-01-02  Gender: Female  Language: English"}}});
}

// A row of another address book with nothing beyond its fields but a long note is laid out as
// the phone screen shows the note lines too, never a line past them.
TEST_F(ImportCsv, ANoteAloneIsLaidOutAsTheScreenShowsIt) {
    const std::string note = "Lives above the bakery on the corner of Rue Merciere; the door "
                             "code is on the back of the card in the drawer.";
    Import("x.csv", "Name,Phone,Notes\r\nAnn Roux,555-0101,\"" + note + "\"\r\n", "", Done,
           {"x.csv contact 1: NOTE carried on over note lines 1-2",
            "x.csv contact 1: phone entry 2 added (Ann Roux)", "1 added, 0 updated, 0 left out"},
           {{{"Ann Roux", "555-0101"},
             {"Lives above the bakery on the corner of Rue Merciere; the",
              "door code is on the back of the card in the drawer."}}});
}

// ---- Hostile files and what the user tells -----------------------------------------------

struct HostileCase {
    const char* Name;
    // A std::string and not a C string, because some cases have NUL bytes in the middle and their
    // full length has to reach the file. The NulBytes literal needs its s suffix for the same
    // reason: without it the text would end at the first NUL.
    std::string Bytes;
    // Command-line text placed before the file name; empty where the import has to decide for
    // itself.
    std::string Options;
    int ExitCode;
    // The summary line is written as it stands, without any prefix.
    std::vector<std::string> Report; // each line after "x.csv: " or "x.csv "
    std::vector<Entry> Added;
    // Empty unless the import fails. The cases that expect Failed give its text without the
    // program's name.
    std::string Complaint = {};
};

// Besides damaged files, the cases cover options that settle what the bytes leave open, and
// options that are refused. Where only one row is bad, the rows around it are expected to come in,
// so the phone book check covers what is kept as well as what is left out.
class ImportCsvHostile : public ImportCsv, public testing::WithParamInterface<HostileCase> {};

// Each is said, and nothing but what the report says changes.
TEST_P(ImportCsvHostile, AreSaidAndChangeNothingElse) {
    const HostileCase& c = GetParam();
    // Puts the file name back in front of the shortened lines, in the two forms the report uses: a
    // space before "contact" and a colon before anything else.
    std::vector<std::string> report;
    // The summary is recognised by " added, " with its comma. A contact's line has " added ("
    // instead, so "contact 1: phone entry 2 added (Bob)" goes on to the second test and becomes
    // "x.csv contact 1: ...".
    for (const std::string& line : c.Report)
        report.push_back(line.find(" added, ") != std::string::npos ? line
                         : line.rfind("contact ", 0) == 0           ? "x.csv " + line
                                                                    : "x.csv: " + line);
    Import("x.csv", c.Bytes, c.Options, c.ExitCode, report, c.Added, c.Complaint);
}

// The row below the header would be a good contact by itself. That none is added shows that a
// header over the limit of 1024 fields costs the whole file, not just the columns past the limit.
std::string WideHeader() {
    std::string header = "Name";
    // Counts from 2 because "Name" is the first column, which makes exactly the 10000 fields the
    // report gives.
    for (int column = 2; column <= 10000; ++column) header += ",Column " + std::to_string(column);
    return header + "\r\nBob,555-0101\r\n";
}

// FC is "ü" in Windows-1252 and can't begin a character in UTF-8. It is the second byte here, so
// after the 12 bytes of "Name,Phone\r\n" it is byte 14, the number the ToldUtf8 case expects. The
// escape ends at the "l", which is no hex digit.
const std::string NoUtf8 = "M\xFCller";

// Byte numbers in the reports count from 1. The late FC comes after the 12-byte header, the filler
// and one letter, hence 12 + 1048578 + 2 = 1048592; TwoEncodings adds Zoë's row of 15 bytes. The
// odd UTF-16 file has a 2-byte mark and 26 characters of 2 bytes, so the extra "A" is byte 55. In
// QuoteThatNeverEnds the open quote takes in Dora's row too, so one row is reported and she isn't
// added. In TwoEncodings Zoë is reported as added before the failure, and the phone book must
// still hold only Ann.
INSTANTIATE_TEST_SUITE_P(
    Files, ImportCsvHostile,
    testing::Values(
        HostileCase{"TenThousandColumns",
                    WideHeader(),
                    "",
                    Findings,
                    {"the header row: 10000 fields, more than the 1024 read; the file left out",
                     "0 added, 0 updated, 0 left out"},
                    {}},
        HostileCase{"QuoteThatNeverEnds",
                    "Name,Phone\r\nBob,555-0101\r\nCarl,\"555-0102\r\nDora,555-0103\r\n",
                    "",
                    Findings,
                    {"contact 1: phone entry 2 added (Bob)",
                     "row 3: a quoted field that never ends; left out",
                     "1 added, 0 updated, 0 left out"},
                    {{{"Bob", "555-0101"}}}},
        HostileCase{"QuoteThatNeverEndsPastTheLongestRow",
                    "Name,Phone\r\nBob,555-0101\r\nCarl,\"" + std::string(MostCsvRowBytes + 1, 'x'),
                    "",
                    Findings,
                    {"contact 1: phone entry 2 added (Bob)",
                     "row 3: more than 1048576 bytes without its end (a quoted field that never "
                     "ends); the rest of the file left out",
                     "1 added, 0 updated, 0 left out"},
                    {{{"Bob", "555-0101"}}}},
        HostileCase{"NulBytes",
                    "Name,Phone\r\nB\0b,555-0101\r\nCarl,555-0102\r\n"s,
                    "",
                    Findings,
                    {"row 2: NUL bytes, which no text holds; left out",
                     "contact 1: phone entry 2 added (Carl)", "1 added, 0 updated, 0 left out"},
                    {{{"Carl", "555-0102"}}}},
        HostileCase{"Utf16WithoutAMark",
                    Utf16Le(u"Name,Phone\r\nBob,555-0101\r\n"),
                    "",
                    Findings,
                    {"the header row: NUL bytes, which no text holds (--encoding utf-16 reads "
                     "UTF-16 without a byte order mark); the file left out",
                     "0 added, 0 updated, 0 left out"},
                    {}},
        HostileCase{"Utf16WithoutAMarkTold",
                    Utf16Le(u"Name,Phone\r\nBob,555-0101\r\n"),
                    "--encoding utf-16",
                    Done,
                    {"read as UTF-16 LE", "contact 1: phone entry 2 added (Bob)",
                     "1 added, 0 updated, 0 left out"},
                    {{{"Bob", "555-0101"}}}},
        HostileCase{"Utf16OddByteCount",
                    "\xFF\xFE" + Utf16Le(u"Name,Phone\r\nBob,555-0101\r\n") + "A",
                    "",
                    Findings,
                    {"read as UTF-16 LE",
                     "an odd number of bytes: the last, byte 55, is half a UTF-16 character; "
                     "left out",
                     "contact 1: phone entry 2 added (Bob)", "1 added, 0 updated, 0 left out"},
                    {{{"Bob", "555-0101"}}}},
        // Windows-1252 first seen past the first block, after ASCII only: the whole file is it.
        HostileCase{
            "Windows1252PastTheFirstBlock",
            "Name,Phone\r\n" + PastTheFirstBlock() + "J\xFCrgen " + NoUtf8 + ",555-0101\r\n",
            "",
            Done,
            {"read as Windows-1252: not UTF-8 from byte " +
                 std::to_string(12 + PastTheFirstBlock().size() + 2) +
                 " on, and only ASCII before it",
             "contact 1: phone entry 2 added (Jürgen Müller)", "1 added, 0 updated, 0 left out"},
            {{{"Jürgen Müller", "555-0101"}}}},
        // After UTF-8 that Windows-1252 reads otherwise: two encodings, nothing changes.
        HostileCase{"TwoEncodings",
                    "Name,Phone\r\nZo\xC3\xAB,555-0101\r\n" + PastTheFirstBlock() + NoUtf8 +
                        ",555-0102\r\n",
                    "",
                    Failed,
                    {"contact 1: phone entry 2 added (Zoë)"},
                    {},
                    "cannot read x.csv: not UTF-8 from byte " +
                        std::to_string(12 + 15 + PastTheFirstBlock().size() + 2) +
                        " on, though UTF-8 that is not ASCII came before it, which Windows-1252 "
                        "would read otherwise (--encoding says how to read it); nothing was "
                        "changed"},
        HostileCase{"ToldUtf8",
                    "Name,Phone\r\n" + NoUtf8 + ",555-0101\r\n",
                    "--encoding UTF-8",
                    Done,
                    {"byte 14 starts no UTF-8 character: read as U+FFFD, as is any later such "
                     "one",
                     "contact 1 name: characters the PC character set lacks (\xEF\xBF\xBD) took "
                     "their nearest form",
                     "contact 1: phone entry 2 added (M\xEF\xBF\xBDller)",
                     "1 added, 0 updated, 0 left out"},
                    {{{"M?ller", "555-0101"}}}},
        HostileCase{"ToldSemicolons",
                    "Name,Phone\r\nBob,555-0101\r\n",
                    "--delimiter semicolon",
                    Findings,
                    {"columns separated by semicolons",
                     "the header names none of the known columns (a name, phone, address, e-mail "
                     "or notes)",
                     "0 added, 0 updated, 0 left out"},
                    {}},
        HostileCase{"ToldTabs",
                    "Name\tPhone, mobile\r\nBob\t555-0101, 555-0102\r\n",
                    "--delimiter Tab",
                    Done,
                    {"columns separated by tabs", "contact 1: Phone, mobile kept as note line 1",
                     "contact 1: phone entry 2 added (Bob)", "1 added, 0 updated, 0 left out"},
                    {{{"Bob"}, {"Phone, mobile: 555-0101, 555-0102"}}}},
        HostileCase{"UnknownEncoding",
                    "Name\r\nBob\r\n",
                    "--encoding latin-1",
                    Failed,
                    {},
                    {},
                    "--encoding takes utf-8, utf-16 or windows-1252, not latin-1"},
        HostileCase{"UnknownDelimiter",
                    "Name\r\nBob\r\n",
                    "--delimiter pipe",
                    Failed,
                    {},
                    {},
                    "--delimiter takes comma, semicolon or tab, not pipe"}),
    CaseName());

} // namespace
