// UTF-8, the encoding of every text that comes from or goes to the world outside the records.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

constexpr char32_t ReplacementCharacter = 0xFFFD;
constexpr std::string_view Utf8Bom = "\xEF\xBB\xBF"; // U+FEFF, that some writers put first

struct Utf8Character {
    char32_t Point = 0;      // U+FFFD when the sequence is not well-formed
    std::size_t Length = 0;  // bytes taken, at least one
    bool WellFormed = false; // one of the sequences of RFC 3629's table
};

// The character that starts at byte at (below text.size()). An ill-formed sequence is one
// U+FFFD over its longest beginning that a well-formed one could have had (at least its first
// byte), so that the next character starts where a reader of the text would expect it.
Utf8Character DecodeUtf8(std::string_view text, std::size_t at);

// Appends the point's UTF-8 form; a surrogate or a point above U+10FFFF, which have none, as
// U+FFFD.
void AppendUtf8(std::string& out, char32_t point);

// A byte that continues a sequence rather than starting a character.
constexpr bool IsUtf8Continuation(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}
