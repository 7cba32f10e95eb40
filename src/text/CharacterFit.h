// Texts from elsewhere fitted into the organiser's fields: UTF-8 into code page 437, a
// character with no form there by its nearest one (or "?"), cut to the field's capacity.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

struct FittedText {
    std::string Bytes; // code page 437
    // The characters (UTF-8) that did not come through as their own byte: a nearest form, a
    // "?", a blank for a control character, or nothing at all (zero-width characters, the
    // soft hyphen, a combining mark no letter takes); each once, in the order they first
    // appear, and only those before the cut. An invalid UTF-8 sequence is listed as U+FFFD.
    std::string Replaced;
    bool Cut = false; // the text was longer than the capacity
};

// Control characters (U+0000-U+001F and the C1 controls U+0080-U+009F) become blanks, U+0000
// too (byte 0 of a field reads as a blank and comes back as one); the symbols code page 437
// shows for its bytes 1-31 and 127 come back as those bytes, so our own exports return
// exactly. U+007F is byte 127 as well, since Cp437ToUtf8 writes it for that byte. A letter followed
// by combining marks counts as the one letter they make. The cut falls between characters: a
// nearest form of several bytes ("EUR") that would not fit whole is left out, so the result may be
// shorter than the capacity when Cut is set.
FittedText FitToCp437(std::string_view utf8, std::size_t capacity);
