// Whole numbers as the settings file and the typed answers write them, read as the
// runtime's number conversion reads them: an optional sign, then decimal digits or "$" and
// hexadecimal digits, and nothing else.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

// A settings number: decimal within the 32-bit signed range, hexadecimal within 32 bits.
// False for any other text.
bool ParseNumber(std::string_view token, long& value);
// A whole number as typed answers are read: leading blanks skipped, an optional sign,
// decimal digits; an empty text or any other character gives 0.
long WholeNumber(const std::string& text);
// The Move dialog's record number: blanks, a sign and "$" hexadecimal accepted, kept to
// its low 16 bits; anything else or a value beyond 31 bits gives 0.
uint16_t MoveTargetOf(const std::string& text);
