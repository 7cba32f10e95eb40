// CSV as RFC 4180 writes it (fields in double quotes where they need them, CR LF rows), read
// with the freedoms address books take (LF rows, a BOM, quoted newlines). Small enough to
// keep by hand.
#pragma once
#include "exchange/Items.h"

#include <string>
#include <string_view>
#include <vector>

// One row, ended by CR LF.
std::string CsvRow(const std::vector<std::string>& fields);

// The rows of a text one at a time.
class CsvReader {
  public:
    explicit CsvReader(std::string_view text);
    // The next row; false at the end of the text.
    bool Next(std::vector<std::string>& fields);

  private:
    std::string_view Text;
    std::size_t Position = 0;
};

// The phone book's columns as our export writes them, and one entry's fields under them.
const std::vector<std::string>& ContactCsvHeader();
std::vector<std::string> ContactCsvFields(const ContactItem& contact);

// Contacts from a CSV whose header names its columns: ours, or the names the common address
// books use for a name (or its parts), phone numbers, street, city, state or region and zip
// or postal code. Columns it has no field for are kept as note lines; each such step is one
// line of report. False when the header names no column it knows.
bool ReadContactCsv(std::string_view text, std::vector<ContactItem>& contacts,
                    std::vector<std::string>& report);
