/*
 * Draws fills, frames and texts on the console cell by cell. Every cell goes through DrawTextCell,
 * which drops those it cannot write, so callers may pass areas that reach past the screen. Fills
 * and frames set the console colours and leave them set; WriteTextAt uses whatever colours are
 * current.
 */
#include "ui/TextCells.h"

#include "pc/Console.h"

#include <string>

namespace {

void DrawTextCell(int column, int row, char character) {
    if (column < 1 || column > ConsoleColumns || row < 1 || row > ConsoleRows) return;
    // The bottom-right cell would scroll the page when written through the cursor.
    if (column == ConsoleColumns && row == ConsoleRows) return;
    ConsoleGoto(column, row);
    ConsoleWrite(std::string_view(&character, 1));
}

} // namespace

void FillTextCells(int column1, int row1, int column2, int row2, char character, int foreground,
                   int background) {
    ConsoleSetColours(foreground, background);
    for (int row = row1; row <= row2; ++row)
        for (int column = column1; column <= column2; ++column)
            DrawTextCell(column, row, character);
}

void DrawTextFrame(int column1, int row1, int column2, int row2, int foreground, int background,
                   int style) {
    struct FrameChars {
        char TopLeft, TopRight, BottomLeft, BottomRight, Across, Down;
    };
    static constexpr FrameChars Styles[] = {
        {'\xDA', '\xBF', '\xC0', '\xD9', '\xC4', '\xB3'},
        {'\xC9', '\xBB', '\xC8', '\xBC', '\xCD', '\xBA'},
    };
    // Checked before it is used as an index; another style draws nothing and leaves the colours
    // alone.
    if (style != 0 && style != 1) return;
    const FrameChars& frame = Styles[style];
    ConsoleSetColours(foreground, background);
    // The edges leave out the corners, which are drawn last.
    for (int column = column1 + 1; column < column2; ++column) {
        DrawTextCell(column, row1, frame.Across);
        DrawTextCell(column, row2, frame.Across);
    }
    for (int row = row1 + 1; row < row2; ++row) {
        DrawTextCell(column1, row, frame.Down);
        DrawTextCell(column2, row, frame.Down);
    }
    DrawTextCell(column1, row1, frame.TopLeft);
    DrawTextCell(column2, row1, frame.TopRight);
    DrawTextCell(column1, row2, frame.BottomLeft);
    DrawTextCell(column2, row2, frame.BottomRight);
}

void WriteTextAt(int column, int row, std::string_view text) {
    // A long text is cut, not wrapped: on row 1 "HELLO" at column 78 shows "HEL", and at column -1
    // only "LLO", starting in column 1.
    const std::string_view shown = text.substr(0, ConsoleColumns);
    for (std::size_t i = 0; i < shown.size(); ++i)
        DrawTextCell(column + static_cast<int>(i), row, shown[i]);
}
