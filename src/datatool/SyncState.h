// What sync keeps of a vdir: the collections it syncs (the module table's), and the state in
// the data directory that remembers what was exchanged last, item by item, so that a change on
// one side is told from a change on the other.
#pragma once
#include "host/Host.h"
#include "model/Modules.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

// ---- The collections ----

// The collections of a synced vdir, in the order of the module table: the contacts, the
// calendar (appointment pages and reminders) and the tasks (to-dos).
struct SyncCollection {
    const char* Name;
    const char* Extension;
    std::vector<Module> Holds;
};
const std::vector<SyncCollection>& SyncCollections();
// The collection that holds the module's items; SyncCollections().size() for a module not
// synced.
std::size_t CollectionIndexOf(Module module);
bool Synced(Module module);
// The collection a path "collection/name" is in; SyncCollections().size() for none.
std::size_t CollectionOfPath(const std::string& path);
std::string NameOfPath(const std::string& path);
// The module an item of the kind goes to in the collection: the one of that kind, else the
// collection's first.
Module OwnerIn(std::size_t collection, bool isContact, CalendarKind kind);

// ---- The state ----

constexpr const char* StateFileName = ".paperlantern-sync";
// A hash no item text has: a pair whose two sides differ starts from it, so that the change
// rules see a change on both sides.
constexpr uint64_t UnknownHash = 0;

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

// The state of the vdir whose real path is given (empty: a vdir that is not there, whose
// state is taken as it is). A state that is damaged, cut short, of an older version or of
// another vdir is said and taken as lost: the vdir's files are paired with the records again.
// False (said) when it cannot be read.
bool ReadState(State& state, const std::string& vdir, const std::string& realPath,
               std::vector<std::string>& report);
// The state as one file of the commit; nothing staged when it is what the file holds.
bool StageState(const State& state, const std::string& vdir, StagedFile& staged, bool& staging);
