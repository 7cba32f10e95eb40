// What the note-record and the phone-record files share.
#pragma once
#include "host/Host.h"

#include <cstdint>
#include <string>
#include <string_view>

// What a read for an update found: the record, no record (at or past the end of the file),
// or a record that could not be read whole (short, or an I/O error).
enum class RecordState { Read, Missing, Unreadable };

// Whether the bytes of the open file from offset from to its size are all zero (or none).
bool TailIsEmpty(DosFile& file, uint64_t from, uint64_t size);

// One sequential pass over a record file through a handle of its own, so that the screens'
// record buffers and handles stay free while it runs: one open for the pass, the read-ahead,
// and each record compared where it was read rather than copied. Leaves the pending error as
// it is.
class RecordScan {
  public:
    // The organiser's screens open their files for reading and writing, as DOS did, so a file
    // they could not write reads as missing; a reader of its own may open it for reading only.
    enum class Access { ReadWrite, ReadOnly };
    RecordScan(std::string_view name, uint32_t recordSize, Access access = Access::ReadWrite);
    ~RecordScan();
    RecordScan(const RecordScan&) = delete;
    RecordScan& operator=(const RecordScan&) = delete;

    // Opened and sized.
    bool Opened() const;
    // DosOk when opened and sized; else why not: DosFileNotFound for a file that is not
    // there, any other code for one that is there but could not be opened or sized.
    int Error() const;
    // The whole records the file held at the open; 0 when it could not be opened or sized.
    int64_t Records() const;
    // The file's size at the open, a part record at its end included; 0 likewise.
    uint64_t Size() const;
    // The directory entry opened; empty when none was.
    const std::string& Entry() const;
    // Record n's bytes, valid until the next Read; nullptr when it cannot be read whole.
    const uint8_t* Read(int64_t n);
    // The first record from n on that may hold anything but zeros: records that lie wholly in
    // a hole of a sparse file (all zeros, empty records) are passed over without a read.
    // Records() when none is left. Where holes cannot be found, n itself.
    int64_t NextWithData(int64_t n);

  private:
    DosFile File;
    uint32_t RecordSize;
    int64_t Count = 0;
    uint64_t Bytes = 0;
    int Status = DosOk;
};

// The same pass with each record seen as its layout (one of plain bytes, as the record
// files' are).
template <class Record> class RecordScanOf : public RecordScan {
  public:
    explicit RecordScanOf(std::string_view name, Access access = Access::ReadWrite)
        : RecordScan(name, sizeof(Record), access) {}
    const Record* Read(int64_t n) { return reinterpret_cast<const Record*>(RecordScan::Read(n)); }
};
