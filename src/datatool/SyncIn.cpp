// sync-in: the changes vdirsyncer brought into the vdir since sync-out taken into the data
// files: new files as new items, changed files as changed items, removed files as emptied
// records. An item changed on both sides keeps the organiser's version, and the vdir's comes in
// as a new item. The data files, the vdir's files that go back and the state change in one
// commit.
#include "datatool/Commands.h"
#include "datatool/Outgoing.h"
#include "datatool/Output.h"
#include "datatool/Syncing.h"
#include "model/ChangedFiles.h"
#include "model/Identity.h"
#include "model/PageShares.h"
#include "model/Records.h"
#include "storage/DateTexts.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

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
bool CollectionsKept(const State& state, const SyncVdir& vdir, const std::set<std::string>& forced,
                     std::vector<std::string>& report) {
    bool kept = true;
    for (std::size_t i = 0; i < vdir.Collections.size(); ++i) {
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
        const std::string& name = vdir.Collections[i].Name;
        const std::string where = vdir.Path + "/" + name;
        const std::string what = vdir.Collections[i].In.Handle < 0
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
    RecordsNow(const std::map<RecordKey, RecordItem>& read, ChangedFiles& data,
               const ItemStore& store)
        : Read(read), Data(data), Store(store) {}

    void Changed(Module owner, int64_t record) { Touched.insert({owner, record}); }

    // The record's item as a file under the UID; empty for none (a free entry, a blank slot
    // or page). False (said) when a record this sync-in changed cannot be read back.
    bool Text(Module owner, int64_t record, const std::string& uid, const std::string& origin,
              std::string& text) {
        text.clear();
        RecordItem item;
        if (!Now(owner, record, item)) return false;
        if (item.Hash != UnknownHash)
            text =
                origin.empty() ? TextOf(item, uid) : OutgoingOf({owner, record}, item, uid, origin);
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
        if (!ItemOfRecord(owner, bytes.data(), now) || !Carried(owner, now)) return true;
        if (!OwnPart(owner, record, bytes.data(), now)) return true;
        item = ItemOf(now);
        return true;
    }
    // A page with events from elsewhere has for its own item its own lines alone; false when it
    // has none.
    bool OwnPart(Module owner, int64_t record, const uint8_t* bytes, Item& item) const {
        if (owner != Module::Calendar) return true;
        NoteRecord page;
        std::memcpy(&page, bytes, sizeof page);
        std::vector<std::string> uids;
        const PageParts parts =
            Store.PartsOf(record, BodyRows(page, InfoOf(owner).LineWidth), uids);
        if (uids.empty()) return true;
        if (!AnyText(parts.Own)) return false;
        item.Calendar = PageItemOfLines(item.Calendar, parts.Own);
        return true;
    }
    bool Unreadable(Module owner, int64_t record) {
        Complain(std::string("cannot read record ") + std::to_string(record + 1) + " of " +
                 InfoOf(owner).FileName + ": " + LastFileError() + "; nothing was changed");
        return false;
    }

    const std::map<RecordKey, RecordItem>& Read;
    ChangedFiles& Data;
    const ItemStore& Store;
    std::set<RecordKey> Touched;
};

class SyncInRun {
  public:
    SyncInRun() : Placer(Data, "", Report), Now(Records, Data, Held.Store) {
        Placer.KeepIn(Held.Store);
    }

    // The phases, in order; each false (said) when the command stops, having changed nothing.
    bool Start(const Words& words);
    bool TakeFiles();
    bool TakeRemovals();
    bool WriteBack();
    bool Commit(bool& wroteVdir);
    int Counted() const; // the counts printed, and the exit status

  private:
    bool TakeFile(const std::string& uid, const VdirFile& file);
    bool BringIn(const std::string& uid, const VdirFile& file, bool newUid);
    bool WriteBackItem(const std::string& uid, Exchanged& item);
    // The hash of a share's lines now; UnknownHash when it has none. False (said) when its
    // page cannot be read.
    bool ShareHash(const std::string& uid, uint64_t& hash);
    // The share's lines now and, when asked for, the event they make.
    bool ShareLines(const std::string& uid, std::vector<std::string>& lines, Item* now = nullptr);
    bool IsShare(const std::string& uid) const;
    void Tell(const VdirFile& file);
    bool Hash(const std::string& uid, const Exchanged& item, uint64_t& hash) {
        return IsShare(uid) ? ShareHash(uid, hash) : Now.Hash(item.Owner, item.Record, hash);
    }

    Holdings Held;
    std::map<RecordKey, RecordItem>& Records = Held.Records;
    SyncVdir Dir;
    State Last;
    std::vector<std::string> Report;
    ChangedFiles Data;
    Importer Placer;
    RecordsNow Now;
    SyncChange Change;
    int Conflicts = 0;
    // Items whose file is written again from their record at the end: the organiser's version
    // of a conflict, a page that took in an event of the same day.
    std::set<std::string> Rewrite;
    // The organiser's versions kept over a server's, each marked with the conflict: vdirsyncer
    // remembers the text it replaced in the folder as the folder's, so the same text written
    // back would never be uploaded.
    std::map<std::string, std::string> KeptOver;
    std::set<std::string> Named; // items given a file of their own by this sync-in
};

// The directory taken, the data, vdir and state read, every collection that lost its items
// named, and the files the state knows nothing of paired.
bool SyncInRun::Start(const Words& words) {
    ParsedWords parsed;
    std::set<std::string> forced;
    if (!ParseWords(words, {{"--force-delete", true}}, parsed) ||
        !ForcedCollections(parsed, forced) || !CalendarsReady())
        return false;
    const std::string path = VdirArgument(parsed, "sync-in");
    if (path.empty() || !TakeDataDirectory(true) ||
        !StartSync(path, false, Held, Dir, Last, Report) ||
        !CollectionsKept(Last, Dir, forced, Report))
        return false;
    std::string identity;
    if (!ExportIdentity(identity) || !PairFiles(Dir, Last, Held, identity, Report)) return false;
    Placer.AdoptIdentity(identity);
    return true;
}

// What the reading of a file that comes in said of it, in the report.
void SyncInRun::Tell(const VdirFile& file) {
    for (const std::string& line : file.Said) Report.push_back(file.Path + ": " + line);
}

bool SyncInRun::IsShare(const std::string& uid) const {
    const StoredItem* stored = Held.Store.Find(uid);
    return stored != nullptr && stored->Shares;
}

bool SyncInRun::ShareLines(const std::string& uid, std::vector<std::string>& lines, Item* now) {
    lines.clear();
    const StoredItem* stored = Held.Store.Find(uid);
    if (stored == nullptr || !stored->Shares) return true;
    NoteRecord page;
    if (stored->Record >= Data.Records(Module::Calendar)) return true;
    if (!Data.Read(Module::Calendar, stored->Record, &page)) {
        Complain(std::string("cannot read calendar page ") + std::to_string(stored->Record + 1) +
                 ": " + LastFileError() + "; nothing was changed");
        return false;
    }
    std::vector<std::string> uids;
    const PageParts parts = Held.Store.PartsOf(
        stored->Record, BodyRows(page, InfoOf(Module::Calendar).LineWidth), uids);
    for (std::size_t i = 0; i < uids.size(); ++i)
        if (uids[i] == uid) lines = parts.Shares[i];
    if (now != nullptr) {
        now->Calendar = PageItemOfLines(NoteItemOf(Module::Calendar, page), lines);
        now->Calendar.Uid = uid;
    }
    return true;
}

bool SyncInRun::ShareHash(const std::string& uid, uint64_t& hash) {
    std::vector<std::string> lines;
    if (!ShareLines(uid, lines)) return false;
    hash = AnyText(lines) ? HashOfLines(lines) : UnknownHash;
    return true;
}

// A file of the folder placed as a new item under the UID (a new one gets a file of its own),
// which the state then remembers.
bool SyncInRun::BringIn(const std::string& uid, const VdirFile& file, bool newUid) {
    ImportItem item = file.Item;
    const Module owner = OwnerOf(file);
    item.Uid().clear();
    // The other version of a conflict is an item of its own, under a UID of its own: its text
    // is made anew, not the one it came as, whose UID is the other's.
    if (newUid) (item.IsContact ? item.Contact.Origin : item.Calendar.Origin).clear();
    Tell(file);
    int64_t placed = -1;
    bool ok = Placer.Place(item, -1, owner, placed, uid);
    if (placed < 0) return ok;
    Now.Changed(owner, placed);
    Exchanged entry{owner, placed, UnknownHash, file.Hash, false, file.Path};
    ok = Hash(uid, entry, entry.DataHash) && ok;
    if (newUid) {
        entry.File = NewFileFor(Dir, owner, uid);
        Named.insert(uid);
        Rewrite.insert(uid);
    }
    Last.Items[uid] = entry;
    return ok;
}

// A file of the folder: new, unchanged, changed on the server alone, or on both sides.
bool SyncInRun::TakeFile(const std::string& uid, const VdirFile& file) {
    auto known = Last.Items.find(uid);
    if (known == Last.Items.end()) return BringIn(uid, file, false); // new in the folder
    Exchanged& last = known->second;
    if (file.Hash == last.FileHash) return true; // unchanged in the folder
    if (CollectionIndexOf(last.Owner) != file.In) {
        Report.push_back(file.Path + ": the UID of an item of " + last.File + "; left alone");
        ++Dir.LeftAlone;
        return true;
    }
    uint64_t hash = UnknownHash;
    if (!Hash(uid, last, hash)) return false;
    if (last.Pushed || hash != last.DataHash) {
        // Both sides changed it: the organiser's stays, the folder's becomes a new item.
        ++Conflicts;
        Report.push_back(file.Path + ": changed on the server and in the organiser; the "
                                     "organiser's version kept, the server's added as a new "
                                     "item");
        Rewrite.insert(uid);
        KeptOver[uid] = HexOf(file.Hash).substr(0, ConflictMarkDigits);
        return BringIn(uid + "-" + KeptOver[uid], file, true);
    }
    int64_t placed = -1;
    ImportItem item = file.Item;
    item.Uid().clear();
    Tell(file);
    const bool share = IsShare(uid);
    bool ok = Placer.Place(item, share ? -1 : last.Record, last.Owner, placed, uid);
    Now.Changed(last.Owner, last.Record);
    if (placed < 0) {
        // Left out now (a to-do done on the server): the file stays as it is, the organiser
        // no longer has it, and nothing of it goes back.
        Held.Store.Drop(uid);
        Last.Items.erase(known);
        return ok;
    }
    if (share) last.Record = placed;
    ok = Hash(uid, last, last.DataHash) && ok;
    last.FileHash = file.Hash;
    return ok;
}

bool SyncInRun::TakeFiles() {
    for (const auto& [uid, file] : Dir.Files)
        if (!TakeFile(uid, file)) return false;
    return true;
}

// Files gone from the folder: the server removed them.
bool SyncInRun::TakeRemovals() {
    for (auto it = Last.Items.begin(); it != Last.Items.end();) {
        if (Dir.Files.count(it->first) != 0 || Rewrite.count(it->first) != 0 ||
            Dir.Held.count(it->second.File) != 0) {
            ++it;
            continue;
        }
        Exchanged& last = it->second;
        uint64_t hash = UnknownHash;
        if (!Hash(it->first, last, hash)) return false;
        if (hash != UnknownHash && (last.Pushed || hash != last.DataHash)) {
            ++Conflicts;
            Report.push_back(last.File + ": removed on the server but changed in the organiser; "
                                         "the organiser's version goes back");
            Rewrite.insert(it->first);
            ++it;
            continue;
        }
        if (hash != UnknownHash && IsShare(it->first)) {
            if (!Placer.RemoveShare(it->first)) return false;
            Now.Changed(last.Owner, last.Record);
            Report.push_back(last.File +
                             ": removed on the server; its lines taken off calendar "
                             "page " +
                             std::to_string(last.Record + 1));
        } else if (hash != UnknownHash) {
            if (!Data.Empty(last.Owner, last.Record)) return false;
            Now.Changed(last.Owner, last.Record);
            Report.push_back(last.File + ": removed on the server; " + InfoOf(last.Owner).Name +
                             " record " + std::to_string(last.Record + 1) + " emptied");
        }
        Held.Store.Drop(it->first);
        it = Last.Items.erase(it);
    }
    return true;
}

// An item's file written again from its record.
bool SyncInRun::WriteBackItem(const std::string& uid, Exchanged& item) {
    std::string text;
    const StoredItem* stored = Held.Store.Find(uid);
    const std::string origin = stored != nullptr ? stored->Origin : std::string();
    if (IsShare(uid)) {
        std::vector<std::string> lines;
        Item now;
        if (!ShareLines(uid, lines, &now)) return false;
        now.Calendar.Origin = origin;
        if (AnyText(lines)) text = OutgoingFileText(Module::Calendar, now, &lines, FixedStamp);
    } else if (!Now.Text(item.Owner, item.Record, uid, origin, text)) {
        return false;
    }
    if (text.empty()) return true;
    if (auto kept = KeptOver.find(uid); kept != KeptOver.end())
        text = WithConflictMark(text, kept->second);
    // A file that goes back may find its name taken by another item since.
    if (Named.count(uid) == 0 && FileOf(Dir, uid, item.Owner) == nullptr &&
        Dir.Taken.count(item.File) != 0)
        item.File = NewFileFor(Dir, item.Owner, uid);
    // The collection of a file that is to go back may be gone: made again.
    VdirCollection& collection = Dir.Collections[CollectionOfPath(item.File)];
    if (collection.In.Handle < 0 &&
        ((Dir.Root.Handle < 0 && !OpenOrMakeFolder(Dir.Path, Dir.Root)) ||
         OpenSubfolder(collection.In, Dir.Root, collection.Name, true) != DosOk)) {
        Complain("cannot make " + Dir.Path + "/" + collection.Name + ": " + LastFileError() +
                 "; nothing was changed");
        return false;
    }
    if (!Change.Write(Dir, item.File, text)) return false;
    item.FileHash = TextHash(text);
    return Hash(uid, item, item.DataHash);
}

bool SyncInRun::WriteBack() {
    for (const std::string& uid : Rewrite) {
        auto it = Last.Items.find(uid);
        if (it == Last.Items.end() || Dir.Held.count(it->second.File) != 0) continue;
        if (!WriteBackItem(uid, it->second)) return false;
    }
    return true;
}

// The report written, then the data files, the vdir's files and the state together.
bool SyncInRun::Commit(bool& wroteVdir) {
    for (auto& [uid, item] : Last.Items) item.Pushed = false;
    if (!StageState(Last, Dir.RealPath.empty() ? Dir.Path : Dir.RealPath, Change.StateFile,
                    Change.StateStaged) ||
        !Held.Store.Stage(Change.StoreFile, Change.StoreStaged) || !WriteReport(Report) ||
        !Data.Commit(Change.All(), Change.Removals))
        return false;
    wroteVdir = !Change.Files.empty() || !Change.Removals.empty();
    return true;
}

int SyncInRun::Counted() const {
    const int left = Placer.Left + Dir.LeftAlone;
    std::printf("sync-in: %d added, %d updated, %d left out, %d conflicts\n", Placer.Added,
                Placer.Updated, left, Conflicts);
    if (!CountsWritten()) return ExitFailed;
    return Conflicts > 0 || left > 0 ? ExitFindings : ExitDone;
}

} // namespace

int SyncIn(const Words& words, bool& wroteVdir) {
    SyncInRun run;
    if (!run.Start(words) || !run.TakeFiles() || !run.TakeRemovals() || !run.WriteBack() ||
        !run.Commit(wroteVdir))
        return ExitFailed;
    return run.Counted();
}

int SyncInCommand(const Words& words) {
    bool wroteVdir = false;
    return SyncIn(words, wroteVdir);
}
