// sync-out, sync-in and sync: the data files kept in step with a vdir (a folder of one file per
// item) that vdirsyncer keeps in step with a CalDAV/CardDAV server. A state file in the data
// directory remembers what was exchanged last, item by item, so that a change on one side is
// told from a change on the other.
#include "app/DataCommands.h"
#include "app/DataImport.h"
#include "app/DataOutput.h"
#include "exchange/ICalendar.h"
#include "exchange/VCard.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <set>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

constexpr const char* StateFileName = ".paperlantern-sync";
constexpr const char* StateHeader = "paperlantern-sync 1";
constexpr std::size_t MostStateFile = 64 * 1024 * 1024;
// The DTSTAMP of what the organiser writes: the data files keep no time of change, and the
// same item must always be the same text.
constexpr const char* FixedStamp = "20000101T000000Z";
// The hexadecimal digits of a file's hash that name the other version of a conflict.
constexpr std::size_t ConflictMarkDigits = 8;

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

// The folder that holds the module's items; none for a module that is not synced.
const Collection* CollectionHolding(Module module) {
    for (const Collection& folder : Folders)
        if (std::find(folder.Holds.begin(), folder.Holds.end(), module) != folder.Holds.end())
            return &folder;
    return nullptr;
}

const Collection& CollectionOf(Module module) {
    const Collection* folder = CollectionHolding(module);
    return folder != nullptr ? *folder : Folders[0];
}

bool Synced(Module module) {
    return CollectionHolding(module) != nullptr;
}

// What was exchanged last for one item.
struct Exchanged {
    Module Owner = Module::Phone;
    int64_t Record = 0;
    uint64_t DataHash = 0; // of the record's item as the organiser had it
    uint64_t FileHash = 0; // of the file as it was written or read
    bool Pushed = false;   // sync-out wrote the file since the last sync-in
    std::string File;      // folder/name in the vdir
};

struct State {
    std::string Vdir;
    std::map<std::string, Exchanged> Items; // by UID
};

std::string HexOf(uint64_t value) {
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}

// A UID or file name as the state's tab-separated lines keep it: "%", tab and line ends
// written as %25, %09, %0A and %0D (a server's UID may hold any character).
std::string Escaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '%' || c == '\t' || c == '\n' || c == '\r') {
            char code[4];
            std::snprintf(code, sizeof code, "%%%02X", static_cast<unsigned char>(c));
            out += code;
        } else {
            out += c;
        }
    }
    return out;
}

std::string Unescaped(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            out += static_cast<char>(std::strtol(text.substr(i + 1, 2).c_str(), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

bool ReadState(State& state, const std::string& vdir) {
    state.Vdir = vdir;
    std::string text;
    const int code = ReadWholeFile(StateFileName, text, MostStateFile);
    if (code == DosFileNotFound) return true;
    if (code != DosOk) {
        Complain(std::string("cannot read ") + StateFileName);
        return false;
    }
    std::size_t start = 0;
    bool header = true;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        std::vector<std::string> fields;
        for (std::size_t at = 0;;) {
            const std::size_t tab = line.find('\t', at);
            fields.push_back(line.substr(at, tab == std::string::npos ? tab : tab - at));
            if (tab == std::string::npos) break;
            at = tab + 1;
        }
        if (header) {
            header = false;
            // The state of another folder says nothing of this one.
            if (fields.size() != 2 || fields[0] != StateHeader || Unescaped(fields[1]) != vdir)
                return true;
            continue;
        }
        Exchanged item;
        if (fields.size() != 7 || !ModuleNamed(fields[1], item.Owner)) continue;
        item.Record = std::atoll(fields[2].c_str());
        item.DataHash = std::strtoull(fields[3].c_str(), nullptr, 16);
        item.FileHash = std::strtoull(fields[4].c_str(), nullptr, 16);
        item.Pushed = fields[5] == "1";
        item.File = Unescaped(fields[6]);
        state.Items[Unescaped(fields[0])] = item;
    }
    return true;
}

bool WriteState(const State& state) {
    std::string text = std::string(StateHeader) + "\t" + Escaped(state.Vdir) + "\n";
    for (const auto& [uid, item] : state.Items)
        text += Escaped(uid) + "\t" + InfoOf(item.Owner).Name + "\t" + std::to_string(item.Record) +
                "\t" + HexOf(item.DataHash) + "\t" + HexOf(item.FileHash) + "\t" +
                (item.Pushed ? "1" : "0") + "\t" + Escaped(item.File) + "\n";
    if (ReplaceFile(StateFileName, text) != DosOk) {
        Complain(std::string("cannot write ") + StateFileName);
        return false;
    }
    return true;
}

// One item of the organiser as the vdir holds it.
struct DataItem {
    Module Owner;
    int64_t Record;
    std::string Text; // the file's text
    uint64_t Hash;    // of the item, whatever its UID
};

std::string TextOf(const ContactItem& contact) {
    return WriteVCard(contact);
}

std::string TextOf(const CalendarItem& item) {
    return CalendarOfOne(item, FixedStamp);
}

// What the vdir carries: phone entries, dated pages, reminders with a date, to-dos. Pages
// without a date and reminders the start-up check cannot read stay out: a calendar
// collection holds events only.
bool CollectItems(const std::string& identity,
                  const std::map<std::pair<Module, int64_t>, std::string>& uidOf,
                  std::map<std::string, DataItem>& items, std::vector<std::string>& report) {
    const auto uidFor = [&](Module module, int64_t record) {
        const auto it = uidOf.find({module, record});
        return it != uidOf.end() ? it->second : ItemUid(identity, module, record);
    };
    bool ok = VisitContacts(identity, [&](int64_t record, ContactItem& contact) {
        contact.Uid.clear();
        const uint64_t hash = TextHash(WriteVCard(contact));
        contact.Uid = uidFor(Module::Phone, record);
        items[contact.Uid] = {Module::Phone, record, TextOf(contact), hash};
    });
    for (Module module : {Module::Calendar, Module::Reminders, Module::Todo}) {
        ok = VisitNoteItems(module, identity,
                            [&](int64_t record, CalendarItem& item) {
                                if (module != Module::Todo && item.Kind == CalendarKind::Journal) {
                                    report.push_back(
                                        std::string(InfoOf(module).Name) + " record " +
                                        std::to_string(record + 1) + " \"" + item.Title +
                                        "\" has no date and stays out of the calendar");
                                    return;
                                }
                                item.Uid.clear();
                                const uint64_t hash = TextHash(TextOf(item));
                                item.Uid = uidFor(module, record);
                                items[item.Uid] = {module, record, TextOf(item), hash};
                            }) &&
             ok;
    }
    return ok;
}

// The UIDs the state gave records, so that an item from the server keeps its UID.
std::map<std::pair<Module, int64_t>, std::string> UidsOf(const State& state) {
    std::map<std::pair<Module, int64_t>, std::string> uids;
    for (const auto& [uid, item] : state.Items) uids[{item.Owner, item.Record}] = uid;
    return uids;
}

// A file of the vdir, read.
struct VdirFile {
    std::string Path; // folder/name, as the state keeps it
    std::string Text;
    uint64_t Hash = 0;
};

bool IsItemFile(const std::string& name, const char* extension) {
    const std::size_t n = std::strlen(extension);
    return name[0] != '.' && name.size() > n && name.compare(name.size() - n, n, extension) == 0;
}

// Every item file of the vdir by the UID inside it (a file without one counts by its name).
bool ReadVdir(const std::string& vdir, std::map<std::string, VdirFile>& files,
              std::vector<std::string>& report) {
    for (const Collection& folder : Folders) {
        const std::string path = vdir + "/" + folder.Name;
        DIR* dir = opendir(path.c_str());
        if (dir == nullptr) {
            if (errno == ENOENT) continue;
            Complain("cannot read " + path + ": " + std::strerror(errno));
            return false;
        }
        std::vector<std::string> names;
        while (dirent* entry = readdir(dir))
            if (IsItemFile(entry->d_name, folder.Extension)) names.push_back(entry->d_name);
        closedir(dir);
        std::sort(names.begin(), names.end());
        for (const std::string& name : names) {
            VdirFile file;
            file.Path = std::string(folder.Name) + "/" + name;
            if (ReadWholeFile(vdir + "/" + file.Path, file.Text, MostItemFile) != DosOk) {
                Complain("cannot read " + vdir + "/" + file.Path);
                return false;
            }
            file.Hash = TextHash(file.Text);
            std::vector<std::string> lines;
            std::string uid;
            if (folder.Extension == std::string(".vcf")) {
                const std::vector<ContactItem> cards = ReadVCards(file.Text, lines);
                if (!cards.empty()) uid = cards[0].Uid;
            } else {
                const std::vector<CalendarItem> components = ReadCalendar(file.Text, lines);
                if (!components.empty()) uid = components[0].Uid;
            }
            if (uid.empty()) uid = name.substr(0, name.size() - std::strlen(folder.Extension));
            if (files.count(uid) != 0) {
                report.push_back(file.Path + ": a second file for UID " + uid + "; left alone");
                continue;
            }
            files[uid] = std::move(file);
        }
    }
    return true;
}

bool MakeFolders(const std::string& vdir) {
    if (!MakeFolder(vdir)) return false;
    for (const Collection& folder : Folders)
        if (!MakeFolder(vdir + "/" + folder.Name)) return false;
    return true;
}

// A UID safe for a file name, as vdirsyncer names the files it writes.
bool PlainUid(const std::string& uid) {
    if (uid.empty()) return false;
    for (char c : uid)
        if (!std::isalnum(static_cast<unsigned char>(c)) && std::strchr("_.-+", c) == nullptr)
            return false;
    return true;
}

std::string FileFor(Module module, const std::string& uid) {
    return std::string(CollectionOf(module).Name) + "/" +
           (PlainUid(uid) ? uid : HexOf(TextHash(uid))) + CollectionOf(module).Extension;
}

bool WriteItemFile(const std::string& vdir, const std::string& path, const std::string& text) {
    bool changed = false;
    return WriteIfChanged(vdir + "/" + path, text, changed);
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

// The item of a file, with the text in a new UID: the other side's version of a conflict,
// kept as an item of its own.
ImportItem ItemOfFile(const VdirFile& file, Module owner, bool& read) {
    ImportItem item;
    std::vector<std::string> lines;
    read = false;
    if (owner == Module::Phone) {
        std::vector<ContactItem> cards = ReadVCards(file.Text, lines);
        if (cards.empty()) return item;
        item.IsContact = true;
        item.Contact = std::move(cards[0]);
    } else {
        std::vector<CalendarItem> components = ReadCalendar(file.Text, lines);
        if (components.empty()) return item;
        item.Calendar = std::move(components[0]);
    }
    item.Source = file.Path;
    read = true;
    return item;
}

// The module a file of a folder goes to.
Module OwnerOf(const std::string& path, const ImportItem& item) {
    if (path.rfind("contacts/", 0) == 0) return Module::Phone;
    if (path.rfind("tasks/", 0) == 0) return Module::Todo;
    return item.Calendar.Kind == CalendarKind::Reminder ? Module::Reminders : Module::Calendar;
}

// The record's item now, as sync-out writes it under the UID; empty when the record holds
// none (a free entry, a blank slot or page).
std::string RecordText(ChangedFiles& data, Module owner, int64_t record, const std::string& uid) {
    if (owner == Module::Phone) {
        PhoneRecord entry;
        if (!data.Read(owner, record, &entry) || IsFreeEntry(entry)) return {};
        ContactItem contact = ContactOf(entry);
        contact.Uid = uid;
        return TextOf(contact);
    }
    NoteRecord page;
    if (!data.Read(owner, record, &page) || IsBlankRecord(page)) return {};
    CalendarItem item = NoteItemOf(owner, page);
    item.Uid = uid;
    return TextOf(item);
}

// The hash of the record's item now, as CollectItems takes it (with no UID); 0 for none.
uint64_t RecordHash(ChangedFiles& data, Module owner, int64_t record) {
    const std::string text = RecordText(data, owner, record, "");
    return text.empty() ? 0 : TextHash(text);
}

// A record emptied: the entry freed, the slot or the page blanked.
bool EmptyRecord(ChangedFiles& files, Module module, int64_t record) {
    if (module == Module::Phone) {
        PhoneRecord entry;
        std::memset(&entry, 0, sizeof entry);
        return files.Write(module, record, &entry);
    }
    NoteRecord page;
    std::memset(&page, 0, sizeof page);
    return files.Write(module, record, &page);
}

} // namespace

namespace {

// The folders sync-out emptied because the organiser holds none of their items any more:
// vdirsyncer refuses to empty a collection unless it is told to.
std::vector<std::string> EmptiedFolders;

// The calendar and the task list are iCalendar: without the codec nothing is synced.
bool CalendarsReady() {
    std::string why;
    if (CalendarCodecReady(why)) return true;
    Complain("cannot sync without iCalendar: " + why);
    return false;
}

// A synced module whose file is gone (moved, renamed, on a disk not mounted) would read as
// one whose items were all deleted, and they would go from the server too: refused.
bool SyncedFilesThere(const State& state) {
    std::set<Module> owners;
    for (const auto& [uid, item] : state.Items) owners.insert(item.Owner);
    for (Module owner : owners) {
        DosFile file;
        if (DosOpenForReading(file, InfoOf(owner).FileName) == DosOk) {
            (void)DosClose(file); // only looked at
            continue;
        }
        Complain(std::string(InfoOf(owner).FileName) +
                 " is not there, though the last sync took items from it: nothing is synced "
                 "until it is back (or " +
                 StateFileName + " is removed to start afresh)");
        return false;
    }
    return true;
}

} // namespace

int SyncOutCommand(const Words& words) {
    ParsedWords parsed;
    if (!ParseWords(words, {}, parsed) || !CalendarsReady()) return ExitFailed;
    const std::string vdir = VdirArgument(parsed, "sync-out");
    if (vdir.empty()) return ExitFailed;
    if (!TakeDataDirectory(false)) return ExitFailed;
    State state;
    std::vector<std::string> report;
    if (!ReadState(state, vdir) || !SyncedFilesThere(state) || !MakeFolders(vdir))
        return ExitFailed;
    const std::string identity = ExportIdentity();
    std::map<std::string, DataItem> items;
    std::map<std::string, VdirFile> files;
    if (!CollectItems(identity, UidsOf(state), items, report) || !ReadVdir(vdir, files, report))
        return ExitFailed;
    int written = 0, removed = 0, conflicts = 0;
    bool ok = true;
    // The other side's version of an item changed on both sides, moved to a UID of its own so
    // that it comes in as a new item.
    const auto keepTheirs = [&](const std::string& uid, const VdirFile& file, Module owner) {
        bool read = false;
        ImportItem theirs = ItemOfFile(file, owner, read);
        if (!read) return;
        const std::string newUid = uid + "-" + HexOf(file.Hash).substr(0, ConflictMarkDigits);
        std::string text;
        if (theirs.IsContact) {
            theirs.Contact.Uid = newUid;
            text = WriteVCard(theirs.Contact);
        } else {
            theirs.Calendar.Uid = newUid;
            text = CalendarOfOne(theirs.Calendar, FixedStamp);
        }
        ok = WriteItemFile(vdir, FileFor(owner, newUid), text) && ok;
        ++conflicts;
        report.push_back(file.Path +
                         ": changed in the folder and in the organiser; the "
                         "organiser's version kept, the other one written as " +
                         FileFor(owner, newUid));
    };
    for (const auto& [uid, item] : items) {
        auto known = state.Items.find(uid);
        auto file = files.find(uid);
        if (known != state.Items.end() && known->second.DataHash == item.Hash &&
            file != files.end())
            continue; // unchanged in the organiser
        if (known != state.Items.end() && file != files.end() &&
            file->second.Hash != known->second.FileHash)
            keepTheirs(uid, file->second, item.Owner);
        const std::string path = file != files.end() ? file->second.Path : FileFor(item.Owner, uid);
        if (!WriteItemFile(vdir, path, item.Text)) {
            ok = false;
            continue;
        }
        ++written;
        state.Items[uid] = {item.Owner, item.Record, item.Hash, TextHash(item.Text), true, path};
    }
    // Items gone from the organiser: their files go too, unless the folder changed them.
    for (auto it = state.Items.begin(); it != state.Items.end();) {
        if (items.count(it->first) != 0 || !Synced(it->second.Owner)) {
            ++it;
            continue;
        }
        auto file = files.find(it->first);
        if (file != files.end() && file->second.Hash != it->second.FileHash)
            keepTheirs(it->first, file->second, it->second.Owner);
        if (file != files.end()) {
            if (unlink((vdir + "/" + file->second.Path).c_str()) != 0) {
                Complain("cannot remove " + vdir + "/" + file->second.Path);
                ok = false;
            } else {
                ++removed;
            }
        }
        it = state.Items.erase(it);
    }
    for (const Collection& folder : Folders) {
        const auto inFolder = [&](const auto& entry) {
            return entry.second.File.rfind(std::string(folder.Name) + "/", 0) == 0;
        };
        const bool had = std::any_of(files.begin(), files.end(), [&](const auto& file) {
            return file.second.Path.rfind(std::string(folder.Name) + "/", 0) == 0;
        });
        if (had && std::none_of(state.Items.begin(), state.Items.end(), inFolder))
            EmptiedFolders.push_back(folder.Name);
    }
    for (const std::string& line : report) std::printf("%s\n", line.c_str());
    std::printf("sync-out: %d written, %d removed, %d conflicts\n", written, removed, conflicts);
    ok = WriteState(state) && ok;
    if (std::fflush(stdout) != 0) ok = false;
    return ok ? (conflicts > 0 ? ExitFindings : ExitDone) : ExitFailed;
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

} // namespace

int SyncInCommand(const Words& words) {
    ParsedWords parsed;
    if (!ParseWords(words, {}, parsed) || !CalendarsReady()) return ExitFailed;
    const std::string vdir = VdirArgument(parsed, "sync-in");
    if (vdir.empty()) return ExitFailed;
    if (!TakeDataDirectory(true)) return ExitFailed;
    State state;
    std::vector<std::string> report;
    if (!ReadState(state, vdir) || !SyncedFilesThere(state)) return ExitFailed;
    std::map<std::string, VdirFile> files;
    if (!ReadVdir(vdir, files, report)) return ExitFailed;
    const std::string identity = ExportIdentity();
    ChangedFiles data;
    Importer importer(data, identity, report);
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

    // A file of the folder placed as a new item under the UID (a new one gets a file of its
    // own), which the state then remembers.
    const auto bringIn = [&](const std::string& uid, const VdirFile& file, bool newUid) {
        const std::string folder = file.Path.substr(0, file.Path.find('/'));
        bool read = false;
        ImportItem item =
            ItemOfFile(file, folder == "contacts" ? Module::Phone : Module::Calendar, read);
        if (!read) {
            report.push_back(file.Path + ": cannot be read; left alone");
            return;
        }
        const Module owner = OwnerOf(file.Path, item);
        (item.IsContact ? item.Contact.Uid : item.Calendar.Uid).clear();
        int64_t placed = -1;
        ok = (item.IsContact ? importer.Contact(item, -1, placed)
                             : importer.Note(item, -1, owner, placed)) &&
             ok;
        if (placed < 0) return;
        for (const auto& [otherUid, other] : state.Items)
            if (other.Owner == owner && other.Record == placed && otherUid != uid) {
                // Taken into a page the organiser has for the day: one item from now on.
                rewrite.insert(otherUid);
                if (!newUid) gone.push_back(file.Path);
                report.push_back(file.Path + ": taken into the page of its day, " + other.File);
                return;
            }
        Exchanged entry{owner,     placed, RecordHash(data, owner, placed),
                        file.Hash, false,  file.Path};
        if (newUid) {
            entry.File = FileFor(owner, uid);
            rewrite.insert(uid);
        }
        state.Items[uid] = entry;
    };

    for (const auto& [uid, file] : files) {
        auto known = state.Items.find(uid);
        if (known == state.Items.end()) {
            bringIn(uid, file, false); // new in the folder
            continue;
        }
        Exchanged& last = known->second;
        if (file.Hash == last.FileHash) continue; // unchanged in the folder
        const uint64_t now = RecordHash(data, last.Owner, last.Record);
        if (last.Pushed || now != last.DataHash) {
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
        bool read = false;
        ImportItem item = ItemOfFile(file, last.Owner, read);
        if (!read) {
            report.push_back(file.Path + ": cannot be read; left alone");
            continue;
        }
        int64_t placed = -1;
        ok = (item.IsContact ? importer.Contact(item, last.Record, placed)
                             : importer.Note(item, last.Record, last.Owner, placed)) &&
             ok;
        last.DataHash = RecordHash(data, last.Owner, last.Record);
        last.FileHash = file.Hash;
    }
    // Files gone from the folder: the server removed them.
    for (auto it = state.Items.begin(); it != state.Items.end();) {
        if (files.count(it->first) != 0 || rewrite.count(it->first) != 0) {
            ++it;
            continue;
        }
        Exchanged& last = it->second;
        const uint64_t now = RecordHash(data, last.Owner, last.Record);
        if (now != 0 && (last.Pushed || now != last.DataHash)) {
            ++conflicts;
            report.push_back(last.File + ": removed on the server but changed in the organiser; "
                                         "the organiser's version goes back");
            rewrite.insert(it->first);
            ++it;
            continue;
        }
        if (now != 0) {
            ok = EmptyRecord(data, last.Owner, last.Record) && ok;
            report.push_back(last.File + ": removed on the server; " + InfoOf(last.Owner).Name +
                             " record " + std::to_string(last.Record + 1) + " emptied");
        }
        it = state.Items.erase(it);
    }
    std::vector<std::pair<std::string, std::string>> writes; // path, text
    for (const std::string& uid : rewrite) {
        auto it = state.Items.find(uid);
        if (it == state.Items.end()) continue;
        Exchanged& item = it->second;
        std::string text = RecordText(data, item.Owner, item.Record, uid);
        if (text.empty()) continue;
        if (auto kept = keptOver.find(uid); kept != keptOver.end())
            text = WithConflictMark(text, kept->second);
        writes.emplace_back(item.File, text);
        item.FileHash = TextHash(text);
        item.DataHash = RecordHash(data, item.Owner, item.Record);
    }
    for (auto& [uid, item] : state.Items) item.Pushed = false;
    for (const std::string& line : report) std::printf("%s\n", line.c_str());
    std::printf("sync-in: %d added, %d updated, %d left out, %d conflicts\n", importer.Added,
                importer.Updated, importer.Left, conflicts);
    // The data first, then the folder, then the state: a state older than the others only
    // makes the next sync write again what is there already.
    if (!ok || std::fflush(stdout) != 0 || !data.Commit()) return ExitFailed;
    for (const auto& [path, text] : writes) {
        ok = WriteItemFile(vdir, path, text) && ok;
        SyncInWroteFolder = true;
    }
    for (const std::string& path : gone) {
        if (unlink((vdir + "/" + path).c_str()) != 0) ok = false;
        SyncInWroteFolder = true;
    }
    if (!WriteState(state) || !ok) return ExitFailed;
    return conflicts > 0 || importer.Left > 0 ? ExitFindings : ExitDone;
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
    if (!ParseWords(words, {{"--config", true}}, parsed)) return ExitFailed;
    const Words vdir = parsed.Rest;
    const std::string config = FromStart(parsed.Value("--config"));
    if (!config.empty() && access(config.c_str(), R_OK) != 0) {
        Complain("cannot read the vdirsyncer configuration " + config);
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
            // A collection the organiser emptied on purpose, emptied on the server too.
            for (const std::string& pair : EmptiedFolders)
                if (status == 0) status = RunVdirsyncer(config, {"sync", "--force-delete", pair});
            if (status == 0) status = RunVdirsyncer(config, {"sync"});
            if (status != 0) std::printf("sync: vdirsyncer failed (status %d)\n", status);
            synced = status == 0;
            if (status != 0) out = ExitFindings;
        }
    }
    const int in = SyncInCommand(vdir);
    if (in == ExitFailed) return ExitFailed;
    // What sync-in wrote into the folder (a conflict's versions, a page that took in an event)
    // goes to the server now, not at the next sync.
    if (synced && SyncInWroteFolder && RunVdirsyncer(config, {"sync"}) != 0) {
        std::printf("sync: vdirsyncer failed\n");
        return ExitFindings;
    }
    return out == ExitDone && in == ExitDone ? ExitDone : ExitFindings;
}
