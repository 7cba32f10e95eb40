// import: vCards, CSV and iCalendar into the data files. Each input file is read in blocks
// and each item is placed as soon as it has been read, with its report, so that the memory an
// import takes is that of its largest item, whatever the files' sizes. Every file the import
// changes is built as a copy beside it; only when all of them are whole and flushed are they
// renamed over the originals (together with the data set's identity, when the import takes
// one), so an import that fails part way leaves the data as it was.
#include "app/DataCommands.h"
#include "exchange/Csv.h"
#include "exchange/ICalendar.h"
#include "exchange/VCard.h"
#include "model/Placing.h"
#include "model/Records.h"
#include "storage/DateTexts.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>

namespace {

constexpr std::size_t ReadBlock = 1024 * 1024;       // bytes of an input file read at a time
constexpr std::size_t MostOpeningLook = 1024 * 1024; // how far the look for the first word goes
constexpr std::size_t OpeningWord = 16;              // characters of the first word looked at
constexpr int MostFolderDepth = 3; // a vdir is two deep: the folder and one per collection
constexpr std::string_view Utf8Bom = "\xEF\xBB\xBF";
constexpr std::size_t NoteCsvColumns = 4; // our note export's: UID, Date, Title, Text

// Changes only the ASCII letters, whatever the locale, and leaves bytes of other characters alone.
std::string Lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// The ending has to be given in lower case, since only the text is lowered before they are
// compared.
bool EndsWith(const std::string& text, const char* end) {
    const std::size_t n = std::strlen(end);
    return text.size() >= n && Lower(text.substr(text.size() - n)) == end;
}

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
    std::string word(text.substr(at, OpeningWord));
    for (char& c : word)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return word;
}

// A row of our own export of a note module (UID, Date, Title, Text) as an item.
ImportItem NoteRowItem(std::vector<std::string> row, const std::string& source, Module fallback) {
    row.resize(NoteCsvColumns);
    ImportItem item;
    item.Source = source;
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
    return item;
}

// Whether a header row is our own export's of a note module.
bool IsNoteCsvHeader(const std::vector<std::string>& row) {
    return row.size() >= NoteCsvColumns && Lower(row[0]) == "uid" && Lower(row[1]) == "date" &&
           Lower(row[2]) == "title" && Lower(row[3]) == "text";
}

// The module a note CSV's rows without our UID belong to, by the file's name as our export
// names it.
Module NoteCsvModule(const std::string& fileName) {
    std::string base = fileName.substr(fileName.rfind('/') + 1);
    base = Lower(base.substr(0, base.size() - std::strlen(".csv")));
    Module fallback = Module::Journal;
    if (!ModuleNamed(base, fallback) || fallback == Module::Phone) fallback = Module::Journal;
    return fallback;
}

} // namespace

namespace {

// Whether any module's file holds an item (false, said, when one cannot be read): an import
// into a data directory that holds none takes the identity of the export it reads, so that
// the export comes back record for record.
bool HoldsItems(bool& any) {
    any = false;
    for (const ModuleInfo& info : Modules)
        if (!any && !VisitItems(info.Id, "", [&](int64_t, Item&) { any = true; })) return false;
    return true;
}

// A path as the report names it: from where the program was started, when it lies below.
std::string Shown(const std::string& path) {
    return path.rfind(StartDirectory + "/", 0) == 0 ? path.substr(StartDirectory.size() + 1) : path;
}

// An import under way: the files of the path read one after another in blocks, each item
// placed as soon as it is read and its report written at once.
class Import {
  public:
    Import(Importer& importer, std::vector<std::string>& placing, const std::vector<Module>& only)
        : Placer(importer), Placing(placing), Only(only) {}
    ~Import() {
        CloseFolder(Top);
        (void)DosClose(TopFile); // only read
    }
    Import(const Import&) = delete;
    Import& operator=(const Import&) = delete;

    // The file or folder at path opened; false (said) when it cannot be.
    bool Open(const std::string& path);
    // Its items read and placed, with mayAdopt the identity of the first UID of ours taken;
    // false (said) when something could not be read or placed.
    bool Run(bool mayAdopt);

    bool Skipped = false; // a file was no format we read, or an entry was left out
    std::string Adopted;  // the identity taken from the export read

  private:
    bool Walk(const Folder& folder, int depth);
    bool ReadFile(DosFile& file, const std::string& path);
    bool ReadCards(DosFile& file, std::string start, bool ended, const std::string& shown);
    bool ReadEvents(DosFile& file, std::string start, bool ended, const std::string& shown);
    bool ReadCsv(DosFile& file, std::string start, bool ended, const std::string& shown);
    // The next block of the file added to text; ended at the end of the file.
    bool More(DosFile& file, std::string& text, bool& ended, const std::string& shown);
    // start, then the rest of the file block by block, given to read until stop is set.
    bool Stream(DosFile& file, std::string start, bool ended, const std::string& shown,
                const std::function<void(std::string_view)>& read, const bool& stop);
    bool Place(ImportItem& item);
    // The readers' report lines so far, each naming its file.
    void Tell(const std::string& shown, std::vector<std::string>& lines);
    void Say(const std::string& line) { std::printf("%s\n", line.c_str()); }
    bool CannotRead(const std::string& shown);

    Importer& Placer;
    std::vector<std::string>& Placing; // the placing's report, written after each item
    std::vector<std::string> Parsed;   // the readers' report, written with its file's name
    const std::vector<Module>& Only;
    bool MayAdopt = false;
    bool Failed = false;
    std::string Path; // as opened
    bool IsFolder = false;
    Folder Top;
    DosFile TopFile;
};

bool Import::Open(const std::string& path) {
    Path = path;
    const int code = OpenFolder(Top, path);
    if (code == DosOk) {
        IsFolder = true;
        return true;
    }
    const std::string why = LastFileError();
    if (code == DosPathNotFound) { // no folder: a file, then
        const int fileCode = DosOpenForReading(TopFile, path);
        if (fileCode == DosOk) return true;
        // Opened, but no regular file: a pipe, a device.
        const bool other = fileCode == DosAccessDenied && LastFileError() == why;
        Complain("cannot read " + Shown(path) + ": " +
                 (other ? std::string("it is neither a file nor a folder") : LastFileError()));
        return false;
    }
    Complain("cannot read " + Shown(path) + ": " + why);
    return false;
}

bool Import::Run(bool mayAdopt) {
    MayAdopt = mayAdopt;
    const bool ok = IsFolder ? Walk(Top, 0) : ReadFile(TopFile, Path);
    return ok && !Failed;
}

bool Import::CannotRead(const std::string& shown) {
    Complain("cannot read " + shown + ": " + LastFileError() + "; nothing was changed");
    Failed = true;
    return false;
}

bool Import::Walk(const Folder& folder, int depth) {
    std::vector<FolderEntry> entries;
    if (ListFolder(folder, entries) != DosOk) return CannotRead(Shown(folder.Path));
    std::sort(entries.begin(), entries.end(),
              [](const FolderEntry& a, const FolderEntry& b) { return a.Name < b.Name; });
    for (const FolderEntry& entry : entries) {
        if (entry.Name[0] == '.') continue; // a vdir's own files, an editor's
        const std::string path = folder.Path + "/" + entry.Name;
        const std::string shown = Shown(path);
        bool ok = true;
        switch (entry.Kind) {
        case EntryKind::File: {
            // Named by the path: the listing has just shown a file there, not a link.
            DosFile file;
            if (DosOpenForReading(file, path) != DosOk) return CannotRead(shown);
            ok = ReadFile(file, path);
            (void)DosClose(file); // only read
            break;
        }
        case EntryKind::Folder: {
            if (depth >= MostFolderDepth) {
                Say(shown + ": a folder more than " + std::to_string(MostFolderDepth) +
                    " deep; left out");
                Skipped = true;
                break;
            }
            Folder inner;
            if (OpenSubfolder(inner, folder, entry.Name, false) != DosOk) return CannotRead(shown);
            ok = Walk(inner, depth + 1);
            CloseFolder(inner);
            break;
        }
        case EntryKind::Link:
            Say(shown + ": a symbolic link; left out, not followed");
            Skipped = true;
            break;
        case EntryKind::Other:
            Say(shown + ": neither a file nor a folder; left out");
            Skipped = true;
            break;
        }
        if (!ok) return false;
    }
    return true;
}

bool Import::More(DosFile& file, std::string& text, bool& ended, const std::string& shown) {
    const std::size_t old = text.size();
    text.resize(old + ReadBlock);
    std::size_t got = 0;
    const int code = DosRead(file, text.data() + old, ReadBlock, got);
    text.resize(old + got);
    if (code != DosOk) return CannotRead(shown);
    ended = got == 0;
    return true;
}

bool Import::Stream(DosFile& file, std::string start, bool ended, const std::string& shown,
                    const std::function<void(std::string_view)>& read, const bool& stop) {
    if (!start.empty()) read(start);
    start = std::string(); // its memory goes
    std::string block;
    while (!ended && !stop && !Failed) {
        block.clear();
        if (!More(file, block, ended, shown)) return false;
        if (!block.empty()) read(block);
    }
    return !Failed;
}

bool Import::ReadFile(DosFile& file, const std::string& path) {
    const std::string shown = Shown(path);
    // Enough of the start to tell the format by its first word.
    std::string start;
    bool ended = false;
    while (!ended && start.size() < MostOpeningLook) {
        const std::size_t at = OpeningAt(start);
        if (at != std::string_view::npos && start.size() - at >= OpeningWord) break;
        if (!More(file, start, ended, shown)) return false;
    }
    const std::string opening = Opening(start);
    if (opening.rfind("BEGIN:VCARD", 0) == 0)
        return ReadCards(file, std::move(start), ended, shown);
    if (opening.rfind("BEGIN:VCALENDAR", 0) == 0)
        return ReadEvents(file, std::move(start), ended, shown);
    if (EndsWith(path, ".csv")) return ReadCsv(file, std::move(start), ended, shown);
    Say(shown + ": neither vCard, iCalendar nor CSV; left out");
    Skipped = true;
    return true;
}

bool Import::ReadCards(DosFile& file, std::string start, bool ended, const std::string& shown) {
    // A file of one card names it alone, a file of more each card by its number: the first
    // waits for a second.
    std::optional<ImportItem> first;
    std::vector<std::string> firstLines;
    std::size_t cards = 0;
    VCardReading reading(Parsed, [&](ContactItem& contact, std::size_t card) {
        if (Failed) return;
        ImportItem item;
        item.IsContact = true;
        item.Contact = std::move(contact);
        item.Source = shown + " card " + std::to_string(card);
        if (++cards == 1) {
            first = std::move(item);
            firstLines.swap(Parsed);
            return;
        }
        if (cards == 2) {
            Tell(shown, firstLines);
            Place(*first);
            first.reset();
        }
        Tell(shown, Parsed);
        Place(item);
    });
    const bool stop = false;
    if (!Stream(
            file, std::move(start), ended, shown,
            [&](std::string_view piece) { reading.Read(piece); }, stop))
        return false;
    reading.End();
    if (first && !Failed) {
        first->Source = shown;
        Tell(shown, firstLines);
        Place(*first);
    }
    Tell(shown, Parsed);
    return !Failed;
}

bool Import::ReadEvents(DosFile& file, std::string start, bool ended, const std::string& shown) {
    if (std::string why; !CalendarCodecReady(why)) {
        Complain("cannot read " + shown + ": " + why + "; nothing was changed");
        Failed = true;
        return false;
    }
    CalendarReading reading(Parsed, [&](CalendarItem& component) {
        if (Failed) return;
        ImportItem item;
        item.Calendar = std::move(component);
        item.Source = shown;
        Tell(shown, Parsed);
        Place(item);
    });
    const bool stop = false;
    if (!Stream(
            file, std::move(start), ended, shown,
            [&](std::string_view piece) { reading.Read(piece); }, stop))
        return false;
    reading.End();
    Tell(shown, Parsed);
    return !Failed;
}

bool Import::ReadCsv(DosFile& file, std::string start, bool ended, const std::string& shown) {
    CsvRows rows;
    std::vector<std::string> row;
    int rowNumber = 0, contacts = 0; // the header is row 1
    bool notes = false, stop = false;
    Module fallback = Module::Journal;
    ContactCsvReading contactRows;
    // Every whole row so far: the header decides what the others are.
    const auto take = [&] {
        while (!Failed && !stop && rows.Next(row)) {
            if (++rowNumber == 1) {
                if (IsNoteCsvHeader(row)) {
                    notes = true;
                    fallback = NoteCsvModule(shown);
                } else if (!contactRows.Header(row, Parsed)) {
                    Skipped = stop = true; // none of ours, and no address book's
                }
                continue;
            }
            if (notes) {
                ImportItem item = NoteRowItem(
                    std::move(row), shown + " row " + std::to_string(rowNumber), fallback);
                Place(item);
                continue;
            }
            ImportItem item;
            if (!contactRows.Row(row, rowNumber, item.Contact, Parsed)) continue;
            item.IsContact = true;
            item.Source = shown + " contact " + std::to_string(++contacts);
            Tell(shown, Parsed);
            Place(item);
        }
    };
    if (!Stream(
            file, std::move(start), ended, shown,
            [&](std::string_view piece) {
                rows.Add(piece);
                take();
            },
            stop))
        return false;
    if (!stop) {
        rows.End();
        take();
    }
    if (rowNumber == 0) {
        Parsed.push_back("no header row: the text is empty");
        Skipped = true;
    }
    Tell(shown, Parsed);
    return !Failed;
}

void Import::Tell(const std::string& shown, std::vector<std::string>& lines) {
    for (const std::string& line : lines) Say(shown + ": " + line);
    lines.clear();
}

bool Import::Place(ImportItem& item) {
    if (Failed) return false;
    if (MayAdopt && Adopted.empty()) {
        std::string identity;
        Module owner{};
        int64_t record = 0;
        if (ReadItemUid(item.Uid(), identity, owner, record)) {
            Adopted = identity;
            Placer.AdoptIdentity(identity);
        }
    }
    int64_t record = -1;
    const Module module = Placer.TargetOf(item, record);
    if (!Only.empty() && std::find(Only.begin(), Only.end(), module) == Only.end()) return true;
    int64_t placed = -1;
    const bool ok = Placer.Place(item, -1, module, placed);
    for (const std::string& line : Placing) Say(line);
    Placing.clear();
    if (!ok) Failed = true; // said where it failed
    return ok;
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
    std::vector<std::string> placing;
    ChangedFiles files;
    Importer importer(files, "", placing);
    Import import(importer, placing, only);
    if (!import.Open(FromStart(parsed.Rest[0]))) return ExitFailed;
    if (!dryRun && !TakeDataDirectory(true)) return ExitFailed;
    std::string identity;
    const int identityRead = ReadDataSetIdentity(identity);
    if (identityRead != DosOk && identityRead != DosFileNotFound) {
        Complain(std::string("cannot read ") + IdentityFileName + ": " + LastFileError() +
                 "; nothing was changed");
        return ExitFailed;
    }
    bool holdsItems = true;
    if (identityRead == DosFileNotFound && !HoldsItems(holdsItems)) {
        Complain("nothing was changed");
        return ExitFailed;
    }
    importer.AdoptIdentity(identity);
    const bool ok = import.Run(identityRead == DosFileNotFound && !holdsItems);
    // A report that could not be written is no import the user knows of: nothing changes.
    const bool reported = std::fflush(stdout) == 0 && std::ferror(stdout) == 0;
    if (!ok) return ExitFailed; // said
    if (!reported) {
        Complain("cannot write the report: nothing was changed");
        return ExitFailed;
    }
    if (dryRun) {
        files.Discard();
    } else {
        // The identity the import took lands with the records that carry it.
        StagedFile identityFile;
        std::vector<StagedFile*> others;
        if (!import.Adopted.empty()) {
            const int code = StageDataSetIdentity(identityFile, import.Adopted);
            if (code != DosOk) {
                Complain(std::string("cannot write ") + IdentityFileName + ": " +
                         (code == DosAccessDenied ? "it is there already, or cannot be written"
                                                  : LastFileError()) +
                         "; nothing was changed");
                files.Discard();
                return ExitFailed;
            }
            others.push_back(&identityFile);
        }
        if (!files.Commit(others)) return ExitFailed; // said
    }
    std::printf("%s%d added, %d updated, %d left out\n", dryRun ? "dry run: " : "", importer.Added,
                importer.Updated, importer.Left);
    if (std::fflush(stdout) != 0) {
        Complain(dryRun ? "cannot write the report"
                        : "the import was made, but its last report "
                          "line could not be written");
        return ExitFailed;
    }
    return import.Skipped || importer.Left > 0 ? ExitFindings : ExitDone;
}
