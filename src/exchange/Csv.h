// CSV as RFC 4180 writes it (fields in double quotes where they need them, CR LF rows), read
// with the freedoms address books take (LF rows, a BOM, quoted newlines). Small enough to
// keep by hand.
#pragma once
#include "model/Items.h"
#include "model/Modules.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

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
    explicit CsvReader(std::string_view text);
    // The next row; false at the end of the text.
    bool Next(std::vector<std::string>& fields);

  private:
    std::string_view Text;
    std::size_t Position = 0;
};

// The same rows of a text that comes in pieces of any size, so that a file of any length is
// read in the memory of its longest row: a row is handed out once the line end that ends it
// (outside quotes) has come, the last one once End says the text is whole.
class CsvRows {
  public:
    void Add(std::string_view piece);
    void End();
    // The next whole row; false when none is whole yet (after End: when none is left).
    bool Next(std::vector<std::string>& fields);

  private:
    // Where the look for the row's end stands.
    enum class Scan : uint8_t { LineStart, FieldStart, Quoted, QuoteSeen, Unquoted };
    std::string Buffer;
    std::size_t Start = 0;   // where the next row starts
    std::size_t Scanned = 0; // how far its end was looked for
    Scan At = Scan::LineStart;
    bool Ended = false, BomLooked = false;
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
// or postal code. Column names match without regard to case and surrounding blanks. Columns
// it has no field for are kept as note lines; each such step is one line of report. False
// when the header names no column it knows.
//
// - Name: the first full-name column with text, else the name parts joined by single blanks.
//   A row without one is named after its e-mail, phone or company, and says so.
// - Phone: the first phone with text, ours and plain ones first, then mobile, home, work,
//   Google's in their numbers' order; each further phone is a note line "<column>: number"
//   (Google's as "Phone <type>").
// - Address: the first address group with text (ours or a plain one, home, Google's, work or
//   business, other); each further group is one note line, a country its own line.
// - Notes: "Note 1".."Note 6" in order (an empty one keeps its place) and "Notes", each split
//   at its newlines; then the kept lines "<column>: value" in the order above and the columns'.
// - Rows with no text (or only an export's placeholders such as Outlook's "0/0/00") are
//   skipped. Rows are counted as the reader gives them, the header being row 1; a report line
//   reads `row 4 "Ann Smith": column "E-mail 1 - Value" kept as a note line`.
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
