// What sync-out and sync-in share: the organiser's items as the vdir holds them, the vdir's
// item files read and named, the pairing of files with records when the state knows nothing
// of them, and the change of the vdir's files and the state that lands with the data files.
#pragma once
#include "datatool/Shared.h"
#include "datatool/SyncState.h"
#include "datatool/Vdir.h"
#include "model/ItemStore.h"
#include "model/Items.h"
#include "model/Placing.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

// The DTSTAMP of what the organiser writes: the data files keep no time of change, and the
// same item must always be the same text.
constexpr const char* FixedStamp = "20000101T000000Z";
// The hexadecimal digits of a file's hash that name the other version of a conflict.
constexpr std::size_t ConflictMarkDigits = 8;

// ---- The organiser's items ----

using RecordKey = std::pair<Module, int64_t>;

// One item of the data files as the vdir holds it.
struct RecordItem : Item {
    uint64_t Hash = 0; // of its text, whatever its UID
};
// An event from elsewhere that shares a day's page with others: its lines there now (none when
// the user deleted them).
struct ShareItem {
    int64_t Record = 0;
    std::vector<std::string> Lines;
    uint64_t Hash = 0; // of its lines
    Item Now;          // the event its lines make on the page's day
};
uint64_t HashOfLines(const std::vector<std::string>& lines);
// What the organiser holds, as the vdir holds it: the items of its records (a page with shares
// by its own lines alone) and the shares, by UID; the store that tells them apart.
struct Holdings {
    std::map<RecordKey, RecordItem> Records;
    std::map<std::string, ShareItem> Shares;
    ItemStore Store;
};
// The text of the record's item as it goes out under the UID: the text it came as with only the
// user's changes, where the store or the vdir (origin) has one.
std::string OutgoingOf(const RecordKey& key, const RecordItem& item, const std::string& uid,
                       const std::string& origin);

// The item's text as its file under the UID; the hash its text has without one, the same
// whatever its UID.
std::string TextOf(Item item, const std::string& uid);
uint64_t HashOf(const Item& item);
// A collection holds the items of its module's kind: pages without a date and reminders the
// start-up check cannot read stay out of the calendar.
bool Carried(Module module, const Item& item);
RecordItem ItemOf(const Item& from); // without its UID, with its hash

// ---- The vdir ----

// An item file of the vdir, read.
struct VdirFile {
    std::size_t In = 0; // its collection
    std::string Path;   // collection/name, as the state keeps it
    std::string Text;
    uint64_t Hash = 0;
    ImportItem Item;
    std::vector<std::string> Said; // what its reading said, for the report of a sync that takes it
};

// A vdir as sync sees it: its collections, and its item files by the UID inside them.
struct SyncVdir : Vdir {
    std::string RealPath;                  // every link resolved: the same folder by any path
    std::map<std::string, VdirFile> Files; // by UID
    // Item files left alone (links, other kinds, too big, unreadable as items): never read,
    // written or taken for deleted.
    std::set<std::string> Held;
    std::set<std::string> Taken; // every entry's path, so that a new file takes a free name
    int LeftAlone = 0;
};

// The module a file of a collection goes to.
Module OwnerOf(const VdirFile& file);
// A path for a new file of the item that no entry of its collection has yet: named by the
// UID where it is plain, else by its hash.
std::string NewFileFor(SyncVdir& vdir, Module module, const std::string& uid);
// The item's file in the collection that holds its module; none when it has none there.
const VdirFile* FileOf(const SyncVdir& vdir, const std::string& uid, Module module);
// The file an item is written to: its own where it has one, the one the state knew (known)
// where it is free, else a new one.
std::string FileOfItem(SyncVdir& vdir, const std::string& uid, const std::string& known,
                       Module module);

// ---- A sync's start ----

// The calendar and the task list are iCalendar: without the codec nothing is synced.
bool CalendarsReady();
// The command's one DIR, made absolute, without trailing slashes; empty (said) when it names
// none or more than one.
std::string VdirArgument(const ParsedWords& parsed, const char* command);
// The collections --force-delete named; false (said) for a name that is none.
bool ForcedCollections(const ParsedWords& parsed, std::set<std::string>& forced);
// What both commands do first: what a killed sync left removed, the data files read whole,
// the vdir opened (made, with make) and read, and the state read and checked against it.
bool StartSync(const std::string& path, bool make, Holdings& held, SyncVdir& vdir, State& state,
               std::vector<std::string>& report);
// Files the state knows nothing of, paired with records it knows nothing of, so that a lost,
// damaged or foreign state, or an item made alike on both sides, never doubles an item: a
// file with a UID of this data set's pairs with its record; else one whose item the organiser
// would write as it writes a record's; else one whose item an import would fit into a record
// as it is. Before all, a file of an item the store knows pairs with its record or share. A pair
// whose two sides differ is a change on both sides. False (said) when files cannot be compared.
bool PairFiles(SyncVdir& vdir, State& state, const Holdings& held, const std::string& identity,
               std::vector<std::string>& report);
// The UIDs the state gave records, so that an item from the server keeps its UID.
std::map<RecordKey, std::string> UidsOf(const State& state);

// ---- A sync's end ----

// The vdir's files of one change and the state, committed together (with the data files for
// sync-in).
struct SyncChange : VdirChange {
    ~SyncChange();
    // The text as the file path ("collection/name") of the vdir; false (said) when it cannot
    // be staged.
    bool Write(const SyncVdir& vdir, const std::string& path, const std::string& text);
    void Remove(const SyncVdir& vdir, const std::string& path);
    // The vdir's files and the state, as the commit takes them.
    std::vector<StagedFile*> All();
    bool Empty() const { return Files.empty() && Removals.empty() && !StateStaged && !StoreStaged; }

    StagedFile StateFile, StoreFile;
    bool StateStaged = false, StoreStaged = false;
};
// The report, written whole before the commit: a report that cannot be written is no change
// the user knows of, so nothing changes. Every change of the vdir or the data files has its
// line, so a standard output that takes nothing is found before anything changes.
bool WriteReport(const std::vector<std::string>& report);
// The counts, printed once the change is made.
bool CountsWritten();

// The two halves of sync, each also a command of its own. sync-out tells the collections it
// emptied because the organiser holds none of their items any more (vdirsyncer refuses to
// empty one unless it is told to); sync-in whether it wrote into the vdir (a conflict's
// versions, a page that took in an event).
int SyncOut(const Words& words, std::vector<std::string>& emptied);
int SyncIn(const Words& words, bool& wroteVdir);
