// sync-out: the organiser's changes since the last sync written into the vdir: new and changed
// items as files, deleted items as deleted files, with the state, in one commit. An item the
// vdir changed too keeps the organiser's version, the other one written as a new item.
#include "datatool/Commands.h"
#include "datatool/Outgoing.h"
#include "datatool/Syncing.h"
#include "model/Identity.h"
#include "model/PageShares.h"

#include <algorithm>
#include <cstdio>

namespace {

class SyncOutRun {
  public:
    // The phases, in order; each false (said) when the command stops, having changed nothing.
    bool Start(const Words& words);
    bool WriteChanged();
    bool RemoveGone();
    // The collections this change empties.
    std::vector<std::string> Emptied() const;
    bool Commit();
    int Counted() const; // the counts printed, and the exit status

  private:
    bool KeepTheirs(const std::string& uid, const VdirFile& file, Module owner);
    bool WriteItem(const std::string& uid, const RecordKey& key);
    bool WriteShare(const std::string& uid, const ShareItem& share);
    bool WriteText(const std::string& uid, const std::string& text, const std::string& known,
                   Module owner, const std::string& from);
    // The text the item came as: the store's, else its file's where the folder did not change
    // it since the last sync.
    std::string OriginOf(const std::string& uid, const VdirFile* file) const;

    Holdings Held;
    std::map<RecordKey, RecordItem>& Records = Held.Records;
    SyncVdir Dir;
    State Last;
    std::vector<std::string> Report;
    std::map<std::string, RecordKey> Items; // the organiser's, by UID
    SyncChange Change;
    bool Pushed = false; // of the item being written: sync-out wrote its file since a sync-in
    std::string To;      // the file it was written to
    int Written = 0, Removed = 0, Conflicts = 0;
};

// The directory taken, the data, vdir and state read, the files the state knows nothing of
// paired, and every item of the organiser given its UID: the one the state knows it by, else
// its own.
bool SyncOutRun::Start(const Words& words) {
    ParsedWords parsed;
    if (!ParseWords(words, {}, parsed) || !CalendarsReady()) return false;
    const std::string path = VdirArgument(parsed, "sync-out");
    if (path.empty() || !TakeDataDirectory(false) ||
        !StartSync(path, true, Held, Dir, Last, Report))
        return false;
    std::string identity;
    if (!ExportIdentity(identity) || !PairFiles(Dir, Last, Held, identity, Report)) return false;
    std::map<RecordKey, std::string> uidOf = UidsOf(Last);
    for (const auto& [uid, stored] : Held.Store.All())
        if (!stored.Shares) uidOf[{stored.Owner, stored.Record}] = uid;
    for (const auto& [key, item] : Records) {
        const auto uid = uidOf.find(key);
        std::string name =
            uid != uidOf.end() ? uid->second : ItemUid(identity, key.first, key.second);
        // A page's own lines beside its shares are the page's own item.
        if (Held.Shares.count(name) != 0) name = ItemUid(identity, key.first, key.second);
        Items[name] = key;
    }
    return true;
}

std::string SyncOutRun::OriginOf(const std::string& uid, const VdirFile* file) const {
    if (const StoredItem* stored = Held.Store.Find(uid);
        stored != nullptr && !stored->Origin.empty())
        return stored->Origin;
    const auto known = Last.Items.find(uid);
    if (file != nullptr && known != Last.Items.end() && file->Hash == known->second.FileHash)
        return file->Text;
    return {};
}

// The text as the item's file, where it is not that already; the state and the store then
// remember it as what went out.
bool SyncOutRun::WriteText(const std::string& uid, const std::string& text,
                           const std::string& known, Module owner, const std::string& from) {
    const VdirFile* file = FileOf(Dir, uid, owner);
    const std::string to = FileOfItem(Dir, uid, known, owner);
    if (file == nullptr || file->Text != text) {
        if (!Change.Write(Dir, to, text)) return false;
        Report.push_back(to + ": written from " + from);
        ++Written;
        Pushed = true;
    }
    if (StoredItem* stored = Held.Store.Edit(uid)) stored->Origin = text;
    To = to;
    return true;
}

// An event sharing a page: written where its lines changed, removed where the user deleted
// them.
bool SyncOutRun::WriteShare(const std::string& uid, const ShareItem& share) {
    const auto known = Last.Items.find(uid);
    const bool isKnown = known != Last.Items.end();
    const VdirFile* file = FileOf(Dir, uid, Module::Calendar);
    if (isKnown && Dir.Held.count(known->second.File) != 0) return true; // left alone, said
    if (isKnown && known->second.DataHash == share.Hash && file != nullptr) return true;
    if (isKnown && file != nullptr && file->Hash != known->second.FileHash &&
        !KeepTheirs(uid, *file, Module::Calendar))
        return false;
    const std::string origin = OriginOf(uid, file);
    if (!AnyText(share.Lines)) {
        if (file != nullptr) {
            Change.Remove(Dir, file->Path);
            Report.push_back(file->Path + ": removed, as its lines on calendar page " +
                             std::to_string(share.Record + 1) + " are gone");
            ++Removed;
        }
        Last.Items.erase(uid);
        Held.Store.Drop(uid);
        return true;
    }
    Pushed = isKnown && known->second.Pushed;
    Item now = share.Now;
    now.Calendar.Origin = origin;
    const std::string text = OutgoingFileText(Module::Calendar, now, &share.Lines, FixedStamp);
    if (!WriteText(uid, text, isKnown ? known->second.File : std::string(), Module::Calendar,
                   "its lines on calendar page " + std::to_string(share.Record + 1)))
        return false;
    if (StoredItem* stored = Held.Store.Edit(uid)) stored->Lines = share.Lines;
    Last.Items[uid] = {Module::Calendar, share.Record, share.Hash, TextHash(text), Pushed, To};
    return true;
}

// The other side's version of an item changed on both sides, moved to a UID of its own so
// that it comes in as a new item.
bool SyncOutRun::KeepTheirs(const std::string& uid, const VdirFile& file, Module owner) {
    const std::string newUid = uid + "-" + HexOf(file.Hash).substr(0, ConflictMarkDigits);
    const std::string newPath = NewFileFor(Dir, owner, newUid);
    ++Conflicts;
    Report.push_back(file.Path +
                     ": changed in the folder and in the organiser; the organiser's version "
                     "kept, the other one written as " +
                     newPath);
    return Change.Write(Dir, newPath, TextOf(file.Item, newUid));
}

// The item's file, where the organiser changed it since the last sync or the vdir lacks it.
bool SyncOutRun::WriteItem(const std::string& uid, const RecordKey& key) {
    const RecordItem& item = Records.at(key);
    const auto known = Last.Items.find(uid);
    const bool isKnown = known != Last.Items.end();
    const VdirFile* file = FileOf(Dir, uid, key.first);
    if (isKnown && Dir.Held.count(known->second.File) != 0) return true; // left alone, said
    if (isKnown && known->second.DataHash == item.Hash && file != nullptr)
        return true; // unchanged in the organiser
    if (isKnown && file != nullptr && file->Hash != known->second.FileHash &&
        !KeepTheirs(uid, *file, key.first))
        return false;
    const std::string origin = OriginOf(uid, file);
    const std::string text =
        origin.empty() ? TextOf(item, uid) : OutgoingOf(key, item, uid, origin);
    Pushed = isKnown && known->second.Pushed;
    if (!WriteText(uid, text, isKnown ? known->second.File : std::string(), key.first,
                   std::string(InfoOf(key.first).Name) + " record " +
                       std::to_string(key.second + 1)))
        return false;
    Last.Items[uid] = {key.first, key.second, item.Hash, TextHash(text), Pushed, To};
    return true;
}

bool SyncOutRun::WriteChanged() {
    for (const auto& [uid, key] : Items)
        if (!WriteItem(uid, key)) return false;
    for (const auto& [uid, share] : Held.Shares)
        if (!WriteShare(uid, share)) return false;
    return true;
}

// Items gone from the organiser: their files go too, unless the folder changed them.
bool SyncOutRun::RemoveGone() {
    for (auto it = Last.Items.begin(); it != Last.Items.end();) {
        if (Items.count(it->first) != 0 || Held.Shares.count(it->first) != 0 ||
            Dir.Held.count(it->second.File) != 0) {
            ++it;
            continue;
        }
        if (const VdirFile* file = FileOf(Dir, it->first, it->second.Owner)) {
            if (file->Hash != it->second.FileHash &&
                !KeepTheirs(it->first, *file, it->second.Owner))
                return false;
            Change.Remove(Dir, file->Path);
            Report.push_back(file->Path + ": removed, as " + InfoOf(it->second.Owner).Name +
                             " record " + std::to_string(it->second.Record + 1) +
                             " holds it no more");
            ++Removed;
        }
        Held.Store.Drop(it->first);
        it = Last.Items.erase(it);
    }
    return true;
}

// A collection that had files and keeps none: no file left alone, none of an item, none
// written now.
std::vector<std::string> SyncOutRun::Emptied() const {
    std::vector<std::string> emptied;
    for (std::size_t i = 0; i < Dir.Collections.size(); ++i) {
        const std::string prefix = Dir.Collections[i].Name + "/";
        const auto inFolder = [&](const std::string& file) { return file.rfind(prefix, 0) == 0; };
        const bool had = std::any_of(Dir.Files.begin(), Dir.Files.end(),
                                     [&](const auto& file) { return file.second.In == i; });
        const bool stays =
            std::any_of(Dir.Held.begin(), Dir.Held.end(), inFolder) ||
            std::any_of(Last.Items.begin(), Last.Items.end(),
                        [&](const auto& entry) { return inFolder(entry.second.File); }) ||
            std::any_of(Change.Files.begin(), Change.Files.end(), [&](const StagedFile& staged) {
                // A staged file names its folder by the real path.
                return staged.Folder == Dir.RealPath + "/" + Dir.Collections[i].Name;
            });
        if (had && !stays) emptied.push_back(Dir.Collections[i].Name);
    }
    return emptied;
}

// The report written, then the vdir's files and the state together.
bool SyncOutRun::Commit() {
    if (!StageState(Last, Dir.RealPath, Change.StateFile, Change.StateStaged) ||
        !Held.Store.Stage(Change.StoreFile, Change.StoreStaged) || !WriteReport(Report))
        return false;
    if (Change.Empty() || CommitTogether(Change.All(), Change.Removals) == DosOk) return true;
    Complain("cannot write " + Dir.Path + " and " + StateFileName + ": " + LastFileError() + "; " +
             (CommitJournalLeft() ? "the change is finished by the next program that opens the "
                                    "data directory"
                                  : "nothing was changed"));
    return false;
}

int SyncOutRun::Counted() const {
    std::printf("sync-out: %d written, %d removed, %d conflicts, %d left alone\n", Written, Removed,
                Conflicts, Dir.LeftAlone);
    if (!CountsWritten()) return ExitFailed;
    return Conflicts > 0 || Dir.LeftAlone > 0 ? ExitFindings : ExitDone;
}

} // namespace

int SyncOut(const Words& words, std::vector<std::string>& emptied) {
    SyncOutRun run;
    if (!run.Start(words) || !run.WriteChanged() || !run.RemoveGone()) return ExitFailed;
    emptied = run.Emptied();
    if (!run.Commit()) return ExitFailed;
    return run.Counted();
}

int SyncOutCommand(const Words& words) {
    std::vector<std::string> emptied;
    return SyncOut(words, emptied);
}
