#include "model/Placing.h"

#include "model/Complain.h"
#include "model/Identity.h"
#include "model/Records.h"
#include "storage/DateTexts.h"
#include "text/CharacterFit.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>

namespace {

constexpr std::size_t NoteLineCount = 6;
constexpr std::size_t TitleCapacity = sizeof(NoteRecord::Title.Chars);
// How far past a file's end a record of our own UID may lie: free entries between the last
// named ones, as an export of a book with gaps brings them.
constexpr int64_t MostRecordsPastTheEnd = 65536;

template <std::size_t Capacity> void Store(LengthText<Capacity>& text, const std::string& bytes) {
    std::memset(&text, 0, sizeof text);
    SetText(text, bytes);
}

// What the phone screen shows of a note line: its input field takes 61 characters, and a
// longer line runs over the frame of the note box.
constexpr std::size_t NoteLineShown = 61;
// Between two short fields that share a note line.
constexpr std::string_view FieldGap = "  ";
constexpr std::size_t Unlimited = std::numeric_limits<std::size_t>::max();

std::string NoteLinesText(std::size_t first, std::size_t last) {
    return first == last
               ? "note line " + std::to_string(first + 1)
               : "note lines " + std::to_string(first + 1) + "-" + std::to_string(last + 1);
}

// A line broken into pieces no wider than a note line shows, at a blank where it has one.
std::vector<std::string> Wrapped(std::string line) {
    std::vector<std::string> rows;
    while (line.size() > NoteLineShown) {
        std::size_t cut = line.rfind(' ', NoteLineShown);
        if (cut == std::string::npos || cut == 0) cut = NoteLineShown;
        rows.push_back(line.substr(0, cut));
        line.erase(0, cut);
        if (!line.empty() && line[0] == ' ') line.erase(0, 1);
    }
    rows.push_back(line);
    return rows;
}

// The six note lines of a contact from elsewhere, in order of use: the ways to reach it, the
// parts of addresses without a field, its NOTE, the rest; each line what the screen shows.
class NoteLayout {
  public:
    NoteLayout(FitReport& fit, const std::string& what) : Fit(fit), What(what) {}

    void Field(const KeptField& field) {
        std::string text =
            Fit.Fit(field.Label + ": " + field.Value, Unlimited, What + " " + field.Label);
        const bool cut = text.size() > NoteLineShown;
        if (cut) text.resize(NoteLineShown);
        if (SharedLine && Lines.back().size() + FieldGap.size() + text.size() <= NoteLineShown) {
            Lines.back() += std::string(FieldGap) + text;
        } else if (Lines.size() < NoteLineCount) {
            Lines.push_back(text);
            SharedLine = true;
        } else {
            Fit.Note(What + ": " + field.Label + " not kept: no room on the note lines");
            return;
        }
        Fit.Note(What + ": " + field.Label + " kept as " +
                 NoteLinesText(Lines.size() - 1, Lines.size() - 1));
        if (cut)
            Fit.Note(What + ": " + field.Label + " cut to " + std::to_string(NoteLineShown) +
                     " characters");
    }

    // The NOTE's lines, each on a line of its own, a long one carried on over the next ones.
    void Note(std::vector<std::string> notes) {
        while (!notes.empty() && notes.back().empty()) notes.pop_back();
        if (notes.empty()) return;
        SharedLine = false;
        std::vector<std::string> rows;
        for (const std::string& line : notes)
            for (std::string& row : Wrapped(Fit.Fit(line, Unlimited, What + " note")))
                rows.push_back(std::move(row));
        const std::size_t first = Lines.size();
        std::size_t kept = 0, all = 0;
        for (const std::string& row : rows) {
            all += row.size();
            if (Lines.size() == NoteLineCount) continue;
            Lines.push_back(row);
            kept += row.size();
        }
        if (Lines.size() == first) {
            Fit.Note(What + ": NOTE not kept: no room on the note lines");
            return;
        }
        if (rows.size() > notes.size())
            Fit.Note(What + ": NOTE carried on over " + NoteLinesText(first, Lines.size() - 1));
        if (kept < all) Fit.Note(What + ": NOTE cut to " + std::to_string(kept) + " characters");
    }

    std::vector<std::string> Lines;

  private:
    FitReport& Fit;
    const std::string& What;
    bool SharedLine = false; // the last line holds fields that another may join
};

// A contact from elsewhere laid on the note lines; our own keep their lines as they were.
bool FromElsewhere(const ContactItem& contact) {
    return !contact.Kept.empty() || !contact.Origin.empty();
}

} // namespace

std::string FitReport::Fit(std::string_view utf8, std::size_t capacity, const std::string& what) {
    FittedText fitted = FitToCp437(utf8, capacity);
    if (!fitted.Replaced.empty())
        Lines.push_back(what + ": characters the PC character set lacks (" + fitted.Replaced +
                        ") took their nearest form");
    if (fitted.Cut) Lines.push_back(what + ": cut to " + std::to_string(capacity) + " characters");
    return fitted.Bytes;
}

PhoneRecord EntryOf(const ContactItem& contact, FitReport& fit, const std::string& what) {
    PhoneRecord entry;
    std::memset(&entry, 0, sizeof entry);
    constexpr std::size_t FieldCapacity = sizeof entry.Name.Chars;
    constexpr std::size_t NoteCapacity = sizeof entry.NoteLines[0].Chars;
    Store(entry.Name, fit.Fit(contact.Name, FieldCapacity, what + " name"));
    Store(entry.Phone, fit.Fit(contact.Phone, FieldCapacity, what + " phone"));
    Store(entry.Street, fit.Fit(contact.Street, FieldCapacity, what + " street"));
    Store(entry.City, fit.Fit(contact.City, FieldCapacity, what + " city"));
    Store(entry.State, fit.Fit(contact.State, FieldCapacity, what + " state"));
    Store(entry.Zip, fit.Fit(contact.Zip, FieldCapacity, what + " zip"));
    if (FromElsewhere(contact)) {
        NoteLayout layout(fit, what);
        for (NoteKind kind : {NoteKind::Reach, NoteKind::Address})
            for (const KeptField& field : contact.Kept)
                if (field.Kind == kind) layout.Field(field);
        layout.Note(contact.Notes);
        for (const KeptField& field : contact.Kept)
            if (field.Kind == NoteKind::Other) layout.Field(field);
        for (std::size_t i = 0; i < layout.Lines.size(); ++i)
            Store(entry.NoteLines[i], layout.Lines[i]);
        return entry;
    }
    // Note lines past the sixth go into the sixth, each after a blank, until it is full.
    std::vector<std::string> notes = contact.Notes;
    if (notes.size() > NoteLineCount) {
        std::string last = notes[NoteLineCount - 1];
        for (std::size_t i = NoteLineCount; i < notes.size(); ++i) last += " " + notes[i];
        fit.Note(what + ": " + std::to_string(notes.size()) + " note lines joined into six");
        notes.resize(NoteLineCount);
        notes.back() = last;
    }
    for (std::size_t i = 0; i < notes.size(); ++i)
        Store(entry.NoteLines[i],
              fit.Fit(notes[i], NoteCapacity, what + " note line " + std::to_string(i + 1)));
    return entry;
}

std::vector<std::string> FittedLines(std::string_view utf8, FitReport& fit,
                                     const std::string& what) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start <= utf8.size()) {
        std::size_t end = utf8.find_first_of("\r\n", start);
        if (end == std::string_view::npos) end = utf8.size();
        lines.push_back(fit.Fit(utf8.substr(start, end - start), BodySize, what));
        if (end == utf8.size()) break;
        start = end + (utf8[end] == '\r' && end + 1 < utf8.size() && utf8[end + 1] == '\n' ? 2 : 1);
        if (start == utf8.size()) break;
    }
    return lines;
}

void SetBodyLines(NoteRecord& record, const std::vector<std::string>& cp437Lines, int width,
                  FitReport& fit, const std::string& what) {
    const std::size_t w = static_cast<std::size_t>(width);
    std::vector<std::string> rows;
    bool carried = false;
    for (std::string line : cp437Lines) {
        while (line.size() > w) {
            std::size_t cut = line.rfind(' ', w);
            if (cut == std::string::npos || cut == 0) cut = w;
            rows.push_back(line.substr(0, cut));
            line.erase(0, cut);
            if (!line.empty() && line[0] == ' ' && cut < w) line.erase(0, 1);
            carried = true;
        }
        rows.push_back(line);
    }
    const std::size_t capacityRows = (BodySize - 1 + w - 1) / w;
    while (!rows.empty() && rows.back().empty()) rows.pop_back();
    std::memset(record.Body + 1, 0, BodySize - 1);
    bool cut = false;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const std::size_t start = 1 + r * w;
        if (r >= capacityRows) {
            cut = true;
            break;
        }
        const std::size_t room = std::min(w, static_cast<std::size_t>(BodySize) - start);
        if (rows[r].size() > room) cut = true;
        std::memcpy(record.Body + start, rows[r].data(), std::min(rows[r].size(), room));
    }
    if (carried)
        fit.Note(what + ": lines longer than " + std::to_string(width) +
                 " characters carried on to the next line");
    if (cut)
        fit.Note(what + ": text past the page's " + std::to_string(BodySize - 1) + " places cut");
}

// ---- Placing the items ----

Importer::Importer(ChangedFiles& files, std::string identity, std::vector<std::string>& report)
    : Files(files), Identity(std::move(identity)), Report(report), Fit(report) {}

bool Importer::OwnRecord(const std::string& uid, Module& module, int64_t& record) const {
    std::string identity;
    Module owner{};
    int64_t n = 0;
    if (Identity.empty() || !ReadItemUid(uid, identity, owner, n) || identity != Identity)
        return false;
    // A record past a list's slots, or far past the end of the file, is no record of ours: a
    // damaged UID must not grow a file by gigabytes of empty records.
    const ModuleInfo& info = InfoOf(owner);
    if (info.Slots > 0 ? n >= info.Slots : n >= Files.Records(owner) + MostRecordsPastTheEnd)
        return false;
    module = owner;
    record = n;
    return true;
}

bool Importer::FreeSlot(Module module, int64_t& slot) {
    const ModuleInfo& info = InfoOf(module);
    int64_t& next = NextFree[module];
    const int64_t records = Files.Records(module);
    const int64_t last = info.Slots > 0 ? std::min<int64_t>(records, info.Slots) : records;
    slot = -1;
    std::vector<uint8_t> record(info.RecordSize);
    for (; next < last; ++next) {
        if (!Files.Read(module, next, record.data())) return false;
        if (!HoldsItem(module, record.data())) {
            slot = next++;
            return true;
        }
    }
    return !Files.Failed();
}

bool Importer::Contact(const ImportItem& item, int64_t forcedRecord, int64_t& record) {
    ContactItem contact = item.Contact;
    if (contact.Name.empty()) {
        // An entry without a name is a free one that the next Add writes over.
        contact.Name = !contact.Phone.empty()   ? contact.Phone
                       : !contact.Notes.empty() ? contact.Notes[0]
                                                : std::string("(no name)");
        Say(item.Source + ": no name; named \"" + contact.Name +
            "\" so that it is not a free entry");
    }
    const PhoneRecord entry = EntryOf(contact, Fit, item.Source);
    Module module = Module::Phone;
    record = forcedRecord;
    if (record < 0 && OwnRecord(item.Contact.Uid, module, record) &&
        InfoOf(module).Format != Codec::VCard)
        record = -1;
    if (record >= 0) {
        if (!Files.Write(Module::Phone, record, &entry)) return false;
        Say(item.Source + ": phone entry " + std::to_string(record + 1) + " updated (" +
            contact.Name + ")");
        ++Updated;
        return true;
    }
    if (!FreeSlot(Module::Phone, record)) return false;
    record = record >= 0 ? (Files.Write(Module::Phone, record, &entry) ? record : -1)
                         : Files.Append(Module::Phone, &entry);
    if (record < 0) return false;
    Say(item.Source + ": phone entry " + std::to_string(record + 1) + " added (" + contact.Name +
        ")");
    ++Added;
    return true;
}

bool Importer::Place(const ImportItem& item, int64_t forcedRecord, Module forcedModule,
                     int64_t& placed) {
    return item.IsContact ? Contact(item, forcedRecord, placed)
                          : Note(item, forcedRecord, forcedModule, placed);
}

Module Importer::TargetOf(const ImportItem& item, int64_t& record) const {
    Module module = Module::Phone;
    record = -1;
    if (item.IsContact) return module; // its own record is the phone book's to find
    if (OwnRecord(item.Calendar.Uid, module, record) && InfoOf(module).Format == Codec::ICalendar)
        return module;
    record = -1;
    if (item.HasFallback && item.Fallback != Module::Calendar &&
        InfoOf(item.Fallback).Format == Codec::ICalendar)
        return item.Fallback;
    return ModuleReceiving(item.Calendar.Kind).value_or(Module::Journal);
}

// The Title an item's record carries: its own where it still says the same, else the one the
// organiser would have typed.
std::string Importer::TitleFor(Module module, const CalendarItem& item, const std::string& what) {
    const std::string own = Fit.Fit(item.Title, TitleCapacity, what + " title");
    switch (module) {
    case Module::Calendar: {
        int y = 0, m = 0, d = 0;
        if (item.Year == 0 ||
            (ReadDateText(own, y, m, d) && y == item.Year && m == item.Month && d == item.Day))
            return own.empty() && item.Year == 0 ? Fit.Fit(item.Summary, TitleCapacity, what) : own;
        return DateText(item.Month, item.Day, item.Year);
    }
    case Module::Reminders: {
        if (item.Year == 0) return own;
        LengthText<80> title{};
        SetText(title, own);
        int m = 0, d = 0;
        ReminderDate(title, m, d);
        const std::string summary = Fit.Fit(item.Summary, TitleCapacity, what + " summary");
        if (m == item.Month && d == item.Day && ReminderDescription(own) == summary) return own;
        return ReminderTitle(item.Month, item.Day, summary).substr(0, TitleCapacity);
    }
    case Module::Journal:
    case Module::Note: return own; // a title they never show
    default: // the title is the summary: a summary changed elsewhere is the new title
        if (!item.Title.empty() && (item.Summary.empty() || item.Summary == item.Title)) return own;
        return Fit.Fit(item.Summary, TitleCapacity, what + " summary");
    }
}

// The lines a page gets from an item from elsewhere: its summary, then its description.
std::vector<std::string> Importer::LinesFrom(const CalendarItem& item, const std::string& what) {
    std::vector<std::string> lines;
    const std::vector<std::string> description = FittedLines(item.Description, Fit, what);
    const bool summaryLeads = !description.empty() &&
                              description[0] == Fit.Fit(item.Summary, BodySize, what + " summary");
    // An event's time of day leads its line, as a page is typed: "9:30 Dentist".
    std::string time;
    if (item.Minute >= 0) {
        constexpr int MinutesPerHour = 60;
        char text[16];
        std::snprintf(text, sizeof text, "%d:%02d ", item.Minute / MinutesPerHour,
                      item.Minute % MinutesPerHour);
        time = text;
    }
    if (!item.Summary.empty() && !summaryLeads)
        lines.push_back(time + Fit.Fit(item.Summary, BodySize, what + " summary"));
    else if (!time.empty() && !description.empty())
        lines.push_back(time);
    if (!item.Description.empty())
        lines.insert(lines.end(), description.begin(), description.end());
    return lines;
}

bool Importer::Note(const ImportItem& item, int64_t forcedRecord, Module forcedModule,
                    int64_t& placed) {
    int64_t record = forcedRecord;
    const Module module = forcedRecord >= 0 ? forcedModule : TargetOf(item, record);
    const ModuleInfo& info = InfoOf(module);
    const CalendarItem& c = item.Calendar;
    const std::string what = item.Source + (c.Summary.empty() ? "" : " \"" + c.Summary + "\"");
    NoteRecord page;
    std::memset(&page, 0, sizeof page);
    placed = -1;
    if (record >= 0) {
        // One of ours: the record is the item again, keeping the never-shown place 0 where it
        // was (a record past the end starts empty).
        if (Files.ReadRecord(module, record, &page) == RecordState::Unreadable) return false;
        std::memset(&page.Title, 0, sizeof page.Title);
        SetText(page.Title, TitleFor(module, c, what));
        // Our own page's summary is its first line; one changed elsewhere leads the page.
        const bool summaryIsTitle = module == Module::Reminders || module == Module::Todo ||
                                    module == Module::Facts ||
                                    (module == Module::Calendar && c.Year == 0);
        const bool own = !c.Title.empty() && (summaryIsTitle || c.Summary.empty() ||
                                              FirstLine(c.Description) == c.Summary);
        SetBodyLines(page, own ? FittedLines(c.Description, Fit, what) : LinesFrom(c, what),
                     info.LineWidth, Fit, what);
        if (!Files.Write(module, record, &page)) return false;
        Say(what + ": " + info.Name + " record " + std::to_string(record + 1) + " updated");
        ++Updated;
        placed = record;
        return true;
    }
    if (module == Module::Calendar) {
        if (c.Year < 1900 + FirstCenturyYear || c.Year >= 2000 + FirstCenturyYear) {
            Say(what + ": " + std::to_string(c.Year) +
                " is past the calendar's years 1980-2079; left out");
            ++Left;
            return true;
        }
        const std::string dateText = DateText(c.Month, c.Day, c.Year);
        if (!PagesRead && !FindPages()) return false;
        const std::vector<std::string> lines = LinesFrom(c, what);
        if (auto it = PageOf.find(dateText); it != PageOf.end()) {
            // The day's page as it is: one that cannot be read is never written over.
            if (!Files.Read(module, it->second, &page)) return false;
            std::vector<std::string> old;
            for (const std::string& line : BodyLines(page, info.LineWidth))
                old.push_back(Fit.Fit(line, BodySize, what));
            old.insert(old.end(), lines.begin(), lines.end());
            SetBodyLines(page, old, info.LineWidth, Fit, what);
            if (!Files.Write(module, it->second, &page)) return false;
            Say(what + ": added to the page of " + dateText);
            placed = it->second;
        } else {
            SetText(page.Title, dateText);
            SetBodyLines(page, lines, info.LineWidth, Fit, what);
            placed = Files.Append(module, &page);
            if (placed < 0) return false;
            PageOf[dateText] = placed;
            Say(what + ": a new page for " + dateText);
        }
        ++Added;
        return true;
    }
    if (info.Slots > 0) {
        if (!FreeSlot(module, record)) return false;
        if (record < 0) {
            Say(what + ": the " + info.Name + " list has no free slot; left out");
            ++Left;
            return true;
        }
    }
    SetText(page.Title, TitleFor(module, c, what));
    SetBodyLines(page,
                 module == Module::Journal ? LinesFrom(c, what)
                                           : FittedLines(c.Description, Fit, what),
                 info.LineWidth, Fit, what);
    placed = record >= 0 ? (Files.Write(module, record, &page) ? record : -1)
                         : Files.Append(module, &page);
    if (placed < 0) return false;
    Say(what + ": " + info.Name + " record " + std::to_string(placed + 1) + " added");
    ++Added;
    return true;
}

bool Importer::FindPages() {
    PagesRead = true;
    const int64_t records = Files.Records(Module::Calendar);
    NoteRecord page;
    for (int64_t n = InfoOf(Module::Calendar).FirstRecord; n < records; ++n) {
        if (!Files.Read(Module::Calendar, n, &page)) return false;
        PageOf.emplace(TextOf(page.Title), n);
    }
    return !Files.Failed();
}

void Importer::Say(const std::string& line) {
    Report.push_back(line);
}
