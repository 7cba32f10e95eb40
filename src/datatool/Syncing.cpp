#include "datatool/Syncing.h"

#include "datatool/ItemFiles.h"
#include "datatool/Outgoing.h"
#include "datatool/Output.h"
#include "exchange/ICalendar.h"
#include "model/ChangedFiles.h"
#include "model/Complain.h"
#include "model/Identity.h"
#include "model/PageShares.h"
#include "model/Records.h"
#include "text/CodePage437.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>

std::string TextOf(Item item, const std::string& uid) {
    item.Uid() = uid;
    return ItemFileText(item, FixedStamp);
}

uint64_t HashOf(const Item& item) {
    return TextHash(TextOf(item, ""));
}

bool Carried(Module module, const Item& item) {
    return item.IsContact || item.Calendar.Kind == InfoOf(module).Kind;
}

uint64_t HashOfLines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return TextHash(text);
}

std::string OutgoingOf(const RecordKey& key, const RecordItem& item, const std::string& uid,
                       const std::string& origin) {
    Item now = item;
    now.Uid() = uid;
    return OutgoingText(key.first, now, origin, FixedStamp);
}

RecordItem ItemOf(const Item& from) {
    RecordItem item;
    static_cast<Item&>(item) = from;
    item.Uid().clear();
    item.Hash = HashOf(item);
    return item;
}

namespace {

// What the vdir carries: phone entries, dated pages, reminders with a date, to-dos; read whole
// before anything is written, so that a data file that cannot be read never looks empty.
// False (said) when one cannot be read.
bool CollectRecords(Holdings& held, std::vector<std::string>& report) {
    std::map<RecordKey, RecordItem>& records = held.Records;
    bool ok = true;
    for (const ModuleInfo& info : Modules) {
        if (info.Collection == nullptr) continue;
        const Module module = info.Id;
        ok = ok &&
             VisitStoredItems(
                 module, "", held.Store,
                 [&](int64_t record, Item& item, const std::vector<std::string>* lines) {
                     if (lines != nullptr) {
                         held.Shares[item.Uid()] = {record, *lines, HashOfLines(*lines), item};
                         return;
                     }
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

// The vdir's folder and its collections, where every link of its path leads; false (said)
// when it cannot be opened or a collection is refused.
bool OpenSyncVdir(SyncVdir& vdir, const std::string& path, bool make) {
    std::vector<VdirCollection> collections;
    for (const SyncCollection& collection : SyncCollections())
        collections.push_back({collection.Name, collection.Extension, {}});
    bool refused = false;
    if (!OpenVdir(vdir, path, std::move(collections), make, Refusal::WholeVdir, refused))
        return false;
    if (vdir.Root.Handle < 0 || FolderRealPath(vdir.Root, vdir.RealPath) == DosOk) return true;
    Complain("cannot tell where " + path + ": " + LastFileError() + "; nothing was changed");
    return false;
}

// The temporary files a killed sync left in the collections; under the lock, after the
// commit a killed program left was finished (its journal may name them).
void RemoveTemporaries(const SyncVdir& vdir) {
    for (const VdirCollection& collection : vdir.Collections)
        if (collection.In.Handle >= 0)
            (void)RemoveStaleTemporaries(collection.In); // one that stays goes the next time
}

// The codec of a collection's files.
Codec CodecOf(std::size_t collection) {
    return InfoOf(SyncCollections()[collection].Holds.front()).Format;
}

// The item of a file of the collection, read as an import reads any file; false for a text
// that holds none.
bool ReadItem(VdirFile& file) {
    const bool read =
        ReadItemFile(FormatOf(CodecOf(file.In)), file.Text, file.Path, file.Item, &file.Said);
    file.Item.Source = file.Path;
    return read;
}

// Every item file of the vdir by the UID inside it (a file without one counts by its name).
// What is no regular file, too big or no item is said and left alone. False (said) when a
// collection cannot be listed or a file cannot be read.
bool ReadVdir(SyncVdir& vdir, std::vector<std::string>& report) {
    for (std::size_t i = 0; i < vdir.Collections.size(); ++i) {
        const VdirCollection& folder = vdir.Collections[i];
        std::vector<FolderEntry> entries;
        if (folder.In.Handle < 0) continue;
        if (!ListCollection(vdir, folder, entries, "; nothing was changed")) return false;
        for (const FolderEntry& entry : entries) {
            VdirFile file;
            file.In = i;
            file.Path = folder.Name + "/" + entry.Name;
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
            if (ReadFileIn(folder.In, entry.Name, file.Text, MostItemFile) != DosOk) {
                Complain("cannot read " + vdir.Path + "/" + file.Path + ": " + LastFileError() +
                         "; nothing was changed");
                return false;
            }
            if (file.Text.size() > MostItemFile) {
                hold("is too big for an item");
                continue;
            }
            if (!ReadItem(file)) {
                hold(CodecOf(i) == Codec::VCard ? "holds no vCard" : "holds no event or to-do");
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

} // namespace

Module OwnerOf(const VdirFile& file) {
    return OwnerIn(file.In, file.Item.IsContact, file.Item.Calendar.Kind);
}

std::string NewFileFor(SyncVdir& vdir, Module module, const std::string& uid) {
    const SyncCollection& folder = SyncCollections()[CollectionIndexOf(module)];
    const std::string base = std::string(folder.Name) + "/" + FileNameOfUid(uid);
    std::string path = base + folder.Extension;
    for (int n = 2; vdir.Taken.count(path) != 0; ++n)
        path = base + "-" + std::to_string(n) + folder.Extension;
    vdir.Taken.insert(path);
    return path;
}

const VdirFile* FileOf(const SyncVdir& vdir, const std::string& uid, Module module) {
    const auto file = vdir.Files.find(uid);
    return file != vdir.Files.end() && file->second.In == CollectionIndexOf(module) ? &file->second
                                                                                    : nullptr;
}

std::string FileOfItem(SyncVdir& vdir, const std::string& uid, const std::string& known,
                       Module module) {
    if (const VdirFile* file = FileOf(vdir, uid, module)) return file->Path;
    // A file the state names that is gone may have been taken by another item since.
    if (!known.empty() && vdir.Taken.count(known) == 0) {
        vdir.Taken.insert(known);
        return known;
    }
    return NewFileFor(vdir, module, uid);
}

bool CalendarsReady() {
    std::string why;
    if (CalendarCodecReady(why)) return true;
    Complain("cannot sync without iCalendar: " + why);
    return false;
}

std::string VdirArgument(const ParsedWords& parsed, const char* command) {
    if (!OneWordLeft(parsed, command, "DIR")) return {};
    std::string vdir = FromStart(parsed.Rest[0]);
    while (vdir.size() > 1 && vdir.back() == '/') vdir.pop_back();
    return vdir;
}

bool ForcedCollections(const ParsedWords& parsed, std::set<std::string>& forced) {
    for (const auto& [name, value] : parsed.Options) {
        if (name != "--force-delete") continue;
        if (std::none_of(SyncCollections().begin(), SyncCollections().end(),
                         [&](const SyncCollection& folder) { return value == folder.Name; })) {
            Complain("--force-delete takes contacts, calendar or tasks, not " + value);
            return false;
        }
        forced.insert(value);
    }
    return true;
}

namespace {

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

// A file of an item the store knows, paired with its share or record: alike when the
// organiser's side is what the file's text makes of it.
bool PairStored(const std::string& uid, const VdirFile& file, const Holdings& held, State& state,
                std::set<RecordKey>& claimed) {
    const StoredItem* stored = held.Store.Find(uid);
    if (stored == nullptr || CollectionIndexOf(stored->Owner) != file.In) return false;
    if (stored->Shares) {
        const auto share = held.Shares.find(uid);
        if (share == held.Shares.end()) return false;
        std::vector<std::string> lines;
        const bool alike = EventLinesOf(file.Text, lines) && lines == share->second.Lines;
        state.Items[uid] = {Module::Calendar,
                            share->second.Record,
                            alike ? share->second.Hash : UnknownHash,
                            alike ? file.Hash : UnknownHash,
                            false,
                            file.Path};
        return true;
    }
    const RecordKey key{stored->Owner, stored->Record};
    const auto record = held.Records.find(key);
    if (record == held.Records.end() || claimed.count(key) != 0) return false;
    const bool alike = OutgoingOf(key, record->second, uid, file.Text) == file.Text;
    state.Items[uid] = {key.first,
                        key.second,
                        alike ? record->second.Hash : UnknownHash,
                        alike ? file.Hash : UnknownHash,
                        false,
                        file.Path};
    claimed.insert(key);
    return true;
}

// The files the state knows nothing of: those of items the store knows paired (how many), the
// others listed.
int PairStoredFiles(const SyncVdir& vdir, State& state, const Holdings& held,
                    std::set<RecordKey>& claimed,
                    std::vector<std::pair<const std::string*, const VdirFile*>>& unknown) {
    int paired = 0;
    for (const auto& [uid, file] : vdir.Files) {
        if (state.Items.count(uid) != 0) continue;
        if (PairStored(uid, file, held, state, claimed))
            ++paired;
        else
            unknown.emplace_back(&uid, &file);
    }
    return paired;
}

} // namespace

bool PairFiles(SyncVdir& vdir, State& state, const Holdings& held, const std::string& identity,
               std::vector<std::string>& report) {
    const std::map<RecordKey, RecordItem>& records = held.Records;
    std::set<RecordKey> claimed;
    for (const auto& [uid, item] : state.Items)
        if (held.Shares.count(uid) == 0) claimed.insert({item.Owner, item.Record});
    std::vector<std::pair<const std::string*, const VdirFile*>> unknown;
    int paired = PairStoredFiles(vdir, state, held, claimed, unknown);
    const auto said = [&] {
        if (paired > 0)
            report.push_back(std::to_string(paired) + " files of " + vdir.Path +
                             " paired with the records that hold their items");
        return true;
    };
    if (unknown.empty()) return said();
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
    return said();
}

std::map<RecordKey, std::string> UidsOf(const State& state) {
    std::map<RecordKey, std::string> uids;
    for (const auto& [uid, item] : state.Items) uids[{item.Owner, item.Record}] = uid;
    return uids;
}

// ---- The commit ----

SyncChange::~SyncChange() {
    DiscardStaged(StateFile);
    DiscardStaged(StoreFile);
}

bool SyncChange::Write(const SyncVdir& vdir, const std::string& path, const std::string& text) {
    return VdirChange::Write(vdir.Collections[CollectionOfPath(path)].In, NameOfPath(path), text,
                             Landing::WithTheCommit, "; nothing was changed");
}

void SyncChange::Remove(const SyncVdir& vdir, const std::string& path) {
    VdirChange::Remove(vdir.Collections[CollectionOfPath(path)].In, NameOfPath(path));
}

std::vector<StagedFile*> SyncChange::All() {
    std::vector<StagedFile*> staged = Staged();
    if (StateStaged) staged.push_back(&StateFile);
    if (StoreStaged) staged.push_back(&StoreFile);
    return staged;
}

bool WriteReport(const std::vector<std::string>& report) {
    for (const std::string& line : report) std::printf("%s\n", line.c_str());
    if (std::fflush(stdout) == 0) return true;
    Complain("cannot write the report: nothing was changed");
    return false;
}

bool CountsWritten() {
    if (std::fflush(stdout) == 0) return true;
    Complain("the change is made, but its counts could not be written");
    return false;
}

bool StartSync(const std::string& path, bool make, Holdings& held, SyncVdir& vdir, State& state,
               std::vector<std::string>& report) {
    (void)RemoveStaleReplacements(StateFileName); // one that stays is removed the next time
    if (!held.Store.Read(report) || !CollectRecords(held, report) ||
        !OpenSyncVdir(vdir, path, make))
        return false;
    RemoveTemporaries(vdir);
    return ReadState(state, vdir.Path, vdir.RealPath, report) && SyncedFilesThere(state) &&
           ReadVdir(vdir, report);
}
