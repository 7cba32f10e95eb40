// The data files a change of several items writes, each through a copy beside it, committed
// together or not at all.
#pragma once
#include "host/Host.h"
#include "model/Modules.h"
#include "storage/RecordFile.h"

#include <cstdint>
#include <map>
#include <vector>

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
    // Record n emptied: a free entry, a blank slot or page.
    bool Empty(Module module, int64_t n);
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
    File* Open(Module module);
    bool Fail(File& file, Module module);
    std::map<Module, File> Files;
};
