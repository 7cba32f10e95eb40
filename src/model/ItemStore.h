// What the data set remembers of its items from elsewhere, so that each keeps its own UID for as
// long as its record holds it and goes back to the other side with only what the user changed:
// the record that holds it, its lines where it shares a day's page with others, and the text it
// came as (or last went out as).
#pragma once
#include "host/Host.h"
#include "model/Modules.h"
#include "model/PageShares.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

constexpr const char* ItemStoreFileName = ".paperlantern-items";

struct StoredItem {
    Module Owner = Module::Phone;
    int64_t Record = 0;
    // One of the items of a day's page: its lines there as they were last written (code page
    // 437), in the order of the page; Order places it among the page's others. An item that is
    // its record alone has none.
    bool Shares = false;
    int Order = 0;
    std::vector<std::string> Lines;
    std::string Origin; // the item's text as it came, or as it last went out
};

class ItemStore {
  public:
    ItemStore() = default;
    ItemStore(const ItemStore&) = delete;
    ItemStore& operator=(const ItemStore&) = delete;

    // The store of the data directory; a missing one holds nothing. A damaged or cut-short one
    // is said and taken as empty (the items are then the organiser's own, nothing is lost of
    // the data files). False (said) when it cannot be read.
    bool Read(std::vector<std::string>& report);

    const StoredItem* Find(const std::string& uid) const;
    // The item to change its text or lines (never its record: Put moves an item).
    StoredItem* Edit(const std::string& uid);
    const std::map<std::string, StoredItem>& All() const { return Items; }
    // The items of a record, in page order; the record's own item (no share) first.
    std::vector<std::pair<std::string, const StoredItem*>> OfRecord(Module owner,
                                                                    int64_t record) const;
    void Put(const std::string& uid, StoredItem item);
    void Drop(const std::string& uid);
    // A day's page (its rows, code page 437) told apart by the events from elsewhere it holds;
    // uids gets theirs, in the order of the parts' shares (none: the page is its own alone).
    PageParts PartsOf(int64_t page, const std::vector<std::string>& rows,
                      std::vector<std::string>& uids) const;
    // The next Order after the shares of the record.
    int NextOrder(Module owner, int64_t record) const;

    // The store as one file of a commit, written in pieces; nothing staged when it is what
    // the file holds. False (said) when it cannot be staged.
    bool Stage(StagedFile& staged, bool& staging) const;

  private:
    using RecordKey = std::pair<Module, int64_t>;
    void Index(const std::string& uid, const StoredItem& item);
    void Unindex(const std::string& uid, const StoredItem& item);

    std::map<std::string, StoredItem> Items;        // by UID
    std::multimap<RecordKey, std::string> ByRecord; // the UIDs of each record's items
    // The file as read, by its size and hash: an unchanged store is not written.
    std::size_t ReadSize = 0;
    uint64_t ReadHash = 0;
};
