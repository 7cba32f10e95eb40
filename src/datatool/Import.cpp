// import: vCards, CSV and iCalendar into the data files. Each input file is read in blocks
// and each item is placed as soon as it has been read, with its report, so that the memory an
// import takes is that of its largest item, whatever the files' sizes. Every file the import
// changes is built as a copy beside it; only when all of them are whole and flushed are they
// renamed over the originals (together with the data set's identity, when the import takes
// one), so an import that fails part way leaves the data as it was.
#include "datatool/Commands.h"
#include "datatool/ItemFiles.h"
#include "exchange/Csv.h"
#include "exchange/ICalendar.h"
#include "model/Identity.h"
#include "model/ItemStore.h"
#include "model/Placing.h"
#include "model/Records.h"
#include "text/Ascii.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <optional>

namespace {

constexpr std::size_t ReadBlock = 1024 * 1024; // bytes of an input file read at a time
constexpr int MostFolderDepth = 3; // a vdir is two deep: the folder and one per collection

// The names --encoding and --delimiter take, as the user writes them (in any case).
struct EncodingName {
    std::string_view Name;
    CsvEncoding Is;
};
constexpr EncodingName EncodingNames[] = {{"utf-8", CsvEncoding::Utf8},
                                          {"utf-16", CsvEncoding::Utf16},
                                          {"windows-1252", CsvEncoding::Windows1252}};
struct SeparatorWord {
    std::string_view Name;
    char Is;
};
constexpr SeparatorWord SeparatorWords[] = {
    {"comma", CommaSeparator}, {"semicolon", SemicolonSeparator}, {"tab", TabSeparator}};

// How CSV files are read, as the options tell; false (said) for a name neither takes.
bool CsvChoicesOf(const ParsedWords& parsed, CsvChoices& choices) {
    const auto pick = [&](const char* option, const auto& table, auto& chosen) {
        if (!parsed.Has(option)) return true;
        const std::string value = parsed.Value(option);
        std::string names;
        for (std::size_t i = 0; i < std::size(table); ++i) {
            if (EqualsNoCase(value, table[i].Name)) {
                chosen = table[i].Is;
                return true;
            }
            names += std::string(i == 0                      ? ""
                                 : i + 1 == std::size(table) ? " or "
                                                             : ", ") +
                     std::string(table[i].Name);
        }
        Complain(std::string(option) + " takes " + names + ", not " + value);
        return false;
    };
    return pick("--encoding", EncodingNames, choices.Encoding) &&
           pick("--delimiter", SeparatorWords, choices.Separator);
}

// Whether any module's file holds an item (false, said, when one cannot be read): an import
// into a data directory that holds none takes the identity of the export it reads, so that
// the export comes back record for record.
bool HoldsItems(bool& any) {
    any = false;
    for (const ModuleInfo& info : Modules)
        if (!any && !VisitItems(info.Id, "", [&](int64_t, Item&) { any = true; })) return false;
    return true;
}

// An import under way: the files of the path read one after another in blocks, each item
// placed as soon as it is read and its report written at once.
class Import {
  public:
    Import(Importer& importer, std::vector<std::string>& placing, const std::vector<Module>& only,
           const CsvChoices& csv)
        : Placer(importer), Placing(placing), Only(only), Csv(csv) {}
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
    bool ReadItems(DosFile& file, FileFormat format, std::string start, bool ended,
                   const std::string& shown);
    // The next block of the file added to text; ended at the end of the file.
    bool More(DosFile& file, std::string& text, bool& ended, const std::string& shown);
    // start, then the rest of the file block by block, given to the reading until it is done.
    bool Stream(DosFile& file, std::string start, bool ended, const std::string& shown,
                ItemFileReading& reading);
    // A card of a vCard file: a file of one card names it alone, a file of more each card by
    // its number, so the first waits for a second.
    void TakeCard(ImportItem& item, const std::string& shown);
    bool Place(ImportItem& item);
    // The readers' report lines so far, each naming its file.
    void Tell(const std::string& shown, std::vector<std::string>& lines);
    void Say(const std::string& line) { std::printf("%s\n", line.c_str()); }
    bool CannotRead(const std::string& shown);

    Importer& Placer;
    std::vector<std::string>& Placing; // the placing's report, written after each item
    std::vector<std::string> Parsed;   // the readers' report, written with its file's name
    const std::vector<Module>& Only;
    const CsvChoices& Csv;
    bool MayAdopt = false;
    bool Failed = false;
    std::size_t Cards = 0;               // of the vCard file being read
    std::optional<ImportItem> First;     // its first card, while it may be the only one
    std::vector<std::string> FirstLines; // the report lines of the first card
    std::string Path;                    // as opened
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
                    ItemFileReading& reading) {
    if (!start.empty()) reading.Read(start);
    start = std::string(); // its memory goes
    std::string block;
    while (!ended && !reading.Done() && !Failed) {
        block.clear();
        if (!More(file, block, ended, shown)) return false;
        if (!block.empty()) reading.Read(block);
    }
    return !Failed;
}

bool Import::ReadFile(DosFile& file, const std::string& path) {
    const std::string shown = Shown(path);
    // Enough of the start to tell the format by its first word.
    std::string start;
    bool ended = false;
    while (!ended && start.size() < MostOpeningLook && !OpeningTold(start))
        if (!More(file, start, ended, shown)) return false;
    const FileFormat format = FormatOf(start, path);
    if (format == FileFormat::None) {
        Say(shown + ": neither vCard, iCalendar nor CSV; left out");
        Skipped = true;
        return true;
    }
    return ReadItems(file, format, std::move(start), ended, shown);
}

bool Import::ReadItems(DosFile& file, FileFormat format, std::string start, bool ended,
                       const std::string& shown) {
    if (std::string why; format == FileFormat::ICalendar && !CalendarCodecReady(why)) {
        Complain("cannot read " + shown + ": " + why + "; nothing was changed");
        Failed = true;
        return false;
    }
    Cards = 0;
    First.reset();
    FirstLines.clear();
    ItemFileReading reading(
        format, shown, Parsed,
        [&](ImportItem& item) {
            if (Failed) return;
            if (format == FileFormat::VCard) return TakeCard(item, shown);
            Tell(shown, Parsed);
            Place(item);
        },
        Csv);
    if (!Stream(file, std::move(start), ended, shown, reading)) return false;
    reading.End();
    if (std::string why; reading.Failed(why)) {
        Tell(shown, Parsed);
        Complain("cannot read " + shown + ": " + why + "; nothing was changed");
        Failed = true;
        return false;
    }
    if (First && !Failed) {
        First->Source = shown;
        Tell(shown, FirstLines);
        Place(*First);
    }
    Skipped = Skipped || reading.Skipped();
    Tell(shown, Parsed);
    return !Failed;
}

void Import::TakeCard(ImportItem& item, const std::string& shown) {
    if (++Cards == 1) {
        First = std::move(item);
        FirstLines.swap(Parsed);
        return;
    }
    if (Cards == 2) {
        Tell(shown, FirstLines);
        Place(*First);
        First.reset();
    }
    Tell(shown, Parsed);
    Place(item);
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
    if (!ParseWords(
            words,
            {{"--module", true}, {"--dry-run", false}, {"--encoding", true}, {"--delimiter", true}},
            parsed) ||
        !OneWordLeft(parsed, "import", "FILE or DIR"))
        return ExitFailed;
    std::vector<Module> only;
    CsvChoices csv;
    if (!ModulesNamed(parsed, only) || !CsvChoicesOf(parsed, csv)) return ExitFailed;
    const bool dryRun = parsed.Has("--dry-run");
    std::vector<std::string> placing;
    ChangedFiles files;
    Importer importer(files, "", placing);
    Import import(importer, placing, only, csv);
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
    ItemStore store;
    if (!store.Read(placing)) return ExitFailed;
    importer.KeepIn(store);
    importer.MergeReimports([](Module module, const std::string& origin, ImportItem& item) {
        return ReadItemFile(FormatOf(InfoOf(module).Format), origin, "", item);
    });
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
        // What the store learnt of the items lands with them.
        StagedFile storeFile;
        bool storeStaged = false;
        if (!store.Stage(storeFile, storeStaged)) {
            files.Discard();
            return ExitFailed;
        }
        if (storeStaged) others.push_back(&storeFile);
        const bool committed = files.Commit(others);
        DiscardStaged(storeFile);
        if (!committed) return ExitFailed; // said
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
