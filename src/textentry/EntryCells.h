// The cells the editor and the input field paint: one character on the window colours, and
// the cursor's bar under a cell. (x, y) is the cell's top left pixel.
#pragma once
#include <cstdint>

// Fills the cell, right edge included, and draws the glyph unless showGlyph is false.
void PaintEntryCell(int x, int y, int rightEdge, uint8_t value, bool showGlyph);
void DrawEntryCursor(int x, int y, int colour);
