// The PC character set: code page 437 bytes and their Unicode points.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

// Unicode point of every code page 437 byte; 1-31 and 127 are the symbol glyphs, 0 is blank.
extern const char32_t Cp437Unicode[256];

// The byte of a Unicode point, -1 when code page 437 has none; U+0000 is byte 0. (A text from
// elsewhere comes in through the character fit, which has a nearest form for many more.)
int UnicodeToCp437(char32_t point);
// The bytes as UTF-8: 1-31 as their symbols, byte 0 as a blank (byte 127, the house, stays
// U+007F, which the fit takes back to it).
std::string Cp437ToUtf8(std::string_view bytes);
