/*
 * Turns UTF-8 bytes into code points and back, one character a call, with no state kept between
 * calls. Decoding classes the lead byte first, which fixes the length and the range of the second
 * byte, then gathers six bits from each byte that follows. Encoding picks the form by the size of
 * the point and writes the highest bits first.
 */
#include "text/Utf8.h"

#include <cstdint>

namespace {

constexpr char32_t LastOneByte = 0x7F, LastTwoBytes = 0x7FF, LastThreeBytes = 0xFFFF;
constexpr char32_t LastPoint = 0x10FFFF;
constexpr char32_t FirstSurrogate = 0xD800, LastSurrogate = 0xDFFF;
constexpr std::uint8_t ContinuationBits = 0x3F, Continuation = 0x80;
constexpr std::uint8_t LowestContinuation = 0x80, HighestContinuation = 0xBF;
constexpr int BitsPerContinuation = 6;

// A lead byte: how many continuation bytes follow, the bits it carries, and the range of the
// first continuation (narrower where a wider one would be overlong, a surrogate or beyond
// U+10FFFF).
struct Lead {
    int Extra = -1; // -1: no lead byte
    char32_t Bits = 0;
    std::uint8_t Low = LowestContinuation, High = HighestContinuation;
};

Lead LeadOf(std::uint8_t byte) {
    // C0 and C1 could only start overlong forms of points below 0x80, so they fall through to -1,
    // as do 80-BF and F5-FF.
    if (byte >= 0xC2 && byte <= 0xDF) return {1, byte & 0x1Fu};
    if (byte == 0xE0) return {2, byte & 0x0Fu, 0xA0};
    // Must come before the E1-EF test, which also covers ED and would let surrogates through: ED
    // A0 80 would give U+D800.
    if (byte == 0xED) return {2, byte & 0x0Fu, LowestContinuation, 0x9F};
    if (byte >= 0xE1 && byte <= 0xEF) return {2, byte & 0x0Fu};
    if (byte == 0xF0) return {3, byte & 0x07u, 0x90};
    if (byte == 0xF4) return {3, byte & 0x07u, LowestContinuation, 0x8F};
    if (byte >= 0xF1 && byte <= 0xF3) return {3, byte & 0x07u};
    return {};
}

char ContinuationOf(char32_t point, int shift) {
    return static_cast<char>(Continuation | ((point >> shift) & ContinuationBits));
}

} // namespace

Utf8Character DecodeUtf8(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
    if (byte(at) <= LastOneByte) return {byte(at), 1, true};
    const Lead lead = LeadOf(byte(at));
    if (lead.Extra < 0) return {ReplacementCharacter, 1, false};
    char32_t point = lead.Bits;
    std::uint8_t low = lead.Low, high = lead.High;
    std::size_t length = 1;
    for (int k = 0; k < lead.Extra; ++k, ++length) {
        // The text ends inside the sequence: E2 82 at the end gives length 2.
        if (at + length >= text.size()) return {ReplacementCharacter, length, false};
        const std::uint8_t next = byte(at + length);
        // The offending byte is not counted, so decoding resumes on it: E2 41 gives length 1, then
        // the A.
        if (next < low || next > high) return {ReplacementCharacter, length, false};
        // E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        point = (point << BitsPerContinuation) | (next & ContinuationBits);
        low = LowestContinuation;
        high = HighestContinuation;
    }
    return {point, length, true};
}

void AppendUtf8(std::string& out, char32_t point) {
    // Replaced before the length is chosen, so such a point takes the three-byte branch.
    if (point > LastPoint || (point >= FirstSurrogate && point <= LastSurrogate))
        point = ReplacementCharacter;
    if (point <= LastOneByte) {
        out += static_cast<char>(point);
    } else if (point <= LastTwoBytes) {
        out += static_cast<char>(0xC0 | (point >> BitsPerContinuation));
        out += ContinuationOf(point, 0);
    } else if (point <= LastThreeBytes) {
        out += static_cast<char>(0xE0 | (point >> (2 * BitsPerContinuation)));
        out += ContinuationOf(point, BitsPerContinuation);
        out += ContinuationOf(point, 0);
    } else {
        out += static_cast<char>(0xF0 | (point >> (3 * BitsPerContinuation)));
        out += ContinuationOf(point, 2 * BitsPerContinuation);
        out += ContinuationOf(point, BitsPerContinuation);
        out += ContinuationOf(point, 0);
    }
}
