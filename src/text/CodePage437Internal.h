// The look-up of one character, for the code page's tests.
#pragma once

// The byte for a Unicode point, or -1 when code page 437 has no such character.
int UnicodeToCp437(char32_t point);
