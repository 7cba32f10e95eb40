/*
 * Keeps the items from elsewhere by UID, with a second index from module and record to UIDs, and
 * carries them to and from a text file. Read checks the header and the closing hash, then hands
 * each good entry to Put; Stage writes the text again only when its size or hash differs from what
 * Read found. Put and Drop change both indexes together, so they must not be changed separately.
 * An item either shares its record, with an order and lines, or has the record alone.
 */
#include "model/ItemStore.h"

#include "model/Complain.h"
#include "model/Identity.h"
#include "storage/Fields.h"
#include "text/Ascii.h"

#include <algorithm>
#include <set>

namespace {

constexpr const char* StoreHeader = "paperlantern-items 1";
constexpr std::size_t MostStoreFile = 1024ULL * 1024 * 1024;
constexpr std::size_t StoreFields = 6;
constexpr int NoOrder = -1; // the field of an item that is its record alone

std::string JoinedLines(const std::vector<std::string>& lines) {
    std::string joined;
    for (std::size_t i = 0; i < lines.size(); ++i) joined += (i > 0 ? "\n" : "") + lines[i];
    return joined;
}

std::vector<std::string> SplitAtNewlines(const std::string& text) {
    std::vector<std::string> lines;
    for (std::string_view line : SplitAt(text, '\n')) lines.emplace_back(line);
    return lines;
}

// Takes apart the six fields EntryLine writes: UID, module name, record, order, lines and origin.
// A dash for the order marks an item that has its record alone, and its lines field is then
// ignored.
bool ReadEntry(const std::vector<std::string>& fields, std::string& uid, StoredItem& item) {
    int64_t order = 0;
    if (fields.size() != StoreFields || fields[0].empty() || !ModuleNamed(fields[1], item.Owner) ||
        !ReadRecordNumber(fields[2], item.Record))
        return false;
    if (fields[3] != "-") {
        // The order is kept as an int, so a larger number makes the entry a damaged one instead of
        // being cut to fit.
        if (!ReadRecordNumber(fields[3], order) || order > INT32_MAX) return false;
        item.Shares = true;
        item.Order = static_cast<int>(order);
        item.Lines = SplitAtNewlines(UnescapedField(fields[4]));
    }
    uid = UnescapedField(fields[0]);
    item.Origin = UnescapedField(fields[5]);
    return true;
}

// The lines are joined with newlines before they are escaped, so that the entry stays on one line,
// which is how Read finds it.
std::string EntryLine(const std::string& uid, const StoredItem& item) {
    return EscapedField(uid) + "\t" + InfoOf(item.Owner).Name + "\t" + std::to_string(item.Record) +
           "\t" + (item.Shares ? std::to_string(item.Order) : std::string("-")) + "\t" +
           EscapedField(item.Shares ? JoinedLines(item.Lines) : std::string()) + "\t" +
           EscapedField(item.Origin) + "\n";
}

// The store's text piece by piece, each handed to put: a store of many items is never one
// string.
template <typename Put> void StoreText(const std::map<std::string, StoredItem>& items, Put put) {
    // A piece is cut after the entry that brings it to 1 MiB, so it can run over by part of that
    // entry. The hash runs on from piece to piece and covers the header and entries, but not the
    // end line that carries it.
    constexpr std::size_t Piece = 1024 * 1024;
    std::string text = std::string(StoreHeader) + "\n";
    uint64_t hash = 0;
    bool started = false;
    const auto flush = [&] {
        hash = started ? TextHashOn(hash, text) : TextHash(text);
        started = true;
        put(text);
        text.clear();
    };
    for (const auto& [uid, item] : items) {
        text += EntryLine(uid, item);
        if (text.size() >= Piece) flush();
    }
    // With no items this still sends the header, so the hash is set before the end line is made
    // from it.
    flush();
    put(EndLineOf(hash));
}

} // namespace

bool ItemStore::Read(std::vector<std::string>& report) {
    Items.clear();
    ByRecord.clear();
    ReadSize = 0;
    std::string Text;
    const int code = ReadWholeFile(ItemStoreFileName, Text, MostStoreFile);
    // No file means an empty store; ReadSize stays 0, which is how Stage knows there was none.
    if (code == DosFileNotFound) return true;
    if (code != DosOk) {
        Complain(std::string("cannot read ") + ItemStoreFileName + ": " + LastFileError() +
                 "; nothing was changed");
        return false;
    }
    // Taken before the checks, as Stage compares with the file as it lies on disk: when a damaged
    // file that is not empty was set aside, the emptied store differs from it and is written anew.
    ReadSize = Text.size();
    ReadHash = TextHash(Text);
    const auto lost = [&](const char* why) {
        report.push_back(std::string(ItemStoreFileName) + " " + why +
                         ": the items from elsewhere are taken as the organiser's own");
        Items.clear();
        ByRecord.clear();
        // True lets the caller go on with an empty store; only a file that cannot be read stops
        // it.
        return true;
    };
    const std::size_t headerEnd = Text.find('\n');
    std::size_t endLine = 0; // where the end line starts
    if (Text.size() > MostStoreFile || headerEnd == std::string::npos ||
        Text.substr(0, headerEnd) != StoreHeader || !EndsWithItsHash(Text, endLine) ||
        endLine <= headerEnd)
        return lost("is damaged or cut short");
    int dropped = 0;
    std::set<std::pair<Module, int64_t>> whole; // records an item is alone in
    for (std::size_t start = headerEnd + 1; start < endLine;) {
        const std::size_t end = Text.find('\n', start);
        std::string uid;
        StoredItem item;
        // The order of the tests matters: ReadEntry fills uid and item before they are looked up,
        // and only an entry good so far claims its record in whole. Of two items alone in the same
        // record the first is kept, whereas Put by itself would keep the last.
        if (!ReadEntry(SplitFields(Text.substr(start, end - start)), uid, item) ||
            Items.count(uid) != 0 ||
            (!item.Shares && !whole.insert({item.Owner, item.Record}).second))
            ++dropped;
        else
            Put(uid, std::move(item));
        start = end + 1;
    }
    if (dropped > 0)
        report.push_back(std::string(ItemStoreFileName) + ": " + std::to_string(dropped) +
                         " damaged entries dropped");
    return true;
}

void ItemStore::Index(const std::string& uid, const StoredItem& item) {
    ByRecord.emplace(RecordKey{item.Owner, item.Record}, uid);
}

// Needs the item as it was indexed: with another Owner or Record the old entry would not be found
// and would stay behind. Several UIDs can stand under one record, hence the search for this one.
void ItemStore::Unindex(const std::string& uid, const StoredItem& item) {
    const auto [from, to] = ByRecord.equal_range({item.Owner, item.Record});
    for (auto it = from; it != to; ++it)
        if (it->second == uid) {
            ByRecord.erase(it);
            return;
        }
}

const StoredItem* ItemStore::Find(const std::string& uid) const {
    const auto it = Items.find(uid);
    return it == Items.end() ? nullptr : &it->second;
}

// Changes made through this pointer do not reach ByRecord, so Owner and Record must stay as they
// are; moving an item to another record takes Put.
StoredItem* ItemStore::Edit(const std::string& uid) {
    const auto it = Items.find(uid);
    return it == Items.end() ? nullptr : &it->second;
}

std::vector<std::pair<std::string, const StoredItem*>> ItemStore::OfRecord(Module owner,
                                                                           int64_t record) const {
    std::vector<std::pair<std::string, const StoredItem*>> found;
    const auto [from, to] = ByRecord.equal_range({owner, record});
    for (auto it = from; it != to; ++it) found.emplace_back(it->second, &Items.at(it->second));
    std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
        // An item alone in its record counts as -1 and so comes before the sharing ones; equal
        // orders fall back on the UID. Orders 2 and 0 beside such an item come out as that item,
        // 0, 2.
        const int left = a.second->Shares ? a.second->Order : NoOrder;
        const int right = b.second->Shares ? b.second->Order : NoOrder;
        return left != right ? left < right : a.first < b.first;
    });
    return found;
}

void ItemStore::Put(const std::string& uid, StoredItem item) {
    // An item that is its record alone is the only one there.
    if (!item.Shares)
        for (const auto& [other, stored] : OfRecord(item.Owner, item.Record))
            if (other != uid && !stored->Shares) Drop(other);
    if (auto it = Items.find(uid); it != Items.end()) {
        // The old item is unindexed before it is overwritten, while it still names the record it
        // stands under.
        Unindex(uid, it->second);
        it->second = std::move(item);
        Index(uid, it->second);
        return;
    }
    Index(uid, Items.emplace(uid, std::move(item)).first->second);
}

void ItemStore::Drop(const std::string& uid) {
    const auto it = Items.find(uid);
    if (it == Items.end()) return;
    Unindex(uid, it->second);
    Items.erase(it);
}

PageParts ItemStore::PartsOf(int64_t page, const std::vector<std::string>& rows,
                             std::vector<std::string>& uids) const {
    uids.clear();
    std::vector<std::vector<std::string>> written;
    for (const auto& [uid, stored] : OfRecord(Module::Calendar, page))
        if (stored->Shares) {
            // Both lists grow in step, so the same position in uids and in written means the same
            // item when the caller matches the parts to UIDs.
            uids.push_back(uid);
            written.push_back(stored->Lines);
        }
    return SplitPage(rows, written);
}

// One past the highest order in use, not the number of items: orders 0 and 3 give 4, so a gap left
// by a dropped item is not filled. With no sharing item it is 0.
int ItemStore::NextOrder(Module owner, int64_t record) const {
    int next = 0;
    for (const auto& [uid, item] : OfRecord(owner, record))
        if (item->Shares) next = std::max(next, item->Order + 1);
    return next;
}

bool ItemStore::Stage(StagedFile& staged, bool& staging) const {
    // An empty store where there is none stays none; else the text is compared by its hash.
    std::size_t size = 0;
    uint64_t hash = 0;
    bool first = true;
    if (!Items.empty() || ReadSize != 0)
        StoreText(Items, [&](const std::string& piece) {
            // This hash takes in the end line too, as ReadHash does, unlike the one StoreText
            // keeps for itself.
            hash = first ? TextHash(piece) : TextHashOn(hash, piece);
            first = false;
            size += piece.size();
        });
    // Two sizes of 0 mean that nothing was hashed, so the hashes are compared only when there is
    // text.
    staging = size != ReadSize || (size != 0 && hash != ReadHash);
    if (!staging) return true;
    int code = StageFile(staged, ItemStoreFileName, false);
    uint64_t at = 0;
    StoreText(Items, [&](const std::string& piece) {
        // After the first error the remaining pieces are passed over, so code keeps that error for
        // the test below.
        if (code == DosOk) code = StagedWrite(staged, at, piece.data(), piece.size());
        at += piece.size();
    });
    if (code == DosOk) return true;
    Complain(std::string("cannot write ") + ItemStoreFileName + ": " + LastFileError() +
             "; nothing was changed");
    return false;
}
