// import: vCards, CSV and iCalendar into the data files. Every file the import changes is
// built as a copy beside it; only when all of them are whole and flushed are they renamed
// over the originals, so an import that fails part way leaves the data as it was.
#include "app/DataImport.h"
#include "app/DataCommands.h"
#include "exchange/Csv.h"
#include "exchange/ICalendar.h"
#include "exchange/VCard.h"
#include "storage/DateTexts.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>

namespace {

constexpr std::size_t MostInputFile = 256 * 1024 * 1024; // a bigger file is no address book
constexpr int MostFolderDepth = 3; // a vdir is two deep: the folder and one per collection
constexpr std::size_t TitleCapacity = sizeof(NoteRecord::Title.Chars);
// How far past a file's end a record of our own UID may lie: free entries between the last
// named ones, as an export of a book with gaps brings them.
constexpr int64_t MostRecordsPastTheEnd = 65536;

std::string Lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

bool EndsWith(const std::string& text, const char* end) {
    const std::size_t n = std::strlen(end);
    return text.size() >= n && Lower(text.substr(text.size() - n)) == end;
}

// The text's first word after a BOM and blanks, in capitals.
std::string Opening(const std::string& text) {
    std::size_t at = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    while (at < text.size() && (text[at] == ' ' || text[at] == '\r' || text[at] == '\n')) ++at;
    std::string word = text.substr(at, 16);
    for (char& c : word)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return word;
}

void ListFiles(const std::string& path, int depth, std::vector<std::string>& files) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) return;
    if (!S_ISDIR(info.st_mode)) {
        files.push_back(path);
        return;
    }
    if (depth > MostFolderDepth) return;
    DIR* dir = opendir(path.c_str());
    if (dir == nullptr) return;
    std::vector<std::string> names;
    while (dirent* entry = readdir(dir))
        if (entry->d_name[0] != '.') names.push_back(entry->d_name);
    closedir(dir);
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) ListFiles(path + "/" + name, depth + 1, files);
}

// Our own export of a note module: UID, Date, Title, Text.
bool ReadNoteCsv(const std::string& text, const std::string& fileName,
                 std::vector<ImportItem>& items) {
    CsvReader reader(text);
    std::vector<std::string> row;
    if (!reader.Next(row) || row.size() < 4 || Lower(row[0]) != "uid" || Lower(row[1]) != "date" ||
        Lower(row[2]) != "title" || Lower(row[3]) != "text")
        return false;
    // The module from the file's name, as our export names it, for rows without our UID.
    std::string base = fileName.substr(fileName.rfind('/') + 1);
    base = Lower(base.substr(0, base.size() - std::strlen(".csv")));
    Module fallback = Module::Journal;
    if (!ModuleNamed(base, fallback) || fallback == Module::Phone) fallback = Module::Journal;
    int line = 1;
    while (reader.Next(row)) {
        ++line;
        row.resize(4);
        ImportItem item;
        item.Source = fileName + " row " + std::to_string(line);
        item.Calendar.Uid = row[0];
        item.Calendar.Title = row[2];
        item.Calendar.Summary = row[2];
        item.Calendar.Description = row[3];
        int y = 0, m = 0, d = 0;
        if (std::sscanf(row[1].c_str(), "%4d-%2d-%2d", &y, &m, &d) == 3) {
            item.Calendar.Year = y;
            item.Calendar.Month = m;
            item.Calendar.Day = d;
        } else if (std::sscanf(row[1].c_str(), "--%2d-%2d", &m, &d) == 2) {
            item.Calendar.Kind = CalendarKind::Reminder;
            item.Calendar.Summary = ReminderDescription(row[2]);
            item.Calendar.Year = ReminderBaseYear;
            item.Calendar.Month = m;
            item.Calendar.Day = d;
        }
        item.IsContact = false;
        item.Fallback = fallback;
        item.HasFallback = true;
        if (item.Calendar.Kind != CalendarKind::Reminder)
            item.Calendar.Kind = fallback == Module::Calendar && y != 0 ? CalendarKind::Page
                                 : fallback == Module::Todo             ? CalendarKind::Todo
                                                                        : CalendarKind::Journal;
        // As the other formats have it: a dated page's or a journal page's summary is its first
        // line, a list's its title.
        if ((fallback == Module::Calendar && y != 0) || fallback == Module::Journal ||
            fallback == Module::Note)
            item.Calendar.Summary = FirstLine(row[3]);
        items.push_back(std::move(item));
    }
    return true;
}

} // namespace

bool ReadImportFiles(const std::string& path, std::vector<ImportItem>& items,
                     std::vector<std::string>& report, bool& skipped) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        Complain("cannot read " + path + ": " + std::strerror(errno));
        return false;
    }
    std::vector<std::string> files;
    ListFiles(path, 0, files);
    for (const std::string& file : files) {
        // Named in the report as on the command line.
        const std::string shown = file.rfind(StartDirectory + "/", 0) == 0
                                      ? file.substr(StartDirectory.size() + 1)
                                      : file;
        std::string text;
        if (int code = ReadWholeFile(file, text, MostInputFile); code != DosOk) {
            Complain("cannot read " + file + " (DOS error " + std::to_string(code) + ")");
            return false;
        }
        const std::string opening = Opening(text);
        std::vector<std::string> lines;
        if (opening.rfind("BEGIN:VCARD", 0) == 0) {
            std::vector<ContactItem> cards = ReadVCards(text, lines);
            for (std::size_t i = 0; i < cards.size(); ++i) {
                ImportItem item;
                item.IsContact = true;
                item.Contact = std::move(cards[i]);
                item.Source = cards.size() == 1 ? shown : shown + " card " + std::to_string(i + 1);
                items.push_back(std::move(item));
            }
        } else if (opening.rfind("BEGIN:VCALENDAR", 0) == 0) {
            if (std::string why; !CalendarCodecReady(why)) {
                Complain("cannot read " + shown + ": " + why);
                return false;
            }
            for (CalendarItem& component : ReadCalendar(text, lines)) {
                ImportItem item;
                item.IsContact = false;
                item.Calendar = std::move(component);
                item.Source = shown;
                items.push_back(std::move(item));
            }
        } else if (EndsWith(file, ".csv")) {
            if (!ReadNoteCsv(text, shown, items)) {
                std::vector<ContactItem> contacts;
                if (ReadContactCsv(text, contacts, lines)) {
                    int row = 1;
                    for (ContactItem& contact : contacts) {
                        ImportItem item;
                        item.IsContact = true;
                        item.Contact = std::move(contact);
                        item.Source = shown + " contact " + std::to_string(row++);
                        items.push_back(std::move(item));
                    }
                } else {
                    skipped = true;
                }
            }
        } else {
            report.push_back(shown + ": neither vCard, iCalendar nor CSV; left out");
            skipped = true;
        }
        for (const std::string& line : lines) report.push_back(shown + ": " + line);
    }
    return true;
}

// ---- The changed files ----

ChangedFiles::~ChangedFiles() {
    Discard();
}

uint32_t ChangedFiles::RecordSizeOf(Module module) {
    return module == Module::Phone ? PhoneRecordSize : NoteRecordSize;
}

ChangedFiles::File* ChangedFiles::Open(Module module) {
    if (auto it = Files.find(module); it != Files.end())
        return it->second.Failed ? nullptr : &it->second;
    File& file = Files[module];
    const ModuleInfo& info = InfoOf(module);
    file.RecordSize = RecordSizeOf(module);
    if (int code = StageFile(file.Staged, info.FileName, true); code != DosOk) {
        Complain(std::string("cannot change ") + info.FileName + " (DOS error " +
                 std::to_string(code) + "): nothing was changed");
        file.Failed = true;
        return nullptr;
    }
    uint64_t size = 0;
    if (StagedSize(file.Staged, size) != DosOk) {
        Complain(std::string("cannot read ") + info.FileName + ": " + LastFileError() +
                 "; nothing was changed");
        file.Failed = true;
        return nullptr;
    }
    if (!file.Staged.Existed) {
        // A file the organiser has not made yet: the empty records it starts with.
        const std::vector<uint8_t> empty(file.RecordSize, 0);
        for (int i = 0; i < info.CreatedRecords; ++i)
            if (StagedWrite(file.Staged, static_cast<uint64_t>(i) * file.RecordSize, empty.data(),
                            empty.size()) != DosOk) {
                Complain(std::string("cannot make ") + info.FileName + ": nothing was changed");
                file.Failed = true;
                return nullptr;
            }
        size = static_cast<uint64_t>(info.CreatedRecords) * file.RecordSize;
    }
    file.Whole = static_cast<int64_t>(size / file.RecordSize);
    // A part record at the end counts as one, so that no byte the file holds is written over.
    file.End = static_cast<int64_t>((size + file.RecordSize - 1) / file.RecordSize);
    return &file;
}

bool ChangedFiles::Read(Module module, int64_t n, void* record) {
    File* file = Open(module);
    if (file == nullptr || n < 0 || n >= file->Whole) return false;
    std::size_t got = 0;
    return StagedRead(file->Staged, static_cast<uint64_t>(n) * file->RecordSize, record,
                      file->RecordSize, got) == DosOk &&
           got == file->RecordSize;
}

int64_t ChangedFiles::Records(Module module) {
    File* file = Open(module);
    return file == nullptr ? 0 : file->Whole;
}

bool ChangedFiles::Write(Module module, int64_t n, const void* record) {
    File* file = Open(module);
    if (file == nullptr) return false;
    if (n >= file->Whole && n < file->End) n = file->End; // never over a part record
    // The records between the end and n: empty ones, as the file grows with zeros.
    if (n > file->End &&
        StagedCut(file->Staged, static_cast<uint64_t>(n) * file->RecordSize) != DosOk)
        return Fail(*file, module);
    if (StagedWrite(file->Staged, static_cast<uint64_t>(n) * file->RecordSize, record,
                    file->RecordSize) != DosOk)
        return Fail(*file, module);
    if (n >= file->End) {
        file->End = n + 1;
        file->Whole = file->End;
    }
    return true;
}

int64_t ChangedFiles::Append(Module module, const void* record) {
    File* file = Open(module);
    if (file == nullptr) return -1;
    const int64_t n = file->End;
    return Write(module, n, record) ? n : -1;
}

bool ChangedFiles::Fail(File& file, Module module) {
    file.Failed = true;
    Complain(std::string("cannot write ") + InfoOf(module).FileName + ": nothing was changed");
    return false;
}

bool ChangedFiles::Commit(const std::vector<StagedFile*>& others,
                          const std::vector<StagedRemoval>& removals) {
    std::vector<StagedFile*> staged;
    for (auto& [module, file] : Files) {
        if (file.Failed) {
            Discard();
            for (StagedFile* other : others) DiscardStaged(*other);
            return false; // said when it failed
        }
        staged.push_back(&file.Staged);
    }
    staged.insert(staged.end(), others.begin(), others.end());
    if (CommitTogether(staged, removals) == DosOk) return true;
    Complain("cannot write the data files: " + LastFileError() + "; " +
             (CommitJournalLeft() ? "the change is finished by the next program that opens "
                                    "the data directory"
                                  : "nothing was changed"));
    return false;
}

void ChangedFiles::Discard() {
    for (auto& [module, file] : Files) DiscardStaged(file.Staged);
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

int64_t Importer::FreeSlot(Module module) {
    const ModuleInfo& info = InfoOf(module);
    int64_t& next = NextFree[module];
    const int64_t records = Files.Records(module);
    const int64_t last = info.Slots > 0 ? std::min<int64_t>(records, info.Slots) : records;
    for (; next < last; ++next) {
        if (module == Module::Phone) {
            PhoneRecord entry;
            if (Files.Read(module, next, &entry) && IsFreeEntry(entry)) return next++;
        } else {
            NoteRecord record;
            if (Files.Read(module, next, &record) && IsBlankRecord(record)) return next++;
        }
    }
    return -1;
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
    if (record < 0 && OwnRecord(item.Contact.Uid, module, record) && module != Module::Phone)
        record = -1;
    if (record >= 0) {
        if (!Files.Write(Module::Phone, record, &entry)) return false;
        Say(item.Source + ": phone entry " + std::to_string(record + 1) + " updated (" +
            contact.Name + ")");
        ++Updated;
        return true;
    }
    record = FreeSlot(Module::Phone);
    record = record >= 0 ? (Files.Write(Module::Phone, record, &entry) ? record : -1)
                         : Files.Append(Module::Phone, &entry);
    if (record < 0) return false;
    Say(item.Source + ": phone entry " + std::to_string(record + 1) + " added (" + contact.Name +
        ")");
    ++Added;
    return true;
}

Module Importer::TargetOf(const ImportItem& item, int64_t& record) const {
    Module module = Module::Calendar;
    record = -1;
    if (OwnRecord(item.Calendar.Uid, module, record) && module != Module::Phone) return module;
    record = -1;
    if (item.HasFallback && item.Fallback != Module::Calendar && item.Fallback != Module::Phone)
        return item.Fallback;
    switch (item.Calendar.Kind) {
    case CalendarKind::Page: return Module::Calendar;
    case CalendarKind::Reminder: return Module::Reminders;
    case CalendarKind::Todo: return Module::Todo;
    case CalendarKind::Journal: break;
    }
    return Module::Journal;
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
        // One of ours: the record is the item again.
        Files.Read(module, record, &page); // keeps the never-shown place 0 where it was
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
        if (PageOf.empty() && !PagesRead) FindPages();
        const std::vector<std::string> lines = LinesFrom(c, what);
        if (auto it = PageOf.find(dateText); it != PageOf.end()) {
            Files.Read(module, it->second, &page);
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
        record = FreeSlot(module);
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

void Importer::FindPages() {
    PagesRead = true;
    const int64_t records = Files.Records(Module::Calendar);
    NoteRecord page;
    for (int64_t n = InfoOf(Module::Calendar).FirstRecord; n < records; ++n)
        if (Files.Read(Module::Calendar, n, &page)) PageOf.emplace(TextOf(page.Title), n);
}

void Importer::Say(const std::string& line) {
    Report.push_back(line);
}

// ---- The command ----

namespace {

// Whether any module's file holds an item: an import into a data directory that holds none
// takes the identity of the export it reads, so that the export comes back record for record.
bool HoldsItems() {
    bool any = false;
    VisitContacts("", [&](int64_t, ContactItem&) { any = true; });
    for (const ModuleInfo& info : Modules)
        if (info.Id != Module::Phone && !any)
            VisitNoteItems(info.Id, "", [&](int64_t, CalendarItem&) { any = true; });
    return any;
}

std::string IdentityOfItems(const std::vector<ImportItem>& items) {
    for (const ImportItem& item : items) {
        std::string identity;
        Module module{};
        int64_t record = 0;
        if (ReadItemUid(item.IsContact ? item.Contact.Uid : item.Calendar.Uid, identity, module,
                        record))
            return identity;
    }
    return {};
}

} // namespace

int ImportCommand(const Words& words) {
    ParsedWords parsed;
    if (!ParseWords(words, {{"--module", true}, {"--dry-run", false}}, parsed)) return ExitFailed;
    if (parsed.Rest.size() != 1) {
        Complain("import wants one FILE or DIR (see import --help)");
        return ExitFailed;
    }
    std::vector<Module> only;
    if (!ModulesNamed(parsed, only)) return ExitFailed;
    const bool dryRun = parsed.Has("--dry-run");
    std::vector<ImportItem> items;
    std::vector<std::string> report;
    bool skipped = false;
    if (!ReadImportFiles(FromStart(parsed.Rest[0]), items, report, skipped)) return ExitFailed;
    if (!dryRun) {
        if (!TakeDataDirectory(true)) return ExitFailed;
    }
    std::string identity = DataSetIdentity(false);
    std::string adopted;
    if (identity.empty() && !HoldsItems()) adopted = identity = IdentityOfItems(items);

    ChangedFiles files;
    Importer importer(files, identity, report);
    bool ok = true;
    for (const ImportItem& item : items) {
        int64_t record = -1;
        Module module = Module::Phone;
        if (!item.IsContact) module = importer.TargetOf(item, record);
        if (!only.empty() && std::find(only.begin(), only.end(), module) == only.end()) continue;
        int64_t placed = -1;
        ok = (item.IsContact ? importer.Contact(item, -1, placed)
                             : importer.Note(item, -1, module, placed)) &&
             ok;
        if (!ok) break;
    }
    for (const std::string& line : report) std::printf("%s\n", line.c_str());
    std::printf("%s%d added, %d updated, %d left out\n", dryRun ? "dry run: " : "", importer.Added,
                importer.Updated, importer.Left);
    // A report that could not be written is no import the user knows of: nothing changes.
    if (!ok || std::fflush(stdout) != 0) return ExitFailed;
    if (dryRun) {
        files.Discard();
    } else {
        if (!files.Commit()) return ExitFailed;
        if (!adopted.empty()) WriteDataSetIdentity(adopted);
    }
    return skipped || importer.Left > 0 ? ExitFindings : ExitDone;
}
