// Records as items: the data files read into the items of their modules, every text turned
// from code page 437 into UTF-8. model/Placing.h is the other way.
#pragma once
#include "model/ItemText.h"
#include "model/Items.h"
#include "model/Modules.h"
#include "storage/NoteFile.h"
#include "storage/PhoneFile.h"
#include "storage/RecordFile.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// A pass over a module's file may go on: it opened, or there is no such file (a module the
// organiser has not made yet has nothing in it). Any other failure is said on standard error.
bool Readable(const RecordScan& scan, std::string_view fileName);

// Removes the copies a write of the data files left when it was killed before its renames;
// only while the data directory's lock is held, so that no write of another is under way.
// The DOS error of the first that could not be removed.
[[nodiscard]] int RemoveStaleDataCopies();

bool IsFreeEntry(const PhoneRecord& entry); // no name: Add reuses it
ContactItem ContactOf(const PhoneRecord& entry);
// A note record that holds nothing: blank Title and blank Body.
bool IsBlankRecord(const NoteRecord& record);
// Body positions 1-1500 in lines of the width, as the editor lays them out (the lines past
// the screen's hold text that line insertions pushed out of view); empty cells are blanks,
// each line's trailing blanks and the trailing empty lines are left out.
std::vector<std::string> BodyLines(const NoteRecord& record, int width);
// The same lines in code page 437, as the page holds them.
std::vector<std::string> BodyRows(const NoteRecord& record, int width);
// The record as an item of its module (Phone excepted), with its date where it has one:
// a page whose Title is no date text, and a reminder whose date the start-up check cannot
// read, become dateless Journal items that keep the Title.
CalendarItem NoteItemOf(Module module, const NoteRecord& record);

// Whether the record of the module (its RecordSize bytes) holds an item: a free entry or a
// blank record holds none.
bool HoldsItem(Module module, const void* record);
// The record's item, without a UID; false for a record that holds none (the item is then what
// the empty record reads as).
bool ItemOfRecord(Module module, const void* record, Item& item);

// One pass over a module's file, each item handed over with its record number and its UID of
// the identity. Free entries and blank records are passed over, and so are records in holes
// of a sparse file, unread. False when the file cannot be read (said on standard error); a
// missing file has no items.
using ItemVisit = std::function<void(int64_t record, Item& item)>;
bool VisitItems(Module module, const std::string& identity, const ItemVisit& visit);

class ItemStore;
// The same pass with what the store knows: an item from elsewhere under the UID it came with and
// with the text it came as (Origin); a day's page that holds events from elsewhere told apart,
// each event handed over with its lines on the page (lines not null; none when the user deleted
// them), then the page's own lines, if any, as the page's own item.
using StoredItemVisit =
    std::function<void(int64_t record, Item& item, const std::vector<std::string>* lines)>;
bool VisitStoredItems(Module module, const std::string& identity, const ItemStore& store,
                      const StoredItemVisit& visit);
// A page's lines (code page 437) as the item a page of them is; the summary its first line.
CalendarItem PageItemOfLines(const CalendarItem& page, const std::vector<std::string>& lines);
