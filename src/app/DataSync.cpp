// sync-out, sync-in and sync: the data files kept in step with a vdir (a folder of one file per
// item) that vdirsyncer keeps in step with a CalDAV/CardDAV server. A state file in the data
// directory remembers what was exchanged last, item by item, so that a change on one side is
// told from a change on the other. Each command changes the data files, the vdir's files and
// the state in one commit, and reads and writes nothing of the vdir through a symbolic link.
#include "app/DataCommands.h"
#include "app/DataOutput.h"
#include "exchange/ICalendar.h"
#include "exchange/VCard.h"
#include "model/Placing.h"
#include "storage/DateTexts.h"
#include "storage/Fields.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// The state in the data directory: its first line, the word of its last line (with the hash
// of all before it), the most it may hold, and the fields of each of its entries.
constexpr const char* StateFileName = ".paperlantern-sync";
constexpr const char* StateHeader = "paperlantern-sync 2";
// The state before it carried its vdir's real path and its hash.
constexpr const char* FirstStateHeader = "paperlantern-sync 1";
constexpr const char* StateEnd = "end";
constexpr std::size_t MostStateFile = 64 * 1024 * 1024;
constexpr std::size_t StateFields = 7;
constexpr std::size_t HashDigits = 16;              // a 64-bit hash in hexadecimal
constexpr std::size_t MostRecordDigits = 18;        // past any record a data file can hold
constexpr std::size_t MostConfigFile = 1024 * 1024; // a vdirsyncer configuration is far less
// The DTSTAMP of what the organiser writes: the data files keep no time of change, and the
// same item must always be the same text.
constexpr const char* FixedStamp = "20000101T000000Z";
// The hexadecimal digits of a file's hash that name the other version of a conflict.
constexpr std::size_t ConflictMarkDigits = 8;
// A hash no item text has: a pair whose two sides differ starts from it, so that the change
// rules see a change on both sides.
constexpr uint64_t UnknownHash = 0;

// The three collections and what the organiser keeps in each.
struct Collection {
    const char* Name;
    const char* Extension;
    std::vector<Module> Holds;
};
const Collection Folders[] = {
    {"contacts", ".vcf", {Module::Phone}},
    {"calendar", ".ics", {Module::Calendar, Module::Reminders}},
    {"tasks", ".ics", {Module::Todo}},
};
constexpr std::size_t CollectionCount = std::size(Folders); // the vdir's collections

// The folder that holds the module's items; none for a module that is not synced.
const Collection* CollectionHolding(Module module) {
    for (const Collection& folder : Folders)
        if (std::find(folder.Holds.begin(), folder.Holds.end(), module) != folder.Holds.end())
            return &folder;
    return nullptr;
}

std::size_t CollectionIndexOf(Module module) {
    const Collection* folder = CollectionHolding(module);
    return folder != nullptr ? static_cast<std::size_t>(folder - Folders) : 0;
}

const Collection& CollectionOf(Module module) {
    return Folders[CollectionIndexOf(module)];
}

bool Synced(Module module) {
    return CollectionHolding(module) != nullptr;
}

// The collection a path "collection/name" is in; CollectionCount for none.
std::size_t CollectionOfPath(const std::string& path) {
    for (std::size_t i = 0; i < CollectionCount; ++i)
        if (path.rfind(std::string(Folders[i].Name) + "/", 0) == 0) return i;
    return CollectionCount;
}

std::string NameOfPath(const std::string& path) {
    return path.substr(path.find('/') + 1);
}

bool IsItemFile(const std::string& name, const char* extension) {
    const std::size_t n = std::strlen(extension);
    return !name.empty() && name[0] != '.' && name.size() > n &&
           name.compare(name.size() - n, n, extension) == 0;
}

std::string HexOf(uint64_t value) {
    char text[HashDigits + 1];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}

// ---- The state ----

// What was exchanged last for one item.
struct Exchanged {
    Module Owner = Module::Phone;
    int64_t Record = 0;
    uint64_t DataHash = 0; // of the record's item as the organiser had it
    uint64_t FileHash = 0; // of the file as it was written or read
    bool Pushed = false;   // sync-out wrote the file since the last sync-in
    std::string File;      // collection/name in the vdir
};

struct State {
    std::map<std::string, Exchanged> Items; // by UID
    std::string Text;                       // the file as read: an unchanged state stays
};

bool IsHexDigit(char c) {
    return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}

bool ReadHash(const std::string& text, uint64_t& value) {
    if (text.size() != HashDigits || !std::all_of(text.begin(), text.end(), IsHexDigit))
        return false;
    value = std::strtoull(text.c_str(), nullptr, 16);
    return true;
}

bool ReadRecordNumber(const std::string& text, int64_t& value) {
    if (text.empty() || text.size() > MostRecordDigits ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    value = std::atoll(text.c_str());
    return true;
}

// One entry of the state, its fields checked: the file must be an item file of the
// collection that holds the module, named plainly (never a path out of it).
bool ReadEntry(const std::vector<std::string>& fields, std::string& uid, Exchanged& item) {
    if (fields.size() != StateFields || fields[0].empty() || !ModuleNamed(fields[1], item.Owner) ||
        !Synced(item.Owner) || !ReadRecordNumber(fields[2], item.Record) ||
        !ReadHash(fields[3], item.DataHash) || !ReadHash(fields[4], item.FileHash) ||
        (fields[5] != "0" && fields[5] != "1"))
        return false;
    item.Pushed = fields[5] == "1";
    uid = UnescapedField(fields[0]);
    item.File = UnescapedField(fields[6]);
    const Collection& folder = CollectionOf(item.Owner);
    const std::string name = NameOfPath(item.File);
    return CollectionOfPath(item.File) == CollectionIndexOf(item.Owner) && PlainName(name) &&
           IsItemFile(name, folder.Extension);
}

std::string StateText(const State& state, const std::string& vdir) {
    std::string text = std::string(StateHeader) + "\t" + EscapedField(vdir) + "\n";
    for (const auto& [uid, item] : state.Items)
        text += EscapedField(uid) + "\t" + InfoOf(item.Owner).Name + "\t" +
                std::to_string(item.Record) + "\t" + HexOf(item.DataHash) + "\t" +
                HexOf(item.FileHash) + "\t" + (item.Pushed ? "1" : "0") + "\t" +
                EscapedField(item.File) + "\n";
    return text + StateEnd + "\t" + HexOf(TextHash(text)) + "\n";
}

// The state of the vdir whose real path is given (empty: a vdir that is not there, whose
// state is taken as it is). A state that is damaged, cut short, of an older version or of
// another vdir is said and taken as lost: the vdir's files are paired with the records again.
// False (said) when it cannot be read.
bool ReadState(State& state, const std::string& vdir, const std::string& realPath,
               std::vector<std::string>& report) {
    const int code = ReadWholeFile(StateFileName, state.Text, MostStateFile);
    if (code == DosFileNotFound) return true;
    if (code != DosOk) {
        Complain(std::string("cannot read ") + StateFileName + ": " + LastFileError() +
                 "; nothing was changed");
        return false;
    }
    const std::string& text = state.Text;
    const auto lost = [&](const std::string& why) {
        report.push_back(std::string(StateFileName) + " " + why + ": the files of " + vdir +
                         " are paired with the records again");
        state.Items.clear();
        return true;
    };
    if (text.size() > MostStateFile) return lost("is too big to be ours");
    const std::size_t headerEnd = text.find('\n');
    const std::vector<std::string> header =
        SplitFields(text.substr(0, headerEnd == std::string::npos ? text.size() : headerEnd));
    if (header[0] == FirstStateHeader) return lost("was written by an older version");
    // The last line carries the hash of all before it: a state cut short or damaged fails it.
    const std::size_t endLine =
        text.size() >= 2 && text.back() == '\n' ? text.rfind('\n', text.size() - 2) : 0;
    if (header.size() != 2 || header[0] != StateHeader || headerEnd == std::string::npos ||
        endLine == std::string::npos || endLine < headerEnd ||
        text.substr(endLine + 1) !=
            std::string(StateEnd) + "\t" + HexOf(TextHash(text.substr(0, endLine + 1))) + "\n")
        return lost("is damaged or cut short");
    if (!realPath.empty() && UnescapedField(header[1]) != realPath)
        return lost("is the state of another vdir, " + UnescapedField(header[1]));
    int dropped = 0;
    std::set<std::pair<Module, int64_t>> records;
    std::set<std::string> files;
    for (std::size_t start = headerEnd + 1; start <= endLine;) {
        const std::size_t end = text.find('\n', start);
        std::string uid;
        Exchanged item;
        if (!ReadEntry(SplitFields(text.substr(start, end - start)), uid, item) ||
            state.Items.count(uid) != 0 || !records.insert({item.Owner, item.Record}).second ||
            !files.insert(item.File).second)
            ++dropped;
        else
            state.Items[uid] = item;
        start = end + 1;
    }
    if (dropped > 0)
        report.push_back(std::string(StateFileName) + ": " + std::to_string(dropped) +
                         " damaged entries dropped; their files are paired with the records "
                         "again");
    return true;
}

// The state as one file of the commit; nothing staged when it is what the file holds.
bool StageState(const State& state, const std::string& vdir, StagedFile& staged, bool& staging) {
    const std::string text = StateText(state, vdir);
    staging = text != state.Text;
    if (!staging) return true;
    int code = StageFile(staged, StateFileName, false);
    if (code == DosOk) code = StagedWrite(staged, 0, text.data(), text.size());
    if (code == DosOk) return true;
    Complain(std::string("cannot write ") + StateFileName + ": " + LastFileError() +
             "; nothing was changed");
    return false;
}

// ---- The organiser's items ----

using RecordKey = std::pair<Module, int64_t>;

// One item of the data files as the vdir holds it.
struct RecordItem : Item {
    uint64_t Hash = 0; // of its text, whatever its UID
};

std::string TextOf(Item item, const std::string& uid) {
    item.Uid() = uid;
    return item.IsContact ? WriteVCard(item.Contact) : CalendarOfOne(item.Calendar, FixedStamp);
}

// The hash an item's text has without its UID: the same item has it whatever its UID.
uint64_t HashOf(const Item& item) {
    return TextHash(TextOf(item, ""));
}

// A collection holds the items of its module's kind: pages without a date and reminders the
// start-up check cannot read stay out of the calendar.
bool Carried(Module module, const Item& item) {
    return item.IsContact || item.Calendar.Kind == InfoOf(module).Kind;
}

RecordItem ItemOf(const Item& from) {
    RecordItem item;
    static_cast<Item&>(item) = from;
    item.Uid().clear();
    item.Hash = HashOf(item);
    return item;
}

// What the vdir carries: phone entries, dated pages, reminders with a date, to-dos; read whole
// before anything is written, so that a data file that cannot be read never looks empty.
// False (said) when one cannot be read.
bool CollectRecords(std::map<RecordKey, RecordItem>& records, std::vector<std::string>& report) {
    bool ok = true;
    for (const ModuleInfo& info : Modules) {
        if (info.Collection == nullptr) continue;
        const Module module = info.Id;
        ok = ok && VisitItems(module, "", [&](int64_t record, Item& item) {
                 if (!Carried(module, item)) {
                     report.push_back(std::string(info.Name) + " record " +
                                      std::to_string(record + 1) + " \"" + item.Calendar.Title +
                                      "\" has no date and stays out of the calendar");
                     return;
                 }
                 records[{module, record}] = ItemOf(item);
             });
    }
    return ok;
}

// A synced module whose file is gone (moved, renamed, on a disk not mounted) would read as
// one whose items were all deleted, and they would go from the server too: refused.
bool SyncedFilesThere(const State& state) {
    std::set<Module> owners;
    for (const auto& [uid, item] : state.Items) owners.insert(item.Owner);
    for (Module owner : owners) {
        DosFile file;
        const int code = DosOpenForReading(file, InfoOf(owner).FileName);
        if (code == DosOk) {
            (void)DosClose(file); // only looked at
            continue;
        }
        if (code != DosFileNotFound)
            Complain(std::string("cannot read ") + InfoOf(owner).FileName + ": " + LastFileError() +
                     "; nothing was changed");
        else
            Complain(std::string(InfoOf(owner).FileName) +
                     " is not there, though the last sync took items from it: nothing is "
                     "synced until it is back (or " +
                     StateFileName + " is removed to start afresh)");
        return false;
    }
    return true;
}

// ---- The vdir ----

// An item file of the vdir, read.
struct VdirFile {
    std::size_t In = 0; // its collection
    std::string Path;   // collection/name, as the state keeps it
    std::string Text;
    uint64_t Hash = 0;
    ImportItem Item;
};

struct Vdir {
    Vdir() = default;
    ~Vdir() {
        for (Folder& folder : Collections) CloseFolder(folder);
        CloseFolder(Root);
    }
    Vdir(const Vdir&) = delete;
    Vdir& operator=(const Vdir&) = delete;

    std::string Path;     // as the user named it
    std::string RealPath; // every link resolved: the same folder by any path
    Folder Root;
    Folder Collections[CollectionCount];   // closed: not there
    std::map<std::string, VdirFile> Files; // by UID
    // Item files left alone (links, other kinds, too big, unreadable as items): never read,
    // written or taken for deleted.
    std::set<std::string> Held;
    std::set<std::string> Taken; // every entry's path, so that a new file takes a free name
    int LeftAlone = 0;
};

// The vdir's folders; with make, the vdir and its collections are made where they are not
// there. A collection that is a symbolic link or no folder is refused: nothing of the vdir is
// reached through a link. False (said) when they cannot be opened.
bool OpenVdir(Vdir& vdir, bool make) {
    if (make) {
        if (!OpenOrMakeFolder(vdir.Path, vdir.Root)) return false;
    } else if (int code = OpenFolder(vdir.Root, vdir.Path); code != DosOk) {
        if (code == DosFileNotFound) return true; // none of its collections is there
        Complain("cannot open " + vdir.Path + ": " + LastFileError() + "; nothing was changed");
        return false;
    }
    if (FolderRealPath(vdir.Root, vdir.RealPath) != DosOk) {
        Complain("cannot tell where " + vdir.Path + " is: " + LastFileError() +
                 "; nothing was changed");
        return false;
    }
    // What each collection is, as the vdir lists it: a link is never opened.
    std::vector<FolderEntry> entries;
    if (ListFolder(vdir.Root, entries) != DosOk) {
        Complain("cannot list " + vdir.Path + ": " + LastFileError() + "; nothing was changed");
        return false;
    }
    for (std::size_t i = 0; i < CollectionCount; ++i) {
        const std::string path = vdir.Path + "/" + Folders[i].Name;
        const auto entry = std::find_if(entries.begin(), entries.end(), [&](const FolderEntry& e) {
            return e.Name == Folders[i].Name;
        });
        if (entry == entries.end() && !make) continue; // not there
        if (entry != entries.end() && entry->Kind != EntryKind::Folder) {
            Complain(path +
                     (entry->Kind == EntryKind::Link ? " is a symbolic link" : " is not a folder") +
                     ": a collection is a folder of the vdir itself; nothing was changed");
            return false;
        }
        if (OpenSubfolder(vdir.Collections[i], vdir.Root, Folders[i].Name, make) != DosOk) {
            Complain("cannot open " + path + ": " + LastFileError() + "; nothing was changed");
            return false;
        }
    }
    return true;
}

// The temporary files a killed sync left in the collections; under the lock, after the
// commit a killed program left was finished (its journal may name them).
void RemoveTemporaries(const Vdir& vdir) {
    for (const Folder& folder : vdir.Collections)
        if (folder.Handle >= 0)
            (void)RemoveStaleTemporaries(folder); // one that stays is removed the next time
}

// The item of a file of the collection; false for a text that holds none.
bool ReadItem(VdirFile& file) {
    std::vector<std::string> lines;
    file.Item.Source = file.Path;
    if (file.In == CollectionIndexOf(Module::Phone)) {
        std::vector<ContactItem> cards = ReadVCards(file.Text, lines);
        if (cards.empty()) return false;
        file.Item.IsContact = true;
        file.Item.Contact = std::move(cards[0]);
        return true;
    }
    std::vector<CalendarItem> components = ReadCalendar(file.Text, lines);
    if (components.empty()) return false;
    file.Item.Calendar = std::move(components[0]);
    return true;
}

// Every item file of the vdir by the UID inside it (a file without one counts by its name).
// What is no regular file, too big or no item is said and left alone. False (said) when a
// collection cannot be listed or a file cannot be read.
bool ReadVdir(Vdir& vdir, std::vector<std::string>& report) {
    for (std::size_t i = 0; i < CollectionCount; ++i) {
        if (vdir.Collections[i].Handle < 0) continue;
        const Collection& folder = Folders[i];
        std::vector<FolderEntry> entries;
        if (ListFolder(vdir.Collections[i], entries) != DosOk) {
            Complain("cannot list " + vdir.Path + "/" + folder.Name + ": " + LastFileError() +
                     "; nothing was changed");
            return false;
        }
        std::sort(entries.begin(), entries.end(),
                  [](const FolderEntry& a, const FolderEntry& b) { return a.Name < b.Name; });
        for (const FolderEntry& entry : entries) {
            VdirFile file;
            file.In = i;
            file.Path = std::string(folder.Name) + "/" + entry.Name;
            vdir.Taken.insert(file.Path);
            if (!IsItemFile(entry.Name, folder.Extension)) continue;
            const auto hold = [&](const std::string& why) {
                report.push_back(file.Path + " " + why + "; left alone");
                vdir.Held.insert(file.Path);
                ++vdir.LeftAlone;
            };
            if (entry.Kind == EntryKind::Link) {
                hold("is a symbolic link");
                continue;
            }
            if (entry.Kind != EntryKind::File) {
                hold("is not a regular file");
                continue;
            }
            if (entry.Size > MostItemFile) {
                hold("is too big for an item (" + std::to_string(entry.Size) + " bytes)");
                continue;
            }
            // Listed as a regular file: any failure to read it is one.
            if (ReadFileIn(vdir.Collections[i], entry.Name, file.Text, MostItemFile) != DosOk) {
                Complain("cannot read " + vdir.Path + "/" + file.Path + ": " + LastFileError() +
                         "; nothing was changed");
                return false;
            }
            if (file.Text.size() > MostItemFile) {
                hold("is too big for an item");
                continue;
            }
            if (!ReadItem(file)) {
                hold(i == CollectionIndexOf(Module::Phone) ? "holds no vCard"
                                                           : "holds no event or to-do");
                continue;
            }
            file.Hash = TextHash(file.Text);
            std::string uid = file.Item.Uid();
            if (uid.empty())
                uid = entry.Name.substr(0, entry.Name.size() - std::strlen(folder.Extension));
            if (vdir.Files.count(uid) != 0) {
                hold("is a second file for UID " + uid);
                continue;
            }
            vdir.Files[uid] = std::move(file);
        }
    }
    return true;
}

// The module a file of a collection goes to.
Module OwnerOf(const VdirFile& file) {
    if (file.In == CollectionIndexOf(Module::Phone)) return Module::Phone;
    if (file.In == CollectionIndexOf(Module::Todo)) return Module::Todo;
    return file.Item.Calendar.Kind == CalendarKind::Reminder ? Module::Reminders : Module::Calendar;
}

// A UID safe for a file name, as vdirsyncer names the files it writes.
bool PlainUid(const std::string& uid) {
    if (uid.empty()) return false;
    for (char c : uid)
        if (!std::isalnum(static_cast<unsigned char>(c)) && std::strchr("_.-+", c) == nullptr)
            return false;
    return true;
}

// A path for a new file of the item that no entry of its collection has yet: named by the
// UID where it is plain, else by its hash.
std::string NewFileFor(Vdir& vdir, Module module, const std::string& uid) {
    const Collection& folder = CollectionOf(module);
    const std::string base =
        std::string(folder.Name) + "/" + (PlainUid(uid) ? uid : HexOf(TextHash(uid)));
    std::string path = base + folder.Extension;
    for (int n = 2; vdir.Taken.count(path) != 0; ++n)
        path = base + "-" + std::to_string(n) + folder.Extension;
    vdir.Taken.insert(path);
    return path;
}

// The item's file in the collection that holds its module; none when it has none there.
const VdirFile* FileOf(const Vdir& vdir, const std::string& uid, Module module) {
    const auto file = vdir.Files.find(uid);
    return file != vdir.Files.end() && file->second.In == CollectionIndexOf(module) ? &file->second
                                                                                    : nullptr;
}

// The file an item is written to: its own where it has one, else a new one.
std::string FileOfItem(Vdir& vdir, const std::string& uid, const std::string& known,
                       Module module) {
    if (const VdirFile* file = FileOf(vdir, uid, module)) return file->Path;
    // A file the state names that is gone may have been taken by another item since.
    if (!known.empty() && vdir.Taken.count(known) == 0) {
        vdir.Taken.insert(known);
        return known;
    }
    return NewFileFor(vdir, module, uid);
}

std::string VdirArgument(const ParsedWords& parsed, const char* command) {
    if (parsed.Rest.size() != 1) {
        Complain(std::string(command) + " wants one DIR (see " + command + " --help)");
        return {};
    }
    std::string vdir = FromStart(parsed.Rest[0]);
    while (vdir.size() > 1 && vdir.back() == '/') vdir.pop_back();
    return vdir;
}

// The collections --force-delete named; false (said) for a name that is none.
bool ForcedCollections(const ParsedWords& parsed, std::set<std::string>& forced) {
    for (const auto& [name, value] : parsed.Options) {
        if (name != "--force-delete") continue;
        if (std::none_of(std::begin(Folders), std::end(Folders),
                         [&](const Collection& folder) { return value == folder.Name; })) {
            Complain("--force-delete takes contacts, calendar or tasks, not " + value);
            return false;
        }
        forced.insert(value);
    }
    return true;
}

// ---- Pairing ----

// What an import would make of a file: its item fitted into a record of a copy of the data
// file that is never committed, then read back as the organiser's item.
class Fitting {
  public:
    Fitting() : Fit(Scratch, "", Lines) {}

    // The hashes of the organiser's item an import of the file makes: as an update writes it
    // and, for a list, as a new item gets it (its lines from the description alone). False
    // (said) when the copy cannot be written or read.
    bool Hashes(const VdirFile& file, Module owner, std::vector<uint64_t>& hashes) {
        ImportItem item = file.Item;
        item.Uid().clear();
        int64_t placed = -1;
        std::vector<uint8_t> record(InfoOf(owner).RecordSize);
        Item fitted;
        if (!Fit.Place(item, 0, owner, placed) || !Scratch.Read(owner, 0, record.data()))
            return Failed(owner);
        (void)ItemOfRecord(owner, record.data(), fitted); // the item even of an empty record
        hashes.push_back(HashOf(fitted));
        if (!item.IsContact && InfoOf(owner).Slots > 0) {
            NoteRecord page;
            std::memcpy(&page, record.data(), sizeof page);
            FitReport fit(Lines);
            SetBodyLines(page, FittedLines(item.Calendar.Description, fit, ""),
                         InfoOf(owner).LineWidth, fit, "");
            (void)ItemOfRecord(owner, &page, fitted);
            hashes.push_back(HashOf(fitted));
        }
        Lines.clear();
        return true;
    }

  private:
    bool Failed(Module owner) {
        Complain(std::string("cannot compare the vdir's files with ") + InfoOf(owner).FileName +
                 ": nothing was changed");
        return false;
    }
    ChangedFiles Scratch;
    std::vector<std::string> Lines; // what fitting changed: no part of the report
    Importer Fit;
};

// Files the state knows nothing of, paired with records it knows nothing of, so that a lost,
// damaged or foreign state, or an item made alike on both sides, never doubles an item: a
// file with a UID of this data set's pairs with its record; else one whose item the organiser
// would write as it writes a record's; else one whose item an import would fit into a record
// as it is. A pair whose two sides differ is a change on both sides. False (said) when files
// cannot be compared.
bool PairFiles(Vdir& vdir, State& state, const std::map<RecordKey, RecordItem>& records,
               const std::string& identity, std::vector<std::string>& report) {
    std::set<RecordKey> claimed;
    for (const auto& [uid, item] : state.Items) claimed.insert({item.Owner, item.Record});
    std::vector<std::pair<const std::string*, const VdirFile*>> unknown;
    for (const auto& [uid, file] : vdir.Files)
        if (state.Items.count(uid) == 0) unknown.emplace_back(&uid, &file);
    if (unknown.empty()) return true;
    int paired = 0;
    const auto pair = [&](const std::string& uid, const VdirFile& file, const RecordKey& key,
                          bool alike) {
        const uint64_t hash = records.at(key).Hash;
        state.Items[uid] = {
            key.first, key.second, alike ? hash : UnknownHash, alike ? file.Hash : UnknownHash,
            false,     file.Path};
        claimed.insert(key);
        ++paired;
    };
    // The unclaimed records by the hash of their item.
    std::multimap<uint64_t, RecordKey> byHash;
    for (const auto& [key, item] : records)
        if (claimed.count(key) == 0) byHash.emplace(item.Hash, key);
    const auto unclaimed = [&](uint64_t hash, Module owner, RecordKey& key) {
        const auto [from, to] = byHash.equal_range(hash);
        for (auto it = from; it != to; ++it)
            if (it->second.first == owner && claimed.count(it->second) == 0) {
                key = it->second;
                return true;
            }
        return false;
    };
    std::unique_ptr<Fitting> fitting; // a copy of the data files, made only when needed
    const auto fitted = [&](const VdirFile& file, Module owner, std::vector<uint64_t>& hashes) {
        if (!fitting) fitting = std::make_unique<Fitting>();
        return fitting->Hashes(file, owner, hashes);
    };
    std::vector<std::pair<const std::string*, const VdirFile*>> rest;
    for (const auto& [uid, file] : unknown) {
        const Module owner = OwnerOf(*file);
        std::string id;
        Module module{};
        int64_t record = 0;
        if (ReadItemUid(*uid, id, module, record) && id == identity && module == owner &&
            records.count({module, record}) != 0 && claimed.count({module, record}) == 0) {
            const RecordItem& item = records.at({module, record});
            bool alike = HashOf(file->Item) == item.Hash;
            std::vector<uint64_t> hashes;
            if (!alike && !fitted(*file, owner, hashes)) return false;
            alike = alike || std::find(hashes.begin(), hashes.end(), item.Hash) != hashes.end();
            pair(*uid, *file, {module, record}, alike);
            continue;
        }
        RecordKey match{owner, 0};
        if (unclaimed(HashOf(file->Item), owner, match)) {
            pair(*uid, *file, match, true);
            continue;
        }
        rest.emplace_back(uid, file);
    }
    for (const auto& [uid, file] : rest) {
        const Module owner = OwnerOf(*file);
        if (std::none_of(byHash.begin(), byHash.end(), [&](const auto& entry) {
                return entry.second.first == owner && claimed.count(entry.second) == 0;
            }))
            continue;
        std::vector<uint64_t> hashes;
        if (!fitted(*file, owner, hashes)) return false;
        RecordKey match{owner, 0};
        for (uint64_t hash : hashes)
            if (unclaimed(hash, owner, match)) {
                pair(*uid, *file, match, true);
                break;
            }
    }
    if (paired > 0)
        report.push_back(std::to_string(paired) + " files of " + vdir.Path +
                         " paired with the records that hold their items");
    return true;
}

// The UIDs the state gave records, so that an item from the server keeps its UID.
std::map<RecordKey, std::string> UidsOf(const State& state) {
    std::map<RecordKey, std::string> uids;
    for (const auto& [uid, item] : state.Items) uids[{item.Owner, item.Record}] = uid;
    return uids;
}

// ---- The commit ----

// The files of one change, staged: removed unless committed.
struct Change {
    Change() = default;
    ~Change() {
        for (StagedFile& file : Files) DiscardStaged(file);
        DiscardStaged(StateFile);
    }
    Change(const Change&) = delete;
    Change& operator=(const Change&) = delete;

    // The text as the file of the collection; false (said) when it cannot be staged.
    bool Write(const Vdir& vdir, const std::string& path, const std::string& text) {
        const std::size_t in = CollectionOfPath(path);
        StagedFile& file = Files.emplace_back();
        int code = StageFileIn(file, vdir.Collections[in], NameOfPath(path), false);
        if (code == DosOk) code = StagedWrite(file, 0, text.data(), text.size());
        // Set aside until the commit: a sync of thousands of files holds none of them open.
        if (code == DosOk) code = CloseStaged(file);
        if (code == DosOk) return true;
        Complain("cannot write " + vdir.Path + "/" + path + ": " + LastFileError() +
                 "; nothing was changed");
        return false;
    }
    void Remove(const Vdir& vdir, const std::string& path) {
        Removals.push_back({&vdir.Collections[CollectionOfPath(path)], NameOfPath(path)});
    }
    std::vector<StagedFile*> Staged() {
        std::vector<StagedFile*> staged;
        for (StagedFile& file : Files) staged.push_back(&file);
        if (StateStaged) staged.push_back(&StateFile);
        return staged;
    }
    bool Empty() const { return Files.empty() && Removals.empty() && !StateStaged; }

    std::deque<StagedFile> Files;
    std::vector<StagedRemoval> Removals;
    StagedFile StateFile;
    bool StateStaged = false;
};

// The report, written whole before the commit: a report that cannot be written is no change
// the user knows of, so nothing changes. Every change of the vdir or the data files has its
// line, so a standard output that takes nothing is found before anything changes.
bool WriteReport(const std::vector<std::string>& report) {
    for (const std::string& line : report) std::printf("%s\n", line.c_str());
    if (std::fflush(stdout) == 0) return true;
    Complain("cannot write the report: nothing was changed");
    return false;
}

// The counts, printed once the change is made.
bool CountsWritten() {
    if (std::fflush(stdout) == 0) return true;
    Complain("the change is made, but its counts could not be written");
    return false;
}

// The calendar and the task list are iCalendar: without the codec nothing is synced.
bool CalendarsReady() {
    std::string why;
    if (CalendarCodecReady(why)) return true;
    Complain("cannot sync without iCalendar: " + why);
    return false;
}

// What both commands do first: the directory taken, what a killed sync left removed, the data
// files read whole, the vdir opened and read, and the state read and checked against it.
bool StartSync(const std::string& path, bool make, std::map<RecordKey, RecordItem>& records,
               Vdir& vdir, State& state, std::vector<std::string>& report) {
    (void)RemoveStaleReplacements(StateFileName); // one that stays is removed the next time
    if (!CollectRecords(records, report)) return false;
    vdir.Path = path;
    if (!OpenVdir(vdir, make)) return false;
    RemoveTemporaries(vdir);
    return ReadState(state, vdir.Path, vdir.RealPath, report) && SyncedFilesThere(state) &&
           ReadVdir(vdir, report);
}

// The folders sync-out emptied because the organiser holds none of their items any more:
// vdirsyncer refuses to empty a collection unless it is told to.
std::vector<std::string> EmptiedFolders;

} // namespace

int SyncOutCommand(const Words& words) {
    ParsedWords parsed;
    if (!ParseWords(words, {}, parsed) || !CalendarsReady()) return ExitFailed;
    const std::string path = VdirArgument(parsed, "sync-out");
    if (path.empty()) return ExitFailed;
    if (!TakeDataDirectory(false)) return ExitFailed;
    std::map<RecordKey, RecordItem> records;
    Vdir vdir;
    State state;
    std::vector<std::string> report;
    if (!StartSync(path, true, records, vdir, state, report)) return ExitFailed;
    std::string identity;
    if (!ExportIdentity(identity) || !PairFiles(vdir, state, records, identity, report))
        return ExitFailed;
    const std::map<RecordKey, std::string> uidOf = UidsOf(state);
    std::map<std::string, RecordKey> items; // by UID
    for (const auto& [key, item] : records) {
        const auto uid = uidOf.find(key);
        items[uid != uidOf.end() ? uid->second : ItemUid(identity, key.first, key.second)] = key;
    }
    Change change;
    int written = 0, removed = 0, conflicts = 0;
    // The other side's version of an item changed on both sides, moved to a UID of its own so
    // that it comes in as a new item.
    const auto keepTheirs = [&](const std::string& uid, const VdirFile& file, Module owner) {
        ImportItem theirs = file.Item;
        const std::string newUid = uid + "-" + HexOf(file.Hash).substr(0, ConflictMarkDigits);
        const std::string newPath = NewFileFor(vdir, owner, newUid);
        ++conflicts;
        report.push_back(file.Path +
                         ": changed in the folder and in the organiser; the "
                         "organiser's version kept, the other one written as " +
                         newPath);
        return change.Write(vdir, newPath, TextOf(theirs, newUid));
    };
    for (const auto& [uid, key] : items) {
        const RecordItem& item = records.at(key);
        const auto known = state.Items.find(uid);
        const bool isKnown = known != state.Items.end();
        const VdirFile* file = FileOf(vdir, uid, key.first);
        if (isKnown && vdir.Held.count(known->second.File) != 0) continue; // left alone, said
        if (isKnown && known->second.DataHash == item.Hash && file != nullptr)
            continue; // unchanged in the organiser
        if (isKnown && file != nullptr && file->Hash != known->second.FileHash &&
            !keepTheirs(uid, *file, key.first))
            return ExitFailed;
        const std::string text = TextOf(item, uid);
        const std::string to =
            FileOfItem(vdir, uid, isKnown ? known->second.File : std::string(), key.first);
        bool pushed = isKnown && known->second.Pushed;
        if (file == nullptr || file->Text != text) {
            if (!change.Write(vdir, to, text)) return ExitFailed;
            report.push_back(to + ": written from " + InfoOf(key.first).Name + " record " +
                             std::to_string(key.second + 1));
            ++written;
            pushed = true;
        }
        state.Items[uid] = {key.first, key.second, item.Hash, TextHash(text), pushed, to};
    }
    // Items gone from the organiser: their files go too, unless the folder changed them.
    for (auto it = state.Items.begin(); it != state.Items.end();) {
        if (items.count(it->first) != 0 || vdir.Held.count(it->second.File) != 0) {
            ++it;
            continue;
        }
        if (const VdirFile* file = FileOf(vdir, it->first, it->second.Owner)) {
            if (file->Hash != it->second.FileHash &&
                !keepTheirs(it->first, *file, it->second.Owner))
                return ExitFailed;
            change.Remove(vdir, file->Path);
            report.push_back(file->Path + ": removed, as " + InfoOf(it->second.Owner).Name +
                             " record " + std::to_string(it->second.Record + 1) +
                             " holds it no more");
            ++removed;
        }
        it = state.Items.erase(it);
    }
    EmptiedFolders.clear();
    for (std::size_t i = 0; i < CollectionCount; ++i) {
        const std::string prefix = std::string(Folders[i].Name) + "/";
        const auto inFolder = [&](const std::string& file) { return file.rfind(prefix, 0) == 0; };
        const bool had = std::any_of(vdir.Files.begin(), vdir.Files.end(),
                                     [&](const auto& file) { return file.second.In == i; });
        const bool stays =
            std::any_of(vdir.Held.begin(), vdir.Held.end(), inFolder) ||
            std::any_of(state.Items.begin(), state.Items.end(),
                        [&](const auto& entry) { return inFolder(entry.second.File); }) ||
            std::any_of(change.Files.begin(), change.Files.end(), [&](const StagedFile& staged) {
                return staged.Folder == vdir.Collections[i].Path;
            });
        if (had && !stays) EmptiedFolders.push_back(Folders[i].Name);
    }
    if (!StageState(state, vdir.RealPath, change.StateFile, change.StateStaged) ||
        !WriteReport(report))
        return ExitFailed;
    if (!change.Empty() && CommitTogether(change.Staged(), change.Removals) != DosOk) {
        Complain("cannot write " + vdir.Path + " and " + StateFileName + ": " + LastFileError() +
                 "; " +
                 (CommitJournalLeft() ? "the change is finished by the next program that opens "
                                        "the data directory"
                                      : "nothing was changed"));
        return ExitFailed;
    }
    std::printf("sync-out: %d written, %d removed, %d conflicts, %d left alone\n", written, removed,
                conflicts, vdir.LeftAlone);
    if (!CountsWritten()) return ExitFailed;
    return conflicts > 0 || vdir.LeftAlone > 0 ? ExitFindings : ExitDone;
}

namespace {

// Whether sync-in wrote into the folder (a conflict's versions, a page merged).
bool SyncInWroteFolder = false;

// The item's text with X-PAPERLANTERN-CONFLICT naming the other version's file, before the
// end of its card or component.
std::string WithConflictMark(const std::string& text, const std::string& mark) {
    const std::string line = "X-PAPERLANTERN-CONFLICT:" + mark + "\r\n";
    for (const char* end : {"END:VCARD", "END:VEVENT", "END:VTODO"}) {
        const std::size_t at = text.find(std::string("\r\n") + end);
        if (at != std::string::npos) return text.substr(0, at + 2) + line + text.substr(at + 2);
    }
    return text;
}

// A collection that holds none of the items the last sync left there (missing, or emptied
// outside of vdirsyncer, which refuses to empty one) empties nothing in the organiser unless
// the user names it. False (said) when one is refused.
bool CollectionsKept(const State& state, const Vdir& vdir, const std::set<std::string>& forced,
                     std::vector<std::string>& report) {
    bool kept = true;
    for (std::size_t i = 0; i < CollectionCount; ++i) {
        int held = 0;
        bool any = false;
        for (const auto& [uid, item] : state.Items) {
            if (CollectionOfPath(item.File) != i) continue;
            ++held;
            const auto file = vdir.Files.find(uid);
            any = any || (file != vdir.Files.end() && file->second.In == i) ||
                  vdir.Held.count(item.File) != 0;
        }
        if (held == 0 || any) continue;
        const std::string name = Folders[i].Name;
        const std::string where = vdir.Path + "/" + name;
        const std::string what = vdir.Collections[i].Handle < 0
                                     ? where + " is not there"
                                     : where + " holds none of the " + std::to_string(held) +
                                           " items the last sync left there";
        if (forced.count(name) != 0) {
            report.push_back(what + ": emptied in the organiser too (--force-delete " + name + ")");
            continue;
        }
        Complain(what + ": nothing was changed; sync-in --force-delete " + name +
                 " empties them in the organiser too");
        kept = false;
    }
    return kept;
}

// The records' items now: as they were read, or as this sync-in changed them.
class RecordsNow {
  public:
    RecordsNow(const std::map<RecordKey, RecordItem>& read, ChangedFiles& data)
        : Read(read), Data(data) {}

    void Changed(Module owner, int64_t record) { Touched.insert({owner, record}); }

    // The record's item as a file under the UID; empty for none (a free entry, a blank slot
    // or page). False (said) when a record this sync-in changed cannot be read back.
    bool Text(Module owner, int64_t record, const std::string& uid, std::string& text) {
        text.clear();
        RecordItem item;
        if (!Now(owner, record, item)) return false;
        if (item.Hash != UnknownHash) text = TextOf(item, uid);
        return true;
    }
    // The hash of the record's item, UnknownHash for none.
    bool Hash(Module owner, int64_t record, uint64_t& hash) {
        RecordItem item;
        if (!Now(owner, record, item)) return false;
        hash = item.Hash;
        return true;
    }

  private:
    bool Now(Module owner, int64_t record, RecordItem& item) {
        item = RecordItem{};
        if (Touched.count({owner, record}) == 0) {
            if (auto it = Read.find({owner, record}); it != Read.end()) item = it->second;
            return true;
        }
        if (record >= Data.Records(owner)) return true;
        std::vector<uint8_t> bytes(InfoOf(owner).RecordSize);
        if (!Data.Read(owner, record, bytes.data())) return Unreadable(owner, record);
        Item now;
        if (ItemOfRecord(owner, bytes.data(), now) && Carried(owner, now)) item = ItemOf(now);
        return true;
    }
    bool Unreadable(Module owner, int64_t record) {
        Complain(std::string("cannot read record ") + std::to_string(record + 1) + " of " +
                 InfoOf(owner).FileName + ": " + LastFileError() + "; nothing was changed");
        return false;
    }

    const std::map<RecordKey, RecordItem>& Read;
    ChangedFiles& Data;
    std::set<RecordKey> Touched;
};

// The calendar's pages by their title. The importer passes over a page it cannot read, and
// would then make a second page for the day or write the day's page with the event's lines
// alone: so the page of an event's day is read first, and the event checked to have gone
// into it with every line the page had.
class DayPages {
  public:
    explicit DayPages(const std::map<RecordKey, RecordItem>& read) {
        for (const auto& [key, item] : read)
            if (key.first == Module::Calendar && key.second >= InfoOf(Module::Calendar).FirstRecord)
                Pages.emplace(item.Calendar.Title, key.second);
    }

    // Before the event goes in: the page of its day and its lines. False (said) when the page
    // cannot be read.
    bool Before(ChangedFiles& data, const CalendarItem& event) {
        Date = DateText(event.Month, event.Day, event.Year);
        Page = -1;
        Lines.clear();
        const auto page = Pages.find(Date);
        if (page == Pages.end()) return true;
        NoteRecord record;
        if (!data.Read(Module::Calendar, page->second, &record)) return Unread();
        Page = page->second;
        Lines = BodyLines(record, InfoOf(Module::Calendar).LineWidth);
        return true;
    }
    // After: taken into the page of its day with all its lines, or the day's first page.
    bool After(ChangedFiles& data, int64_t placed) {
        if (Page < 0) {
            Pages.emplace(Date, placed);
            return true;
        }
        NoteRecord record;
        if (placed != Page || !data.Read(Module::Calendar, placed, &record)) return Unread();
        const std::vector<std::string> lines =
            BodyLines(record, InfoOf(Module::Calendar).LineWidth);
        return lines.size() >= Lines.size() && std::equal(Lines.begin(), Lines.end(), lines.begin())
                   ? true
                   : Unread();
    }

  private:
    bool Unread() {
        Complain(std::string("cannot read the page of ") + Date + " in " +
                 InfoOf(Module::Calendar).FileName + ": " + LastFileError() +
                 "; nothing was changed");
        return false;
    }
    std::map<std::string, int64_t> Pages;
    std::string Date;
    int64_t Page = -1;
    std::vector<std::string> Lines;
};

} // namespace

int SyncInCommand(const Words& words) {
    ParsedWords parsed;
    std::set<std::string> forced;
    if (!ParseWords(words, {{"--force-delete", true}}, parsed) ||
        !ForcedCollections(parsed, forced) || !CalendarsReady())
        return ExitFailed;
    const std::string path = VdirArgument(parsed, "sync-in");
    if (path.empty()) return ExitFailed;
    if (!TakeDataDirectory(true)) return ExitFailed;
    std::map<RecordKey, RecordItem> records;
    Vdir vdir;
    State state;
    std::vector<std::string> report;
    if (!StartSync(path, false, records, vdir, state, report) ||
        !CollectionsKept(state, vdir, forced, report))
        return ExitFailed;
    std::string identity;
    if (!ExportIdentity(identity) || !PairFiles(vdir, state, records, identity, report))
        return ExitFailed;
    ChangedFiles data;
    Importer importer(data, identity, report);
    RecordsNow now(records, data);
    DayPages days(records);
    int conflicts = 0;
    bool ok = true;
    // Items whose file is written again from their record at the end: the organiser's version
    // of a conflict, a page that took in an event of the same day.
    std::set<std::string> rewrite;
    std::vector<std::string> gone; // files whose item went into another's record
    // The organiser's versions kept over a server's, each marked with the conflict: vdirsyncer
    // remembers the text it replaced in the folder as the folder's, so the same text written
    // back would never be uploaded.
    std::map<std::string, std::string> keptOver;
    std::set<std::string> named; // items given a file of their own by this sync-in

    // A file of the folder placed as a new item under the UID (a new one gets a file of its
    // own), which the state then remembers.
    const auto bringIn = [&](const std::string& uid, const VdirFile& file, bool newUid) {
        ImportItem item = file.Item;
        const Module owner = OwnerOf(file);
        item.Uid().clear();
        const bool event = owner == Module::Calendar && item.Calendar.Kind == CalendarKind::Page;
        if (event && !days.Before(data, item.Calendar)) {
            ok = false;
            return;
        }
        int64_t placed = -1;
        ok = importer.Place(item, -1, owner, placed) && ok;
        if (placed < 0) return;
        if (event && !days.After(data, placed)) {
            ok = false;
            return;
        }
        now.Changed(owner, placed);
        for (const auto& [otherUid, other] : state.Items)
            if (other.Owner == owner && other.Record == placed && otherUid != uid) {
                // Taken into a page the organiser has for the day: one item from now on.
                rewrite.insert(otherUid);
                if (!newUid) gone.push_back(file.Path);
                report.push_back(file.Path + ": taken into the page of its day, " + other.File);
                return;
            }
        Exchanged entry{owner, placed, UnknownHash, file.Hash, false, file.Path};
        ok = now.Hash(owner, placed, entry.DataHash) && ok;
        if (newUid) {
            entry.File = NewFileFor(vdir, owner, uid);
            named.insert(uid);
            rewrite.insert(uid);
        }
        state.Items[uid] = entry;
    };

    for (const auto& [uid, file] : vdir.Files) {
        if (!ok) break;
        auto known = state.Items.find(uid);
        if (known == state.Items.end()) {
            bringIn(uid, file, false); // new in the folder
            continue;
        }
        Exchanged& last = known->second;
        if (file.Hash == last.FileHash) continue; // unchanged in the folder
        if (CollectionIndexOf(last.Owner) != file.In) {
            report.push_back(file.Path + ": the UID of an item of " + last.File + "; left alone");
            ++vdir.LeftAlone;
            continue;
        }
        uint64_t hash = UnknownHash;
        if (!now.Hash(last.Owner, last.Record, hash)) return ExitFailed;
        if (last.Pushed || hash != last.DataHash) {
            // Both sides changed it: the organiser's stays, the folder's becomes a new item.
            ++conflicts;
            report.push_back(file.Path + ": changed on the server and in the organiser; the "
                                         "organiser's version kept, the server's added as a new "
                                         "item");
            rewrite.insert(uid);
            keptOver[uid] = HexOf(file.Hash).substr(0, ConflictMarkDigits);
            bringIn(uid + "-" + keptOver[uid], file, true);
            continue;
        }
        int64_t placed = -1;
        ok = importer.Place(file.Item, last.Record, last.Owner, placed) && ok;
        now.Changed(last.Owner, last.Record);
        ok = now.Hash(last.Owner, last.Record, last.DataHash) && ok;
        last.FileHash = file.Hash;
    }
    if (!ok) return ExitFailed;
    // Files gone from the folder: the server removed them.
    for (auto it = state.Items.begin(); it != state.Items.end();) {
        if (vdir.Files.count(it->first) != 0 || rewrite.count(it->first) != 0 ||
            vdir.Held.count(it->second.File) != 0) {
            ++it;
            continue;
        }
        Exchanged& last = it->second;
        uint64_t hash = UnknownHash;
        if (!now.Hash(last.Owner, last.Record, hash)) return ExitFailed;
        if (hash != UnknownHash && (last.Pushed || hash != last.DataHash)) {
            ++conflicts;
            report.push_back(last.File + ": removed on the server but changed in the organiser; "
                                         "the organiser's version goes back");
            rewrite.insert(it->first);
            ++it;
            continue;
        }
        if (hash != UnknownHash) {
            if (!data.Empty(last.Owner, last.Record)) return ExitFailed;
            now.Changed(last.Owner, last.Record);
            report.push_back(last.File + ": removed on the server; " + InfoOf(last.Owner).Name +
                             " record " + std::to_string(last.Record + 1) + " emptied");
        }
        it = state.Items.erase(it);
    }
    Change change;
    for (const std::string& uid : rewrite) {
        auto it = state.Items.find(uid);
        if (it == state.Items.end() || vdir.Held.count(it->second.File) != 0) continue;
        Exchanged& item = it->second;
        std::string text;
        if (!now.Text(item.Owner, item.Record, uid, text)) return ExitFailed;
        if (text.empty()) continue;
        if (auto kept = keptOver.find(uid); kept != keptOver.end())
            text = WithConflictMark(text, kept->second);
        // A file that goes back may find its name taken by another item since.
        if (named.count(uid) == 0 && FileOf(vdir, uid, item.Owner) == nullptr &&
            vdir.Taken.count(item.File) != 0)
            item.File = NewFileFor(vdir, item.Owner, uid);
        // The collection of a file that is to go back may be gone: made again.
        const std::size_t in = CollectionOfPath(item.File);
        if (vdir.Collections[in].Handle < 0 &&
            ((vdir.Root.Handle < 0 && !OpenOrMakeFolder(vdir.Path, vdir.Root)) ||
             OpenSubfolder(vdir.Collections[in], vdir.Root, Folders[in].Name, true) != DosOk)) {
            Complain("cannot make " + vdir.Path + "/" + Folders[in].Name + ": " + LastFileError() +
                     "; nothing was changed");
            return ExitFailed;
        }
        if (!change.Write(vdir, item.File, text)) return ExitFailed;
        item.FileHash = TextHash(text);
        if (!now.Hash(item.Owner, item.Record, item.DataHash)) return ExitFailed;
    }
    for (const std::string& file : gone) change.Remove(vdir, file);
    for (auto& [uid, item] : state.Items) item.Pushed = false;
    if (!StageState(state, vdir.RealPath.empty() ? vdir.Path : vdir.RealPath, change.StateFile,
                    change.StateStaged) ||
        !WriteReport(report) || !data.Commit(change.Staged(), change.Removals))
        return ExitFailed;
    SyncInWroteFolder = !change.Files.empty() || !change.Removals.empty();
    const int left = importer.Left + vdir.LeftAlone;
    std::printf("sync-in: %d added, %d updated, %d left out, %d conflicts\n", importer.Added,
                importer.Updated, left, conflicts);
    if (!CountsWritten()) return ExitFailed;
    return conflicts > 0 || left > 0 ? ExitFindings : ExitDone;
}

namespace {

// vdirsyncer -c config WORDS..., with nothing to answer on its input; its status, or -1 when
// it could not be started.
int RunVdirsyncer(const std::string& config, const std::vector<std::string>& args) {
    std::vector<std::string> words = {"vdirsyncer", "-c", config};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    pid_t child = 0;
    std::fflush(stdout);
    const int started = posix_spawnp(&child, "vdirsyncer", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (started != 0) return -1;
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {}
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

int SyncCommand(const Words& words) {
    ParsedWords parsed;
    std::set<std::string> forced;
    if (!ParseWords(words, {{"--config", true}, {"--force-delete", true}}, parsed) ||
        !ForcedCollections(parsed, forced))
        return ExitFailed;
    const Words vdir = parsed.Rest;
    Words in = vdir;
    for (const std::string& name : forced) in.insert(in.end(), {"--force-delete", name});
    const std::string config = FromStart(parsed.Value("--config"));
    if (std::string text; !config.empty() && ReadWholeFile(config, text, MostConfigFile) != DosOk) {
        Complain("cannot read the vdirsyncer configuration " + config + ": " + LastFileError());
        return ExitFailed;
    }
    int out = SyncOutCommand(vdir);
    if (out == ExitFailed) return ExitFailed;
    bool synced = false;
    if (config.empty()) {
        std::printf("sync: no --config given, so vdirsyncer was not run\n");
    } else {
        int status = RunVdirsyncer(config, {"discover", "--no-list"});
        if (status == -1) {
            std::printf("sync: vdirsyncer is not installed, so it was not run\n");
        } else {
            // A collection emptied on purpose, in the organiser or on the server (the user
            // named it), emptied on the other side too.
            std::set<std::string> emptied(forced);
            emptied.insert(EmptiedFolders.begin(), EmptiedFolders.end());
            for (const std::string& pair : emptied)
                if (status == 0) status = RunVdirsyncer(config, {"sync", "--force-delete", pair});
            if (status == 0) status = RunVdirsyncer(config, {"sync"});
            if (status != 0) std::printf("sync: vdirsyncer failed (status %d)\n", status);
            synced = status == 0;
            if (status != 0) out = ExitFindings;
        }
    }
    const int result = SyncInCommand(in);
    if (result == ExitFailed) return ExitFailed;
    // What sync-in wrote into the folder (a conflict's versions, a page that took in an event)
    // goes to the server now, not at the next sync.
    if (synced && SyncInWroteFolder && RunVdirsyncer(config, {"sync"}) != 0) {
        std::printf("sync: vdirsyncer failed\n");
        return ExitFindings;
    }
    return out == ExitDone && result == ExitDone ? ExitDone : ExitFindings;
}
