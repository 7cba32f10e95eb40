// Item files: the files of the open formats the data tool reads items from and writes items
// to. One reader for every file an import or a sync reads, whatever it is told from (the
// file's first word and name for an import, the collection's codec for a vdir's file), and
// one text for every file that holds a single item.
#pragma once
#include "exchange/Csv.h"
#include "model/Items.h"
#include "model/Modules.h"
#include "model/Placing.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// What an item file holds.
enum class FileFormat { VCard, ICalendar, Csv, None };

// Whether the start of a file is enough to tell its format by its first word: a reader that
// has less, and is not at the end of the file, reads on (up to MostOpeningLook).
constexpr std::size_t MostOpeningLook = 1024 * 1024;
bool OpeningTold(std::string_view start);
// The format of a file by its first word (after a BOM and blanks), else by its name (CSV).
FileFormat FormatOf(std::string_view start, const std::string& name);
// The format a module's items are written in.
FileFormat FormatOf(Codec codec);

// One item file read in pieces of any size: each item handed over as soon as it is whole, the
// report lines that belong to it in the report before it. Each item's Source names it in the
// file shown: "shown card 2", "shown row 3" (a row of our CSV export, the header being row 1),
// "shown contact 4" (a contact of an address book's CSV), or shown alone (an iCalendar item).
class ItemFileReading {
  public:
    using Taker = std::function<void(ImportItem& item)>;
    ItemFileReading(FileFormat format, const std::string& shown, std::vector<std::string>& report,
                    Taker take, const CsvChoices& csv = {});
    ~ItemFileReading();
    ItemFileReading(const ItemFileReading&) = delete;
    ItemFileReading& operator=(const ItemFileReading&) = delete;

    void Read(std::string_view piece);
    void End(); // the file is whole: what it left open is read
    // Whether the rest of the file need not be read: a CSV whose header is no one's we read.
    bool Done() const;
    // Whether the file was left out, or part of it: a CSV with no header, or one we do not read,
    // or a row of one that is no row.
    bool Skipped() const;
    // Whether the file cannot be read as a whole (why, when not): a CSV in two encodings.
    bool Failed(std::string& why) const;

  private:
    struct State;
    std::unique_ptr<State> Is;
};

// The first item of a file's text in the format; false when it holds none. said, when given,
// takes what the reading said of it (the report lines an import of it would give).
bool ReadItemFile(FileFormat format, std::string_view text, const std::string& shown,
                  ImportItem& item, std::vector<std::string>* said = nullptr);

// The text of a file that holds the item alone: a vCard, or an iCalendar of one component
// whose DTSTAMP is stamp.
std::string ItemFileText(const Item& item, std::string_view stamp);
