// sync-in: the changes vdirsyncer brought into the vdir since sync-out taken into the data
// files: new files as new items, changed files as changed items, removed files as emptied
// records. An item changed on both sides keeps the organiser's version, and the vdir's comes in
// as a new item. The data files, the vdir's files that go back and the state change in one
// commit.
#include "datatool/Commands.h"
#include "datatool/Output.h"
#include "datatool/Syncing.h"
#include "model/ChangedFiles.h"
#include "model/Identity.h"
#include "model/Records.h"
#include "storage/DateTexts.h"

#include <algorithm>
#include <cstdio>
#include <optional>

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

    // Whether the item goes into a page of a day.
    static bool IsEvent(Module owner, const ImportItem& item) {
        return owner == Module::Calendar && item.Calendar.Kind == CalendarKind::Page;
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

class SyncInRun {
  public:
    SyncInRun() : Placer(Data, "", Report), Now(Records, Data) {}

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

    std::map<RecordKey, RecordItem> Records;
    SyncVdir Dir;
    State Last;
    std::vector<std::string> Report;
    ChangedFiles Data;
    Importer Placer;
    RecordsNow Now;
    std::optional<DayPages> Days;
    SyncChange Change;
    int Conflicts = 0;
    // Items whose file is written again from their record at the end: the organiser's version
    // of a conflict, a page that took in an event of the same day.
    std::set<std::string> Rewrite;
    std::vector<std::string> Gone; // files whose item went into another's record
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
        !StartSync(path, false, Records, Dir, Last, Report) ||
        !CollectionsKept(Last, Dir, forced, Report))
        return false;
    std::string identity;
    if (!ExportIdentity(identity) || !PairFiles(Dir, Last, Records, identity, Report)) return false;
    Placer.AdoptIdentity(identity);
    Days.emplace(Records);
    return true;
}

// A file of the folder placed as a new item under the UID (a new one gets a file of its own),
// which the state then remembers.
bool SyncInRun::BringIn(const std::string& uid, const VdirFile& file, bool newUid) {
    ImportItem item = file.Item;
    const Module owner = OwnerOf(file);
    item.Uid().clear();
    const bool event = DayPages::IsEvent(owner, item);
    if (event && !Days->Before(Data, item.Calendar)) return false;
    int64_t placed = -1;
    bool ok = Placer.Place(item, -1, owner, placed);
    if (placed < 0) return ok;
    if (event && !Days->After(Data, placed)) return false;
    Now.Changed(owner, placed);
    for (const auto& [otherUid, other] : Last.Items)
        if (other.Owner == owner && other.Record == placed && otherUid != uid) {
            // Taken into a page the organiser has for the day: one item from now on.
            Rewrite.insert(otherUid);
            if (!newUid) Gone.push_back(file.Path);
            Report.push_back(file.Path + ": taken into the page of its day, " + other.File);
            return ok;
        }
    Exchanged entry{owner, placed, UnknownHash, file.Hash, false, file.Path};
    ok = Now.Hash(owner, placed, entry.DataHash) && ok;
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
    if (!Now.Hash(last.Owner, last.Record, hash)) return false;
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
    bool ok = Placer.Place(file.Item, last.Record, last.Owner, placed);
    Now.Changed(last.Owner, last.Record);
    ok = Now.Hash(last.Owner, last.Record, last.DataHash) && ok;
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
        if (!Now.Hash(last.Owner, last.Record, hash)) return false;
        if (hash != UnknownHash && (last.Pushed || hash != last.DataHash)) {
            ++Conflicts;
            Report.push_back(last.File + ": removed on the server but changed in the organiser; "
                                         "the organiser's version goes back");
            Rewrite.insert(it->first);
            ++it;
            continue;
        }
        if (hash != UnknownHash) {
            if (!Data.Empty(last.Owner, last.Record)) return false;
            Now.Changed(last.Owner, last.Record);
            Report.push_back(last.File + ": removed on the server; " + InfoOf(last.Owner).Name +
                             " record " + std::to_string(last.Record + 1) + " emptied");
        }
        it = Last.Items.erase(it);
    }
    return true;
}

// An item's file written again from its record.
bool SyncInRun::WriteBackItem(const std::string& uid, Exchanged& item) {
    std::string text;
    if (!Now.Text(item.Owner, item.Record, uid, text)) return false;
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
    return Now.Hash(item.Owner, item.Record, item.DataHash);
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
    for (const std::string& file : Gone) Change.Remove(Dir, file);
    for (auto& [uid, item] : Last.Items) item.Pushed = false;
    if (!StageState(Last, Dir.RealPath.empty() ? Dir.Path : Dir.RealPath, Change.StateFile,
                    Change.StateStaged) ||
        !WriteReport(Report) || !Data.Commit(Change.All(), Change.Removals))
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
