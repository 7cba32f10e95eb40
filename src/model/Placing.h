// Items as records: UTF-8 fitted into the fields of code page 437, and each item placed in the
// record it belongs to, one of this data set's own back in its record, any other where the
// organiser would have put it. model/Records.h is the other way.
#pragma once
#include "model/ChangedFiles.h"
#include "model/ItemStore.h"
#include "model/Items.h"
#include "model/Modules.h"
#include "model/PageShares.h"
#include "storage/NoteFile.h"
#include "storage/PhoneFile.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

// Every change a text went through on its way into a field is one line of report, naming what.
class FitReport {
  public:
    explicit FitReport(std::vector<std::string>& lines) : Lines(lines) {}
    // Fits utf8 into at most capacity bytes of code page 437.
    std::string Fit(std::string_view utf8, std::size_t capacity, const std::string& what);
    void Note(const std::string& line) { Lines.push_back(line); }

  private:
    std::vector<std::string>& Lines;
};
// The entry's twelve texts from the contact. A contact from elsewhere (one with kept fields or
// its card's text) gets its note lines in order of use: kept ways to reach it, kept address
// parts, its NOTE (a long line carried on over the free lines), the rest; short fields share
// a line, every line as wide as the phone screen shows, and the report says where each field
// went, which found no room and what was cut. Our own entries' note lines come back as they
// were: past the sixth and past a note line's width joined and cut, as the report says.
// Bytes past each length are zero.
// An entry's note lines as the import lays them out, or as they come (the organiser's own).
enum class NoteLines { ByTheirKind, AsTheyCome };
// A contact with fields kept or a card it came as is one from elsewhere whatever lines says.
PhoneRecord EntryOf(const ContactItem& contact, FitReport& fit, const std::string& what,
                    NoteLines lines = NoteLines::AsTheyCome);
// The lines laid into Body positions 1-1500 at the width, a line longer than the width
// carried on to the next ones (broken at a blank where it can be); what does not fit is cut.
// Position 0 is left as it is.
void SetBodyLines(NoteRecord& record, const std::vector<std::string>& cp437Lines, int width,
                  FitReport& fit, const std::string& what);
// The rows the lines take on a page of the width, a line longer than the width carried on to
// the next ones (broken at a blank where it can be); carried tells whether one was.
std::vector<std::string> PageRows(const std::vector<std::string>& cp437Lines, int width,
                                  bool& carried);
// Text split at its newlines (CR LF, LF or CR) and fitted line by line.
std::vector<std::string> FittedLines(std::string_view utf8, FitReport& fit,
                                     const std::string& what);

// The lines a day's page gets for an event from elsewhere: its time of day (and end) and its
// summary, then its description; a repeating one says how it repeats.
std::vector<std::string> EventLines(const CalendarItem& item, FitReport& fit,
                                    const std::string& what);
// The rows of a page of the calendar those lines take: as SetBodyLines lays them out, each
// without the blanks at its end, the empty rows at the end left out.
std::vector<std::string> EventRows(const CalendarItem& item, FitReport& fit,
                                   const std::string& what);
// The record of the module a calendar item from elsewhere becomes, as a new record gets it.
NoteRecord NoteRecordOf(Module module, const CalendarItem& item, FitReport& fit,
                        const std::string& what);
// The fields (ItemField bits) in which two records of the module differ.
unsigned DifferingFields(Module module, const void* a, const void* b);
// The fields of from copied into to, the rest of to as it is.
void TakeFields(Module module, void* to, const void* from, unsigned fields);

// An item read from a file, on its way into the records.
struct ImportItem : Item {
    std::string Source; // where it came from, for the report
    // The module a row of our own CSV export belongs to by its file's name.
    bool HasFallback = false;
    Module Fallback = Module::Journal;
};

// Places items in records: one of this data set's own (by its UID) is written back to its
// record, any other goes where the organiser would put it. A record that cannot be read fails
// the placing (false), never taken for an empty one.
class Importer {
  public:
    Importer(ChangedFiles& files, std::string identity, std::vector<std::string>& report);

    // The identity of our own UIDs from now on: an import into a data set that holds none
    // takes the one of the export it reads.
    void AdoptIdentity(const std::string& identity) { Identity = identity; }
    // Items from elsewhere are remembered in the store from now on: their UIDs, the text they
    // came as, and the part of a day's page each event has.
    void KeepIn(ItemStore& store) { Store = &store; }
    // The item placed: with forcedRecord >= 0 in that record of forcedModule, whatever its UID
    // says; else where TargetOf says. placed tells the record (-1 for an item left out). With a
    // store, keepAs is the UID it is kept under (empty: its own); an item the store knows goes
    // where it is, and an event from elsewhere takes a part of the page of its day.
    bool Place(const ImportItem& item, int64_t forcedRecord, Module forcedModule, int64_t& placed,
               const std::string& keepAs = "");
    // The event kept under the UID taken off its page (the page emptied when nothing is left).
    bool RemoveShare(const std::string& uid);
    // An import of an item it took before changes only the fields the file changed since, and
    // keeps what the user changed in the organiser; read tells what the text it came as was.
    using OriginReader =
        std::function<bool(Module module, const std::string& origin, ImportItem& item)>;
    void MergeReimports(OriginReader read) { ReadOrigin = std::move(read); }
    // The module an item goes to, and its record when it is one of ours (else -1).
    Module TargetOf(const ImportItem& item, int64_t& record) const;
    // The next free entry or slot of the module, -1 when there is none; false when a record
    // could not be read.
    bool FreeSlot(Module module, int64_t& slot);

    int Added = 0, Updated = 0, Left = 0;
    int Done = 0; // to-dos done elsewhere, which the list holds no more: said, not left out

  private:
    bool Contact(const ImportItem& item, int64_t forcedRecord, int64_t& placed);
    bool Note(const ImportItem& item, int64_t forcedRecord, Module forcedModule, int64_t& placed);
    bool Update(const ImportItem& item, Module module, int64_t record, const std::string& what,
                int64_t& placed);
    bool AddToDayPage(const ImportItem& item, const std::string& what, int64_t& placed);
    bool InCalendarYears(const CalendarItem& c, const std::string& what);
    bool OwnRecord(const std::string& uid, Module& module, int64_t& record) const;
    bool FindPages();
    bool LeaveDone(const ImportItem& item, int64_t record, Module module);
    bool MergeOver(Module module, int64_t record, void* fresh, const std::string& what);
    bool PlaceShare(const ImportItem& item, const std::string& uid, int64_t& placed);
    bool WritePage(int64_t record, NoteRecord& page, const PageParts& parts, bool& fits);
    void Remember(const ImportItem& item, const std::string& uid, Module module, int64_t record);
    void Say(const std::string& line);

    ChangedFiles& Files;
    ItemStore* Store = nullptr;
    OriginReader ReadOrigin;
    std::string Placing;      // the UID of the item being placed
    bool PlacingOurs = false; // and whether it is one of this data set's own
    std::string Identity;
    std::vector<std::string>& Report;
    FitReport Fit;
    std::map<Module, int64_t> NextFree;    // where the search for a free slot goes on
    std::map<std::string, int64_t> PageOf; // date text -> page
    bool PagesRead = false;
};
