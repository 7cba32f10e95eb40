#include "storage/NoteFile.h"
#include "storage/NoteFileInternal.h"

#include "storage/IoStatus.h"
#include "storage/RecordFile.h"

#include <cstring>

NoteRecord NoteBuffer{};
DosFile NoteFile;
int64_t RecordCount = 0;

namespace {

uint64_t RecordOffset(int64_t n) {
    return static_cast<uint64_t>(n < 0 ? 0 : n) * NoteRecordSize;
}

// Whole records in the open file; a trailing fragment does not count.
int64_t WholeRecords(int& code) {
    uint64_t size = 0;
    code = DosFileSize(NoteFile, size);
    return static_cast<int64_t>(size / NoteRecordSize);
}

} // namespace

uint16_t OpenNoteFile(std::string_view name) {
    if (IsOpen(NoteFile)) (void)DosClose(NoteFile); // whatever was open is done with
    IoStatus();
    NoteIoError(DosOpen(NoteFile, name));
    uint16_t status = IoStatus();
    if (status == 0) {
        int code = 0;
        WholeRecords(code);
        NoteIoError(code);
        HaltOnIoError("OpenNoteFile");
    }
    return status;
}

void CreateNoteFile(std::string_view name) {
    if (IsOpen(NoteFile)) (void)DosClose(NoteFile); // whatever was open is done with
    NoteIoError(DosCreate(NoteFile, name));
    HaltOnIoError("CreateNoteFile");
}

void CloseNoteFile() {
    NoteIoError(DosClose(NoteFile));
}

const std::string& OpenNoteFileEntry() {
    return NoteFile.Name;
}

void ReadNoteRecord(int64_t n) {
    if (!IsOpen(NoteFile)) {
        NoteIoError(DosFileNotOpen);
        return;
    }
    NoteRecord incoming;
    std::size_t got = 0;
    int code = DosSeek(NoteFile, RecordOffset(n));
    if (code == 0) code = DosRead(NoteFile, &incoming, sizeof incoming, got);
    std::memcpy(&NoteBuffer, &incoming, got);
    if (code == 0 && got < sizeof incoming) code = DosReadPastEnd;
    NoteIoError(code);
}

RecordState ReadNoteRecordForUpdate(int64_t n) {
    IoStatus();
    ClearNoteBuffer();
    uint64_t size = 0;
    if (!IsOpen(NoteFile) || DosFileSize(NoteFile, size) != DosOk) return RecordState::Unreadable;
    if (RecordOffset(n) >= size) return RecordState::Missing;
    ReadNoteRecord(n);
    return IoStatus() == 0 ? RecordState::Read : RecordState::Unreadable;
}

int64_t AppendNoteRecord() {
    int code = DosFileNotOpen;
    int64_t record = 0;
    if (IsOpen(NoteFile)) {
        uint64_t size = 0;
        code = DosFileSize(NoteFile, size);
        record = static_cast<int64_t>((size + NoteRecordSize - 1) / NoteRecordSize);
        if (code == 0) code = DosSeek(NoteFile, RecordOffset(record));
        if (code == 0) code = DosWrite(NoteFile, &NoteBuffer, sizeof NoteBuffer);
    }
    if (code != 0) RunTimeErrorStop(code, "AppendNoteRecord");
    return record;
}

void WriteNoteRecord(int64_t n) {
    if (!IsOpen(NoteFile))
        NoteIoError(DosFileNotOpen);
    else
        NoteIoError(DosSeek(NoteFile, RecordOffset(n)));
    HaltOnIoError("WriteNoteRecord");
    NoteIoError(DosWrite(NoteFile, &NoteBuffer, sizeof NoteBuffer));
    HaltOnIoError("WriteNoteRecord");
}

void CountNoteRecords() {
    RecordCount = 0;
    if (!IsOpen(NoteFile)) {
        NoteIoError(DosFileNotOpen);
        return;
    }
    int code = 0;
    RecordCount = WholeRecords(code);
    NoteIoError(code);
}

void CompleteNoteFile(std::string_view name, int64_t records) {
    if (OpenNoteFile(name) != 0) return;
    // A size that cannot be read is no empty file: nothing is written over what it holds.
    uint64_t size = 0;
    NoteIoError(DosFileSize(NoteFile, size));
    HaltOnIoError("CompleteNoteFile");
    const int64_t whole = static_cast<int64_t>(size / NoteRecordSize);
    if (whole < records && TailIsEmpty(NoteFile, RecordOffset(whole), size)) {
        ClearNoteBuffer();
        for (int64_t n = whole; n < records; ++n) WriteNoteRecord(n);
    }
    CloseNoteFile();
    IoStatus();
}

int64_t NoteFileRecords(std::string_view name) {
    if (OpenNoteFile(name) != 0) return -1;
    int code = 0;
    const int64_t count = WholeRecords(code);
    CloseNoteFile();
    IoStatus();
    return code == 0 ? count : -1;
}

void ClearNoteBuffer() {
    std::memset(&NoteBuffer, 0, sizeof NoteBuffer);
}
