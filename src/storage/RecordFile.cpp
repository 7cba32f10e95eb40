/*
 * Reads files of fixed-size records by number, counted from 0, and checks whether a file's tail is
 * all zero. A scan takes the size once, when it opens; Records, Size and the limits of
 * NextWithData rest on that, while Read goes to the file each time.
 */
#include "storage/RecordFile.h"

#include <algorithm>
#include <vector>

// No bytes past from counts as empty. A failed or short read gives false, so an unchecked tail is
// not taken for zeros.
bool TailIsEmpty(DosFile& file, uint64_t from, uint64_t size) {
    std::vector<char> bytes(static_cast<std::size_t>(size > from ? size - from : 0));
    std::size_t got = 0;
    if (bytes.empty()) return true;
    if (DosSeek(file, from) != DosOk || DosRead(file, bytes.data(), bytes.size(), got) != DosOk ||
        got != bytes.size())
        return false;
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return c == 0; });
}

RecordScan::RecordScan(std::string_view name, uint32_t recordSize, Access access)
    : RecordSize(recordSize) {
    uint64_t size = 0;
    Status = access == Access::ReadOnly ? DosOpenForReading(File, name) : DosOpen(File, name);
    if (Status == DosOk) Status = DosFileSize(File, size);
    if (Status == DosOk) {
        Bytes = size;
        // A part record at the end is dropped: 2000 bytes in 912-byte records count as 2.
        Count = static_cast<int64_t>(size / RecordSize);
    } else
        (void)DosClose(File); // a file that cannot be sized is not read at all
}

RecordScan::~RecordScan() {
    (void)DosClose(File); // only read through: its close loses nothing
}

bool RecordScan::Opened() const {
    return IsOpen(File);
}

int RecordScan::Error() const {
    return Status;
}

int64_t RecordScan::Records() const {
    return Count;
}

uint64_t RecordScan::Size() const {
    return Bytes;
}

const std::string& RecordScan::Entry() const {
    return File.Name;
}

const uint8_t* RecordScan::Read(int64_t n) {
    const uint8_t* data = nullptr;
    std::size_t got = 0;
    if (n < 0 || DosSeek(File, static_cast<uint64_t>(n) * RecordSize) != DosOk ||
        DosReadInPlace(File, RecordSize, data, got) != DosOk || got != RecordSize)
        return nullptr;
    return data;
}

int64_t RecordScan::NextWithData(int64_t n) {
    if (n < 0) n = 0;
    if (n >= Count) return Count;
    uint64_t data = 0;
    // A failed look for holes only costs the reads of what it would have passed over.
    if (DosNextData(File, static_cast<uint64_t>(n) * RecordSize, data) != DosOk) return n;
    // Rounds down to the record holding the data: with 912-byte records, data at 4096 gives record
    // 4, which starts at 3648. The result stays between n and Count.
    return std::min<int64_t>(Count, std::max<int64_t>(n, static_cast<int64_t>(data / RecordSize)));
}
