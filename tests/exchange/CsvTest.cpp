/*
 * Exercises reading and writing CSV at four levels: bytes to UTF-8 text, text to rows, rows to
 * contacts, and rows to note items. CsvReader takes a whole text, while CsvRows takes it in
 * pieces: Add a piece, drain Next, and after the last piece call End and drain Next again.
 * ReadRows is held to rows written out by hand, and its result then serves as the measure for
 * reading in pieces. Contacts come either from ReadContactCsv in one call or from
 * ContactCsvReading, which wants the header row before the data rows. Most checks are tables of
 * cases run by one parameterized test, and each test builds its own readers and result vectors, so
 * nothing carries over between them.
 */
#include "exchange/Csv.h"

#include "exchange/ContactChecks.h"

#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// The tables give an item its first fields; the rest keep their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

using Fields = std::vector<std::string>;
using Rows = std::vector<Fields>;

// Names are relative to exchange/csv/, so a case table gives just the file name.
std::string Fixture(const std::string& name) {
    return FixtureText("exchange/csv/" + name);
}

// Next refills the same vector for each row, so a copy is pushed before the next call. Texts
// without rows, such as an empty one or a lone byte order mark, give an empty result.
Rows ReadRows(std::string_view text) {
    CsvReader reader(text);
    Rows rows;
    Fields fields;
    while (reader.Next(fields)) rows.push_back(fields);
    return rows;
}

// ---- Writing --------------------------------------------------------------------------

struct RowCase {
    // A single word without blanks, because googletest accepts just letters, digits and
    // underscores in the name of a parameterized test, and wants it unique within the suite.
    const char* Name;
    Fields In;
    std::string Out;
};

// Runs the writer alone; that the written form is understood again is the business of the
// round-trip test further down.
class CsvRowCases : public testing::TestWithParam<RowCase> {};

TEST_P(CsvRowCases, QuoteOnlyWhatNeedsIt) {
    EXPECT_EQ(CsvRow(GetParam().In), GetParam().Out);
}

// A field is quoted when it holds a comma, a quote, a CR or an LF, or when it starts or ends with
// a blank; a blank in the middle, as in "b c", needs no quotes. Quotes inside are doubled, so 5"
// disk goes out as "5"" disk". A row of one empty field is written as "" because a bare line end
// would be skipped as an empty line on reading, and the row would be lost. A row without fields
// does become that bare line end.
INSTANTIATE_TEST_SUITE_P(
    Csv, CsvRowCases,
    testing::Values(RowCase{"Plain", {"a", "b c", ""}, "a,b c,\r\n"},
                    RowCase{"Comma", {"Newman, Ray"}, "\"Newman, Ray\"\r\n"},
                    RowCase{"Quote", {"say \"hi\""}, "\"say \"\"hi\"\"\"\r\n"},
                    RowCase{"LineFeed", {"a\nb"}, "\"a\nb\"\r\n"},
                    RowCase{"CarriageReturn", {"a\rb"}, "\"a\rb\"\r\n"},
                    RowCase{"LeadingBlank", {" a", "b"}, "\" a\",b\r\n"},
                    RowCase{"TrailingBlank", {"a "}, "\"a \"\r\n"},
                    RowCase{"QuoteInsideIsStillQuoted", {"5\" disk"}, "\"5\"\" disk\"\r\n"},
                    RowCase{"OneEmptyFieldIsNoEmptyLine", {""}, "\"\"\r\n"},
                    RowCase{"NoFields", {}, "\r\n"}),
    CaseName());

// ---- Reading --------------------------------------------------------------------------

struct ReadCase {
    const char* Name;
    std::string Text;
    // The expected rows, of which there are none for a text that holds no data.
    Rows Out;
};

// Each case goes through the whole-text reader, so a failure here also casts doubt on the tests
// that compare with ReadRows.
class CsvReadCases : public testing::TestWithParam<ReadCase> {};

TEST_P(CsvReadCases, GiveTheirRows) {
    EXPECT_EQ(ReadRows(GetParam().Text), GetParam().Out);
}

// A quote opens a quoted field just at the field's start: 5" disk keeps its quote as text. Text
// after the closing quote is joined on, so "ab"cd reads as abcd. CR LF and a lone CR inside quotes
// both become one LF. A line holding "" is a row with one empty field, whereas an empty line is no
// row. The byte order mark literals are split before a or b because those letters are hex digits
// and would be taken into the \xBF escape.
INSTANTIATE_TEST_SUITE_P(
    Csv, CsvReadCases,
    testing::Values(ReadCase{"CrLf", "a,b\r\nc,d\r\n", {{"a", "b"}, {"c", "d"}}},
                    ReadCase{"Lf", "a,b\nc,d\n", {{"a", "b"}, {"c", "d"}}},
                    ReadCase{"LoneCr", "a,b\rc,d\r", {{"a", "b"}, {"c", "d"}}},
                    ReadCase{"NoLastRowEnd", "a,b\nc", {{"a", "b"}, {"c"}}},
                    ReadCase{"ByteOrderMark",
                             "\xEF\xBB\xBF"
                             "a,b\n",
                             {{"a", "b"}}},
                    ReadCase{"ByteOrderMarkOnlyAtTheStart",
                             "a\n\xEF\xBB\xBF"
                             "b\n",
                             {{"a"},
                              {"\xEF\xBB\xBF"
                               "b"}}},
                    ReadCase{"EmptyFields", ",,\n", {{"", "", ""}}},
                    ReadCase{"TrailingComma", "a,\n", {{"a", ""}}},
                    ReadCase{"EmptyLinesSkipped", "\r\n\na\r\n\r\n\rb\n\n", {{"a"}, {"b"}}},
                    ReadCase{"Quoted", "\"a,b\",\"c\"\n", {{"a,b", "c"}}},
                    ReadCase{"DoubledQuotes", "\"say \"\"hi\"\"\",x\n", {{"say \"hi\"", "x"}}},
                    ReadCase{"QuotedEmpty", "\"\"\n", {{""}}},
                    ReadCase{"QuotedLf", "\"a\nb\",c\n", {{"a\nb", "c"}}},
                    ReadCase{"QuotedCrLfBecomesLf", "\"a\r\nb\r\n\",c\r\n", {{"a\nb\n", "c"}}},
                    ReadCase{"QuotedLoneCrBecomesLf", "\"a\rb\"\r", {{"a\nb"}}},
                    ReadCase{"QuoteInsideUnquoted", "5\" disk,a\"b\"\n", {{"5\" disk", "a\"b\""}}},
                    ReadCase{"TextAfterClosingQuote", "\"ab\"cd,e\n", {{"abcd", "e"}}},
                    ReadCase{"UnterminatedQuoteRunsToTheEnd", "a,\"b\nc,d\n", {{"a", "b\nc,d\n"}}},
                    ReadCase{"LoneQuote", "\"", {{""}}},
                    ReadCase{"QuoteAtTheEnd", "a,\"", {{"a", ""}}}, ReadCase{"Empty", "", {}},
                    ReadCase{"OnlyByteOrderMark", "\xEF\xBB\xBF", {}}),
    CaseName());

TEST(Csv, WrittenRowsReadBackTheSame) {
    // Each row holds something the writer must protect: outer blanks, quotes, line breaks, a row
    // of one empty field, and fields made of nothing but special characters.
    const Rows rows = {{"plain", "", "Newman, Ray"},
                       {" blank ", "say \"hi\"", "two\nlines", "cr\rlf"},
                       {""},
                       {"\"", ",", "\r\n"}};
    std::string text;
    for (const Fields& row : rows) text += CsvRow(row);
    // The rows differ after the round trip in two fields. A lone CR comes back as LF, and the CR
    // LF pair in the last row comes back as one LF, not two.
    Rows expected = rows;
    expected[1][3] = "cr\nlf"; // line breaks inside a field come back as LF
    expected[3][2] = "\n";
    EXPECT_EQ(ReadRows(text), expected);
}

// Many megabytes of rows, long quoted fields and one unterminated quote, read in one pass.
TEST(Csv, ReadsLargeTextsWhole) {
    // The text is built from 20000 short rows, 30 rows with a long field that spans a line break,
    // and one last row whose quote stays open.
    std::string text;
    const std::string long_field(100000, 'x');
    for (int i = 0; i < 20000; ++i) text += "a,\"b\"\"c\",d\r\n";
    for (int i = 0; i < 30; ++i) text += "\"" + long_field + "\n" + long_field + "\",e\n";
    text += "\"" + long_field;
    const Rows rows = ReadRows(text);
    // 20000 + 30 + 1 rows. This is an ASSERT because the lines below index into the rows.
    ASSERT_EQ(rows.size(), 20031u);
    EXPECT_EQ(rows[0], (Fields{"a", "b\"c", "d"}));
    // Row 20000, counted from zero, is the first long one: 100000 characters, the line feed and
    // 100000 more make 200001.
    EXPECT_EQ(rows[20000][0].size(), 200001u);
    // The open quote has neither a closing quote nor a line end after it, so the field runs to the
    // end of the text and is still handed out.
    EXPECT_EQ(rows.back(), Fields{long_field});
}

// ---- Our own columns ------------------------------------------------------------------

TEST(Csv, HeaderNamesOurColumns) {
    // Seven contact fields and six note columns, 13 in all. The reader recognises columns by these
    // names, so a renamed column changes what an existing export reads back as.
    EXPECT_EQ(ContactCsvHeader(),
              (Fields{"UID", "Name", "Phone", "Street", "City", "State", "Zip", "Note 1", "Note 2",
                      "Note 3", "Note 4", "Note 5", "Note 6"}));
}

TEST(Csv, FieldsFollowTheHeader) {
    // Two notes fill the first two note columns; the other four are written empty, so the row
    // stays as wide as the header.
    ContactItem contact{"uid-1",   "Newman, Ray", "555-0100", "1 Quay St",
                        "Bristol", "Avon",        "BS1 4DJ",  {"one", "two"}};
    EXPECT_EQ(ContactCsvFields(contact),
              (Fields{"uid-1", "Newman, Ray", "555-0100", "1 Quay St", "Bristol", "Avon", "BS1 4DJ",
                      "one", "two", "", "", "", ""}));
    // Eight notes for six columns. The first five have a column each, and the sixth column takes
    // the rest, joined with line feeds so that reading can split them again.
    contact.Notes = {"1", "2", "3", "4", "5", "6", "7", "8"};
    const Fields fields = ContactCsvFields(contact);
    ASSERT_EQ(fields.size(), ContactCsvHeader().size());
    // Fields 0 to 6 are the contact's own, so Note 1 is field 7, Note 5 is field 11 and Note 6 is
    // field 12.
    EXPECT_EQ(fields[11], "5");
    EXPECT_EQ(fields[12], "6\n7\n8");
}

// The header row has to come first, since ReadContactCsv learns from it which column holds what.
// An empty list of contacts gives the header alone.
std::string OurExport(const std::vector<ContactItem>& contacts) {
    std::string text = CsvRow(ContactCsvHeader());
    for (const ContactItem& contact : contacts) text += CsvRow(ContactCsvFields(contact));
    return text;
}

// What a contact keeps for its note lines, as the tables write it.
KeptField Reach(std::string label, std::string value) {
    // The expected tables use this for phone numbers and e-mail addresses beyond those in the
    // contact's own fields. The label carries the kind, as in "TEL work" or "EMAIL home".
    return {NoteKind::Reach, std::move(label), std::move(value)};
}
// For parts of addresses that did not become the contact's main one, such as "ADR work", and for a
// country, which has no field of its own.
KeptField Place(std::string label, std::string value) {
    return {NoteKind::Address, std::move(label), std::move(value)};
}
// For columns that are neither a way to reach the contact nor an address. The label is the
// column's name, or "Field 3" for a value beyond the header's width.
KeptField Other(std::string label, std::string value) {
    return {NoteKind::Other, std::move(label), std::move(value)};
}

// Compares the lists in order, kept fields included, which ExpectSameContact leaves out. The size
// check is an ASSERT so that the loop does not index past the shorter list; it returns from this
// helper alone, and the calling test goes on.
void ExpectContacts(const std::vector<ContactItem>& actual,
                    const std::vector<ContactItem>& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i) {
        // Adds the contact's index to a failure message, which would otherwise point at the same
        // lines of the helper for every contact.
        SCOPED_TRACE("contact " + std::to_string(i));
        ExpectSameContact(actual[i], expected[i]);
        EXPECT_EQ(KeptOf(actual[i]), KeptOf(expected[i]));
    }
}

TEST(Csv, OurExportReadsBackExactly) {
    // The first contact has eight notes, so "six", "seven" and "eight" share the last column and
    // must be split again. Empty notes between others keep their place, while the empty columns
    // after the third contact's two notes add none. Outer blanks in " Ortiz, Sam " and "
    // indented" survive, although other programs' sheets have theirs trimmed.
    const std::vector<ContactItem> contacts = {
        {"uid-1",
         "Newman, Ray",
         "555-0100",
         "1 Quay St",
         "Bristol",
         "Avon",
         "BS1 4DJ",
         {"Gate \"B\"", "", "  indented", "", "", "six", "seven", "eight"}},
        {"", " Ortiz, Sam ", "", "", "", "", "", {}},
        {"uid-3", "Lee", "", "", "", "", "", {"a, b", "multi word note"}},
    };
    std::vector<ContactItem> read;
    std::vector<std::string> report;
    ASSERT_TRUE(ReadContactCsv(OurExport(contacts), read, report));
    ExpectContacts(read, contacts);
    // Our own export must be read without a remark; even the second contact's missing UID is
    // nothing to report.
    EXPECT_EQ(report, std::vector<std::string>{});
}

// The fixture of our own format is what the export writes for its two entries.
TEST(Csv, OurExportWritesTheFixture) {
    const std::vector<ContactItem> contacts = {
        {"paperlantern-phone-1",
         "Newman, Ray",
         "555-0100",
         "1 Quay St",
         "Bristol",
         "",
         "BS1 4DJ",
         {"Gate \"B\"", "", "third line", "", "", "six", "seven"}},
        {"paperlantern-phone-2", " Ortiz, Sam ", "555-0111", "", "", "", "", {}},
    };
    // Compares the whole text, so a change in column order, quoting or row ends fails here and
    // means that exports already written no longer match. The reading of the same fixture is
    // checked in the "Ours" case below.
    EXPECT_EQ(OurExport(contacts), Fixture("ours.csv"));
}

// ---- Other address books' files -------------------------------------------------------

struct FixtureCase {
    const char* Name;
    // File name within exchange/csv/.
    std::string File;
    std::vector<ContactItem> Contacts;
    // The remarks expected from the reader, in order; empty when the file gives no cause for one.
    std::vector<std::string> Report;
};

// Feeds whole sample files through the contact reader, for combinations of columns that the small
// sheets below take one at a time.
class CsvFixtures : public testing::TestWithParam<FixtureCase> {};

TEST_P(CsvFixtures, GiveTheirContactsAndReport) {
    const FixtureCase& c = GetParam();
    std::vector<ContactItem> contacts;
    std::vector<std::string> report;
    // Success means that the header was understood. Remarks on single rows still go to the report,
    // as in the Google case.
    ASSERT_TRUE(ReadContactCsv(Fixture(c.File), contacts, report));
    ExpectContacts(contacts, c.Contacts);
    EXPECT_EQ(report, c.Report);
}

// One phone becomes the contact's own and further ones are kept with their kind. An entry without
// a name takes its e-mail address as name and still keeps that address as a field. The remark says
// row 4 for the third contact because the header counts as row 1. Empty notes in the middle stay,
// as between the gate code and the van in the Outlook case, since a note's position carries
// meaning.
INSTANTIATE_TEST_SUITE_P(
    Csv, CsvFixtures,
    testing::Values(
        FixtureCase{
            "Google",
            "google.csv",
            {{"",
              "Ann Smith",
              "555-0101",
              "12 Elm St",
              "Springfield",
              "IL",
              "62701",
              {"Met at the fair.", "Likes tea."},
              {Reach("TEL work", "555-0102"), Reach("TEL work", "555-0103"), Place("Country", "US"),
               Place("ADR work", "1 Main St, Springfield"), Other("Nickname", "Annie"),
               Other("Birthday", "1970-04-02"), Reach("EMAIL home", "ann@example.org"),
               Other("Organization 1 - Name", "Acme"), Other("Organization 1 - Title", "Clerk")}},
             {"", "Dr. Björn Ødegård", "+47 22 00 00 00", "Storgata 1, 0155 Oslo", "", "", "", {}},
             {"",
              "lee@example.net",
              "",
              "",
              "",
              "",
              "",
              {},
              {Reach("EMAIL work", "lee@example.net")}}},
            {"row 4: no name; named after column \"E-mail 1 - Value\""}},
        FixtureCase{"Outlook",
                    "outlook.csv",
                    {{"",
                      "Carl J. Jones",
                      "07700 900123",
                      "7 Park Rd",
                      "Leeds",
                      "",
                      "LS6 2BB",
                      {"Call after 6.", "Gate code \"1234\".", "", "Ask about the van."},
                      {Reach("TEL home", "0113 496 0001"), Reach("TEL work", "0113 496 0000"),
                       Place("ADR work", "5 Market Sq, Suite 3, Leeds, LS1 1AA, United Kingdom"),
                       Other("Company", "Jones & Co"), Other("Job Title", "Owner"),
                       Reach("EMAIL", "carl@example.co.uk"),
                       Other("E-mail Display Name", "Carl Jones (carl@example.co.uk)")}},
                     {"", "Dana Kim", "01482 000000", "9 Dock Rd", "Hull", "", "", {}}},
                    {}},
        FixtureCase{
            "Thunderbird",
            "thunderbird.csv",
            {{"",
              "Eve Brown",
              "555-0201",
              "40 Oak Ave",
              "Portland",
              "OR",
              "97201",
              {"Prefers e-mail"},
              {Reach("TEL work", "555-0200"), Place("Country", "USA"),
               Reach("EMAIL", "eve@example.com"), Other("Organization", "Brown, Inc.")}},
             {"", "Frank Green", "555-0300", "3 Pine Ln, Apt 2", "Salem", "OR", "97301", {}}},
            {}},
        FixtureCase{"ByteOrderMark",
                    "bom.csv",
                    {{"",
                      "Gina Rossi",
                      "06 1234 5678",
                      "Via Roma 1",
                      "Roma",
                      "RM",
                      "00184",
                      {},
                      {Reach("EMAIL", "gina@example.it")}},
                     {"", "Hugo Weiß", "030 123456", "Hauptstraße 2", "Berlin", "", "10115", {}}},
                    {}},
        FixtureCase{"Ours",
                    "ours.csv",
                    {{"paperlantern-phone-1",
                      "Newman, Ray",
                      "555-0100",
                      "1 Quay St",
                      "Bristol",
                      "",
                      "BS1 4DJ",
                      {"Gate \"B\"", "", "third line", "", "", "six", "seven"}},
                     {"paperlantern-phone-2", " Ortiz, Sam ", "555-0111", "", "", "", "", {}}},
                    {}}),
    CaseName());

// ---- Small sheets, one behaviour each -------------------------------------------------

struct SheetCase {
    const char* Name;
    // The whole sheet, header row included, so that cause and expected result stand together in
    // the case.
    std::string Text;
    std::vector<ContactItem> Contacts;
    std::vector<std::string> Report;
};

// Where a fixture fails, the case here that fails with it tells which rule is broken.
class CsvSheets : public testing::TestWithParam<SheetCase> {};

TEST_P(CsvSheets, GiveTheirContactsAndReport) {
    const SheetCase& c = GetParam();
    std::vector<ContactItem> contacts;
    std::vector<std::string> report;
    // ASSERT, because the contacts of a refused sheet would say nothing about the rule under test.
    ASSERT_TRUE(ReadContactCsv(c.Text, contacts, report));
    ExpectContacts(contacts, c.Contacts);
    EXPECT_EQ(report, c.Report);
}

// The column called Phone supplies the contact's number even when Mobile stands before it; without
// a value there, the next phone with text is taken. Further phones are kept in the order mobile,
// work, car, not in column order. Main addresses are not mixed: with just a home city, the street
// stays empty and the business address is kept whole as "1 A St, X". A country alone does not make
// an address, so the work street wins over a lone home country. Google's " ::: " separates two
// values in one cell.
INSTANTIATE_TEST_SUITE_P(
    Csv, CsvSheets,
    testing::Values(
        SheetCase{"HeaderCaseAndBlanks",
                  "  NAME ,phone , ZIP CODE\nAnn,1,2\n",
                  {{"", "Ann", "1", "", "", "", "2", {}}},
                  {}},
        SheetCase{"FullNameBeforeParts",
                  "First Name,Last Name,Full Name\nAnn,Smith,Ann B. Smith\nCarl,Jones,\n",
                  {{"", "Ann B. Smith", "", "", "", "", "", {}},
                   {"", "Carl Jones", "", "", "", "", "", {}}},
                  {}},
        SheetCase{"PartsJoinedWithSingleBlanks",
                  "First Name,Middle Name,Last Name\n Ann ,,  Smith\n",
                  {{"", "Ann Smith", "", "", "", "", "", {}}},
                  {}},
        SheetCase{"NewGoogleNames",
                  "First Name,Middle Name,Last Name,Phone 1 - Label,Phone 1 - Value,Phone 2 - "
                  "Label,Phone 2 - Value,Notes\nAnn,,Lee,Mobile,555-1,Home,555-2,hi\n",
                  {{"", "Ann Lee", "555-1", "", "", "", "", {"hi"}, {Reach("TEL home", "555-2")}}},
                  {}},
        SheetCase{"OurPhoneFirst",
                  "Name,Mobile,Phone\nAnn,555-1,555-2\n",
                  {{"", "Ann", "555-2", "", "", "", "", {}, {Reach("TEL mobile", "555-1")}}},
                  {}},
        SheetCase{"FirstPhoneWithText",
                  "Name,Home Phone,Business Phone\nAnn,,555-3\n",
                  {{"", "Ann", "555-3", "", "", "", "", {}}},
                  {}},
        SheetCase{"HomeAddressBeforeBusiness",
                  "Name,Business Street,Business City,Home Street,Home City\nAnn,1 A St,X,,Y\n",
                  {{"", "Ann", "", "", "Y", "", "", {}, {Place("ADR work", "1 A St, X")}}},
                  {}},
        SheetCase{"FurtherPhonesByKind",
                  "Name,Phone,Car Phone,Business Phone 2,Cell\nAnn,1,2,3,4\n",
                  {{"",
                    "Ann",
                    "1",
                    "",
                    "",
                    "",
                    "",
                    {},
                    {Reach("TEL mobile", "4"), Reach("TEL work", "3"), Reach("TEL car", "2")}}},
                  {}},
        SheetCase{"EmailKindsFromTheirNames",
                  "Name,Work Email,E-mail 2 Address,Home E-mail,Email Type\nAnn,a@w,b@x,c@h,x\n",
                  {{"",
                    "Ann",
                    "",
                    "",
                    "",
                    "",
                    "",
                    {},
                    {Reach("EMAIL work", "a@w"), Reach("EMAIL", "b@x"), Reach("EMAIL home", "c@h"),
                     Other("Email Type", "x")}}},
                  {}},
        SheetCase{
            "GoogleValuesKeptApart",
            "Name,E-mail 1 - Type,E-mail 1 - Value,Address 1 - Type,Address 1 - Street,"
            "Address 2 - Type,Address 2 - City\nAnn,* Work,a@w ::: b@w,Home,1 A St,,Nice\n",
            {{"",
              "Ann",
              "",
              "1 A St",
              "",
              "",
              "",
              {},
              {Place("ADR", "Nice"), Reach("EMAIL work", "a@w"), Reach("EMAIL work", "b@w")}}},
            {}},
        SheetCase{"NameFromPhone",
                  "Name,Phone,Note 1\n,555-9,call\n",
                  {{"", "555-9", "555-9", "", "", "", "", {"call"}}},
                  {"row 2: no name; named after column \"Phone\""}},
        SheetCase{"NoNameAtAll",
                  "Name,Street\n,1 A St\n",
                  {{"", "", "", "1 A St", "", "", "", {}}},
                  {"row 2: no name"}},
        SheetCase{"EmptyRowsSkipped",
                  "Name,Phone\n,\n , \nAnn,1\n",
                  {{"", "Ann", "1", "", "", "", "", {}}},
                  {}},
        SheetCase{"ShortAndLongRows",
                  "Name,Phone\nAnn\nBob,2,extra\n",
                  {{"", "Ann", "", "", "", "", "", {}},
                   {"", "Bob", "2", "", "", "", "", {}, {Other("Field 3", "extra")}}},
                  {}},
        SheetCase{"NotesSplitAtNewlines",
                  "Name,Notes\nAnn,\"a\r\nb\n\nc\n\"\n",
                  {{"", "Ann", "", "", "", "", "", {"a", "b", "", "c"}}},
                  {}},
        SheetCase{"CountryAloneIsNoAddress",
                  "Name,Country,Home Country,Work Street\nAnn,FR, DE ,1 A St\n",
                  {{"",
                    "Ann",
                    "",
                    "1 A St",
                    "",
                    "",
                    "",
                    {},
                    {Place("Country", "FR"), Place("ADR home", "DE")}}},
                  {}}),
    CaseName());

TEST(Csv, HeaderWithoutKnownColumnsIsRefused) {
    std::vector<ContactItem> contacts;
    std::vector<std::string> report;
    // Neither Colour nor Size is a known column, so the sheet is refused as a whole instead of
    // giving contacts with nothing but kept fields.
    EXPECT_FALSE(ReadContactCsv("Colour,Size\nred,4\n", contacts, report));
    EXPECT_TRUE(contacts.empty());
    ASSERT_EQ(report.size(), 1u);
    EXPECT_NE(report[0].find("none of the known columns"), std::string::npos);
    // Keeps the first call's remark out of the count for the second.
    report.clear();
    // An empty text has no header row at all; it is refused with one remark as well.
    EXPECT_FALSE(ReadContactCsv("", contacts, report));
    EXPECT_EQ(report.size(), 1u);
}

// Outlook's empty dates and default flags are no data: such a row is empty.
TEST(Csv, PlaceholdersAreNoData) {
    std::vector<ContactItem> contacts;
    std::vector<std::string> report;
    ASSERT_TRUE(ReadContactCsv("First Name,Birthday,Gender,Private\n,0/0/00,Unspecified,False\n"
                               "Ann,1/2/80,Female,False\n",
                               contacts, report));
    // The first row has no name and holds nothing but placeholders, so it gives neither a contact
    // nor a remark about a missing name.
    ASSERT_EQ(contacts.size(), 1u);
    EXPECT_TRUE(contacts[0].Notes.empty());
    // Ann's birthday and gender are real values and are kept under their column names; the "False"
    // under Private is dropped here too.
    EXPECT_EQ(KeptOf(contacts[0]),
              (std::vector<std::string>{"other Birthday: 1/2/80", "other Gender: Female"}));
}

// Types pair with their values by kind and number however wide the header.
TEST(Csv, WideGoogleHeadersPairTypesWithValues) {
    // Makes a header of 6001 columns: the name and 3000 pairs of type and value.
    constexpr int Phones = 3000;
    Fields header = {"Name"}, row = {"Ann"};
    for (int n = 1; n <= Phones; ++n) {
        header.push_back("Phone " + std::to_string(n) + " - Type");
        header.push_back("Phone " + std::to_string(n) + " - Value");
        // Just pairs 2999 and 3000 are filled, at the far end of the row, so a type matched to the
        // wrong number would show in the label or leave it without one.
        row.push_back(n >= Phones - 1 ? "Type" + std::to_string(n) : "");
        row.push_back(n >= Phones - 1 ? std::to_string(n) : "");
    }
    std::vector<ContactItem> contacts;
    std::vector<std::string> report;
    // The row "Bob" has one field against 6001 columns, and its absent fields must read as empty.
    ASSERT_TRUE(ReadContactCsv(CsvRow(header) + CsvRow(row) + "Bob\n", contacts, report));
    ASSERT_EQ(contacts.size(), 2u);
    // The first phone with text, 2999, becomes the contact's own and its type is not kept. The
    // second keeps its type in lower case, so Type3000 gives "TEL type3000".
    EXPECT_EQ(contacts[0].Phone, "2999");
    EXPECT_EQ(KeptOf(contacts[0]), std::vector<std::string>{"reach TEL type3000: 3000"});
    EXPECT_EQ(contacts[1].Name, "Bob");
}

TEST(Csv, ManyRowsAreReadWhole) {
    // Writes the rows with our own functions, so the test covers writing and reading of a long
    // file together.
    std::string text = CsvRow(ContactCsvHeader());
    for (int i = 0; i < 50000; ++i)
        text += CsvRow(ContactCsvFields({"", "N" + std::to_string(i), "1", "", "", "", "", {"n"}}));
    std::vector<ContactItem> contacts;
    std::vector<std::string> report;
    ASSERT_TRUE(ReadContactCsv(text, contacts, report));
    ASSERT_EQ(contacts.size(), 50000u);
    // The names are numbered from 0, so the last of 50000 is N49999; it shows that the end of the
    // text arrived and not merely the right number of rows.
    EXPECT_EQ(contacts.back().Name, "N49999");
}

} // namespace

// ---- Reading in pieces ----

namespace {

// Plays a caller that reads a file in blocks. The size must not be zero, or the loop would not
// advance; the last piece may be shorter, since substr stops at the end of the text.
Rows ReadRowsInPieces(const std::string& text, std::size_t size) {
    CsvRows reading;
    Rows rows;
    Fields fields;
    for (std::size_t at = 0; at < text.size(); at += size) {
        // Rows are drained after each piece, so the reader has to carry a half-read row, quote or
        // line end over to the next Add.
        reading.Add(std::string_view(text).substr(at, size));
        while (reading.Next(fields)) rows.push_back(fields);
    }
    // Tells the reader that nothing more comes. A last row without a line end becomes available
    // just now, hence the second draining loop.
    reading.End();
    while (reading.Next(fields)) rows.push_back(fields);
    return rows;
}

} // namespace

// Whatever the pieces, the rows are those of the whole text: pieces that end inside a doubled
// quote, a CR LF, a byte order mark or a quoted line break included.
TEST(CsvInPieces, GiveTheRowsOfTheWholeText) {
    // The written texts add what the fixtures may lack: text after a closing quote, a mark in the
    // middle of the text, an incomplete mark of two bytes, a quote that stays open, and a text of
    // nothing but line ends.
    const std::vector<std::string> texts = {
        Fixture("google.csv"),
        Fixture("outlook.csv"),
        Fixture("thunderbird.csv"),
        Fixture("bom.csv"),
        Fixture("ours.csv"),
        "a,\"b \"\"c\"\"\r\nd\",e\r\n\r\nf\rg\n\"h\"x,\"\"\"\"\r\n",
        "\xEF\xBB\xBFname\r\n\xEF\xBB\xBF"
        "second\r\n",
        "\xEF\xBB",
        "\"never closed,\r\nstill\r\n",
        "a,b,",
        "\r\n\r\n",
        "last row without an end"};
    for (const std::string& text : texts) {
        const Rows whole = ReadRows(text);
        // Size 1 puts a border between any two bytes, while the small sizes above it shift the
        // borders against the text and leave some sequences whole.
        for (const std::size_t size : {1u, 2u, 3u, 5u, 64u, 100000u})
            EXPECT_EQ(ReadRowsInPieces(text, size), whole) << size << "\n" << text;
    }
}

// A row is handed out as soon as its line end has come, and not before its closing quote.
TEST(CsvInPieces, ARowIsOutAtItsLineEnd) {
    CsvRows reading;
    Fields fields;
    // The piece ends right after the closing quote of the second row, so the first row is complete
    // and the second is not yet.
    reading.Add("Name,Notes\r\nAnn,\"two\r\nlines\"");
    ASSERT_TRUE(reading.Next(fields));
    EXPECT_EQ(fields, (Fields{"Name", "Notes"}));
    EXPECT_FALSE(reading.Next(fields)) << "a quote may still be doubled";
    // The CR settles that the quote was a closing one and ends the row at once, without waiting
    // for an LF that may follow.
    reading.Add("\r");
    ASSERT_TRUE(reading.Next(fields));
    EXPECT_EQ(fields, (Fields{"Ann", "two\nlines"}));
    // The LF is the second half of the CR LF split between the pieces and makes no row of its own.
    // Bob has no line end yet and waits for End.
    reading.Add("\nBob");
    EXPECT_FALSE(reading.Next(fields));
    reading.End();
    ASSERT_TRUE(reading.Next(fields));
    EXPECT_EQ(fields, (Fields{"Bob"}));
    EXPECT_FALSE(reading.Next(fields));
}

// Contacts row by row are those of the whole text, numbered alike.
TEST(CsvInPieces, ContactsRowByRowAreThoseOfTheWholeText) {
    // Takes the same text along both ways and compares contacts and remarks, so the rules for
    // columns need checking in detail just for ReadContactCsv above.
    for (const char* file : {"google.csv", "outlook.csv", "thunderbird.csv", "ours.csv"}) {
        const std::string text = Fixture(file);
        std::vector<ContactItem> whole;
        std::vector<std::string> wholeReport;
        ASSERT_TRUE(ReadContactCsv(text, whole, wholeReport)) << file;
        CsvReader rows(text);
        Fields fields;
        ASSERT_TRUE(rows.Next(fields));
        // Header must succeed before the first Row, since it settles what the columns mean. A new
        // reading is made for each file because the columns differ.
        ContactCsvReading reading;
        std::vector<std::string> report;
        ASSERT_TRUE(reading.Header(fields, report));
        std::vector<ContactItem> contacts;
        // Numbering starts at 2, as the header is row 1, and goes up for each row handed out, not
        // for each line of text: a line break inside quotes does not count. The number goes into
        // remarks such as "row 4: no name", so it must match for the reports to be equal.
        for (int row = 2; rows.Next(fields); ++row) {
            ContactItem contact;
            // Row returns false for a row that gives no contact; the number still goes up. The
            // contact is made anew in each round, so no field of an earlier row can remain in it.
            if (reading.Row(fields, row, contact, report)) contacts.push_back(contact);
        }
        EXPECT_EQ(report, wholeReport) << file;
        ASSERT_EQ(contacts.size(), whole.size()) << file;
        for (std::size_t i = 0; i < whole.size(); ++i) ExpectSameContact(contacts[i], whole[i]);
    }
    ContactCsvReading unknown;
    std::vector<std::string> report;
    EXPECT_FALSE(unknown.Header({"Colour", "Size"}, report));
    ContactItem contact;
    // After a refused header there are no columns to go by, so a row gives no contact either.
    EXPECT_FALSE(unknown.Row({"red", "L"}, 2, contact, report));
}

// ---- Our note export --------------------------------------------------------------------

// Each module's items come back from their rows as they went out: the date by its form, the
// kind by the module, the summary as the module's pages have it.
TEST(NoteCsv, RowsOfOurExportAreTheItemsOfTheirModule) {
    // Name is just text for failure messages here, so unlike the names of the parameterized cases
    // it may hold blanks.
    struct Case {
        const char* Name;
        Module From;
        CalendarItem Item;
        Fields Row;
        // Kept apart from Item because the row has no column for it: it is worked out on reading,
        // from the title or the text.
        std::string Summary;
    };
    // Fills in what the cases share. The description has two lines, so a summary of "first" shows
    // that the first line alone was taken from the text.
    const auto item = [](CalendarKind kind, int year, int month, int day, const char* title) {
        CalendarItem made;
        made.Kind = kind;
        made.Uid = "u";
        made.Year = year;
        made.Month = month;
        made.Day = day;
        made.Title = title;
        made.Description = "first\nsecond";
        return made;
    };
    // Within the Calendar module the date decides the kind: with one the row is a Page, without
    // one a Journal. A reminder's date is written without its year, as --02-29, and comes back
    // with 2000, a leap year in which that day exists. Its summary is the title without the
    // leading date, so "02/29 - Leap" gives "Leap". Where the title is the date itself or empty,
    // the first line of the text stands in.
    const Case cases[] = {
        {"a dated page",
         Module::Calendar,
         item(CalendarKind::Page, 2026, 12, 20, "12/20/26"),
         {"u", "2026-12-20", "12/20/26", "first\nsecond"},
         "first"},
        {"an undated page",
         Module::Calendar,
         item(CalendarKind::Journal, 0, 0, 0, "not a date"),
         {"u", "", "not a date", "first\nsecond"},
         "not a date"},
        {"a reminder",
         Module::Reminders,
         item(CalendarKind::Reminder, 2000, 2, 29, "02/29 - Leap"),
         {"u", "--02-29", "02/29 - Leap", "first\nsecond"},
         "Leap"},
        {"a to-do",
         Module::Todo,
         item(CalendarKind::Todo, 0, 0, 0, "Buy milk"),
         {"u", "", "Buy milk", "first\nsecond"},
         "Buy milk"},
        {"a fact",
         Module::Facts,
         item(CalendarKind::Journal, 0, 0, 0, "Blood group"),
         {"u", "", "Blood group", "first\nsecond"},
         "Blood group"},
        {"a journal page",
         Module::Journal,
         item(CalendarKind::Journal, 0, 0, 0, ""),
         {"u", "", "", "first\nsecond"},
         "first"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NoteCsvFields(c.Item), c.Row) << c.Name;
        // The module has to be given because the row does not tell: a to-do and a fact both have
        // an empty date, a title and a text.
        const CalendarItem back = NoteCsvItem(c.Row, c.From);
        EXPECT_EQ(back.Kind, c.Item.Kind) << c.Name;
        EXPECT_EQ(back.Year, c.Item.Year) << c.Name;
        EXPECT_EQ(std::make_pair(back.Month, back.Day), std::make_pair(c.Item.Month, c.Item.Day))
            << c.Name;
        EXPECT_EQ(back.Uid, "u") << c.Name;
        EXPECT_EQ(back.Title, c.Item.Title) << c.Name;
        EXPECT_EQ(back.Description, c.Item.Description) << c.Name;
        EXPECT_EQ(back.Summary, c.Summary) << c.Name;
    }
    // A short row is read as far as it goes.
    EXPECT_EQ(NoteCsvItem({"u"}, Module::Journal).Uid, "u");
}

// This header is matched strictly, unlike that of a contact sheet, where "  NAME " is accepted.
// Further columns after the four do no harm, but a missing one does. Our contact header begins
// with UID too and must still be refused, which keeps the two exports apart.
TEST(NoteCsv, TheHeaderIsOursInAnyCaseButWithoutBlanks) {
    EXPECT_EQ(NoteCsvHeader(), (Fields{"UID", "Date", "Title", "Text"}));
    EXPECT_TRUE(IsNoteCsvHeader({"UID", "Date", "Title", "Text"}));
    EXPECT_TRUE(IsNoteCsvHeader({"uid", "DATE", "title", "Text", "more"}));
    EXPECT_FALSE(IsNoteCsvHeader({" UID", "Date", "Title", "Text"}));
    EXPECT_FALSE(IsNoteCsvHeader({"UID", "Date", "Title"}));
    EXPECT_FALSE(IsNoteCsvHeader(ContactCsvHeader()));
}

// ---- The separator found from the header row ---------------------------------------------

namespace {

struct SeparatorCase {
    const char* Name;
    std::string Text;
    // The character that SeparatorUsed must report, checked apart from the rows because a header
    // of one column reads the same with any separator.
    char Separator;
    Rows Out;
};

// Has its own loop over the pieces instead of using ReadRowsInPieces, since it needs the reader
// afterwards to ask for the separator.
class CsvSeparatorCases : public testing::TestWithParam<SeparatorCase> {};

// The separator found, and the rows read with it, whatever the pieces the text comes in.
TEST_P(CsvSeparatorCases, AreFoundFromTheHeaderRow) {
    const SeparatorCase& c = GetParam();
    for (const std::size_t size : {1u, 2u, 7u, 100000u}) {
        // FoundSeparator asks the reader to choose. It cannot split the header before it has seen
        // the whole row, so no row may come out until then, however small the pieces.
        CsvRows reading(FoundSeparator);
        Rows rows;
        Fields fields;
        for (std::size_t at = 0; at < c.Text.size(); at += size) {
            reading.Add(std::string_view(c.Text).substr(at, size));
            while (reading.Next(fields)) rows.push_back(fields);
        }
        reading.End();
        while (reading.Next(fields)) rows.push_back(fields);
        // Asked after End because a header without a line end is complete just then. An empty text
        // reports the comma.
        EXPECT_EQ(reading.SeparatorUsed(), c.Separator) << size;
        EXPECT_EQ(rows, c.Out) << size;
    }
}

// The separator found most often outside quotes in the header wins: a;b;c,d has two semicolons
// against one comma, so c,d stays one field. With one of each, the comma wins. Later rows have no
// say: under the single column Name, the row Ann;Bob is one field. In the semicolon case the comma
// in 1,5 stays part of the value. Empty lines before the header are passed over and do not count
// as a header without separators.
INSTANTIATE_TEST_SUITE_P(
    Csv, CsvSeparatorCases,
    testing::Values(
        SeparatorCase{"Commas", "a,b\n1,2\n", ',', {{"a", "b"}, {"1", "2"}}},
        SeparatorCase{"Semicolons", "a;b\r\n1,5;2\r\n", ';', {{"a", "b"}, {"1,5", "2"}}},
        SeparatorCase{"Tabs", "a\tb, c\td\n1\t2\n", '\t', {{"a", "b, c", "d"}, {"1", "2"}}},
        // Separators inside quotes are no separators, a quoted line break no row end.
        SeparatorCase{"QuotedOnesDoNotCount",
                      "\"a;b;c\",\"d;e\"\n1;2,3\n",
                      ',',
                      {{"a;b;c", "d;e"}, {"1;2", "3"}}},
        SeparatorCase{"QuotedLineBreakInTheHeader",
                      "\"Name,\nfull\";Phone;City\nAnn;1;X\n",
                      ';',
                      {{"Name,\nfull", "Phone", "City"}, {"Ann", "1", "X"}}},
        SeparatorCase{"DoubledQuotesInTheHeader",
                      "\"say \"\"a,b,c\"\"\";x;y\n",
                      ';',
                      {{"say \"a,b,c\"", "x", "y"}}},
        SeparatorCase{"MostWins", "a;b;c,d\n", ';', {{"a", "b", "c,d"}}},
        SeparatorCase{"ATieIsACommaFirst", "a;b,c\n", ',', {{"a;b", "c"}}},
        SeparatorCase{"OneColumnIsCommas", "Name\nAnn;Bob\n", ',', {{"Name"}, {"Ann;Bob"}}},
        SeparatorCase{"EmptyLinesBeforeTheHeader", "\r\n\r\na;b\n", ';', {{"a", "b"}}},
        SeparatorCase{"ByteOrderMarkFirst",
                      "\xEF\xBB\xBF"
                      "a\tb\n",
                      '\t',
                      {{"a", "b"}}},
        SeparatorCase{"HeaderWithoutRowEnd", "a;b", ';', {{"a", "b"}}},
        SeparatorCase{"Empty", "", ',', {}}),
    CaseName());

// A separator told is read with, whatever the header has most of.
TEST(CsvRowsTold, ReadWithTheSeparatorTold) {
    CsvRows reading(SemicolonSeparator);
    // Two commas against one semicolon: a reader left to choose would take the comma, so the
    // expected fields prove that the told separator was used.
    reading.Add("a,b,c;d\n");
    reading.End();
    Fields fields;
    ASSERT_TRUE(reading.Next(fields));
    EXPECT_EQ(fields, (Fields{"a,b,c", "d"}));
    EXPECT_EQ(ReadRows("a;b\n"), Rows{{"a;b"}}) << "CsvReader reads commas unless told";
    CsvReader tabs("a\tb\n", TabSeparator);
    ASSERT_TRUE(tabs.Next(fields));
    EXPECT_EQ(fields, (Fields{"a", "b"}));
}

// A row that grows beyond the most a row may have without its end is never handed out, and
// says whether a quote was open; the rows before it are.
TEST(CsvRowsTooLong, AreNeverHandedOut) {
    // Row is the text that grows too long, and QuoteOpen tells whether it was inside quotes at
    // that point, so that a caller can name the likely cause.
    struct Case {
        const char* Name;
        char Separator;
        std::string Row;
        bool QuoteOpen;
    };
    // One byte over the limit by itself, so each row built from it is too long whatever stands
    // before it.
    const std::string many(MostCsvRowBytes + 1, 'x');
    const Case cases[] = {{"quote never closed", CommaSeparator, "b,\"" + many, true},
                          {"no line end", CommaSeparator, "b," + many, false},
                          {"header never ends", FoundSeparator, "\"" + many, true}};
    for (const Case& c : cases) {
        // End normally releases an unfinished last row, so both states are tried: a row that is
        // too long must stay withheld after it as well.
        for (const bool ended : {false, true}) {
            CsvRows reading(c.Separator);
            Fields fields;
            // When the separator is to be found, the overlong row must itself be the header. A
            // short row before it would settle the separator and end the search.
            const std::string first = c.Separator == FoundSeparator ? "" : "a\n";
            reading.Add(first);
            // Next is not called between the pieces, so the short first row is still waiting when
            // the limit is passed and must not be lost with the long one.
            for (std::size_t at = 0; at < c.Row.size(); at += 4096)
                reading.Add(std::string_view(c.Row).substr(at, 4096));
            if (ended) reading.End();
            if (!first.empty()) {
                ASSERT_TRUE(reading.Next(fields)) << c.Name;
                EXPECT_EQ(fields, Fields{"a"});
            }
            EXPECT_FALSE(reading.Next(fields)) << c.Name << ended;
            EXPECT_TRUE(reading.TooLong()) << c.Name << ended;
            EXPECT_EQ(reading.QuoteOpen(), c.QuoteOpen) << c.Name << ended;
        }
    }
    // Just short enough is a row.
    CsvRows reading;
    // The two quotes bring the row to exactly MostCsvRowBytes, so the limit itself is still
    // allowed, and the line feed after the row does not push it over.
    reading.Add("\"" + std::string(MostCsvRowBytes - 2, 'x') + "\"\n");
    Fields fields;
    EXPECT_TRUE(reading.Next(fields));
    EXPECT_FALSE(reading.TooLong());
}

// The last row of a text whose quote never closed is handed out, and says so.
TEST(CsvRowsQuoteOpen, SaysSoOfTheLastRow) {
    CsvRows reading;
    // The second row ends in three quotes: two stand for one quote in the text and the third
    // closes the field, giving d". The third row opens a quote and takes in the comma and the line
    // end.
    reading.Add("a,\"b\"\nc,\"d\"\"\"\n\"e,f\n");
    Fields fields;
    ASSERT_TRUE(reading.Next(fields));
    // The third row's open quote has already been added, yet the answer is false: it is about the
    // row just handed out, not about the text still waiting.
    EXPECT_FALSE(reading.QuoteOpen());
    ASSERT_TRUE(reading.Next(fields));
    EXPECT_EQ(fields, (Fields{"c", "d\""}));
    EXPECT_FALSE(reading.QuoteOpen());
    // Without End the third row is held back, since a closing quote could still come.
    reading.End();
    ASSERT_TRUE(reading.Next(fields));
    EXPECT_EQ(fields, (Fields{"e,f\n"}));
    EXPECT_TRUE(reading.QuoteOpen());
}

// ---- Encodings -----------------------------------------------------------------------------

struct DecodeCase {
    const char* Name;
    std::string Bytes;
    // Found lets the decoder choose by the bytes; the other values hold it to one encoding.
    CsvEncoding Told;
    std::string Text;
    // The remarks expected from the decoder, in order. Plain UTF-8 gives none, with or without a
    // mark, while another encoding is named.
    std::vector<std::string> Said;
    // True where bytes were dropped from the text, as opposed to being replaced by U+FFFD. It has
    // a default because one case alone sets it.
    bool LeftOut = false;
};

// The results of one decoding gathered together, so that they can be compared after the decoder is
// gone.
struct Decoded {
    std::string Text;
    std::vector<std::string> Said;
    std::string Failure;
    bool LeftOut = false;
};

// Each Add appends to got.Text what can be decided so far. The size must not be zero, or the loop
// would not advance.
Decoded Decode(const std::string& bytes, CsvEncoding told, std::size_t size) {
    CsvDecoding decoding(told);
    Decoded got;
    for (std::size_t at = 0; at < bytes.size(); at += size)
        decoding.Add(std::string_view(bytes).substr(at, size), got.Text);
    // End belongs to the decoding: a text shorter than the look, or a character cut off at the
    // end, can be settled just now. The remarks are therefore read after it.
    decoding.End(got.Text);
    got.Said = decoding.Said;
    got.Failure = decoding.Failure;
    got.LeftOut = decoding.LeftOut;
    return got;
}

// Writes the high byte of each unit first, so U+00EB becomes 00 EB. A character beyond U+FFFF is
// already two units in the view, and they go out in order. No byte order mark is added; the case
// puts it in front.
std::string Utf16Be(std::u16string_view text) {
    std::string bytes;
    for (char16_t unit : text) {
        bytes += static_cast<char>(unit >> 8);
        bytes += static_cast<char>(unit & 0xFF);
    }
    return bytes;
}

class CsvDecodeCases : public testing::TestWithParam<DecodeCase> {};

// The text and what is said of it are the same whatever the pieces the bytes come in.
TEST_P(CsvDecodeCases, ReadAsUtf8) {
    const DecodeCase& c = GetParam();
    // Odd sizes cut UTF-16 units and surrogate pairs apart, and size 1 cuts the byte order mark as
    // well, so the decoder has to hold back incomplete sequences.
    for (const std::size_t size : {1u, 2u, 3u, 5u, 100000u}) {
        const Decoded got = Decode(c.Bytes, c.Told, size);
        EXPECT_EQ(got.Text, c.Text) << size;
        EXPECT_EQ(got.Said, c.Said) << size;
        // None of these inputs is a failure, not even those with broken characters: they give a
        // text with U+FFFD in it and a remark.
        EXPECT_EQ(got.Failure, "") << size;
        EXPECT_EQ(got.LeftOut, c.LeftOut) << size;
    }
}

const std::string MullerUtf8 = "M\xC3\xBCller";

// Byte numbers in the remarks count from 1 and include the mark: with two bytes of mark and four
// for "ab", the odd byte is number 7. The bytes 3D D8 are the high surrogate D83D; followed by b
// or by the end, it has no partner and becomes U+FFFD. Two such places give one remark, for the
// first. Told Windows-1252, the decoder reads even FF FE as two letters. The string with a zero
// byte is given its length, since a plain literal would end at that byte.
INSTANTIATE_TEST_SUITE_P(
    Csv, CsvDecodeCases,
    testing::Values(
        DecodeCase{"Utf8",
                   "Name\n" + MullerUtf8 + "\n",
                   CsvEncoding::Found,
                   "Name\n" + MullerUtf8 + "\n",
                   {}},
        DecodeCase{"Utf8MarkDropped", "\xEF\xBB\xBFName", CsvEncoding::Found, "Name", {}},
        DecodeCase{"Ascii", "a,b\n", CsvEncoding::Found, "a,b\n", {}},
        // Not UTF-8: Windows-1252 whole, the UTF-8-looking pair included.
        DecodeCase{"Windows1252",
                   "M\xFCller \x80 \x93q\x94 \xC3\xBC",
                   CsvEncoding::Found,
                   MullerUtf8 + " \xE2\x82\xAC \xE2\x80\x9Cq\xE2\x80\x9D \xC3\x83\xC2\xBC",
                   {"read as Windows-1252"}},
        DecodeCase{"Windows1252Unassigned",
                   "a\x81",
                   CsvEncoding::Found,
                   "a\xEF\xBF\xBD",
                   {"read as Windows-1252"}},
        DecodeCase{"Utf16LeMark",
                   "\xFF\xFE" + Utf16Le(u"Zo\u00EB \U0001F642\r\n"),
                   CsvEncoding::Found,
                   "Zo\xC3\xAB \xF0\x9F\x99\x82\r\n",
                   {"read as UTF-16 LE"}},
        DecodeCase{"Utf16BeMark",
                   "\xFE\xFF" + Utf16Be(u"Zo\u00EB"),
                   CsvEncoding::Found,
                   "Zo\xC3\xAB",
                   {"read as UTF-16 BE"}},
        DecodeCase{"Utf16OddByte",
                   "\xFF\xFE" + Utf16Le(u"ab") + "c",
                   CsvEncoding::Found,
                   "ab",
                   {"read as UTF-16 LE",
                    "an odd number of bytes: the last, byte 7, is half a UTF-16 character; left "
                    "out"},
                   true},
        DecodeCase{"Utf16LoneSurrogates",
                   "\xFF\xFE" + Utf16Le(u"a") + "\x3D\xD8" + Utf16Le(u"b") +
                       std::string("\x00\xDC", 2),
                   CsvEncoding::Found,
                   "a\xEF\xBF\xBD"
                   "b\xEF\xBF\xBD",
                   {"read as UTF-16 LE",
                    "byte 5 starts no UTF-16 character: read as U+FFFD, as is any later such "
                    "one"}},
        DecodeCase{"Utf16HighSurrogateLast",
                   "\xFF\xFE" + Utf16Le(u"a") + "\x3D\xD8",
                   CsvEncoding::Found,
                   "a\xEF\xBF\xBD",
                   {"read as UTF-16 LE",
                    "byte 5 starts no UTF-16 character: read as U+FFFD, as is any later such "
                    "one"}},
        DecodeCase{"ToldUtf16WithoutMarkIsLittleEndian",
                   Utf16Le(u"Zo\u00EB"),
                   CsvEncoding::Utf16,
                   "Zo\xC3\xAB",
                   {"read as UTF-16 LE"}},
        DecodeCase{"ToldUtf8",
                   "M\xFCller \xFC",
                   CsvEncoding::Utf8,
                   "M\xEF\xBF\xBDller \xEF\xBF\xBD",
                   {"byte 2 starts no UTF-8 character: read as U+FFFD, as is any later such "
                    "one"}},
        DecodeCase{"ToldWindows1252",
                   MullerUtf8,
                   CsvEncoding::Windows1252,
                   "M\xC3\x83\xC2\xBCller",
                   {"read as Windows-1252"}},
        DecodeCase{"ToldWindows1252KeepsAUtf16Mark",
                   "\xFF\xFE",
                   CsvEncoding::Windows1252,
                   "\xC3\xBF\xC3\xBE",
                   {"read as Windows-1252"}},
        DecodeCase{"Empty", "", CsvEncoding::Found, "", {}}),
    CaseName());

// Past the look, bytes that are no UTF-8 make the file Windows-1252 whole when only ASCII came
// before them (which reads alike), and make it unreadable when other UTF-8 did.
TEST(CsvDecodeLate, NotUtf8AfterTheLook) {
    // Ten bytes more than the decoder looks at before it decides, so the byte that is not UTF-8
    // turns up after text has been given out.
    const std::string ascii(CsvDecoding::EncodingLook + 10, 'a');
    const Decoded switched = Decode(ascii + "M\xFCller", CsvEncoding::Found, 4096);
    EXPECT_EQ(switched.Text, ascii + MullerUtf8);
    // M is byte size + 1, counted from 1, and the FC after it is byte size + 2.
    EXPECT_EQ(switched.Said, std::vector<std::string>{"read as Windows-1252: not UTF-8 from byte " +
                                                      std::to_string(ascii.size() + 2) +
                                                      " on, and only ASCII before it"});
    EXPECT_EQ(switched.Failure, "");

    // The text starts with a two-byte UTF-8 character. Windows-1252 would read it as two letters,
    // so switching over later would contradict the text already given out.
    const std::string mixed = MullerUtf8 + ascii + "M\xFCller";
    const Decoded failed = Decode(mixed, CsvEncoding::Found, 4096);
    // The last six bytes are M, FC, l, l, e and r. FC is the second of them, which is byte size -
    // 4 counted from 1.
    EXPECT_EQ(failed.Failure, "not UTF-8 from byte " + std::to_string(mixed.size() - 4) +
                                  " on, though UTF-8 that is not ASCII came before it, which "
                                  "Windows-1252 would read otherwise (--encoding says how to "
                                  "read it)");
    EXPECT_TRUE(failed.Said.empty());
    // The search starts at 1 to pass over the name at the very beginning, which was decoded
    // properly before the failure.
    EXPECT_EQ(failed.Text.find("M\xC3\xBCller", 1), std::string::npos)
        << "nothing after the byte is given";

    // A character the first piece ends inside of is no error.
    const Decoded split =
        Decode(std::string(CsvDecoding::EncodingLook - 1, 'a') + MullerUtf8 + ascii + MullerUtf8,
               CsvEncoding::Found, CsvDecoding::EncodingLook);
    EXPECT_TRUE(split.Said.empty());
    EXPECT_EQ(split.Failure, "");
}

} // namespace
