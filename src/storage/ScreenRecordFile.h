// The note-record and phone-record files as the screens work them, one logic for both kinds.
// The data tool and the scans read through a RecordScan of their own instead and never halt.
#pragma once
#include "host/Host.h"
#include "storage/RecordFile.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

// What a plain read that stops short of a whole record (at a fragment, or on an I/O error)
// does to the record buffer; the read reports error 100 or the I/O error either way.
enum class PartRecord {
    Kept,    // the bytes that arrived stand over the front of the buffer
    Dropped, // the buffer keeps the record it held
};

// What sets one kind of record file apart: the names its halting operations give a run-time
// error's report ("Runtime error 101 at WriteNoteRecord."), and two habits of its screens.
struct RecordFileRules {
    const char* OpenName;
    const char* CreateName;
    const char* WriteName;
    const char* AppendName;
    const char* CompleteName;
    PartRecord PartRead;
    bool SizeAfterCreate; // a new file is sized at once, as an opened one is, halting
};

// The record file of one kind as the organiser's screens work it: the one handle open at a
// time, the one record buffer and the count of whole records as last counted (globals the
// screens use by name), in the error model of IoStatus.h: silent operations leave their error
// pending, halting ones stop the program.
class ScreenRecordFile {
  public:
    constexpr ScreenRecordFile(DosFile& file, void* buffer, uint32_t recordSize, int64_t& count,
                               const RecordFileRules& rules)
        : File(file), Buffer(buffer), RecordSize(recordSize), Counted(count), Rules(rules) {}

    // Silent; discards any pending error and returns the open's own status (0 = opened). An
    // opened file that cannot be sized stops the program.
    uint16_t Open(std::string_view name);
    void Create(std::string_view name); // halting
    void Close();                       // silent; 103 when not open
    // A failed open leaves nothing to close; closing anyway would leave 103 pending.
    void CloseIfOpen();
    const std::string& Entry() const; // the directory entry open; empty when closed
    void Read(int64_t n);             // silent; 100 past the end
    // Record n for an update: Missing at or past the end (the buffer becomes an empty
    // record), Unreadable when it could not be read whole (the bytes that arrived stand in an
    // otherwise empty record, whatever the rules say of a plain read). Leaves no error pending.
    RecordState ReadForUpdate(int64_t n);
    void Write(int64_t n); // halting
    // Writes the buffer after the last record, a part record at the end counting as one so
    // that no byte the file holds is written over; returns the record written. A failure
    // stops the program, so a record the user wrote is never dropped without a word.
    int64_t Append();
    void Count(); // silent
    // The whole records of the named file, counted now (it is opened and closed for it); -1
    // when it cannot be opened or sized. Leaves no error pending.
    int64_t Records(std::string_view name);
    // A file shorter than records whose bytes past its last whole record are all zero, as an
    // interrupted creation leaves it, gets empty records up to that count; any other file is
    // left as it is.
    void Complete(std::string_view name, int64_t records);
    void Clear(); // an empty record: every byte 0

  private:
    uint64_t Offset(int64_t n) const;
    int64_t WholeRecords(int& code);
    void SizeOrHalt(const char* where);
    int ReadInto(int64_t n, PartRecord part);

    DosFile& File;
    void* Buffer;
    uint32_t RecordSize;
    int64_t& Counted;
    const RecordFileRules& Rules;
};

// The same file over a buffer of its record's layout, the record size taken from it.
template <class Record> class ScreenRecordFileOf : public ScreenRecordFile {
  public:
    constexpr ScreenRecordFileOf(DosFile& file, Record& buffer, int64_t& count,
                                 const RecordFileRules& rules)
        : ScreenRecordFile(file, &buffer, sizeof(Record), count, rules) {
        static_assert(std::is_trivially_copyable_v<Record>, "records are stored as plain bytes");
    }
};
