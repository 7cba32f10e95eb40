// export: the data files in the open formats, streamed record by record.
#include "app/DataCommands.h"
#include "app/DataOutput.h"
#include "exchange/Csv.h"
#include "exchange/ICalendar.h"
#include "exchange/VCard.h"
#include "host/Host.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <deque>
#include <map>
#include <set>

namespace {

// The value picks the writer in Exporter::Run: Csv and Vdir have their own, and the other three
// share Stream, which branches on the value again for each item.
enum class Format { Vcf, Ics, Csv, Txt, Vdir };

struct FormatInfo {
    Format Id;
    const char* Name;
    bool NeedsFolder; // --output names a directory
};

// The command line is compared with these names exactly, so "CSV" finds nothing. ExportCommand's
// two complaints spell the list out again and have to follow a change made here.
constexpr FormatInfo Formats[] = {
    {Format::Vcf, "vcf", false}, {Format::Ics, "ics", false},  {Format::Csv, "csv", true},
    {Format::Txt, "txt", false}, {Format::Vdir, "vdir", true},
};

// Import knows a note CSV by these four names in this order, whatever their case, and NoteRowItem
// takes the fields by position. A change here has to be made there as well.
constexpr const char* NoteCsvHeader[] = {"UID", "Date", "Title", "Text"};

// The DTSTAMP of every component of this export: now, in UTC.
std::string StampNow() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[32];
    // The Z marks the time as UTC, which is why gmtime_r filled the fields and not a local
    // conversion.
    std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &utc);
    return text;
}

// The date column of a note CSV, in the forms NoteRowItem scans on import: year-month-day for a
// dated item, "--03-09" for a reminder on 9 March, and empty for an item whose year is 0.
std::string IsoDate(const CalendarItem& item) {
    char text[16];
    // The kind is tested before the year, so a reminder goes out without a year even when its Year
    // is set. Import tells a reminder by the leading dashes.
    if (item.Kind == CalendarKind::Reminder)
        std::snprintf(text, sizeof text, "--%02d-%02d", item.Month, item.Day);
    else if (item.Year != 0)
        std::snprintf(text, sizeof text, "%04d-%02d-%02d", item.Year, item.Month, item.Day);
    else
        text[0] = '\0';
    return text;
}

// The modules an ics or vdir export carries: every one but the phone book.
bool IsCalendarModule(Module module) {
    return InfoOf(module).Format == Codec::ICalendar;
}

// A page the calendar never shows is still exported, without a date, and said.
void SayUndated(Module module, int64_t record, const CalendarItem& item) {
    // Only an item that ended up as a journal entry can have lost its date. The notices below go
    // to standard error because the export itself may be going to standard output.
    if (item.Kind != CalendarKind::Journal) return;
    if (module == Module::Calendar)
        std::fprintf(stderr,
                     "paperlantern-data: calendar page %lld \"%s\": the title is no date; "
                     "exported without one\n",
                     static_cast<long long>(record + 1), item.Title.c_str());
    if (module == Module::Reminders)
        std::fprintf(stderr,
                     "paperlantern-data: reminder %lld \"%s\": no date can be read from "
                     "it; exported without one\n",
                     static_cast<long long>(record + 1), item.Title.c_str());
}

// One item of a txt export: a heading line, the description if there is one, and a blank line.
// Records count from 0 and are shown from 1, so an undated calendar page at record 4 titled "Misc"
// is headed "Page 5 (no date) Misc".
std::string TextBlock(Module module, int64_t record, const CalendarItem& item) {
    std::string text;
    switch (module) {
    case Module::Calendar:
        text = item.Kind == CalendarKind::Page
                   ? "Page " + item.Title
                   : "Page " + std::to_string(record + 1) + " (no date) " + item.Title;
        break;
    case Module::Journal: text = "Page " + std::to_string(record + 1); break;
    case Module::Note: text = "Note pad"; break;
    default: text = std::to_string(record + 1) + ". " + item.Title; break;
    }
    text += "\n";
    if (!item.Description.empty()) text += item.Description + "\n";
    return text + "\n";
}

std::string ContactBlock(const ContactItem& contact) {
    // The phone book's form, label for label.
    std::string text = "NAME    " + contact.Name + "\nPHONE   " + contact.Phone + "\nSTREET  " +
                       contact.Street + "\nCITY    " + contact.City + "\nSTATE   " + contact.State +
                       "\nZIP     " + contact.Zip + "\n";
    // Eight blanks, the width of the labels above, put the notes in the same column as the values.
    for (const std::string& line : contact.Notes) text += "        " + line + "\n";
    return text + "\n";
}

// One export run. The identity and the stamp are fixed at construction, so the items of all
// modules carry the same ones. Run returns false when something could not be read or written, but
// the writers mostly carry on with the other modules, so output may exist after a false.
class Exporter {
  public:
    Exporter(Format format, std::string identity, std::string output)
        : Kind(format), Identity(std::move(identity)), Path(std::move(output)), Stamp(StampNow()) {}

    bool Run(const std::vector<Module>& modules);

  private:
    bool Stream(const std::vector<Module>& modules);
    bool CsvFiles(const std::vector<Module>& modules);
    // One module's folder of a vdir: its item files as this export writes them, and what the
    // folder held before.
    struct VdirFolder {
        Module Id = Module::Phone;
        // Stays open until the end of Vdir: writing uses it, and the staged removals point to it.
        Folder In;
        // Collected while the module is read and written only after every module has been visited,
        // so a vdir export holds all its texts in memory.
        std::vector<std::pair<std::string, std::string>> Files; // name, text
        // The listing from before the first write; it is not updated as files are written.
        std::map<std::string, FolderEntry> Entries;             // by name
    };
    bool Vdir(const std::vector<Module>& modules);
    bool VdirFile(const VdirFolder& folder, const std::string& name, const std::string& text);
    void PruneVdir(const VdirFolder& folder, const char* extension,
                   std::vector<StagedRemoval>& removals);

    Format Kind;
    // Handed to VisitItems for the UIDs, and compared by PruneVdir with the identity inside a
    // file's name.
    std::string Identity;
    // May be empty only for the formats Stream writes; ExportCommand refuses csv and vdir without
    // a folder.
    std::string Path;
    std::string Stamp;
};

bool Exporter::Run(const std::vector<Module>& modules) {
    switch (Kind) {
    case Format::Csv: return CsvFiles(modules);
    case Format::Vdir: return Vdir(modules);
    default: return Stream(modules);
    }
}

// vcf, ics and txt: one file, or standard output.
bool Exporter::Stream(const std::vector<Module>& modules) {
    Output out;
    if (!out.Open(Path)) return false;
    bool ok = true;
    // The head and the foot enclose the components of all modules, so an ics export is a single
    // calendar.
    if (Kind == Format::Ics) out.Write(CalendarHead());
    for (Module module : modules) {
        const bool contacts = InfoOf(module).Format == Codec::VCard;
        // With no --module the list holds every module, so those the format cannot carry are
        // passed over here without a word.
        if ((contacts && Kind == Format::Ics) || (!contacts && Kind == Format::Vcf)) continue;
        if (Kind == Format::Txt && !contacts)
            out.Write(std::string("== ") + InfoOf(module).Name + " ==\n\n");
        // The visit stands left of the && so that a module that failed does not keep the later
        // ones from being exported.
        ok = VisitItems(module, Identity,
                        [&](int64_t record, Item& item) {
                            if (Kind == Format::Vcf) {
                                out.Write(WriteVCard(item.Contact));
                            } else if (Kind == Format::Ics) {
                                SayUndated(module, record, item.Calendar);
                                out.Write(CalendarComponent(item.Calendar, Stamp));
                            } else {
                                out.Write(contacts ? ContactBlock(item.Contact)
                                                   : TextBlock(module, record, item.Calendar));
                            }
                        }) &&
             ok;
    }
    if (Kind == Format::Ics) out.Write(CalendarFoot());
    // Close comes first so that it runs after a failed read too, and its own failure counts.
    return out.Close() && ok;
}

bool Exporter::CsvFiles(const std::vector<Module>& modules) {
    if (!MakeFolder(Path)) return false;
    bool ok = true;
    for (Module module : modules) {
        Output out;
        // A file that cannot be opened ends the export at once, while a module that cannot be read
        // only makes the result false.
        if (!out.Open(Path + "/" + InfoOf(module).Name + ".csv")) return false;
        const bool contacts = InfoOf(module).Format == Codec::VCard;
        // Written before any item, so a module without items still gets a file with its header
        // row.
        out.Write(CsvRow(contacts ? ContactCsvHeader()
                                  : std::vector<std::string>{std::begin(NoteCsvHeader),
                                                             std::end(NoteCsvHeader)}));
        ok = VisitItems(module, Identity,
                        [&](int64_t, Item& item) {
                            out.Write(CsvRow(
                                contacts ? ContactCsvFields(item.Contact)
                                         : std::vector<std::string>{
                                               item.Calendar.Uid, IsoDate(item.Calendar),
                                               item.Calendar.Title, item.Calendar.Description}));
                        }) &&
             ok;
        ok = out.Close() && ok;
    }
    return ok;
}

// The item's file, written only when it differs from what the file holds, so that a tool
// watching the folder sees only real changes; never through a symbolic link.
bool Exporter::VdirFile(const VdirFolder& folder, const std::string& name,
                        const std::string& text) {
    const std::string path = folder.In.Path + "/" + name;
    if (auto entry = folder.Entries.find(name); entry != folder.Entries.end()) {
        if (entry->second.Kind != EntryKind::File) {
            Complain(path +
                     (entry->second.Kind == EntryKind::Link ? " is a symbolic link"
                                                            : " is not a regular file") +
                     "; left alone");
            return false;
        }
        std::string old;
        // The size from the listing spares reading a file that must differ. A file that cannot be
        // read back counts as different and is written anew.
        if (entry->second.Size == text.size() &&
            ReadFileIn(folder.In, name, old, MostItemFile) == DosOk && old == text)
            return true;
    }
    // The text is staged, written and flushed before the commit puts it under its name. Each step
    // runs only if the one before succeeded, so code keeps the first failure; the discard runs on
    // both outcomes.
    StagedFile staged;
    int code = StageFileIn(staged, folder.In, name, false);
    if (code == DosOk) code = StagedWrite(staged, 0, text.data(), text.size());
    if (code == DosOk) code = FlushStaged(staged);
    if (code == DosOk) code = CommitStaged(staged);
    DiscardStaged(staged);
    if (code == DosOk) return true;
    Complain("cannot write " + path + ": " + LastFileError());
    return false;
}

// Files of this data set's module that no item was written to: items gone from the data.
void Exporter::PruneVdir(const VdirFolder& folder, const char* extension,
                         std::vector<StagedRemoval>& removals) {
    std::set<std::string> written;
    for (const auto& [name, text] : folder.Files) written.insert(name);
    const std::string ext = extension;
    for (const auto& [name, entry] : folder.Entries) {
        // A symbolic link or anything but a file is never ours to remove.
        if (entry.Kind != EntryKind::File || name.size() <= ext.size() ||
            name.compare(name.size() - ext.size(), ext.size(), ext) != 0 ||
            written.count(name) != 0)
            continue;
        std::string identity;
        Module owner{};
        int64_t record = 0;
        // The name without its extension must read as a UID of this data set and this module.
        // Files another tool added, or another data set's export left in the same folder,
        // therefore stay.
        if (ReadItemUid(name.substr(0, name.size() - ext.size()), identity, owner, record) &&
            identity == Identity && owner == folder.Id)
            removals.push_back({&folder.In, name});
    }
}

// Works in passes: each module's folder is opened and listed and its items are turned into texts;
// then the files are written; then the files of vanished items are removed together. Trouble with
// one module leaves it out and makes the result false, while the others go on.
bool Exporter::Vdir(const std::vector<Module>& modules) {
    Folder root;
    if (!OpenOrMakeFolder(Path, root)) return false;
    std::vector<FolderEntry> top;
    if (ListFolder(root, top) != DosOk) {
        Complain("cannot list " + Path + ": " + LastFileError());
        CloseFolder(root);
        return false;
    }
    bool ok = true;
    // A deque, because removals keep pointers to the folders' In members: adding or dropping an
    // element at the end leaves the others where they are, which a growing vector would not.
    std::deque<VdirFolder> folders;
    std::vector<StagedRemoval> removals;
    for (Module module : modules) {
        const std::string path = Path + "/" + InfoOf(module).Name;
        const auto there = std::find_if(top.begin(), top.end(), [&](const FolderEntry& entry) {
            return entry.Name == InfoOf(module).Name;
        });
        // Checked against the listing before the folder is opened, so a link is refused even when
        // it leads to a folder.
        if (there != top.end() && there->Kind != EntryKind::Folder) {
            Complain(path +
                     (there->Kind == EntryKind::Link ? " is a symbolic link" : " is not a folder") +
                     "; left alone");
            ok = false;
            continue;
        }
        VdirFolder& folder = folders.emplace_back();
        folder.Id = module;
        if (OpenSubfolder(folder.In, root, InfoOf(module).Name, true) != DosOk) {
            Complain("cannot make " + path + ": " + LastFileError());
            ok = false;
            folders.pop_back();
            continue;
        }
        std::vector<FolderEntry> entries;
        if (ListFolder(folder.In, entries) != DosOk) {
            Complain("cannot list " + path + ": " + LastFileError());
            ok = false;
            CloseFolder(folder.In);
            folders.pop_back();
            continue;
        }
        // The move is only carried out by the assignment, after the map has copied the name as its
        // key.
        for (FolderEntry& entry : entries) folder.Entries[entry.Name] = std::move(entry);
        const char* extension = InfoOf(module).Extension;
        const bool read = VisitItems(module, Identity, [&](int64_t record, Item& item) {
            if (item.IsContact) {
                folder.Files.emplace_back(item.Uid() + extension, WriteVCard(item.Contact));
                return;
            }
            SayUndated(module, record, item.Calendar);
            folder.Files.emplace_back(item.Uid() + extension, CalendarOfOne(item.Calendar, Stamp));
        });
        // Only a module read whole says which items are gone.
        if (read) PruneVdir(folder, extension, removals);
        ok = ok && read;
    }
    // The removals are one change through the data directory's commit journal, which is the
    // lock holder's alone: taken before the first file is written.
    if (!removals.empty()) LockDataDirectory();
    // VdirFile stands left of the && so that one file that fails does not stop the rest.
    for (const VdirFolder& folder : folders)
        for (const auto& [name, text] : folder.Files) ok = VdirFile(folder, name, text) && ok;
    if (!removals.empty() && CommitTogether({}, removals) != DosOk) {
        Complain("cannot remove the files of items gone from the data under " + Path + ": " +
                 LastFileError());
        ok = false;
    }
    // Only now, since the removals just committed reach their folders through these handles.
    for (VdirFolder& folder : folders) CloseFolder(folder.In);
    CloseFolder(root);
    return ok;
}

} // namespace

bool ExportIdentity(std::string& identity) {
    // An identity that is there but cannot be read is no missing one: the UIDs made without
    // it would be another data set's.
    const int code = ReadDataSetIdentity(identity);
    // A missing file is the one failure let through; it leads to a new identity below.
    if (code != DosOk && code != DosFileNotFound) {
        Complain(std::string("cannot read ") + IdentityFileName + ": " + LastFileError() +
                 "; nothing was changed");
        return false;
    }
    if (code == DosFileNotFound) identity = DataSetIdentity(true);
    // Empty here means that no identity could be kept, and the path then stands in for it. That is
    // said but does not stop the export.
    if (!identity.empty()) return true;
    // Without a file of its own, the identity comes from where the data is.
    Complain(std::string("cannot keep an identity in ") + IdentityFileName +
             " of the data directory; the UIDs are made from its path");
    identity = IdentityOfPath(DataDirectoryName());
    return true;
}

// The words, the modules and the calendar codec are all checked before ExportIdentity, which may
// create the identity file, so a command refused for its words leaves none behind.
int ExportCommand(const Words& words) {
    ParsedWords parsed;
    if (!ParseWords(words, {{"--module", true}, {"--output", true}}, parsed)) return ExitFailed;
    if (parsed.Rest.size() != 1) {
        Complain("export wants one FORMAT: vcf, ics, csv, txt or vdir (see export --help)");
        return ExitFailed;
    }
    const FormatInfo* format = nullptr;
    for (const FormatInfo& f : Formats)
        if (parsed.Rest[0] == f.Name) format = &f;
    if (format == nullptr) {
        Complain("no format " + parsed.Rest[0] + ": vcf, ics, csv, txt or vdir");
        return ExitFailed;
    }
    std::vector<Module> modules;
    if (!ModulesNamed(parsed, modules)) return ExitFailed;
    // No --module means all modules, the phone book included, so the two checks on modules below
    // can only refuse a list the user named.
    if (modules.empty())
        for (const ModuleInfo& info : Modules) modules.push_back(info.Id);
    const std::string output = FromStart(parsed.Value("--output"));
    if (format->NeedsFolder && output.empty()) {
        Complain(std::string("export ") + format->Name + " needs --output DIR");
        return ExitFailed;
    }
    // For "--module note" alone, Stream would pass over the only module and write no card. Note
    // modules named beside phone are accepted and skipped there.
    if (format->Id == Format::Vcf &&
        std::find(modules.begin(), modules.end(), Module::Phone) == modules.end()) {
        Complain("vcf holds the phone book only: add --module phone");
        return ExitFailed;
    }
    if (format->Id == Format::Ics &&
        std::none_of(modules.begin(), modules.end(), IsCalendarModule)) {
        Complain("ics holds no phone book: export it as vcf");
        return ExitFailed;
    }
    std::string why;
    const bool calendars = std::any_of(modules.begin(), modules.end(), IsCalendarModule);
    // The codec is asked for only when components will be written: csv and txt do without it, and
    // so does a vdir of the phone book alone.
    if ((format->Id == Format::Ics || (format->Id == Format::Vdir && calendars)) &&
        !CalendarCodecReady(why)) {
        Complain("iCalendar cannot be written: " + why);
        return ExitFailed;
    }
    std::string identity;
    if (!ExportIdentity(identity)) return ExitFailed;
    Exporter exporter(format->Id, identity, output);
    return exporter.Run(modules) ? ExitDone : ExitFailed;
}
