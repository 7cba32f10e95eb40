// The phone book's file "HPHONE.dat": 912-byte records of twelve length-prefixed texts.
// The operations are the screens' names for one ScreenRecordFile (ScreenRecordFile.h).
#pragma once
#include "host/Host.h"
#include "storage/RecordFile.h"
#include "storage/Text.h"

#include <cstdint>
#include <string_view>

struct PhoneRecord {
    LengthText<80> Name;
    LengthText<80> Phone;
    LengthText<80> Street;
    LengthText<80> City;
    LengthText<80> State;
    LengthText<80> Zip;
    LengthText<70> NoteLines[6]; // note lines are 10 characters narrower than the fields
};
static_assert(sizeof(PhoneRecord) == 912, "a phone record is 912 bytes on disk");
constexpr uint32_t PhoneRecordSize = sizeof(PhoneRecord);
constexpr const char* PhoneFileName = "HPHONE.dat";

extern PhoneRecord PhoneBuffer; // the one record buffer of every phone-record file
extern int64_t PhoneCount;      // whole records in the file, as last counted

// Silent; discards any pending error and returns the open's own status (0 = opened).
uint16_t OpenPhoneFile(std::string_view name);
void CreatePhoneFile(std::string_view name); // halting
void ClosePhoneFile();                       // silent; 103 when not open
// A failed open leaves nothing to close; closing anyway would leave 103 pending.
void ClosePhoneFileIfOpen();
void ReadPhoneRecord(int64_t n); // silent; 100 at or past the end
// Reads record n for an update: Missing at or past the end (PhoneBuffer becomes an empty
// entry), Unreadable when it could not be read whole (the bytes that arrived stand in an
// otherwise empty entry). Leaves no error pending.
RecordState ReadPhoneRecordForUpdate(int64_t n);
void WritePhoneRecord(int64_t n); // halting
// Writes PhoneBuffer after the last record, a part record at the end counting as one so that
// no byte the file holds is written over; returns the record written. A failure stops the
// program rather than losing the entry the user typed.
int64_t AppendPhoneRecord();
void CountPhoneRecords(); // silent
// The whole entries of the named file, counted now; -1 when it cannot be opened or sized.
// Leaves no error pending.
int64_t PhoneFileRecords(std::string_view name);
void ClearPhoneBuffer(); // all twelve texts empty
// A file shorter than records whose bytes past its last whole record are all zero, as an
// interrupted creation leaves it, gets empty records up to that count; any other file is left
// as it is.
void CompletePhoneFile(std::string_view name, int64_t records);
