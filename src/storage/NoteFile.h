// Note-record files: one record layout (a title line and a page of free text) shared by
// the note pad, appointments, journal and the three lists, with one handle and one buffer.
// The operations are the screens' names for one ScreenRecordFile (ScreenRecordFile.h).
#pragma once
#include "host/Host.h"
#include "storage/RecordFile.h"
#include "storage/Text.h"

#include <cstdint>
#include <string>
#include <string_view>

constexpr int BodySize = 1501;

struct NoteRecord {
    LengthText<80> Title; // stale bytes past the length are stored as they stand in memory
    char Body[BodySize];  // positions 0-1500; the editors use 1-1500, NUL marks an empty cell
};
static_assert(sizeof(NoteRecord) == 1582, "a note record is 1582 bytes on disk");
constexpr uint32_t NoteRecordSize = sizeof(NoteRecord);

extern NoteRecord NoteBuffer; // the one record buffer of every note-record file
extern int64_t RecordCount;   // whole records in the file, as last counted

// Silent; discards any pending error and returns the open's own status (0 = opened).
uint16_t OpenNoteFile(std::string_view name);
void CreateNoteFile(std::string_view name); // halting
void CloseNoteFile();                       // silent; 103 when not open
const std::string& OpenNoteFileEntry();     // the directory entry open; empty when closed
void ReadNoteRecord(int64_t n);             // silent; 100 past the end

// Reads record n for an update, telling a record the file does not hold (at or past its
// end: NoteBuffer becomes an empty record) from one that could not be read whole (short, or
// an I/O error: the bytes that arrived stand in an otherwise empty record). Leaves no error
// pending.
RecordState ReadNoteRecordForUpdate(int64_t n);
// Writes NoteBuffer after the last record, a part record at the end counting as one so that
// no byte the file holds is written over; returns the record written. A failed append stops
// the program, so a record the user wrote is never dropped without a word.
int64_t AppendNoteRecord();
void WriteNoteRecord(int64_t n); // halting
void CountNoteRecords();         // silent
// The whole records of the named file, counted now (it is opened and closed for it); -1 when
// it cannot be opened or sized. A count taken earlier may have failed, so a change that
// depends on the count takes it again. Leaves no error pending.
int64_t NoteFileRecords(std::string_view name);
void ClearNoteBuffer(); // an empty record: every byte 0
// A file shorter than records whose bytes past its last whole record are all zero, as an
// interrupted creation leaves it, gets empty records up to that count; any other file is left
// as it is.
void CompleteNoteFile(std::string_view name, int64_t records);
