/*
 * Turns the data set's fixed-size records in the PC's character set into UTF-8 contacts and
 * calendar items, and such items back into record fields. Reading goes through VisitContacts and
 * VisitNoteItems, which scan a module's file, pass over empty records, convert the rest and hand
 * each to a callback with a UID. The UID joins the data set's identity, the module's name and the
 * record number, so the identity has to be known before a visit starts. For writing, EntryOf
 * builds a phone entry, while a page's text goes through FittedLines and then SetBodyLines, with a
 * FitReport collecting what was changed or cut. The Modules table gives both the identity code and
 * the scans their names, files and limits.
 */
#include "exchange/DataSet.h"

#include "pc/Clock.h"
#include "pc/CodePage437.h"
#include "storage/DateTexts.h"
#include "storage/RecordFile.h"
#include "text/CharacterFit.h"

#include <algorithm>

#include <cstdio>
#include <cstring>
#include <sys/random.h>

// InfoOf indexes this table by the enum's value, so the rows must stand in the order of Module. A
// line width of 0 means the module has no page body: BodyLines steps by the width and would never
// advance with it. Slots of 0 means that VisitNoteItems sets no limit on the records.
const std::array<ModuleInfo, 7> Modules = {{
    // module, name, file, records at creation, line width, first item record, slots
    {Module::Phone, "phone", "HPHONE.dat", 1, 0, 0, 0},
    {Module::Calendar, "calendar", "HAPPOINT.dat", 2, 49, 1, 0}, // today's page is looked
                                                                 // for from record 1 on
    {Module::Reminders, "reminders", "HREMIND.DAT", 16, 54, 0, ListSlots},
    {Module::Todo, "todo", "HTODO.DAT", 16, 54, 0, ListSlots},
    {Module::Facts, "facts", "HFACTS.DAT", 16, 54, 0, ListSlots},
    {Module::Journal, "journal", "HJOURNAL.DAT", 1, 54, 0, 0},
    {Module::Note, "note", "Hnote.dat", 1, 54, 0, 1},
}};

namespace {

// Sixteen random bytes at two digits each, or two 64-bit hashes at sixteen digits each.
constexpr std::size_t IdentityDigits = 32;
constexpr std::size_t NoteLineCount = 6;
constexpr const char* ReminderSeparator = " - "; // between a reminder's date and description

// Lower case only, as the identities made here are written, so that an identity has one spelling
// and can be compared as text.
bool IsHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

std::string Utf8Of(std::string_view cp437) {
    return Cp437ToUtf8(cp437);
}

template <std::size_t Capacity> std::string Utf8Of(const LengthText<Capacity>& text) {
    return Cp437ToUtf8(TextOf(text));
}

// Both fillers count as blank, and so does an empty text.
bool IsBlank(std::string_view bytes) {
    for (char c : bytes)
        if (c != ' ' && c != '\0') return false;
    return true;
}

// The whole field is zeroed first, so nothing of a longer earlier text stays behind a shorter one.
template <std::size_t Capacity> void Store(LengthText<Capacity>& text, const std::string& bytes) {
    std::memset(&text, 0, sizeof text);
    SetText(text, bytes);
}

} // namespace

const ModuleInfo& InfoOf(Module module) {
    return Modules[static_cast<std::size_t>(module)];
}

// Names match exactly, case included; module is left as it was when none does.
bool ModuleNamed(std::string_view name, Module& module) {
    for (const ModuleInfo& info : Modules)
        if (name == info.Name) {
            module = info.Id;
            return true;
        }
    return false;
}

bool IsIdentity(std::string_view text) {
    if (text.size() != IdentityDigits) return false;
    for (char c : text)
        if (!IsHexDigit(c)) return false;
    return true;
}

// DosOk with an empty identity means the file was read but holds no valid one; a missing file
// comes back as its own code, which DataSetIdentity relies on. The size limit leaves room for the
// digits and a CR LF.
int ReadDataSetIdentity(std::string& identity) {
    identity.clear();
    std::string text;
    const int code = ReadWholeFile(IdentityFileName, text, IdentityDigits + 2);
    if (code != DosOk) return code;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    if (IsIdentity(text)) identity = text;
    return DosOk;
}

std::string DataSetIdentity(bool makeIt) {
    std::string identity;
    const int code = ReadDataSetIdentity(identity);
    // Only a data set without the file gets a new identity: one that cannot be read now has
    // one all the same.
    if (code != DosFileNotFound || !makeIt) return identity;
    unsigned char bytes[IdentityDigits / 2];
    // Too few random bytes count as a failure: the result is empty, and nothing has been written
    // yet.
    if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) return {};
    static const char digits[] = "0123456789abcdef";
    // High half first: the byte 0x3F becomes "3f".
    for (unsigned char b : bytes) {
        identity.push_back(digits[b >> 4]);
        identity.push_back(digits[b & 0xF]);
    }
    // An identity that could not be stored is not handed out, since the next run would make a
    // different one and the UIDs would no longer match.
    return WriteDataSetIdentity(identity) ? identity : std::string();
}

// On DosOk the staged file is the caller's to commit or discard; once staging has succeeded, a
// later failure here discards it before returning.
int StageDataSetIdentity(StagedFile& staged, const std::string& identity) {
    if (int code = StageFile(staged, IdentityFileName, false); code != DosOk) return code;
    // Made only where there is none: an identity that exists is never replaced.
    if (staged.Existed) {
        DiscardStaged(staged);
        return DosAccessDenied;
    }
    // ReadDataSetIdentity strips this line end again.
    const std::string line = identity + "\n";
    if (int code = StagedWrite(staged, 0, line.data(), line.size()); code != DosOk) {
        DiscardStaged(staged);
        return code;
    }
    return DosOk;
}

bool WriteDataSetIdentity(const std::string& identity) {
    StagedFile staged;
    if (StageDataSetIdentity(staged, identity) != DosOk) return false;
    if (CommitStaged(staged) == DosOk) return true;
    DiscardStaged(staged);
    return false;
}

uint64_t TextHash(std::string_view text) {
    constexpr uint64_t Basis = 14695981039346656037ull, Prime = 1099511628211ull; // FNV-1a 64
    uint64_t h = Basis;
    for (char c : text) {
        // Through uint8_t because char may be signed: a byte from 0x80 up would otherwise be
        // sign-extended and change the upper bits of the hash too.
        h ^= static_cast<uint8_t>(c);
        h *= Prime;
    }
    return h;
}

// Nothing is stored: the same path gives the same identity each time, and a data set reached by
// another path gets another. The second half hashes the path behind a fixed prefix, so that it
// differs from the first; together they fill the 32 digits that IsIdentity asks for.
std::string IdentityOfPath(const std::string& path) {
    char text[IdentityDigits + 1];
    std::snprintf(text, sizeof text, "%016llx%016llx",
                  static_cast<unsigned long long>(TextHash(path)),
                  static_cast<unsigned long long>(TextHash("paperlantern-data " + path)));
    return text;
}

// The record number counts from 0, so the first phone entry ends in "-phone-0", while the error
// messages below count from 1. ReadItemUid takes this form apart and must change with it.
std::string ItemUid(const std::string& identity, Module module, int64_t record) {
    return identity + "-" + InfoOf(module).Name + "-" + std::to_string(record);
}

// Accepts just what ItemUid writes. When it returns false, identity and record are untouched, but
// module may already be set.
bool ReadItemUid(std::string_view uid, std::string& identity, Module& module, int64_t& record) {
    if (uid.size() < IdentityDigits + 2 || uid[IdentityDigits] != '-') return false;
    if (!IsIdentity(uid.substr(0, IdentityDigits))) return false;
    const std::string_view rest = uid.substr(IdentityDigits + 1);
    const std::size_t dash = rest.rfind('-');
    if (dash == std::string_view::npos || !ModuleNamed(rest.substr(0, dash), module)) return false;
    const std::string_view digits = rest.substr(dash + 1);
    constexpr std::size_t MostDigits = 12;
    // A leading zero is refused so that a record has one UID: "0" and "70" pass, "007" does not.
    // Twelve digits at most keep the value far below the limit of int64_t.
    if (digits.empty() || digits.size() > MostDigits || (digits.size() > 1 && digits[0] == '0'))
        return false;
    int64_t value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    identity = std::string(uid.substr(0, IdentityDigits));
    record = value;
    return true;
}

// A missing file counts as readable: the module simply has no items yet.
bool Readable(const RecordScan& scan, std::string_view fileName) {
    const int code = scan.Error();
    if (code == DosOk || code == DosFileNotFound) return true;
    std::fprintf(stderr, "paperlantern-data: cannot read %s: %s\n", std::string(fileName).c_str(),
                 LastFileError().c_str());
    return false;
}

// A failure does not stop the loop, so the other modules are still cleaned up; the first error is
// the one returned.
int RemoveStaleDataCopies() {
    int code = DosOk;
    for (const ModuleInfo& info : Modules)
        if (int removed = RemoveStaleReplacements(info.FileName); removed != DosOk && code == DosOk)
            code = removed;
    return code;
}

// The name alone decides: an entry with a phone number but no name is free, and VisitContacts
// passes over it.
bool IsFreeEntry(const PhoneRecord& entry) {
    return entry.Name.Length == 0;
}

// Empty note lines are dropped from the end only, so the others keep their places: "a", "", "b"
// and three empty lines give three notes.
ContactItem ContactOf(const PhoneRecord& entry) {
    ContactItem contact;
    contact.Name = Utf8Of(entry.Name);
    contact.Phone = Utf8Of(entry.Phone);
    contact.Street = Utf8Of(entry.Street);
    contact.City = Utf8Of(entry.City);
    contact.State = Utf8Of(entry.State);
    contact.Zip = Utf8Of(entry.Zip);
    for (const LengthText<70>& line : entry.NoteLines) contact.Notes.push_back(Utf8Of(line));
    while (!contact.Notes.empty() && contact.Notes.back().empty()) contact.Notes.pop_back();
    return contact;
}

// The body's text starts at index 1; the byte at index 0 is not looked at.
bool IsBlankRecord(const NoteRecord& record) {
    return IsBlank(TextOf(record.Title)) &&
           IsBlank(std::string_view(record.Body + 1, BodySize - 1));
}

// Cuts the body into lines of width cells: at 54 they start at cells 1, 55 and 109. With the last
// text in cell 60 there are two lines, cells 1 to 54 and 55 to 60. Blanks at a line's end go,
// those at its start stay, and a blank line between others stays as an empty string, so that the
// lines keep their places. A blank body gives no lines.
std::vector<std::string> BodyLines(const NoteRecord& record, int width) {
    // Pages are mostly empty cells: only the lines up to the last cell with text are made.
    const auto blank = [](char c) { return c == ' ' || c == '\0'; };
    int last = BodySize - 1;
    while (last >= 1 && blank(record.Body[last])) --last;
    std::vector<std::string> lines;
    for (int start = 1; start <= last; start += width) {
        int end = std::min(start + width, last + 1);
        while (end > start && blank(record.Body[end - 1])) --end;
        std::string line(record.Body + start, record.Body + end);
        // Zero bytes between words are empty cells, so they become blanks before the conversion to
        // UTF-8.
        for (char& c : line)
            if (c == '\0') c = ' ';
        lines.push_back(line.empty() ? std::string() : Utf8Of(line));
    }
    return lines;
}

// Passes over empty lines: "\n\nab\ncd" gives "ab". A text without any other line gives an empty
// string.
std::string FirstLine(const std::string& text) {
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        if (end > start) return text.substr(start, end - start);
        start = end + 1;
    }
    return {};
}

std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) text += '\n';
        text += lines[i];
    }
    return text;
}

// Takes off the date that ReminderTitle puts in front: in "03/14 - Dentist" the slash is at 2 and
// the separator at 5, so the text from 8 on is left. A separator further in belongs to the
// description, so "Call A/B - later" comes back whole.
std::string ReminderDescription(std::string_view title) {
    const std::size_t slash = title.find('/');
    const std::size_t separator = title.find(ReminderSeparator);
    constexpr std::size_t MostDateCharacters = 5; // "mm/dd"
    if (slash == std::string_view::npos || separator == std::string_view::npos ||
        separator < slash || separator > MostDateCharacters)
        return std::string(title);
    return std::string(title.substr(separator + std::strlen(ReminderSeparator)));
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
        // A calendar record whose title is no date is still handed out, as a journal item with the
        // title as its summary.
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
        // A day the month lacks in ReminderBaseYear, or a month or day below 1, makes the item a
        // journal one, and its whole title stays the summary. Month and day are tested from below
        // before DaysInMonth is asked.
        if (month >= 1 && day >= 1 && day <= DaysInMonth(ReminderBaseYear, month)) {
            item.Kind = CalendarKind::Reminder;
            item.Year = ReminderBaseYear;
            item.Month = month;
            item.Day = day;
            // The date is cut off the title's original bytes, where a position is a character, and
            // the rest converted afterwards.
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

// Entries are visited in file order. A read error ends the scan with false after earlier entries
// have already been visited, so the caller must not take what it has gathered as complete.
bool VisitContacts(const std::string& identity, const ContactVisit& visit) {
    RecordScanOf<PhoneRecord> scan(PhoneFileName, RecordScan::Access::ReadOnly);
    if (!Readable(scan, PhoneFileName)) return false;
    // Entries in holes of a sparse file are free ones: passed over unread.
    for (int64_t n = scan.NextWithData(0); n < scan.Records(); n = scan.NextWithData(n + 1)) {
        const PhoneRecord* entry = scan.Read(n);
        if (entry == nullptr) {
            std::fprintf(stderr, "paperlantern-data: cannot read %s entry %lld: %s\n",
                         PhoneFileName, static_cast<long long>(n + 1), LastFileError().c_str());
            return false;
        }
        if (IsFreeEntry(*entry)) continue;
        ContactItem contact = ContactOf(*entry);
        contact.Uid = ItemUid(identity, Module::Phone, n);
        visit(n, contact);
    }
    return true;
}

bool VisitNoteItems(Module module, const std::string& identity, const NoteVisit& visit) {
    const ModuleInfo& info = InfoOf(module);
    RecordScanOf<NoteRecord> scan(info.FileName, RecordScan::Access::ReadOnly);
    if (!Readable(scan, info.FileName)) return false;
    // Records past a list's slots are not items, however long the file is: the note pad gives
    // record 0 at most.
    const int64_t records =
        info.Slots > 0 ? std::min<int64_t>(scan.Records(), info.Slots) : scan.Records();
    // Records in holes of a sparse file are blank: passed over unread.
    for (int64_t n = scan.NextWithData(0); n < records; n = scan.NextWithData(n + 1)) {
        const NoteRecord* record = scan.Read(n);
        if (record == nullptr) {
            std::fprintf(stderr, "paperlantern-data: cannot read %s record %lld: %s\n",
                         info.FileName, static_cast<long long>(n + 1), LastFileError().c_str());
            return false;
        }
        if (IsBlankRecord(*record)) continue;
        CalendarItem item = NoteItemOf(module, *record);
        item.Uid = ItemUid(identity, module, n);
        visit(n, item);
    }
    return true;
}

// Returns the bytes to store, and adds one report line for replaced characters and another for a
// cut; what names the field in both.
std::string FitReport::Fit(std::string_view utf8, std::size_t capacity, const std::string& what) {
    FittedText fitted = FitToCp437(utf8, capacity);
    if (!fitted.Replaced.empty())
        Lines.push_back(what + ": characters the PC character set lacks (" + fitted.Replaced +
                        ") took their nearest form");
    if (fitted.Cut) Lines.push_back(what + ": cut to " + std::to_string(capacity) + " characters");
    return fitted.Bytes;
}

// An empty name gives an entry that IsFreeEntry takes for a free one, so the caller has to provide
// a name.
PhoneRecord EntryOf(const ContactItem& contact, FitReport& fit, const std::string& what) {
    PhoneRecord entry;
    std::memset(&entry, 0, sizeof entry);
    // The capacity of Name serves all six fields, so none of the others may be smaller.
    constexpr std::size_t FieldCapacity = sizeof entry.Name.Chars;
    constexpr std::size_t NoteCapacity = sizeof entry.NoteLines[0].Chars;
    Store(entry.Name, fit.Fit(contact.Name, FieldCapacity, what + " name"));
    Store(entry.Phone, fit.Fit(contact.Phone, FieldCapacity, what + " phone"));
    Store(entry.Street, fit.Fit(contact.Street, FieldCapacity, what + " street"));
    Store(entry.City, fit.Fit(contact.City, FieldCapacity, what + " city"));
    Store(entry.State, fit.Fit(contact.State, FieldCapacity, what + " state"));
    Store(entry.Zip, fit.Fit(contact.Zip, FieldCapacity, what + " zip"));
    // Note lines past the sixth go into the sixth, each after a blank, until it is full.
    std::vector<std::string> notes = contact.Notes;
    // With eight notes, the sixth becomes "6th 7th 8th" and the first five stay. The joined line
    // may be longer than its field; the Fit below cuts it and reports that.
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

// Splits at CR LF, LF or a lone CR. A line end at the very end adds no empty line, so "a\nb\n"
// gives two lines, but an empty text gives one empty line.
std::vector<std::string> FittedLines(std::string_view utf8, FitReport& fit,
                                     const std::string& what) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start <= utf8.size()) {
        std::size_t end = utf8.find_first_of("\r\n", start);
        if (end == std::string_view::npos) end = utf8.size();
        // Fitted to the size of a whole body, not to a page's line: SetBodyLines does the
        // wrapping.
        lines.push_back(fit.Fit(utf8.substr(start, end - start), BodySize, what));
        if (end == utf8.size()) break;
        // CR LF is stepped over as one line end; taken as two it would put an empty line after
        // each line.
        start = end + (utf8[end] == '\r' && end + 1 < utf8.size() && utf8[end + 1] == '\n' ? 2 : 1);
        if (start == utf8.size()) break;
    }
    return lines;
}

// Lays the lines out as BodyLines reads them, so width must be the module's own line width and
// above 0. Lines must already be in the PC's character set, where a byte fills one cell.
void SetBodyLines(NoteRecord& record, const std::vector<std::string>& cp437Lines, int width,
                  FitReport& fit, const std::string& what) {
    const std::size_t w = static_cast<std::size_t>(width);
    std::vector<std::string> rows;
    bool carried = false;
    for (std::string line : cp437Lines) {
        while (line.size() > w) {
            // The search includes position w, so a word that ends right at the width stays on its
            // row. At a width of 10, "hello brave world" becomes "hello", "brave" and "world".
            std::size_t cut = line.rfind(' ', w);
            // With no blank, or just one at the start, the row is cut at the full width. A cut at
            // 0 would take nothing off the line, and the loop would not end.
            if (cut == std::string::npos || cut == 0) cut = w;
            rows.push_back(line.substr(0, cut));
            line.erase(0, cut);
            if (!line.empty() && line[0] == ' ' && cut < w) line.erase(0, 1);
            carried = true;
        }
        rows.push_back(line);
    }
    // Rounded up, because the last row may be a partial one: 100 places at width 54 make two rows,
    // the second 46 wide. Empty rows at the end are dropped next, so that they are not reported as
    // text cut.
    const std::size_t capacityRows = (BodySize - 1 + w - 1) / w;
    while (!rows.empty() && rows.back().empty()) rows.pop_back();
    // Clears what the page held, so that short rows leave no old text behind them; the byte at
    // index 0 is kept.
    std::memset(record.Body + 1, 0, BodySize - 1);
    bool cut = false;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const std::size_t start = 1 + r * w;
        if (r >= capacityRows) {
            cut = true;
            break;
        }
        // Less than w on a partial last row, which keeps the copy inside the body.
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

// ReminderTitle(3, 14, "Dentist") gives "03/14 - Dentist". Two digits each put the separator at
// position 5, the furthest at which ReminderDescription still accepts it. The title is not cut to
// its field here.
std::string ReminderTitle(int month, int day, std::string_view cp437Description) {
    auto twoDigits = [](int n) { return std::string(n < 10 ? "0" : "") + std::to_string(n); };
    return twoDigits(month) + "/" + twoDigits(day) + ReminderSeparator +
           std::string(cp437Description);
}
