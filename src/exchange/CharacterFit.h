// Texts from elsewhere fitted into the organiser's fields: UTF-8 into code page 437, a
// character with no form there by its nearest one (or "?"), cut to the field's capacity.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

struct FittedText {
    std::string Bytes;    // code page 437
    std::string Replaced; // the characters (UTF-8) that took a nearest form or "?", once each
    bool Cut = false;     // the text was longer than the capacity
};

// Control characters (U+0000-U+001F, U+007F) become blanks; the symbols code page 437 shows
// for its bytes 1-31 and 127 come back as those bytes, so our own exports return exactly.
FittedText FitToCp437(std::string_view utf8, std::size_t capacity);
