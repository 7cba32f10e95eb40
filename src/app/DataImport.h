// What import and sync-in share: the items read from files, the data files changed through
// staged copies, and the placing of items into records.
#pragma once
#include "exchange/DataSet.h"
#include "host/Host.h"
#include "storage/RecordFile.h"

#include <map>
#include <string>
#include <vector>

struct ImportItem {
    bool IsContact = false;
    ContactItem Contact;
    CalendarItem Calendar;
    std::string Source; // where it came from, for the report
    // The module a row of our own CSV export belongs to by its file's name.
    bool HasFallback = false;
    Module Fallback = Module::Journal;
};

// The data files an operation changes, each through a copy beside it; Commit renames them over
// the files together, once every copy is whole and flushed, so that all change or none does.
// A file that cannot be staged, read or written fails the whole change (said when it fails).
class ChangedFiles {
  public:
    ChangedFiles() = default;
    ~ChangedFiles();
    ChangedFiles(const ChangedFiles&) = delete;
    ChangedFiles& operator=(const ChangedFiles&) = delete;

    // The whole records of the module's file as changed so far.
    int64_t Records(Module module);
    // Record n as changed so far: Missing past the last whole record; Unreadable when the file
    // or the record cannot be read, which fails the change (said), so that no record is ever
    // taken for an empty one because it could not be read.
    RecordState ReadRecord(Module module, int64_t n, void* record);
    // ReadRecord's Read; false for the others.
    bool Read(Module module, int64_t n, void* record);
    // Record n; past the end the records between become empty ones.
    bool Write(Module module, int64_t n, const void* record);
    int64_t Append(Module module, const void* record); // the record written, or -1
    // Whether a file failed: then Commit changes nothing.
    bool Failed() const;
    // Every changed file, and the other staged files and removals of the same change (a sync's
    // folder and state, an import's identity), committed together. False (said) when they
    // could not be: then nothing changed, or, where the commit's journal stands, the next
    // program finishes the change.
    bool Commit(const std::vector<StagedFile*>& others = {},
                const std::vector<StagedRemoval>& removals = {});
    void Discard();

  private:
    struct File {
        StagedFile Staged;
        uint32_t RecordSize = 0;
        int64_t Whole = 0; // whole records
        int64_t End = 0;   // where the next record goes: a part record counts as one
        bool Failed = false;
    };
    static uint32_t RecordSizeOf(Module module);
    File* Open(Module module);
    bool Fail(File& file, Module module);
    std::map<Module, File> Files;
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
    // forcedRecord >= 0 writes that record whatever the UID says. placed tells the record.
    bool Contact(const ImportItem& item, int64_t forcedRecord, int64_t& placed);
    bool Note(const ImportItem& item, int64_t forcedRecord, Module forcedModule, int64_t& placed);
    // The module an item goes to, and its record when it is one of ours (else -1).
    Module TargetOf(const ImportItem& item, int64_t& record) const;
    // The next free entry or slot of the module, -1 when there is none; false when a record
    // could not be read.
    bool FreeSlot(Module module, int64_t& slot);

    int Added = 0, Updated = 0, Left = 0;

  private:
    bool OwnRecord(const std::string& uid, Module& module, int64_t& record) const;
    std::string TitleFor(Module module, const CalendarItem& item, const std::string& what);
    std::vector<std::string> LinesFrom(const CalendarItem& item, const std::string& what);
    bool FindPages();
    void Say(const std::string& line);

    ChangedFiles& Files;
    std::string Identity;
    std::vector<std::string>& Report;
    FitReport Fit;
    std::map<Module, int64_t> NextFree;    // where the search for a free slot goes on
    std::map<std::string, int64_t> PageOf; // date text -> page
    bool PagesRead = false;
};
