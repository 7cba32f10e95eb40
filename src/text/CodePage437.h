// The PC character set: code page 437 bytes and their Unicode points.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

// Unicode point of every code page 437 byte; 1-31 and 127 are the symbol glyphs, 0 is blank.
extern const char32_t Cp437Unicode[256];

// Decodes UTF-8 into code page 437 bytes; characters it has no byte for are dropped.
std::string Utf8ToCp437(std::string_view utf8);
std::string Cp437ToUtf8(std::string_view bytes);
