#include "datatool/ItemFiles.h"

#include "exchange/Csv.h"
#include "exchange/ICalendar.h"
#include "exchange/VCard.h"
#include "text/Ascii.h"
#include "text/Utf8.h"

#include <cstring>
#include <optional>

namespace {

constexpr std::size_t OpeningWord = 16; // characters of the first word looked at

// Where the text's first word starts after a BOM and blanks; npos when only they are there.
std::size_t OpeningAt(std::string_view text) {
    std::size_t at = text.substr(0, Utf8Bom.size()) == Utf8Bom ? Utf8Bom.size() : 0;
    while (at < text.size() && (text[at] == ' ' || text[at] == '\r' || text[at] == '\n')) ++at;
    return at < text.size() ? at : std::string_view::npos;
}

// The text's first word after a BOM and blanks, in capitals.
std::string Opening(std::string_view text) {
    const std::size_t at = OpeningAt(text);
    if (at == std::string_view::npos) return {};
    return ToUpperAscii(text.substr(at, OpeningWord));
}

// The module a note CSV's rows without our UID belong to, by the file's name as our export
// names it.
Module NoteCsvModule(const std::string& fileName) {
    std::string base = fileName.substr(fileName.rfind('/') + 1);
    base = ToLowerAscii(base.substr(0, base.size() - std::strlen(".csv")));
    Module fallback = Module::Journal;
    if (!ModuleNamed(base, fallback) || InfoOf(fallback).Format != Codec::ICalendar)
        fallback = Module::Journal;
    return fallback;
}

// A CSV read row by row: its bytes as UTF-8 in the encoding found or told, rows at the
// separator found or told; the header decides what the rows under it are, our note export's
// or an address book's contacts. What is no row (too long, a quote that never closes, NUL
// bytes, too many fields) is said and left out.
class CsvItems {
  public:
    CsvItems(const std::string& shown, std::vector<std::string>& report,
             const ItemFileReading::Taker& take, const CsvChoices& choices)
        : Shown(shown), Report(report), Take(take), Decoding(choices.Encoding),
          Rows(choices.Separator) {}

    void Read(std::string_view piece) {
        if (Done) return;
        Text.clear();
        Decoding.Add(piece, Text);
        TakeText(false);
    }
    void End() {
        if (!Done) {
            Text.clear();
            Decoding.End(Text);
            TakeText(true);
        }
        if (RowNumber == 0 && !Done) {
            Report.push_back("no header row: the text is empty");
            Skipped = true;
        }
    }

    bool Done = false, Skipped = false;
    std::string Failure; // why the file cannot be read, when it cannot

  private:
    void TakeText(bool ended) {
        for (std::string& line : Decoding.Said) Report.push_back(std::move(line));
        Decoding.Said.clear();
        Skipped = Skipped || Decoding.LeftOut;
        if (!Decoding.Failure.empty()) {
            Failure = Decoding.Failure;
            Done = true;
            return;
        }
        Rows.Add(Text);
        if (ended) Rows.End();
        TakeRows();
    }
    // Every whole row so far.
    void TakeRows() {
        while (!Done && Rows.Next(Row)) {
            if (++RowNumber == 1) {
                Header();
                continue;
            }
            if (!Whole("row " + std::to_string(RowNumber), "left out")) continue;
            ImportItem item;
            if (Notes) {
                item.Calendar = NoteCsvItem(std::move(Row), Fallback);
                item.HasFallback = true;
                item.Fallback = Fallback;
                item.Source = Shown + " row " + std::to_string(RowNumber);
            } else {
                if (!Contacts.Row(Row, RowNumber, item.Contact, Report)) continue;
                item.IsContact = true;
                item.Source = Shown + " contact " + std::to_string(++ContactNumber);
            }
            Take(item);
        }
        if (!Done && Rows.TooLong()) {
            Report.push_back("row " + std::to_string(RowNumber + 1) + ": more than " +
                             std::to_string(MostCsvRowBytes) + " bytes without its end" +
                             (Rows.QuoteOpen() ? " (a quoted field that never ends)" : "") +
                             "; the rest of the file left out");
            Skipped = Done = true;
        }
    }
    // Whether the row just read is one to read; else it is said, with what becomes of it.
    bool Whole(const std::string& label, const char* then) {
        std::string why;
        if (Rows.QuoteOpen()) {
            why = "a quoted field that never ends";
        } else if (Row.size() > MostCsvColumns) {
            why = std::to_string(Row.size()) + " fields, more than the " +
                  std::to_string(MostCsvColumns) + " read";
        } else {
            for (const std::string& field : Row)
                if (field.find('\0') != std::string::npos) why = "NUL bytes, which no text holds";
            // A header of NULs between its letters is UTF-16 that has no byte order mark.
            if (!why.empty() && RowNumber == 1)
                why += " (--encoding utf-16 reads UTF-16 without a byte order mark)";
        }
        if (why.empty()) return true;
        Report.push_back(label + ": " + why + "; " + then);
        Skipped = true;
        return false;
    }
    void Header() {
        if (Rows.SeparatorUsed() != CommaSeparator)
            Report.push_back("columns separated by " +
                             std::string(SeparatorName(Rows.SeparatorUsed())));
        if (!Whole("the header row", "the file left out")) {
            Done = true;
        } else if (IsNoteCsvHeader(Row)) {
            Notes = true;
            Fallback = NoteCsvModule(Shown);
        } else if (!Contacts.Header(Row, Report)) {
            Skipped = Done = true; // none of ours, and no address book's
        }
    }

    const std::string& Shown;
    std::vector<std::string>& Report;
    const ItemFileReading::Taker& Take;
    CsvDecoding Decoding;
    CsvRows Rows;
    std::string Text; // a piece's text as UTF-8
    std::vector<std::string> Row;
    int RowNumber = 0, ContactNumber = 0;
    bool Notes = false;
    Module Fallback = Module::Journal;
    ContactCsvReading Contacts;
};

} // namespace

bool OpeningTold(std::string_view start) {
    const std::size_t at = OpeningAt(start);
    return at != std::string_view::npos && start.size() - at >= OpeningWord;
}

FileFormat FormatOf(std::string_view start, const std::string& name) {
    const std::string opening = Opening(start);
    if (opening.rfind("BEGIN:VCARD", 0) == 0) return FileFormat::VCard;
    if (opening.rfind("BEGIN:VCALENDAR", 0) == 0) return FileFormat::ICalendar;
    if (EndsWithNoCase(name, ".csv")) return FileFormat::Csv;
    return FileFormat::None;
}

FileFormat FormatOf(Codec codec) {
    return codec == Codec::VCard ? FileFormat::VCard : FileFormat::ICalendar;
}

struct ItemFileReading::State {
    std::string Shown;
    Taker Take;
    std::optional<VCardReading> Cards;
    std::optional<CalendarReading> Components;
    std::optional<CsvItems> Rows;
};

ItemFileReading::ItemFileReading(FileFormat format, const std::string& shown,
                                 std::vector<std::string>& report, Taker take,
                                 const CsvChoices& csv)
    : Is(std::make_unique<State>()) {
    Is->Shown = shown;
    Is->Take = std::move(take);
    switch (format) {
    case FileFormat::VCard:
        Is->Cards.emplace(report, [this](ContactItem& contact, std::size_t card) {
            ImportItem item;
            item.IsContact = true;
            item.Contact = std::move(contact);
            item.Source = Is->Shown + " card " + std::to_string(card);
            Is->Take(item);
        });
        break;
    case FileFormat::ICalendar:
        Is->Components.emplace(report, [this](CalendarItem& component) {
            ImportItem item;
            item.Calendar = std::move(component);
            item.Source = Is->Shown;
            Is->Take(item);
        });
        break;
    case FileFormat::Csv: Is->Rows.emplace(Is->Shown, report, Is->Take, csv); break;
    case FileFormat::None: break;
    }
}

ItemFileReading::~ItemFileReading() = default;

void ItemFileReading::Read(std::string_view piece) {
    if (Is->Cards) Is->Cards->Read(piece);
    if (Is->Components) Is->Components->Read(piece);
    if (Is->Rows) Is->Rows->Read(piece);
}

void ItemFileReading::End() {
    if (Is->Cards) Is->Cards->End();
    if (Is->Components) Is->Components->End();
    if (Is->Rows) Is->Rows->End();
}

bool ItemFileReading::Done() const {
    return Is->Rows && Is->Rows->Done;
}

bool ItemFileReading::Skipped() const {
    return Is->Rows && Is->Rows->Skipped;
}

bool ItemFileReading::Failed(std::string& why) const {
    if (!Is->Rows || Is->Rows->Failure.empty()) return false;
    why = Is->Rows->Failure;
    return true;
}

bool ReadItemFile(FileFormat format, std::string_view text, const std::string& shown,
                  ImportItem& item, std::vector<std::string>* said) {
    std::vector<std::string> report;
    bool read = false;
    ItemFileReading reading(format, shown, report, [&](ImportItem& one) {
        if (read) return;
        item = std::move(one);
        read = true;
        if (said != nullptr) *said = report; // what the reading of the first item said
    });
    reading.Read(text);
    reading.End();
    return read;
}

std::string ItemFileText(const Item& item, std::string_view stamp) {
    return item.IsContact ? WriteVCard(item.Contact) : CalendarOfOne(item.Calendar, stamp);
}
