#include "storage/PhoneFile.h"
#include "storage/PhoneFileInternal.h"

#include "storage/ScreenRecordFile.h"

PhoneRecord PhoneBuffer{};
DosFile PhoneFile;
int64_t PhoneCount = 0;

namespace {

// An entry is taken only whole, so a form or a printout never shows one person's name with
// the number that stayed in the buffer from another. A new book is sized as an opened one is:
// one that cannot be stops the program at its creation, before its first entry.
constexpr RecordFileRules PhoneRules = {
    .OpenName = "OpenPhoneFile",
    .CreateName = "CreatePhoneFile",
    .WriteName = "WritePhoneRecord",
    .AppendName = "AppendPhoneRecord",
    .CompleteName = "CompletePhoneFile",
    .PartRead = PartRecord::Dropped,
    .SizeAfterCreate = true,
};

// The phone book's file, over the three globals above.
constinit ScreenRecordFileOf<PhoneRecord> Phones(PhoneFile, PhoneBuffer, PhoneCount, PhoneRules);

} // namespace

uint16_t OpenPhoneFile(std::string_view name) {
    return Phones.Open(name);
}

void CompletePhoneFile(std::string_view name, int64_t records) {
    Phones.Complete(name, records);
}

void CreatePhoneFile(std::string_view name) {
    Phones.Create(name);
}

void ClosePhoneFile() {
    Phones.Close();
}

void ClosePhoneFileIfOpen() {
    Phones.CloseIfOpen();
}

void ReadPhoneRecord(int64_t n) {
    Phones.Read(n);
}

RecordState ReadPhoneRecordForUpdate(int64_t n) {
    return Phones.ReadForUpdate(n);
}

void WritePhoneRecord(int64_t n) {
    Phones.Write(n);
}

int64_t AppendPhoneRecord() {
    return Phones.Append();
}

void CountPhoneRecords() {
    Phones.Count();
}

int64_t PhoneFileRecords(std::string_view name) {
    return Phones.Records(name);
}

// Only the lengths: the bytes past them stay as they are, and are written so.
void ClearPhoneBuffer() {
    // Only the lengths are reset, so the old characters stay in memory behind them, unlike the
    // full reset with PhoneRecord{} used elsewhere here.
    PhoneBuffer.Name.Length = 0;
    PhoneBuffer.Phone.Length = 0;
    PhoneBuffer.Street.Length = 0;
    PhoneBuffer.City.Length = 0;
    PhoneBuffer.State.Length = 0;
    PhoneBuffer.Zip.Length = 0;
    for (auto& line : PhoneBuffer.NoteLines) line.Length = 0;
}
