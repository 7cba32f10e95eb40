// ROM character shapes of code page 437, generated at build time from the PC font pack.
#pragma once
#include <cstdint>

// Row bytes, top row first, most significant bit the leftmost pixel.
extern const uint8_t Glyph8x8[256][8];   // the graphics text font
extern const uint8_t Glyph8x14[256][14]; // the console's cells
