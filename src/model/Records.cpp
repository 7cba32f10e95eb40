/*
 * Turns stored phone and note records into contact and calendar items, and walks a module's file
 * to hand its items to a callback. VisitItems drives the pass: it checks the opened scan with
 * Readable, skips records that HoldsItem rejects, builds the rest through ItemOfRecord and derives
 * each UID from the record number. VisitStoredItems wraps the visitor of that same pass to put in
 * the store's UIDs and origins and to split shared calendar pages. Nothing is kept between calls,
 * and an item handed to a visitor lives only until that call returns.
 */
#include "model/Records.h"

#include "model/Complain.h"
#include "model/Identity.h"
#include "model/ItemStore.h"
#include "model/PageShares.h"
#include "pc/Clock.h"
#include "storage/DateTexts.h"
#include "text/Ascii.h"
#include "text/CharacterFit.h"
#include "text/CodePage437.h"

#include <algorithm>
#include <cstring>

namespace {

std::string Utf8Of(std::string_view cp437) {
    return Cp437ToUtf8(cp437);
}

template <std::size_t Capacity> std::string Utf8Of(const LengthText<Capacity>& text) {
    return Cp437ToUtf8(TextOf(text));
}

// Empty cells may be spaces or zero bytes, so both count as blank; a text of length 0 is blank
// too.
bool IsBlank(std::string_view bytes) {
    for (char c : bytes)
        if (c != ' ' && c != '\0') return false;
    return true;
}

} // namespace

bool Readable(const RecordScan& scan, std::string_view fileName) {
    const int code = scan.Error();
    if (code == DosOk || code == DosFileNotFound) return true;
    Complain("cannot read " + std::string(fileName) + ": " + LastFileError());
    return false;
}

// A failed removal does not stop the rest: each file is still tried, and code keeps the first
// error because later ones are stored only while it is DosOk.
int RemoveStaleDataCopies() {
    int code = DosOk;
    for (const ModuleInfo& info : Modules)
        if (int removed = RemoveStaleReplacements(info.FileName); removed != DosOk && code == DosOk)
            code = removed;
    // The store changes with the data files.
    if (int removed = RemoveStaleReplacements(ItemStoreFileName); removed != DosOk && code == DosOk)
        code = removed;
    return code;
}

bool IsFreeEntry(const PhoneRecord& entry) {
    return entry.Name.Length == 0;
}

ContactItem ContactOf(const PhoneRecord& entry) {
    ContactItem contact;
    contact.Name = Utf8Of(entry.Name);
    contact.Phone = Utf8Of(entry.Phone);
    contact.Street = Utf8Of(entry.Street);
    contact.City = Utf8Of(entry.City);
    contact.State = Utf8Of(entry.State);
    contact.Zip = Utf8Of(entry.Zip);
    // Empty note lines are dropped at the end only, so gaps between lines survive: "a", "", "b",
    // "" gives three notes.
    for (const LengthText<70>& line : entry.NoteLines) contact.Notes.push_back(Utf8Of(line));
    while (!contact.Notes.empty() && contact.Notes.back().empty()) contact.Notes.pop_back();
    return contact;
}

bool IsBlankRecord(const NoteRecord& record) {
    return IsBlank(TextOf(record.Title)) &&
           IsBlank(std::string_view(record.Body + 1, BodySize - 1));
}

// Rows are cut before they are converted, because one code page 437 cell can become several UTF-8
// bytes and the width counts cells.
std::vector<std::string> BodyLines(const NoteRecord& record, int width) {
    std::vector<std::string> lines = BodyRows(record, width);
    for (std::string& line : lines) line = Utf8Of(line);
    return lines;
}

std::vector<std::string> BodyRows(const NoteRecord& record, int width) {
    // Pages are mostly empty cells: only the lines up to the last cell with text are made.
    const auto blank = [](char c) { return c == ' ' || c == '\0'; };
    // Cell 0 is outside the text. On a page of blanks last ends at 0, so the loop below makes no
    // line at all.
    int last = BodySize - 1;
    while (last >= 1 && blank(record.Body[last])) --last;
    std::vector<std::string> lines;
    // The width must be positive, since start advances by it. With width 54 and last 60, the rows
    // cover cells 1-54 and 55-60; a blank row between filled ones stays as an empty line.
    for (int start = 1; start <= last; start += width) {
        int end = std::min(start + width, last + 1);
        while (end > start && blank(record.Body[end - 1])) --end;
        std::string line(record.Body + start, record.Body + end);
        // Trailing zero bytes are already gone; those left between words become spaces so that the
        // columns hold.
        for (char& c : line)
            if (c == '\0') c = ' ';
        lines.push_back(line);
    }
    return lines;
}

CalendarItem NoteItemOf(Module module, const NoteRecord& record) {
    CalendarItem item;
    const std::string title = TextOf(record.Title);
    item.Title = Utf8Of(title);
    item.Description = Joined(BodyLines(record, InfoOf(module).LineWidth));
    item.Summary = item.Title;
    switch (module) {
    case Module::Calendar: {
        int year = 0, month = 0, day = 0;
        if (ReadDateText(title, year, month, day)) {
            item.Kind = CalendarKind::Page;
            item.Year = year;
            item.Month = month;
            item.Day = day;
            item.Summary = FirstLine(item.Description);
        } else {
            item.Kind = CalendarKind::Journal;
        }
        break;
    }
    case Module::Reminders: {
        int month = 0, day = 0;
        ReminderDate(record.Title, month, day);
        // Month and day start at 0, so a date that leaves them unset fails here. The month is
        // tested before DaysInMonth is asked about it.
        if (month >= 1 && day >= 1 && day <= DaysInMonth(ReminderBaseYear, month)) {
            item.Kind = CalendarKind::Reminder;
            item.Year = ReminderBaseYear;
            item.Month = month;
            item.Day = day;
            item.Summary = Utf8Of(ReminderDescription(title));
        } else {
            item.Kind = CalendarKind::Journal;
        }
        break;
    }
    case Module::Todo: item.Kind = CalendarKind::Todo; break;
    case Module::Journal:
    case Module::Note: // their Title is no subject: a journal page keeps whatever it was made with
        item.Kind = CalendarKind::Journal;
        item.Summary = FirstLine(item.Description);
        break;
    default: item.Kind = CalendarKind::Journal; break;
    }
    return item;
}

// The pointer is cast on the module's Format alone, so the bytes must really be a record of that
// module.
bool HoldsItem(Module module, const void* record) {
    return InfoOf(module).Format == Codec::VCard
               ? !IsFreeEntry(*static_cast<const PhoneRecord*>(record))
               : !IsBlankRecord(*static_cast<const NoteRecord*>(record));
}

bool ItemOfRecord(Module module, const void* record, Item& item) {
    item = Item{};
    item.IsContact = InfoOf(module).Format == Codec::VCard;
    if (item.IsContact)
        item.Contact = ContactOf(*static_cast<const PhoneRecord*>(record));
    else
        item.Calendar = NoteItemOf(module, *static_cast<const NoteRecord*>(record));
    return HoldsItem(module, record);
}

bool VisitItems(Module module, const std::string& identity, const ItemVisit& visit) {
    const ModuleInfo& info = InfoOf(module);
    RecordScan scan(info.FileName, info.RecordSize, RecordScan::Access::ReadOnly);
    if (!Readable(scan, info.FileName)) return false;
    // A module with a fixed number of slots ignores records beyond them: with 100 slots and 120
    // records in the file, only 0-99 are visited.
    const int64_t records =
        info.Slots > 0 ? std::min<int64_t>(scan.Records(), info.Slots) : scan.Records();
    // Records in holes of a sparse file are free or blank: passed over unread.
    for (int64_t n = scan.NextWithData(0); n < records; n = scan.NextWithData(n + 1)) {
        const uint8_t* record = scan.Read(n);
        // A failed read ends the pass, yet the items before it have already been visited, so a
        // caller must not take false to mean that nothing was handed over. The message counts
        // records from 1.
        if (record == nullptr) {
            Complain(std::string("cannot read ") + info.FileName + " " + info.RecordWord + " " +
                     std::to_string(n + 1) + ": " + LastFileError());
            return false;
        }
        if (!HoldsItem(module, record)) continue;
        Item item;
        (void)ItemOfRecord(module, record, item); // it holds one

        item.Uid() = ItemUid(identity, module, n);
        visit(n, item);
    }
    return true;
}

// Title, date and kind are carried over from the page; only the description and the summary taken
// from it are replaced.
CalendarItem PageItemOfLines(const CalendarItem& page, const std::vector<std::string>& lines) {
    CalendarItem item = page;
    item.Description.clear();
    for (std::size_t i = 0; i < lines.size(); ++i)
        item.Description += (i > 0 ? "\n" : "") + Utf8Of(lines[i]);
    item.Summary = FirstLine(item.Description);
    return item;
}

bool VisitStoredItems(Module module, const std::string& identity, const ItemStore& store,
                      const StoredItemVisit& visit) {
    return VisitItems(module, identity, [&](int64_t record, Item& item) {
        bool shared = false;
        // Entries that share the page only raise the flag. An entry that does not share it gives
        // the item its own UID and origin in place of those VisitItems set.
        for (const auto& [uid, stored] : store.OfRecord(module, record)) {
            shared = shared || stored->Shares;
            if (stored->Shares) continue;
            item.Uid() = uid;
            (item.IsContact ? item.Contact.Origin : item.Calendar.Origin) = stored->Origin;
        }
        if (!shared || module != Module::Calendar) {
            visit(record, item, nullptr);
            return;
        }
        // The description is UTF-8 by now, while PartsOf is given the page's lines in code page
        // 437, so they are converted back first.
        std::vector<std::string> lines;
        for (std::string_view line : SplitAt(item.Calendar.Description, '\n'))
            lines.push_back(FitToCp437(line, BodySize).Bytes); // back as it was read
        while (!lines.empty() && lines.back().empty()) lines.pop_back();
        std::vector<std::string> uids;
        const PageParts parts = store.PartsOf(record, lines, uids);
        // uids and parts.Shares run in parallel, and each UID is expected to be found in the
        // store. The lines pointer refers to the local parts, so a visitor must copy what it wants
        // to keep.
        for (std::size_t i = 0; i < uids.size(); ++i) {
            Item share;
            share.Calendar = PageItemOfLines(item.Calendar, parts.Shares[i]);
            share.Calendar.Uid = uids[i];
            share.Calendar.Origin = store.Find(uids[i])->Origin;
            visit(record, share, &parts.Shares[i]);
        }
        if (!AnyText(parts.Own)) return;
        item.Calendar = PageItemOfLines(item.Calendar, parts.Own);
        // The loop over the store may have put another entry's UID and origin on this item; the
        // page's own text goes out under the UID of its record, with no origin.
        item.Calendar.Uid = ItemUid(identity, module, record);
        item.Calendar.Origin.clear();
        visit(record, item, nullptr);
    });
}
