/*
 * Builds the list of collections once from the module table, maps modules and paths onto positions
 * in that list, and keeps the record of the last exchange as tab-separated text. Reading tests the
 * whole text by its closing hash before it parses an entry, then drops single entries that break a
 * rule. Writing lays the fields out in the order the reader expects and stages them only when they
 * differ from the text read. That text travels in the State, so the object filled by ReadState is
 * the one to hand to StageState.
 */
#include "datatool/SyncState.h"

#include "datatool/Vdir.h"
#include "model/Complain.h"
#include "model/Identity.h"
#include "storage/Fields.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <set>

// Built on the first call and kept, so positions in it can stand for collections throughout a run.
// A collection takes its place and its extension from the first module that names it; later
// modules only join its Holds, which is therefore never empty.
const std::vector<SyncCollection>& SyncCollections() {
    static const std::vector<SyncCollection> collections = [] {
        std::vector<SyncCollection> made;
        for (const ModuleInfo& info : Modules) {
            if (info.Collection == nullptr) continue;
            const auto same = [&](const SyncCollection& c) {
                return std::string(c.Name) == info.Collection;
            };
            auto it = std::find_if(made.begin(), made.end(), same);
            // The insertion may move the vector's elements, so the iterator is taken from what
            // insert returns.
            if (it == made.end())
                it = made.insert(made.end(), {info.Collection, info.Extension, {}});
            it->Holds.push_back(info.Id);
        }
        return made;
    }();
    return collections;
}

std::size_t CollectionIndexOf(Module module) {
    const std::vector<SyncCollection>& collections = SyncCollections();
    for (std::size_t i = 0; i < collections.size(); ++i)
        if (std::find(collections[i].Holds.begin(), collections[i].Holds.end(), module) !=
            collections[i].Holds.end())
            return i;
    return collections.size();
}

bool Synced(Module module) {
    return CollectionIndexOf(module) < SyncCollections().size();
}

std::size_t CollectionOfPath(const std::string& path) {
    const std::vector<SyncCollection>& collections = SyncCollections();
    // The search is tied to position 0, and the slash is part of the match: "tasks/a" is in
    // "tasks", "tasks2/a" is not.
    for (std::size_t i = 0; i < collections.size(); ++i)
        if (path.rfind(std::string(collections[i].Name) + "/", 0) == 0) return i;
    return collections.size();
}

std::string NameOfPath(const std::string& path) {
    // Without a slash, find gives npos and adding 1 wraps to 0, so the whole path comes back. Only
    // the first slash cuts: "tasks/a/b" gives "a/b".
    return path.substr(path.find('/') + 1);
}

// Contacts skip the test of kind and go to the first module. The index must be a real one: at()
// throws on the size() that means no collection.
Module OwnerIn(std::size_t collection, bool isContact, CalendarKind kind) {
    const std::vector<Module>& holds = SyncCollections().at(collection).Holds;
    for (Module module : holds)
        if (!isContact && InfoOf(module).Kind == kind) return module;
    return holds.front();
}

namespace {

// The state's first line, the most it may hold, and the fields of each of its entries.
constexpr const char* StateHeader = "paperlantern-sync 2";
// The state before it carried its vdir's real path and its hash.
constexpr const char* FirstStateHeader = "paperlantern-sync 1";
constexpr std::size_t MostStateFile = 64 * 1024 * 1024;
constexpr std::size_t StateFields = 7;

// One entry of the state, its fields checked: the file must be an item file of the
// collection that holds the module, named plainly (never a path out of it).
bool ReadEntry(const std::vector<std::string>& fields, std::string& uid, Exchanged& item) {
    // The count is tested first because the other tests index the fields. On false the item may be
    // half filled, so the caller must not keep it.
    if (fields.size() != StateFields || fields[0].empty() || !ModuleNamed(fields[1], item.Owner) ||
        !Synced(item.Owner) || !ReadRecordNumber(fields[2], item.Record) ||
        !ReadHexOf(fields[3], item.DataHash) || !ReadHexOf(fields[4], item.FileHash) ||
        (fields[5] != "0" && fields[5] != "1"))
        return false;
    item.Pushed = fields[5] == "1";
    uid = UnescapedField(fields[0]);
    item.File = UnescapedField(fields[6]);
    const std::string name = NameOfPath(item.File);
    // Two "no collection" results would compare equal here; the Synced test above rules that out.
    return CollectionOfPath(item.File) == CollectionIndexOf(item.Owner) && PlainName(name) &&
           IsItemFile(name, InfoOf(item.Owner).Extension);
}

} // namespace

namespace {

std::string StateText(const State& state, const std::string& vdir) {
    std::string text = std::string(StateHeader) + "\t" + EscapedField(vdir) + "\n";
    // The map yields UIDs in sorted order, so equal items give equal text, which StageState's
    // comparison relies on.
    for (const auto& [uid, item] : state.Items)
        text += EscapedField(uid) + "\t" + InfoOf(item.Owner).Name + "\t" +
                std::to_string(item.Record) + "\t" + HexOf(item.DataHash) + "\t" +
                HexOf(item.FileHash) + "\t" + (item.Pushed ? "1" : "0") + "\t" +
                EscapedField(item.File) + "\n";
    return text + EndLineOf(TextHash(text));
}

} // namespace

bool ReadState(State& state, const std::string& vdir, const std::string& realPath,
               std::vector<std::string>& report) {
    const int code = ReadWholeFile(StateFileName, state.Text, MostStateFile);
    // No file means nothing was exchanged yet: Items stays empty and the sync goes on.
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
        // Only Items is emptied. Text still holds the old file, so StageState sees a difference
        // and replaces it.
        state.Items.clear();
        return true;
    };
    if (text.size() > MostStateFile) return lost("is too big to be ours");
    const std::size_t headerEnd = text.find('\n');
    const std::vector<std::string> header =
        SplitFields(text.substr(0, headerEnd == std::string::npos ? text.size() : headerEnd));
    // Tested before the hash and field count, which a state of the first form lacks; it would
    // otherwise be reported as damaged.
    if (header[0] == FirstStateHeader) return lost("was written by an older version");
    // The last line carries the hash of all before it: a state cut short or damaged fails it.
    std::size_t endLine = 0; // where the end line starts
    // The end line must start after the header's newline. With no entries and that newline at 30,
    // it starts at 31 and passes.
    if (header.size() != 2 || header[0] != StateHeader || headerEnd == std::string::npos ||
        !EndsWithItsHash(text, endLine) || endLine <= headerEnd)
        return lost("is damaged or cut short");
    // A state written while the vdir was not there yet names it by the path it was given.
    const std::string named = UnescapedField(header[1]);
    if (!realPath.empty() && named != realPath && named != vdir)
        return lost("is the state of another vdir, " + named);
    int dropped = 0;
    std::set<std::pair<Module, int64_t>> records;
    std::set<std::string> files;
    for (std::size_t start = headerEnd + 1; start < endLine;) {
        const std::size_t end = text.find('\n', start);
        std::string uid;
        Exchanged item;
        // The tests run in order, so only a well-formed entry with a new UID reaches the sets. Of
        // two good entries naming one file, the earlier stays.
        if (!ReadEntry(SplitFields(text.substr(start, end - start)), uid, item) ||
            state.Items.count(uid) != 0 ||
            // A day's page may hold several events from elsewhere; any other record one item.
            (item.Owner != Module::Calendar && !records.insert({item.Owner, item.Record}).second) ||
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

bool StageState(const State& state, const std::string& vdir, StagedFile& staged, bool& staging) {
    const std::string text = StateText(state, vdir);
    // The caller learns from staging whether the commit has a state file to include; true is
    // returned in both cases.
    staging = text != state.Text;
    if (!staging) return true;
    int code = StageFile(staged, StateFileName, false);
    if (code == DosOk) code = StagedWrite(staged, 0, text.data(), text.size());
    if (code == DosOk) return true;
    Complain(std::string("cannot write ") + StateFileName + ": " + LastFileError() +
             "; nothing was changed");
    return false;
}
