/*
 * Gathers changes to several data files in staged copies and puts them in place together. Reads
 * and writes go through Open, which stages a module's file on first use and keeps it in Files, so
 * a later read sees an earlier write. A failure marks the file Failed; from then on Open gives
 * nullptr for it and Commit discards the whole change. What is still staged at the end is
 * discarded by the destructor.
 */
#include "model/ChangedFiles.h"

#include "model/Complain.h"

#include <string>

ChangedFiles::~ChangedFiles() {
    Discard();
}

ChangedFiles::File* ChangedFiles::Open(Module module) {
    if (auto it = Files.find(module); it != Files.end())
        return it->second.Failed ? nullptr : &it->second;
    // The entry is made before staging is tried, so that a failure is remembered: later calls find
    // it Failed, and neither stage the file again nor repeat the message.
    File& file = Files[module];
    const ModuleInfo& info = InfoOf(module);
    file.RecordSize = info.RecordSize;
    if (StageFile(file.Staged, info.FileName, true) != DosOk) {
        Complain(std::string("cannot change ") + info.FileName + ": " + LastFileError() +
                 "; nothing was changed");
        file.Failed = true;
        return nullptr;
    }
    uint64_t size = 0;
    if (StagedSize(file.Staged, size) != DosOk) {
        Complain(std::string("cannot read ") + info.FileName + ": " + LastFileError() +
                 "; nothing was changed");
        file.Failed = true;
        return nullptr;
    }
    if (!file.Staged.Existed) {
        // A file the organiser has not made yet: the empty records it starts with.
        const std::vector<uint8_t> empty(file.RecordSize, 0);
        for (int i = 0; i < info.CreatedRecords; ++i)
            if (StagedWrite(file.Staged, static_cast<uint64_t>(i) * file.RecordSize, empty.data(),
                            empty.size()) != DosOk) {
                Complain(std::string("cannot make ") + info.FileName + ": nothing was changed");
                file.Failed = true;
                return nullptr;
            }
        size = static_cast<uint64_t>(info.CreatedRecords) * file.RecordSize;
    }
    // With records of 100 bytes and a size of 250, Whole is 2 and End is 3: record 2 cannot be
    // read, and the next append goes to record 3.
    file.Whole = static_cast<int64_t>(size / file.RecordSize);
    // A part record at the end counts as one, so that no byte the file holds is written over.
    file.End = static_cast<int64_t>((size + file.RecordSize - 1) / file.RecordSize);
    return &file;
}

RecordState ChangedFiles::ReadRecord(Module module, int64_t n, void* record) {
    File* file = Open(module);
    if (file == nullptr) return RecordState::Unreadable; // said when it failed
    // Asking past the last whole record is an ordinary answer and leaves the change intact; a read
    // that fails or comes back short marks the file Failed.
    if (n < 0 || n >= file->Whole) return RecordState::Missing;
    std::size_t got = 0;
    const int code = StagedRead(file->Staged, static_cast<uint64_t>(n) * file->RecordSize, record,
                                file->RecordSize, got);
    if (code == DosOk && got == file->RecordSize) return RecordState::Read;
    file->Failed = true;
    Complain(std::string("cannot read ") + InfoOf(module).FileName + " " +
             InfoOf(module).RecordWord + " " + std::to_string(n + 1) + ": " +
             (code != DosOk ? LastFileError() : "it ends short") + "; nothing was changed");
    return RecordState::Unreadable;
}

bool ChangedFiles::Read(Module module, int64_t n, void* record) {
    return ReadRecord(module, n, record) == RecordState::Read;
}

bool ChangedFiles::Failed() const {
    for (const auto& [module, file] : Files)
        if (file.Failed) return true;
    return false;
}

int64_t ChangedFiles::Records(Module module) {
    File* file = Open(module);
    return file == nullptr ? 0 : file->Whole;
}

bool ChangedFiles::Write(Module module, int64_t n, const void* record) {
    File* file = Open(module);
    if (file == nullptr) return false;
    // With Whole 2 and End 3, a write to record 2 lands on record 3. Append starts from End, so
    // its record number is never moved here.
    if (n >= file->Whole && n < file->End) n = file->End; // never over a part record
    // The records between the end and n: empty ones, as the file grows with zeros.
    if (n > file->End &&
        StagedCut(file->Staged, static_cast<uint64_t>(n) * file->RecordSize) != DosOk)
        return Fail(*file, module);
    if (StagedWrite(file->Staged, static_cast<uint64_t>(n) * file->RecordSize, record,
                    file->RecordSize) != DosOk)
        return Fail(*file, module);
    // Once a record stands beyond it, a part record counts as a whole one, so Whole catches up
    // with End.
    if (n >= file->End) {
        file->End = n + 1;
        file->Whole = file->End;
    }
    return true;
}

int64_t ChangedFiles::Append(Module module, const void* record) {
    File* file = Open(module);
    if (file == nullptr) return -1;
    const int64_t n = file->End;
    return Write(module, n, record) ? n : -1;
}

// Goes through Write, so emptying a record past the end makes the file grow instead of failing.
bool ChangedFiles::Empty(Module module, int64_t n) {
    const std::vector<uint8_t> empty(InfoOf(module).RecordSize, 0);
    return Write(module, n, empty.data());
}

bool ChangedFiles::Fail(File& file, Module module) {
    file.Failed = true;
    Complain(std::string("cannot write ") + InfoOf(module).FileName + ": nothing was changed");
    return false;
}

bool ChangedFiles::Commit(const std::vector<StagedFile*>& others,
                          const std::vector<StagedRemoval>& removals) {
    std::vector<StagedFile*> staged;
    for (auto& [module, file] : Files) {
        // One failed file ends the change for all: the caller's own staged files are discarded
        // along with these.
        if (file.Failed) {
            Discard();
            for (StagedFile* other : others) DiscardStaged(*other);
            return false; // said when it failed
        }
        staged.push_back(&file.Staged);
    }
    staged.insert(staged.end(), others.begin(), others.end());
    if (CommitTogether(staged, removals) == DosOk) return true;
    Complain("cannot write the data files: " + LastFileError() + "; " +
             (CommitJournalLeft() ? "the change is finished by the next program that opens "
                                    "the data directory"
                                  : "nothing was changed"));
    return false;
}

// The entries stay in Files, and the destructor runs this even after a commit, so DiscardStaged
// must accept a file that is already committed or discarded.
void ChangedFiles::Discard() {
    for (auto& [module, file] : Files) DiscardStaged(file.Staged);
}
