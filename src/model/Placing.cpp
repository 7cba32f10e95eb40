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
// What a list's Update lets one type as a title, and so what its frame shows.
constexpr std::size_t TypedTitleChars = 35;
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

PhoneRecord EntryOf(const ContactItem& contact, FitReport& fit, const std::string& what,
                    NoteLines lines) {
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
    if (FromElsewhere(contact) || lines == NoteLines::ByTheirKind) {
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

std::vector<std::string> PageRows(const std::vector<std::string>& cp437Lines, int width,
                                  bool& carried) {
    const std::size_t w = static_cast<std::size_t>(width);
    std::vector<std::string> rows;
    carried = false;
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
    return rows;
}

void SetBodyLines(NoteRecord& record, const std::vector<std::string>& cp437Lines, int width,
                  FitReport& fit, const std::string& what) {
    const std::size_t w = static_cast<std::size_t>(width);
    bool carried = false;
    std::vector<std::string> rows = PageRows(cp437Lines, width, carried);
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

// The Title an item's record carries: its own where it still says the same, else the one the
// organiser would have typed.
std::string TitleFor(Module module, const CalendarItem& item, FitReport& fit,
                     const std::string& what) {
    const std::string own = fit.Fit(item.Title, TitleCapacity, what + " title");
    switch (module) {
    case Module::Calendar: {
        int y = 0, m = 0, d = 0;
        if (item.Year == 0 ||
            (ReadDateText(own, y, m, d) && y == item.Year && m == item.Month && d == item.Day))
            return own.empty() && item.Year == 0 ? fit.Fit(item.Summary, TitleCapacity, what) : own;
        return DateText(item.Month, item.Day, item.Year);
    }
    case Module::Reminders: {
        if (item.Year == 0) return own;
        LengthText<80> title{};
        SetText(title, own);
        int m = 0, d = 0;
        ReminderDate(title, m, d);
        const std::string summary = fit.Fit(item.Summary, TitleCapacity, what + " summary");
        if (m == item.Month && d == item.Day && ReminderDescription(own) == summary) return own;
        return ReminderTitle(item.Month, item.Day, summary).substr(0, TitleCapacity);
    }
    case Module::Journal:
    case Module::Note: return own; // a title they never show
    default: // the title is the summary: a summary changed elsewhere is the new title
        if (!item.Title.empty() && (item.Summary.empty() || item.Summary == item.Title)) return own;
        // One from elsewhere is fitted to what the list lets one type.
        return fit.Fit(item.Summary, item.Title.empty() ? TypedTitleChars : TitleCapacity,
                       what + " summary");
    }
}

// The lines a page gets from an item from elsewhere: its summary, then its description.
std::vector<std::string> EventLines(const CalendarItem& item, FitReport& fit,
                                    const std::string& what) {
    std::vector<std::string> lines;
    const std::vector<std::string> description = FittedLines(item.Description, fit, what);
    const bool summaryLeads = !description.empty() &&
                              description[0] == fit.Fit(item.Summary, BodySize, what + " summary");
    // An event's time of day leads its line, as a page is typed: "9:30 Dentist", and its end
    // where it ends the same day: "9:30-10:15 Dentist".
    std::string time;
    if (item.Minute >= 0) {
        constexpr int MinutesPerHour = 60;
        char text[32];
        if (item.EndMinute >= 0)
            std::snprintf(text, sizeof text, "%d:%02d-%d:%02d ", item.Minute / MinutesPerHour,
                          item.Minute % MinutesPerHour, item.EndMinute / MinutesPerHour,
                          item.EndMinute % MinutesPerHour);
        else
            std::snprintf(text, sizeof text, "%d:%02d ", item.Minute / MinutesPerHour,
                          item.Minute % MinutesPerHour);
        time = text;
    }
    const std::string repeats = item.Repeats.empty() ? "" : " (" + item.Repeats + ")";
    if (!item.Summary.empty() && !summaryLeads)
        lines.push_back(time + fit.Fit(item.Summary, BodySize, what + " summary") +
                        fit.Fit(repeats, BodySize, what));
    else if (!time.empty() || !repeats.empty())
        lines.push_back(time + fit.Fit(repeats, BodySize, what));
    if (!item.Description.empty())
        lines.insert(lines.end(), description.begin(), description.end());
    return lines;
}

std::vector<std::string> EventRows(const CalendarItem& item, FitReport& fit,
                                   const std::string& what) {
    bool carried = false;
    std::vector<std::string> rows =
        PageRows(EventLines(item, fit, what), InfoOf(Module::Calendar).LineWidth, carried);
    for (std::string& row : rows) row.erase(row.find_last_not_of(' ') + 1);
    while (!rows.empty() && rows.back().empty()) rows.pop_back();
    return rows;
}

NoteRecord NoteRecordOf(Module module, const CalendarItem& item, FitReport& fit,
                        const std::string& what) {
    NoteRecord page;
    std::memset(&page, 0, sizeof page);
    SetText(page.Title, module == Module::Calendar ? DateText(item.Month, item.Day, item.Year)
                                                   : TitleFor(module, item, fit, what));
    const bool eventLines = module == Module::Calendar || module == Module::Journal;
    SetBodyLines(
        page, eventLines ? EventLines(item, fit, what) : FittedLines(item.Description, fit, what),
        InfoOf(module).LineWidth, fit, what);
    return page;
}

unsigned DifferingFields(Module module, const void* a, const void* b) {
    unsigned fields = 0;
    if (InfoOf(module).Format == Codec::VCard) {
        const auto& x = *static_cast<const PhoneRecord*>(a);
        const auto& y = *static_cast<const PhoneRecord*>(b);
        const auto differ = [](const auto& p, const auto& q) { return TextOf(p) != TextOf(q); };
        if (differ(x.Name, y.Name)) fields |= FieldName;
        if (differ(x.Phone, y.Phone)) fields |= FieldPhone;
        if (differ(x.Street, y.Street)) fields |= FieldStreet;
        if (differ(x.City, y.City)) fields |= FieldCity;
        if (differ(x.State, y.State)) fields |= FieldState;
        if (differ(x.Zip, y.Zip)) fields |= FieldZip;
        for (std::size_t i = 0; i < NoteLineCount; ++i)
            if (differ(x.NoteLines[i], y.NoteLines[i])) fields |= FieldNote;
        return fields;
    }
    const auto& x = *static_cast<const NoteRecord*>(a);
    const auto& y = *static_cast<const NoteRecord*>(b);
    const int width = InfoOf(module).LineWidth;
    if (TextOf(x.Title) != TextOf(y.Title))
        fields |= module == Module::Reminders ? FieldDate | FieldSummary : FieldSummary;
    if (BodyRows(x, width) != BodyRows(y, width)) fields |= FieldDescription;
    return fields;
}

void TakeFields(Module module, void* to, const void* from, unsigned fields) {
    if (InfoOf(module).Format == Codec::VCard) {
        auto& x = *static_cast<PhoneRecord*>(to);
        const auto& y = *static_cast<const PhoneRecord*>(from);
        if ((fields & FieldName) != 0) x.Name = y.Name;
        if ((fields & FieldPhone) != 0) x.Phone = y.Phone;
        if ((fields & FieldStreet) != 0) x.Street = y.Street;
        if ((fields & FieldCity) != 0) x.City = y.City;
        if ((fields & FieldState) != 0) x.State = y.State;
        if ((fields & FieldZip) != 0) x.Zip = y.Zip;
        if ((fields & FieldNote) != 0) std::memcpy(x.NoteLines, y.NoteLines, sizeof x.NoteLines);
        return;
    }
    auto& x = *static_cast<NoteRecord*>(to);
    const auto& y = *static_cast<const NoteRecord*>(from);
    if ((fields & (FieldSummary | FieldDate)) != 0) x.Title = y.Title;
    if ((fields & FieldDescription) != 0) std::memcpy(x.Body + 1, y.Body + 1, BodySize - 1);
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
    // One of our own comes back as the entry it was, laid out as it was.
    if (PlacingOurs) contact.Origin.clear();
    // One from another address book is laid out as the phone screen shows it, even when all
    // it has beyond its fields is notes.
    PhoneRecord entry = EntryOf(contact, Fit, item.Source,
                                PlacingOurs ? NoteLines::AsTheyCome : NoteLines::ByTheirKind);
    Module module = Module::Phone;
    record = forcedRecord;
    if (record < 0 && OwnRecord(item.Contact.Uid, module, record) &&
        InfoOf(module).Format != Codec::VCard)
        record = -1;
    if (record >= 0) {
        if (!MergeOver(Module::Phone, record, &entry, item.Source)) return false;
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
                     int64_t& placed, const std::string& keepAs) {
    const std::string uid = keepAs.empty() ? item.Uid() : keepAs;
    Placing = uid;
    Module own{};
    int64_t ownRecord = -1;
    const bool ours = OwnRecord(uid, own, ownRecord) || OwnRecord(item.Uid(), own, ownRecord);
    PlacingOurs = ours;
    placed = -1;
    if (!item.IsContact && item.Calendar.Kind == CalendarKind::Todo && item.Calendar.Completed)
        return LeaveDone(item, forcedRecord, forcedModule);
    if (Store != nullptr && !uid.empty() && !ours) {
        const StoredItem* known = Store->Find(uid);
        const bool event = !item.IsContact && item.Calendar.Kind == CalendarKind::Page &&
                           (forcedRecord < 0 || forcedModule == Module::Calendar);
        if ((known != nullptr && known->Shares) || (known == nullptr && event && forcedRecord < 0))
            return PlaceShare(item, uid, placed);
        if (known != nullptr && forcedRecord < 0) {
            forcedRecord = known->Record;
            forcedModule = known->Owner;
        }
    }
    const bool ok = item.IsContact ? Contact(item, forcedRecord, placed)
                                   : Note(item, forcedRecord, forcedModule, placed);
    if (ok && placed >= 0 && !ours) {
        int64_t record = -1;
        Remember(item, uid,
                 item.IsContact ? Module::Phone
                                : (forcedRecord >= 0 ? forcedModule : TargetOf(item, record)),
                 placed);
    }
    return ok;
}

// A to-do done elsewhere is no open one: left out, and one the list had is taken off it.
bool Importer::LeaveDone(const ImportItem& item, int64_t record, Module module) {
    const std::string what =
        item.Source + (item.Calendar.Summary.empty() ? "" : " \"" + item.Calendar.Summary + "\"");
    ++Done;
    if (record < 0) {
        Say(what + ": done; left out of the to-do list");
        return true;
    }
    Say(what + ": done; taken off the " + InfoOf(module).Name + " list (record " +
        std::to_string(record + 1) + ")");
    return Files.Empty(module, record);
}

// The record the item of a file imported before goes over: the fields the file changed since
// it came are fresh's, the rest the record's as the user left them. False when the record
// cannot be read.
bool Importer::MergeOver(Module module, int64_t record, void* fresh, const std::string& what) {
    const StoredItem* known = Store == nullptr ? nullptr : Store->Find(Placing);
    ImportItem before;
    if (!ReadOrigin || known == nullptr || known->Shares || known->Owner != module ||
        known->Record != record || known->Origin.empty() ||
        !ReadOrigin(module, known->Origin, before) || before.IsContact != (module == Module::Phone))
        return true;
    const ModuleInfo& info = InfoOf(module);
    std::vector<uint8_t> current(info.RecordSize), was(info.RecordSize);
    const RecordState state = Files.ReadRecord(module, record, current.data());
    if (state == RecordState::Unreadable) return false;
    if (state != RecordState::Read || !HoldsItem(module, current.data())) return true;
    std::vector<std::string> scratch;
    FitReport quiet(scratch);
    if (before.IsContact) {
        const PhoneRecord entry = EntryOf(before.Contact, quiet, "");
        std::memcpy(was.data(), &entry, sizeof entry);
    } else {
        const NoteRecord page = NoteRecordOf(module, before.Calendar, quiet, "");
        std::memcpy(was.data(), &page, sizeof page);
    }
    const unsigned inFile = DifferingFields(module, was.data(), fresh);
    const unsigned byUser = DifferingFields(module, was.data(), current.data());
    TakeFields(module, current.data(), fresh, inFile);
    std::memcpy(fresh, current.data(), info.RecordSize);
    if ((byUser & ~inFile) != 0)
        Say(what + ": what was changed in the organiser since the last import is kept");
    if ((byUser & inFile) != 0)
        Say(what + ": changed in the organiser and in the file; the file's version of those "
                   "fields taken");
    return true;
}

// An item from elsewhere remembered with the record it went to and the text it came as.
void Importer::Remember(const ImportItem& item, const std::string& uid, Module module,
                        int64_t record) {
    // An item without a UID of its own has nothing to be known by when it comes again.
    if (Store == nullptr || uid.empty()) return;
    const std::string& origin = item.IsContact ? item.Contact.Origin : item.Calendar.Origin;
    Store->Put(uid, {module, record, false, 0, {}, origin});
}

// An event that comes to a page whose own lines hold it already (the page of a data set that
// lost what it knew of its items) is those lines: taken out of the own ones, not doubled.
namespace {

bool TakeOwnLines(std::vector<std::string>& own, const std::vector<std::string>& rows) {
    if (rows.empty() || rows.size() > own.size()) return false;
    const auto at = std::search(own.begin(), own.end(), rows.begin(), rows.end());
    if (at == own.end()) return false;
    auto end = at + static_cast<std::ptrdiff_t>(rows.size());
    if (end != own.end() && end->empty()) ++end; // and the blank line after them
    own.erase(at, end);
    return true;
}

} // namespace

// The page's body made of its parts; fits false (the page unchanged) when they would not all
// fit on it, since a share cut short would go back to its server cut.
bool Importer::WritePage(int64_t record, NoteRecord& page, const PageParts& parts, bool& fits) {
    const int width = InfoOf(Module::Calendar).LineWidth;
    const std::vector<std::string> lines = JoinPage(parts);
    NoteRecord changed = page;
    std::vector<std::string> scratch;
    FitReport quiet(scratch);
    SetBodyLines(changed, lines, width, quiet, "");
    std::vector<std::string> trimmed;
    for (const std::string& line : lines)
        trimmed.push_back(line.substr(0, line.find_last_not_of(' ') + 1));
    while (!trimmed.empty() && trimmed.back().empty()) trimmed.pop_back();
    fits = BodyRows(changed, width) == trimmed;
    if (!fits) return true;
    page = changed;
    return record < 0 || Files.Write(Module::Calendar, record, &page);
}

bool Importer::PlaceShare(const ImportItem& item, const std::string& uid, int64_t& placed) {
    const CalendarItem& c = item.Calendar;
    const std::string what = item.Source + (c.Summary.empty() ? "" : " \"" + c.Summary + "\"");
    const int width = InfoOf(Module::Calendar).LineWidth;
    placed = -1;
    if (!InCalendarYears(c, what)) return true;
    const std::string dateText = DateText(c.Month, c.Day, c.Year);
    if (!PagesRead && !FindPages()) return false;
    const std::vector<std::string> rows = EventRows(c, Fit, what);
    const StoredItem* known = Store->Find(uid);
    // An event moved to another day leaves the page of the day it was on.
    if (known != nullptr) {
        NoteRecord was;
        if (!Files.Read(Module::Calendar, known->Record, &was)) return false;
        if (TextOf(was.Title) != dateText && !RemoveShare(uid)) return false;
        known = Store->Find(uid);
    }
    NoteRecord page;
    std::memset(&page, 0, sizeof page);
    int64_t record = known != nullptr ? known->Record : -1;
    if (record < 0)
        if (auto it = PageOf.find(dateText); it != PageOf.end()) record = it->second;
    std::vector<std::string> uids;
    PageParts parts;
    if (record >= 0) {
        if (!Files.Read(Module::Calendar, record, &page)) return false;
        parts = Store->PartsOf(record, BodyRows(page, width), uids);
        if (TextOf(page.Title) != dateText) { // emptied since
            std::memset(&page.Title, 0, sizeof page.Title);
            SetText(page.Title, dateText);
        }
    } else {
        SetText(page.Title, dateText);
    }
    const auto at = std::find(uids.begin(), uids.end(), uid);
    const bool onPage = at == uids.end() && TakeOwnLines(parts.Own, rows);
    if (at != uids.end()) {
        parts.Shares[static_cast<std::size_t>(at - uids.begin())] = rows;
    } else {
        parts.Shares.push_back(rows);
        uids.push_back(uid);
    }
    bool fits = false;
    if (!WritePage(record, page, parts, fits)) return false;
    if (!fits && known != nullptr) {
        Say(what + ": the page of " + dateText +
            " has no room for its new lines; the page keeps the ones it had");
        placed = record;
        return true;
    }
    if (!fits) {
        Say(what + ": the page of " + dateText + " has no room for it; left out");
        ++Left;
        return true;
    }
    if (record < 0) {
        record = Files.Append(Module::Calendar, &page);
        if (record < 0) return false;
        PageOf[dateText] = record;
    }
    const int order = known != nullptr ? known->Order : Store->NextOrder(Module::Calendar, record);
    if (onPage) {
        Say(what + ": on the page of " + dateText + " already; taken as those lines");
    } else {
        Say(what + (known != nullptr ? ": updated on the page of " : ": on the page of ") +
            dateText);
        known != nullptr ? ++Updated : ++Added;
    }
    Store->Put(uid, {Module::Calendar, record, true, order, rows, c.Origin});
    placed = record;
    return true;
}

bool Importer::RemoveShare(const std::string& uid) {
    const StoredItem* known = Store == nullptr ? nullptr : Store->Find(uid);
    if (known == nullptr || !known->Shares) return true;
    const int64_t record = known->Record;
    NoteRecord page;
    if (!Files.Read(Module::Calendar, record, &page)) return false;
    std::vector<std::string> uids;
    PageParts parts =
        Store->PartsOf(record, BodyRows(page, InfoOf(Module::Calendar).LineWidth), uids);
    const auto at = std::find(uids.begin(), uids.end(), uid);
    parts.Shares[static_cast<std::size_t>(at - uids.begin())].clear();
    Store->Drop(uid);
    if (!AnyText(JoinPage(parts))) return Files.Empty(Module::Calendar, record);
    bool fits = false;
    return WritePage(record, page, parts, fits);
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

// One of ours: the record is the item again, keeping the never-shown place 0 where it was (a
// record past the end starts empty).
bool Importer::Update(const ImportItem& item, Module module, int64_t record,
                      const std::string& what, int64_t& placed) {
    const ModuleInfo& info = InfoOf(module);
    const CalendarItem& c = item.Calendar;
    NoteRecord page;
    std::memset(&page, 0, sizeof page);
    if (Files.ReadRecord(module, record, &page) == RecordState::Unreadable) return false;
    std::memset(&page.Title, 0, sizeof page.Title);
    SetText(page.Title, TitleFor(module, c, Fit, what));
    // Our own page's summary is its first line; one changed elsewhere leads the page.
    const bool summaryIsTitle = module == Module::Reminders || module == Module::Todo ||
                                module == Module::Facts ||
                                (module == Module::Calendar && c.Year == 0);
    const bool own = !c.Title.empty() &&
                     (summaryIsTitle || c.Summary.empty() || FirstLine(c.Description) == c.Summary);
    SetBodyLines(page, own ? FittedLines(c.Description, Fit, what) : EventLines(c, Fit, what),
                 info.LineWidth, Fit, what);
    if (!MergeOver(module, record, &page, what) || !Files.Write(module, record, &page))
        return false;
    Say(what + ": " + info.Name + " record " + std::to_string(record + 1) + " updated");
    ++Updated;
    placed = record;
    return true;
}

// An event onto the page of its day, after its text, else on a new page: how an import without
// a store of items places one.
bool Importer::AddToDayPage(const ImportItem& item, const std::string& what, int64_t& placed) {
    const Module module = Module::Calendar;
    const ModuleInfo& info = InfoOf(module);
    const CalendarItem& c = item.Calendar;
    NoteRecord page;
    std::memset(&page, 0, sizeof page);
    if (!InCalendarYears(c, what)) return true;
    const std::string dateText = DateText(c.Month, c.Day, c.Year);
    if (!PagesRead && !FindPages()) return false;
    const std::vector<std::string> lines = EventLines(c, Fit, what);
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

// Whether the event's year is one a page's two-digit year can hold; said and left out if not.
bool Importer::InCalendarYears(const CalendarItem& c, const std::string& what) {
    if (c.Year >= 1900 + FirstCenturyYear && c.Year < 2000 + FirstCenturyYear) return true;
    Say(what + ": " + std::to_string(c.Year) + " is past the calendar's years 1980-2079; left out");
    ++Left;
    return false;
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
    if (record >= 0) return Update(item, module, record, what, placed);
    if (module == Module::Calendar) return AddToDayPage(item, what, placed);
    if (info.Slots > 0) {
        if (!FreeSlot(module, record)) return false;
        if (record < 0) {
            Say(what + ": the " + info.Name + " list has no free slot; left out");
            ++Left;
            return true;
        }
    }
    SetText(page.Title, TitleFor(module, c, Fit, what));
    SetBodyLines(page,
                 module == Module::Journal ? EventLines(c, Fit, what)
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
