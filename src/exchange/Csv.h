// CSV as RFC 4180 writes it (fields in double quotes where they need them, CR LF rows), read
// with the freedoms address books take (LF rows, a BOM, quoted newlines). Small enough to
// keep by hand.
#pragma once
#include "model/Items.h"
#include "model/Modules.h"

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The separators a CSV's fields may have; FoundSeparator: the one the header row uses most
// (outside quotes), a comma when it has none.
constexpr char CommaSeparator = ',', SemicolonSeparator = ';', TabSeparator = '\t';
constexpr char FoundSeparator = '\0';
constexpr char CsvSeparators[] = {CommaSeparator, SemicolonSeparator, TabSeparator};
// The separator's name in a report line: "commas", "semicolons", "tabs".
std::string_view SeparatorName(char separator);

// The longest row read: a row under way that grows beyond it without its line end (a quoted
// field that never ends, most likely) is no row of an address book's.
constexpr std::size_t MostCsvRowBytes = 1024 * 1024;
// The most fields of a row read: the widest address book's header has about a hundred.
constexpr std::size_t MostCsvColumns = 1024;

// One row, ended by CR LF. A field is quoted when it holds a comma, a double quote, CR or LF,
// or starts or ends with a blank (its quotes doubled); a row of one empty field is written
// "" so that it reads back as a row, not as an empty line.
std::string CsvRow(const std::vector<std::string>& fields);

// The rows of a text one at a time, in one pass. A UTF-8 BOM at the start is skipped; rows end
// in CR LF, LF or a lone CR; empty lines are skipped. A quoted field may hold separators,
// doubled quotes and line breaks (CR LF and a lone CR come back as LF, so no field holds a
// CR); a quote inside an unquoted field is a plain character, text after a closing quote
// joins the field, and a quote never closed runs to the end of the text.
class CsvReader {
  public:
    explicit CsvReader(std::string_view text, char separator = CommaSeparator);
    // The next row; false at the end of the text.
    bool Next(std::vector<std::string>& fields);

  private:
    std::string_view Text;
    std::size_t Position = 0;
    char Separator;
};

// The same rows of a text that comes in pieces of any size, so that a file of any length is
// read in the memory of its longest row: a row is handed out once the line end that ends it
// (outside quotes) has come, the last one once End says the text is whole. With
// FoundSeparator the separator is found once the header row is whole.
class CsvRows {
  public:
    explicit CsvRows(char separator = CommaSeparator) : Separator(separator) {}
    void Add(std::string_view piece);
    void End();
    // The next whole row; false when none is whole yet (after End: when none is left), or
    // when the row under way is too long.
    bool Next(std::vector<std::string>& fields);
    // The separator read with: FoundSeparator until the header row is whole.
    char SeparatorUsed() const { return Separator; }
    // Whether the row under way has grown beyond MostCsvRowBytes without its end: it is never
    // handed out, and nothing more is taken.
    bool TooLong() const { return Overlong; }
    // Whether the row under way (when too long), or the last one handed out, is inside a
    // quoted field whose closing quote never came.
    bool QuoteOpen() const { return Unclosed; }

  private:
    // Where the look for the row's end stands.
    enum class Scan : uint8_t { LineStart, FieldStart, Quoted, QuoteSeen, Unquoted };
    bool FindSeparator(std::string_view text);
    bool Grown(std::string_view text);
    std::string Buffer;
    std::size_t Start = 0;   // where the next row starts
    std::size_t Scanned = 0; // how far its end was looked for
    Scan At = Scan::LineStart;
    char Separator;
    std::size_t Counts[std::size(CsvSeparators)] = {}; // of each in the header, outside quotes
    bool HeaderQuoted = false;                         // inside quotes, as far as looked
    bool Ended = false, BomLooked = false, Overlong = false, Unclosed = false;
};

// The encodings a CSV may be told to be read in; Found: found from the file's start.
enum class CsvEncoding : uint8_t { Found, Utf8, Utf16, Windows1252 };

// How a CSV file is read, as the user tells it; by default both are found from the file.
struct CsvChoices {
    CsvEncoding Encoding = CsvEncoding::Found;
    char Separator = FoundSeparator;
};

// The bytes of a CSV file, coming in pieces of any size, as UTF-8. The encoding is found from
// the first EncodingLook bytes (or the first piece, when longer), unless told: a byte order
// mark says UTF-8 or UTF-16 LE or BE (and is dropped); else text that is valid UTF-8 is UTF-8,
// and any other is Windows-1252 as a whole. Told UTF-16 without a mark, it is little-endian.
// What the reading finds worth saying is in Said, a report line each.
class CsvDecoding {
  public:
    static constexpr std::size_t EncodingLook = 64 * 1024;
    explicit CsvDecoding(CsvEncoding told = CsvEncoding::Found) : Told(told) {}
    // The piece's text appended to out, but for a character it ends inside of.
    void Add(std::string_view piece, std::string& out);
    // The file is whole: what was held back appended to out.
    void End(std::string& out);

    std::vector<std::string> Said; // taken by the reader as it goes
    // Why the text cannot be read as a whole, when it cannot: it is not UTF-8 from a byte on,
    // after UTF-8 text that is not ASCII (which Windows-1252 would read otherwise). Nothing
    // more is read.
    std::string Failure;
    // A byte of the file was left out: a UTF-16 file's odd last byte. Said says so.
    bool LeftOut = false;

  private:
    enum class Reading : uint8_t { Look, Utf8, Utf16Le, Utf16Be, Windows1252 };
    void Choose(bool ended);
    void Decode(bool ended, std::string& out);
    std::size_t DecodeUtf8(std::string_view text, bool ended, std::string& out);
    std::size_t DecodeUtf16(std::string_view text, bool ended, std::string& out);
    void NotWellFormed(const char* encoding, uint64_t at);

    CsvEncoding Told;
    Reading Is = Reading::Look;
    std::string Held;      // bytes not read yet: the look, or a character's beginning
    uint64_t HeldAt = 0;   // Held's place in the file
    bool NonAscii = false; // UTF-8 other than ASCII was read
    uint64_t Replaced = 0; // sequences read as U+FFFD, said once
};

// The phone book's columns as our export writes them, and one entry's fields under them:
// notes beyond the sixth go into "Note 6" joined by newlines, missing ones are empty.
const std::vector<std::string>& ContactCsvHeader();
std::vector<std::string> ContactCsvFields(const ContactItem& contact);

// Our export of a note module (every module but the phone book): the columns UID, Date, Title
// and Text, the date as YYYY-MM-DD, a reminder's as --MM-DD, empty for an item without one.
const std::vector<std::string>& NoteCsvHeader();
std::vector<std::string> NoteCsvFields(const CalendarItem& item);
// Whether a header row is our note export's: its first four column names are those, in any case.
bool IsNoteCsvHeader(const std::vector<std::string>& titles);
// A row under that header as an item of the module the file was exported from: a reminder by
// its --MM-DD date, else of the module's kind (a page only with a date); the summary is the
// text's first line for a dated page, a journal page or the note pad, else the title.
CalendarItem NoteCsvItem(std::vector<std::string> row, Module module);

// Contacts from a CSV whose header names its columns: ours, or the names the common address
// books use for a name (or its parts), phone numbers, street, city, state or region and zip
// or postal code. Column names match without regard to case and surrounding blanks. What a
// column has no field for is kept (ContactItem::Kept) for the data set to lay on the note
// lines, labelled as the vCard reader labels it. False when the header names no column it
// knows.
//
// - Name: the first full-name column with text, else the name parts joined by single blanks.
//   A row without one is named after its e-mail, phone or company, and says so.
// - Phone: the first phone with text, ours and plain ones first, then mobile, home, work,
//   Google's in their numbers' order; each further phone is a way to reach, "TEL <kind>" by
//   its column ("TEL mobile", "TEL work"; Google's by its type in lower case).
// - E-mail columns: ways to reach, "EMAIL" or "EMAIL <kind>" (each of Google's values apart).
// - Address: the first address group with text (ours or a plain one, home, Google's, work or
//   business, other); its country is kept as "Country", each further group whole as
//   "ADR <kind>", a country alone as "Country" (or "ADR <kind>" where a group's word says).
// - Notes: "Note 1".."Note 6" in order (an empty one keeps its place) and "Notes", each split
//   at its newlines, are the contact's notes; every other column with text is kept under its
//   own name, a field past the header's as "Field N".
// - Rows with no text (or only an export's placeholders such as Outlook's "0/0/00") are
//   skipped. Rows are counted as the reader gives them, the header being row 1; a report line
//   reads `row 4: no name; named after column "E-mail 1 - Value"`.
bool ReadContactCsv(std::string_view text, std::vector<ContactItem>& contacts,
                    std::vector<std::string>& report);

// The same reading a row at a time: the header row, then each row after it.
class ContactCsvReading {
  public:
    ContactCsvReading();
    ~ContactCsvReading();
    ContactCsvReading(const ContactCsvReading&) = delete;
    ContactCsvReading& operator=(const ContactCsvReading&) = delete;

    // False, with the report line, when the header names no column it knows.
    bool Header(const std::vector<std::string>& titles, std::vector<std::string>& report);
    // The row's contact, row being its place as ReadContactCsv counts; false for a row with
    // no text (or before a header it knows), which gives none.
    bool Row(const std::vector<std::string>& fields, int row, ContactItem& contact,
             std::vector<std::string>& report) const;

  private:
    struct Columns;
    std::unique_ptr<Columns> Read;
};
