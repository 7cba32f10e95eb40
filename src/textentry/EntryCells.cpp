/*
 * Paints one character cell and the cursor's bar; the bar lies within the cell's filled height, so
 * repainting a cell wipes the bar inside it.
 */
#include "textentry/EntryCells.h"

#include "pc/Graphics.h"
#include "screen/Draw.h"
#include "storage/Settings.h"

#include <string_view>

void PaintEntryCell(int x, int y, int rightEdge, uint8_t value, bool showGlyph) {
    FillBox(x, y, rightEdge, y + 9, Config.WindowForeground, Config.WindowBackground, SolidFill);
    if (!showGlyph) return;
    const char text = static_cast<char>(value);
    DrawTextIn(x, y, Config.WindowForeground, std::string_view(&text, 1));
}

void DrawEntryCursor(int x, int y, int colour) {
    SetPen(colour);
    DrawLine(x, y + 8, x + 9, y + 8);
}
