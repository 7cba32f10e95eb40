/*
 * Hashes a text byte by byte and converts hashes to and from fixed-width hex text.
 */
#include "text/TextHash.h"

#include "text/Ascii.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {
constexpr uint64_t HashBasis = 14695981039346656037ull, HashPrime = 1099511628211ull;
constexpr std::size_t HashDigits = 16;
} // namespace

uint64_t TextHash(std::string_view text) {
    return TextHashOn(HashBasis, text);
}

uint64_t TextHashOn(uint64_t before, std::string_view piece) {
    uint64_t h = before;
    for (char c : piece) {
        // Without the cast, a byte above 0x7F would sign-extend where char is signed and change
        // the upper bits too.
        h ^= static_cast<uint8_t>(c);
        h *= HashPrime;
    }
    return h;
}

std::string HexOf(uint64_t value) {
    char text[HashDigits + 1];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}

bool ReadHexOf(std::string_view text, uint64_t& value) {
    // Checked first because strtoull alone would also take leading blanks, a sign or a 0x prefix.
    if (text.size() != HashDigits || !std::all_of(text.begin(), text.end(), IsAsciiHexDigit))
        return false;
    value = std::strtoull(std::string(text).c_str(), nullptr, 16);
    return true;
}
