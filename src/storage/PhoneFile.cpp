#include "storage/PhoneFile.h"
#include "storage/PhoneFileInternal.h"

#include "storage/IoStatus.h"
#include "storage/RecordFile.h"

#include <cstring>

PhoneRecord PhoneBuffer{};
DosFile PhoneFile;
int64_t PhoneCount = 0;

namespace {

uint64_t RecordOffset(int64_t n) {
    return static_cast<uint64_t>(n < 0 ? 0 : n) * PhoneRecordSize;
}

int64_t WholeRecords(int& code) {
    uint64_t size = 0;
    code = DosFileSize(PhoneFile, size);
    return static_cast<int64_t>(size / PhoneRecordSize);
}

void SizeQuery(const char* where) {
    int code = 0;
    WholeRecords(code);
    NoteIoError(code);
    HaltOnIoError(where);
}

} // namespace

uint16_t OpenPhoneFile(std::string_view name) {
    if (IsOpen(PhoneFile)) (void)DosClose(PhoneFile); // whatever was open is done with
    IoStatus();
    NoteIoError(DosOpen(PhoneFile, name));
    const uint16_t status = IoStatus();
    if (status == 0) SizeQuery("OpenPhoneFile");
    return status;
}

void CompletePhoneFile(std::string_view name, int64_t records) {
    if (OpenPhoneFile(name) != 0) return;
    // A size that cannot be read is no empty file: nothing is written over what it holds.
    uint64_t size = 0;
    NoteIoError(DosFileSize(PhoneFile, size));
    HaltOnIoError("CompletePhoneFile");
    const int64_t whole = static_cast<int64_t>(size / PhoneRecordSize);
    if (whole < records && TailIsEmpty(PhoneFile, RecordOffset(whole), size)) {
        PhoneBuffer = PhoneRecord{};
        for (int64_t n = whole; n < records; ++n) WritePhoneRecord(n);
    }
    ClosePhoneFile();
    IoStatus();
}

void CreatePhoneFile(std::string_view name) {
    if (IsOpen(PhoneFile)) (void)DosClose(PhoneFile); // whatever was open is done with
    NoteIoError(DosCreate(PhoneFile, name));
    HaltOnIoError("CreatePhoneFile");
    SizeQuery("CreatePhoneFile");
}

void ClosePhoneFile() {
    NoteIoError(DosClose(PhoneFile));
}

void ClosePhoneFileIfOpen() {
    if (IsOpen(PhoneFile)) ClosePhoneFile();
}

void ReadPhoneRecord(int64_t n) {
    if (!IsOpen(PhoneFile)) {
        NoteIoError(DosFileNotOpen);
        return;
    }
    PhoneRecord incoming;
    std::size_t got = 0;
    int code = DosSeek(PhoneFile, RecordOffset(n));
    if (code == 0) code = DosRead(PhoneFile, &incoming, sizeof incoming, got);
    if (code == 0 && got < sizeof incoming) code = DosReadPastEnd; // a partial record is not taken
    if (code == 0) std::memcpy(&PhoneBuffer, &incoming, sizeof incoming);
    NoteIoError(code);
}

RecordState ReadPhoneRecordForUpdate(int64_t n) {
    IoStatus();
    PhoneBuffer = PhoneRecord{};
    uint64_t size = 0;
    if (!IsOpen(PhoneFile) || DosFileSize(PhoneFile, size) != DosOk) return RecordState::Unreadable;
    if (RecordOffset(n) >= size) return RecordState::Missing;
    std::size_t got = 0;
    int code = DosSeek(PhoneFile, RecordOffset(n));
    if (code == 0) code = DosRead(PhoneFile, &PhoneBuffer, sizeof PhoneBuffer, got);
    return code == 0 && got == sizeof PhoneBuffer ? RecordState::Read : RecordState::Unreadable;
}

void WritePhoneRecord(int64_t n) {
    if (!IsOpen(PhoneFile))
        NoteIoError(DosFileNotOpen);
    else
        NoteIoError(DosSeek(PhoneFile, RecordOffset(n)));
    HaltOnIoError("WritePhoneRecord");
    NoteIoError(DosWrite(PhoneFile, &PhoneBuffer, sizeof PhoneBuffer));
    HaltOnIoError("WritePhoneRecord");
}

int64_t AppendPhoneRecord() {
    int code = DosFileNotOpen;
    int64_t record = 0;
    if (IsOpen(PhoneFile)) {
        uint64_t size = 0;
        code = DosFileSize(PhoneFile, size);
        record = static_cast<int64_t>((size + PhoneRecordSize - 1) / PhoneRecordSize);
        if (code == 0) code = DosSeek(PhoneFile, RecordOffset(record));
        if (code == 0) code = DosWrite(PhoneFile, &PhoneBuffer, sizeof PhoneBuffer);
    }
    if (code != 0) RunTimeErrorStop(code, "AppendPhoneRecord");
    return record;
}

void CountPhoneRecords() {
    PhoneCount = 0;
    if (!IsOpen(PhoneFile)) {
        NoteIoError(DosFileNotOpen);
        return;
    }
    int code = 0;
    int64_t count = WholeRecords(code);
    PhoneCount = count;
    NoteIoError(code);
}

int64_t PhoneFileRecords(std::string_view name) {
    if (OpenPhoneFile(name) != 0) return -1;
    int code = 0;
    const int64_t count = WholeRecords(code);
    ClosePhoneFile();
    IoStatus();
    return code == 0 ? count : -1;
}

void ClearPhoneBuffer() {
    PhoneBuffer.Name.Length = 0;
    PhoneBuffer.Phone.Length = 0;
    PhoneBuffer.Street.Length = 0;
    PhoneBuffer.City.Length = 0;
    PhoneBuffer.State.Length = 0;
    PhoneBuffer.Zip.Length = 0;
    for (auto& line : PhoneBuffer.NoteLines) line.Length = 0;
}
