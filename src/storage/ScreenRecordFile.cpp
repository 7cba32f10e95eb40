/*
 * Moves fixed-size records between one shared buffer and one open file, turning record numbers
 * into byte offsets. Open or Create comes first; reads, writes and counts then use that handle
 * until Close. Failures travel as codes, which are noted as pending, halted on under a name from
 * Rules, or returned. Records and Complete open the file they are given themselves, which closes
 * whatever was open before.
 */
#include "storage/ScreenRecordFile.h"

#include "storage/IoStatus.h"

#include <cstring>
#include <vector>

uint64_t ScreenRecordFile::Offset(int64_t n) const {
    // The product is taken in 64 bits; a negative n addresses record 0.
    return static_cast<uint64_t>(n < 0 ? 0 : n) * RecordSize;
}

// Whole records in the open file; a trailing fragment does not count.
int64_t ScreenRecordFile::WholeRecords(int& code) {
    uint64_t size = 0;
    code = DosFileSize(File, size);
    return static_cast<int64_t>(size / RecordSize);
}

void ScreenRecordFile::SizeOrHalt(const char* where) {
    int code = 0;
    WholeRecords(code);
    NoteIoError(code);
    HaltOnIoError(where);
}

uint16_t ScreenRecordFile::Open(std::string_view name) {
    if (IsOpen(File)) (void)DosClose(File); // whatever was open is done with
    IoStatus();
    NoteIoError(DosOpen(File, name));
    const uint16_t status = IoStatus();
    if (status == 0) SizeOrHalt(Rules.OpenName);
    return status;
}

void ScreenRecordFile::Create(std::string_view name) {
    if (IsOpen(File)) (void)DosClose(File); // whatever was open is done with
    NoteIoError(DosCreate(File, name));
    HaltOnIoError(Rules.CreateName);
    if (Rules.SizeAfterCreate) SizeOrHalt(Rules.CreateName);
}

void ScreenRecordFile::Close() {
    NoteIoError(DosClose(File));
}

void ScreenRecordFile::CloseIfOpen() {
    if (IsOpen(File)) Close();
}

const std::string& ScreenRecordFile::Entry() const {
    return File.Name;
}

// Reads record n of the open file; returns the read's code, 100 for a record cut short.
int ScreenRecordFile::ReadInto(int64_t n, PartRecord part) {
    std::size_t got = 0;
    int code = DosSeek(File, Offset(n));
    if (part == PartRecord::Kept) {
        if (code == 0) code = DosRead(File, Buffer, RecordSize, got);
    } else {
        // Reading aside first leaves the record in Buffer intact when the read fails or stops
        // short.
        std::vector<uint8_t> incoming(RecordSize);
        if (code == 0) code = DosRead(File, incoming.data(), RecordSize, got);
        if (code == 0 && got == RecordSize) std::memcpy(Buffer, incoming.data(), RecordSize);
    }
    // A read may succeed with too few bytes: 40 of 100 with code 0 becomes DosReadPastEnd, while
    // an I/O error keeps its own code.
    return code == 0 && got < RecordSize ? DosReadPastEnd : code;
}

void ScreenRecordFile::Read(int64_t n) {
    NoteIoError(IsOpen(File) ? ReadInto(n, Rules.PartRead) : DosFileNotOpen);
}

RecordState ScreenRecordFile::ReadForUpdate(int64_t n) {
    IoStatus();
    // Cleared before the early returns, so no outcome leaves bytes of the previous record in the
    // buffer.
    Clear();
    uint64_t size = 0;
    if (!IsOpen(File) || DosFileSize(File, size) != DosOk) return RecordState::Unreadable;
    // With 100-byte records in 250 bytes, record 3 (offset 300) is Missing, but record 2 (offset
    // 200) is tried and comes back Unreadable.
    if (Offset(n) >= size) return RecordState::Missing;
    return ReadInto(n, PartRecord::Kept) == DosOk ? RecordState::Read : RecordState::Unreadable;
}

void ScreenRecordFile::Write(int64_t n) {
    NoteIoError(IsOpen(File) ? DosSeek(File, Offset(n)) : DosFileNotOpen);
    // Stopping here keeps the write from landing at a wrong position after a failed seek.
    HaltOnIoError(Rules.WriteName);
    NoteIoError(DosWrite(File, Buffer, RecordSize));
    HaltOnIoError(Rules.WriteName);
}

int64_t ScreenRecordFile::Append() {
    int code = DosFileNotOpen;
    int64_t record = 0;
    if (IsOpen(File)) {
        uint64_t size = 0;
        code = DosFileSize(File, size);
        // Rounds up: 250 bytes of 100-byte records give record 3 at offset 300, beyond the
        // fragment; 200 bytes give record 2.
        record = static_cast<int64_t>((size + RecordSize - 1) / RecordSize);
        if (code == 0) code = DosSeek(File, Offset(record));
        if (code == 0) code = DosWrite(File, Buffer, RecordSize);
    }
    if (code != 0) RunTimeErrorStop(code, Rules.AppendName);
    return record;
}

void ScreenRecordFile::Count() {
    Counted = 0;
    if (!IsOpen(File)) {
        NoteIoError(DosFileNotOpen);
        return;
    }
    int code = 0;
    Counted = WholeRecords(code);
    NoteIoError(code);
}

int64_t ScreenRecordFile::Records(std::string_view name) {
    if (Open(name) != 0) return -1;
    int code = 0;
    const int64_t count = WholeRecords(code);
    Close();
    IoStatus();
    return code == 0 ? count : -1;
}

void ScreenRecordFile::Complete(std::string_view name, int64_t records) {
    if (Open(name) != 0) return;
    // A size that cannot be read is no empty file: nothing is written over what it holds.
    uint64_t size = 0;
    NoteIoError(DosFileSize(File, size));
    HaltOnIoError(Rules.CompleteName);
    const int64_t whole = static_cast<int64_t>(size / RecordSize);
    // Writing starts over the part record, so its bytes must be zero. With 100-byte records, 250
    // bytes and records = 5, records 2 to 4 are written.
    if (whole < records && TailIsEmpty(File, Offset(whole), size)) {
        // The shared buffer supplies the empty records, so whatever record it held is lost.
        Clear();
        for (int64_t n = whole; n < records; ++n) Write(n);
    }
    Close();
    IoStatus();
}

void ScreenRecordFile::Clear() {
    std::memset(Buffer, 0, RecordSize);
}
