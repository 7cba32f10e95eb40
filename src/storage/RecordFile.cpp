#include "storage/RecordFile.h"

#include <algorithm>
#include <vector>

bool TailIsEmpty(DosFile& file, uint64_t from, uint64_t size) {
    std::vector<char> bytes(static_cast<std::size_t>(size > from ? size - from : 0));
    std::size_t got = 0;
    if (bytes.empty()) return true;
    if (DosSeek(file, from) != DosOk || DosRead(file, bytes.data(), bytes.size(), got) != DosOk ||
        got != bytes.size())
        return false;
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return c == 0; });
}
