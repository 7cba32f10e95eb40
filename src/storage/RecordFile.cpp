/*
 * Provides the zero-tail test used before a file is filled up, and a read-only walk over records
 * by number through a separate handle. Failures show only in return values, never as a pending
 * error.
 */
#include "storage/RecordFile.h"

#include <algorithm>
#include <vector>

bool TailIsEmpty(DosFile& file, uint64_t from, uint64_t size) {
    std::vector<char> bytes(static_cast<std::size_t>(size > from ? size - from : 0));
    std::size_t got = 0;
    if (bytes.empty()) return true;
    // A tail that cannot be read whole counts as not empty, so callers leave such a file alone.
    if (DosSeek(file, from) != DosOk || DosRead(file, bytes.data(), bytes.size(), got) != DosOk ||
        got != bytes.size())
        return false;
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return c == 0; });
}

RecordScan::RecordScan(std::string_view name, uint32_t recordSize, Access access)
    : RecordSize(recordSize) {
    uint64_t size = 0;
    const int opened =
        access == Access::ReadOnly ? DosOpenForReading(File, name) : DosOpen(File, name);
    // If only the sizing fails, Opened is still true while Records gives 0.
    if (opened == DosOk && DosFileSize(File, size) == DosOk)
        Count = static_cast<int64_t>(size / RecordSize);
}

RecordScan::~RecordScan() {
    DosClose(File);
}

bool RecordScan::Opened() const {
    return IsOpen(File);
}

int64_t RecordScan::Records() const {
    return Count;
}

const std::string& RecordScan::Entry() const {
    return File.Name;
}

const uint8_t* RecordScan::Read(int64_t n) {
    const uint8_t* data = nullptr;
    std::size_t got = 0;
    // A negative n is refused before the cast could wrap it.
    if (n < 0 || DosSeek(File, static_cast<uint64_t>(n) * RecordSize) != DosOk ||
        DosReadInPlace(File, RecordSize, data, got) != DosOk || got != RecordSize)
        return nullptr;
    return data;
}
