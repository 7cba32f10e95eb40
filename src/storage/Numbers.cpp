/*
 * Reads whole numbers from text through one scanner, ReadNumberToken, after which each public
 * function applies its own limits. ParseNumber reports a bad text by returning false. WholeNumber
 * and MoveTargetOf return 0 for one, so their callers cannot tell it from a real zero.
 */
#include "storage/Numbers.h"

namespace {

struct NumberToken {
    bool Negative = false;
    bool Hexadecimal = false;
    uint64_t Magnitude = 0;
};

int DigitValue(char c, bool hexadecimal) {
    if (c >= '0' && c <= '9') return c - '0';
    if (hexadecimal && c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (hexadecimal && c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The whole token as a sign, "$" and digits; false for anything else or a magnitude that
// does not fit in 32 bits.
bool ReadNumberToken(std::string_view token, NumberToken& number) {
    // The token is scanned into number as it goes, so number must come in freshly initialised and
    // means nothing after false.
    std::size_t i = 0;
    if (i < token.size() && (token[i] == '+' || token[i] == '-'))
        number.Negative = token[i++] == '-';
    if (i < token.size() && token[i] == '$') {
        number.Hexadecimal = true;
        ++i;
    }
    // Refuses an empty token, a lone sign and a lone "$".
    if (i >= token.size()) return false;
    const uint64_t base = number.Hexadecimal ? 16 : 10;
    for (; i < token.size(); ++i) {
        const int digit = DigitValue(token[i], number.Hexadecimal);
        if (digit < 0) return false;
        number.Magnitude = number.Magnitude * base + static_cast<uint64_t>(digit);
        // Testing after each digit keeps the value below 2^32 before the next multiplication, so
        // 64 bits cannot overflow however long the token is.
        if (number.Magnitude > 0xFFFFFFFFu) return false;
    }
    return true;
}

// The result points into text and must not outlive it. Only spaces are skipped, and trailing ones
// stay to make the number invalid.
std::string_view WithoutLeadingBlanks(const std::string& text) {
    const std::size_t first = text.find_first_not_of(' ');
    return first == std::string::npos ? std::string_view() : std::string_view(text).substr(first);
}

} // namespace

bool ParseNumber(std::string_view token, long& value) {
    NumberToken number;
    if (!ReadNumberToken(token, number)) return false;
    // The negative side reaches one further: -2147483648 passes, 2147483648 does not.
    if (!number.Hexadecimal && number.Magnitude > 0x7FFFFFFFu + (number.Negative ? 1u : 0u))
        return false;
    const auto magnitude = static_cast<long>(number.Magnitude);
    value = number.Negative ? -magnitude : magnitude;
    return true;
}

long WholeNumber(const std::string& text) {
    const std::string_view token = WithoutLeadingBlanks(text);
    // ParseNumber would accept "$10" as 16, so the "$" is ruled out here first.
    if (token.empty() || token.find('$') != std::string_view::npos) return 0;
    long value = 0;
    return ParseNumber(token, value) ? value : 0;
}

uint16_t MoveTargetOf(const std::string& text) {
    NumberToken number;
    const std::string_view token = WithoutLeadingBlanks(text);
    if (token.empty() || !ReadNumberToken(token, number)) return 0;
    if (number.Magnitude > 0x80000000u || (!number.Negative && number.Magnitude > 0x7FFFFFFFu))
        return 0;
    // Negation wraps as in two's complement, so -1 gives 65535; "$10005" keeps its low half and
    // gives 5.
    const uint64_t bits = number.Negative ? 0 - number.Magnitude : number.Magnitude;
    return static_cast<uint16_t>(bits & 0xFFFFu);
}
