// The page editor: a fixed grid of cells over NoteBuffer.Body, with the rest of Body below
// the visible lines serving as an overflow store for line insertions and deletions.
#include "textentry/Editor.h"
#include "textentry/EditorInternal.h"

#include "pc/Graphics.h"
#include "screen/Draw.h"
#include "screen/Events.h"
#include "storage/NoteFile.h"
#include "storage/Settings.h"
#include "textentry/EntryCells.h"

#include <cstdint>
#include <string_view>

namespace {

// Index 0 of Body stays out of reach: CellAt and SetCell refuse it, and the first visible cell is
// position 1.
constexpr int FirstPosition = 1;
constexpr int LastPosition = BodySize - 1;
constexpr int BottomRow = 23; // the last line of every caller's area

// Length is also the step between lines in Body: with Width 11 the lines start at positions 1, 11,
// 21. Width doubles as the column just past the last cell.
struct EditArea {
    int Col, Row, Width, LastRow;
    int Length; // characters per line: Width - 1
};

// The fields describe one place and must change together: Column - 1 is both the offset of
// Position in its line and X minus the area's Col. At Column == Width, Position equals the start
// of the next line, so Position alone cannot tell which line the cursor is on; LineStart needs
// Column too.
struct EditCursor {
    uint16_t Position; // index in Body of the cell under the cursor
    uint16_t Column;   // 1-based; may reach Width, one past the last character cell
    uint16_t X, Y;     // screen cell
};

bool InsertMode = true;

// Every access goes through these so that no shift can reach outside positions 1..1500.
uint8_t CellAt(int position) {
    if (position < FirstPosition || position > LastPosition) return 0;
    return static_cast<uint8_t>(NoteBuffer.Body[position]);
}

void SetCell(int position, uint8_t value) {
    if (position < FirstPosition || position > LastPosition) return;
    NoteBuffer.Body[position] = static_cast<char>(value);
}

// Editor cells are 9 by 12 pixels.
void PaintCell(int x, int y, uint8_t value, bool showGlyph) {
    PaintEntryCell(x * 9, y * 12, x * 9 + 8, value, showGlyph);
}

void DrawCursorLine(const EditCursor& cursor, int colour) {
    DrawEntryCursor(cursor.X * 9, cursor.Y * 12, colour);
}

void ShowCursor(const EditCursor& cursor) {
    DrawCursorLine(cursor, Config.WindowForeground);
}

void HideCursor(const EditCursor& cursor) {
    DrawCursorLine(cursor, Config.WindowBackground);
}

int LineStart(const EditCursor& cursor) {
    return cursor.Position - (cursor.Column - 1);
}

int LineEnd(const EditArea& area, const EditCursor& cursor) {
    return LineStart(cursor) + area.Length - 1;
}

// Repaints the cells from the cursor's cell to the end of its line.
void RepaintToLineEnd(const EditArea& area, const EditCursor& cursor) {
    int x = cursor.X;
    for (int p = cursor.Position; p <= LineEnd(area, cursor); ++p, ++x)
        PaintCell(x, cursor.Y, CellAt(p), true);
}

void DrawInsertIndicator() {
    DrawButton(560, 17, 600, 30, Black, LightGrey, "    ");
    DrawTextIn(565, 20, Blue, "INS");
}

void DrawIndicators() {
    DrawButton(500, 17, 540, 30, Black, LightGrey, "    ");
    DrawTextIn(505, 20, Blue, "EDIT");
    DrawInsertIndicator();
}

void HideIndicators() {
    FillBox(498, 15, 547, 34, Black, Config.MenuBarColour, SolidFill);
    FillBox(558, 15, 607, 34, Black, Config.MenuBarColour, SolidFill);
}

// Moves the line starting at start and everything after it down one line; the vacated
// line becomes spaces and whatever passes position 1500 is lost.
void OpenLineAt(const EditArea& area, int start) {
    // Copies from the end backwards, because each cell is read Length positions before it; going
    // forwards would read cells already overwritten. With Length 10 and start 11, 1500 takes 1490
    // and finally 21 takes 11, then 11 to 20 become spaces.
    for (int p = LastPosition; p >= start + area.Length; --p) SetCell(p, CellAt(p - area.Length));
    for (int p = start; p < start + area.Length; ++p) SetCell(p, ' ');
}

// Removes the line starting at start; the last line of Body becomes spaces.
void RemoveLineAt(const EditArea& area, int start) {
    for (int p = start; p <= LastPosition - area.Length; ++p) SetCell(p, CellAt(p + area.Length));
    // With Length 10 the tail is 1491 to 1500. A start beyond tail leaves less than a whole line,
    // and clearing from start keeps the text before it.
    int tail = LastPosition - area.Length + 1;
    for (int p = tail < start ? start : tail; p <= LastPosition; ++p) SetCell(p, ' ');
}

// Shifts the cells from position to lineEnd one left; the line's last cell becomes a space.
void PullLeft(int position, int lineEnd) {
    for (int p = position; p < lineEnd; ++p) SetCell(p, CellAt(p + 1));
    SetCell(lineEnd, ' ');
}

void MoveCursorTo(EditCursor& cursor, const EditCursor& target) {
    // Hidden before the assignment, since the bar is erased at the coordinates cursor still holds.
    HideCursor(cursor);
    cursor = target;
    ShowCursor(cursor);
}

void ToggleMode() {
    InsertMode = !InsertMode;
    if (!InsertMode) {
        FillBox(560, 17, 605, 34, Black, Config.MenuBarColour, SolidFill);
        return;
    }
    DrawInsertIndicator();
    SetPen(Black);
}

void DeleteUnderCursor(const EditArea& area, const EditCursor& cursor) {
    // Past the line's last cell there is no character under the cursor.
    if (cursor.Column >= area.Width) return;
    PullLeft(cursor.Position, LineEnd(area, cursor));
    RepaintToLineEnd(area, cursor);
    ShowCursor(cursor);
}

// The cursor stays where it is while its line moves down, so it ends up in the new blank line at
// the same column.
void OpenLineAtCursor(const EditArea& area, const EditCursor& cursor) {
    OpenLineAt(area, LineStart(cursor));
    DrawEditArea(area.Col, area.Row, area.Width, area.LastRow);
    ShowCursor(cursor);
}

// Everything below moves up a line, so text that an earlier insertion pushed below the visible
// lines comes back into view.
void DeleteCursorLine(const EditArea& area, const EditCursor& cursor) {
    RemoveLineAt(area, LineStart(cursor));
    DrawEditArea(area.Col, area.Row, area.Width, area.LastRow);
    ShowCursor(cursor);
}

EditCursor NextLineStart(const EditArea& area, const EditCursor& cursor) {
    EditCursor next = cursor;
    next.Position = static_cast<uint16_t>(cursor.Position + area.Width - cursor.Column);
    next.Column = 1;
    next.X = static_cast<uint16_t>(area.Col);
    next.Y = static_cast<uint16_t>(cursor.Y + 1);
    return next;
}

void EnterOverwrite(const EditArea& area, EditCursor& cursor) {
    if (cursor.Y >= BottomRow) return;
    MoveCursorTo(cursor, NextLineStart(area, cursor));
}

void EnterInsert(const EditArea& area, EditCursor& cursor) {
    int nextStart = LineStart(cursor) + area.Length;
    OpenLineAt(area, nextStart);
    if (cursor.Y >= BottomRow) return;
    // The cells from the cursor to the line's end: 7 for Column 4 of Width 11, and none at Column
    // == Width, where Enter just adds an empty line. The line opened above is what they move into,
    // so the text that was there is already one line lower.
    int count = area.Width - cursor.Column;
    for (int i = 0; i < count; ++i) {
        SetCell(nextStart + i, CellAt(cursor.Position + i));
        SetCell(cursor.Position + i, ' ');
    }
    // At Column == Width the bar lies right of the last cell, where DrawEditArea does not paint,
    // so it has to be erased separately and before cursor changes.
    HideCursor(cursor);
    DrawEditArea(area.Col, area.Row, area.Width, area.LastRow);
    cursor = NextLineStart(area, cursor);
    ShowCursor(cursor);
}

// Blanks the line in place; unlike DeleteCursorLine it moves no other line, so repainting this one
// is enough.
void ClearCursorLine(const EditArea& area, EditCursor& cursor) {
    HideCursor(cursor);
    int start = LineStart(cursor);
    for (int i = 0; i < area.Length; ++i) {
        SetCell(start + i, ' ');
        PaintCell(area.Col + i, cursor.Y, ' ', true);
    }
    cursor.Position = static_cast<uint16_t>(start);
    cursor.Column = 1;
    cursor.X = static_cast<uint16_t>(area.Col);
    ShowCursor(cursor);
}

// Keeps the column, and checks no bounds: HandleEditorKey tests the row before calling.
void MoveVertically(const EditArea& area, EditCursor& cursor, int rows) {
    EditCursor target = cursor;
    target.Y = static_cast<uint16_t>(cursor.Y + rows);
    target.Position = static_cast<uint16_t>(cursor.Position + rows * area.Length);
    MoveCursorTo(cursor, target);
}

void MoveSideways(EditCursor& cursor, int cells) {
    EditCursor target = cursor;
    target.Column = static_cast<uint16_t>(cursor.Column + cells);
    target.Position = static_cast<uint16_t>(cursor.Position + cells);
    target.X = static_cast<uint16_t>(cursor.X + cells);
    MoveCursorTo(cursor, target);
}

// Joins the cursor's line to a previous line that holds text: as many characters as the
// previous line has trailing spaces move up into them.
void JoinToTextLine(const EditArea& area, EditCursor& cursor) {
    // The cursor must be in column 1, so the cell before it ends the previous line. With Length
    // 10, "ABCDEF" plus four spaces above "GHIJKLMNOP" and Position 11, spaces is 4: GHIJ goes to
    // 7 to 10, KLMNOP closes up to 11 to 16, and 17 to 20 become spaces. The cursor lands on the
    // G, at Position 7, Column 7.
    int previousEnd = cursor.Position - 1;
    int spaces = 0;
    while (spaces < area.Length && CellAt(previousEnd - spaces) == ' ') ++spaces;
    for (int i = 0; i < spaces; ++i) {
        SetCell(previousEnd - spaces + 1 + i, CellAt(cursor.Position + i));
        SetCell(cursor.Position + i, ' ');
    }
    if (spaces > 0) {
        int lineEnd = cursor.Position + area.Length - 1;
        for (int p = cursor.Position; p <= lineEnd - spaces; ++p) SetCell(p, CellAt(p + spaces));
        for (int p = lineEnd - spaces + 1; p <= lineEnd; ++p) SetCell(p, ' ');
    }
    HideCursor(cursor);
    // When the previous line is full, spaces is 0: no text moves and the cursor goes to Column ==
    // Width there, with Position unchanged.
    cursor.Column = static_cast<uint16_t>(area.Width - spaces);
    cursor.Position = static_cast<uint16_t>(cursor.Position - spaces);
    cursor.X = static_cast<uint16_t>(area.Col + cursor.Column - 1);
    cursor.Y = static_cast<uint16_t>(cursor.Y - 1);
    DrawEditArea(area.Col, area.Row, area.Width, area.LastRow);
    ShowCursor(cursor);
}

// Removing the line above pulls the cursor's own line up, so Position and Y step back by one line
// to stay on the same character.
void RemoveBlankLineAbove(const EditArea& area, EditCursor& cursor) {
    RemoveLineAt(area, cursor.Position - area.Length);
    HideCursor(cursor);
    cursor.Y = static_cast<uint16_t>(cursor.Y - 1);
    cursor.Position = static_cast<uint16_t>(cursor.Position - area.Length);
    DrawEditArea(area.Col, area.Row, area.Width, area.LastRow);
    ShowCursor(cursor);
}

bool LineHasText(const EditArea& area, int start) {
    for (int p = start; p < start + area.Length; ++p) {
        uint8_t c = CellAt(p);
        // Code 0 counts as blank here, whereas JoinToTextLine counts only real spaces as room.
        if (c != ' ' && c != 0) return true;
    }
    return false;
}

void Backspace(const EditArea& area, EditCursor& cursor) {
    if (cursor.Position <= FirstPosition) return;
    if (cursor.Column == 1) {
        if (LineHasText(area, cursor.Position - area.Length))
            JoinToTextLine(area, cursor);
        else
            RemoveBlankLineAbove(area, cursor);
        return;
    }
    HideCursor(cursor);
    // Stepping back first makes PullLeft overwrite the character left of the old cursor. Column
    // and Position drop together, so LineEnd still finds the same line, even from Column == Width.
    --cursor.Column;
    --cursor.Position;
    --cursor.X;
    PullLeft(cursor.Position, LineEnd(area, cursor));
    RepaintToLineEnd(area, cursor);
    ShowCursor(cursor);
}

void TypeCharacter(const EditArea& area, EditCursor& cursor, uint8_t value) {
    // An early warning: with Width 11 it sounds while column 9 of 10 is being filled. After column
    // 10 the cursor rests at 11, where further characters are refused, as lines do not wrap.
    if (cursor.Column == area.Width - 2) Beep();
    if (cursor.Column >= area.Width) {
        Beep();
        return;
    }
    HideCursor(cursor);
    if (InsertMode) {
        int lineEnd = LineEnd(area, cursor);
        // Makes room from the line's end backwards; the character in the last cell is dropped, not
        // carried to the next line.
        for (int p = lineEnd; p > cursor.Position; --p) SetCell(p, CellAt(p - 1));
        int x = cursor.X + 1;
        for (int p = cursor.Position + 1; p <= lineEnd; ++p, ++x)
            PaintCell(x, cursor.Y, CellAt(p), true);
    }
    SetCell(cursor.Position, value);
    PaintCell(cursor.X, cursor.Y, value, true);
    ++cursor.Position;
    ++cursor.Column;
    ++cursor.X;
    ShowCursor(cursor);
}

// One key; Leave when it ends the editing.
Next HandleEditorKey(const EditArea& area, EditCursor& cursor) {
    if (ScanCode == ScanIns) {
        ToggleMode();
    } else if (KeyChar == KeyEsc) {
        return Next::Leave;
    } else if (ScanCode == ScanDel) {
        DeleteUnderCursor(area, cursor);
    } else if (KeyChar == KeyCtrlI && ScanCode == ScanI) {
        // Ctrl-I and Tab share ASCII code 9, so the scan code is needed to tell them apart.
        OpenLineAtCursor(area, cursor);
    } else if (KeyChar == KeyCtrlD && ScanCode == ScanD) {
        DeleteCursorLine(area, cursor);
    } else if (KeyChar == KeyEnter && !InsertMode) {
        EnterOverwrite(area, cursor);
    } else if (KeyChar == KeyEnter) {
        EnterInsert(area, cursor);
    } else if (KeyChar == KeyCtrlY && ScanCode == ScanY) {
        ClearCursorLine(area, cursor);
    } else if (ScanCode == ScanDown) {
        // The lower limit is the fixed BottomRow, not the area's LastRow, while the upper one is
        // the area's first row.
        if (cursor.Y < BottomRow) MoveVertically(area, cursor, 1);
    } else if (ScanCode == ScanUp) {
        if (cursor.Y > area.Row) MoveVertically(area, cursor, -1);
    } else if (ScanCode == ScanRight) {
        if (cursor.Column < area.Width) MoveSideways(cursor, 1);
    } else if (ScanCode == ScanLeft) {
        if (cursor.Column > 1) MoveSideways(cursor, -1);
    } else if (KeyChar == KeyBackspace) {
        Backspace(area, cursor);
    } else {
        TypeCharacter(area, cursor, KeyChar);
    }
    return Next::Stay;
}

} // namespace

// Runs the key loop until ESC. The text is not painted on entry, so the caller must have it on the
// screen already. Edits go straight into NoteBuffer.Body: ESC does not undo them, and nothing here
// writes them to the file. Each call starts in insert mode, whatever the last one ended in.
void EditText(int col, int row, int width, int lastRow) {
    // A line needs at least one cell.
    EditArea area{col, row, width < 2 ? 2 : width, lastRow < 0 ? 0 : lastRow, 0};
    area.Length = area.Width - 1;
    DrawIndicators();
    EditCursor cursor{FirstPosition, 1, static_cast<uint16_t>(col), static_cast<uint16_t>(row)};
    InsertMode = true;
    ShowCursor(cursor);
    do GetKey();
    while (HandleEditorKey(area, cursor) == Next::Stay);
    HideIndicators();
    HideCursor(cursor);
    SetPen(Black);
}

void DrawEditArea(int col, int row, int width, int lastRow) {
    int length = width - 1;
    for (int line = 0; line <= lastRow; ++line) {
        for (int cell = 0; cell < length; ++cell) {
            int position = FirstPosition + line * length + cell;
            if (position > LastPosition) return;
            uint8_t value = CellAt(position);
            // A cell holding code 6 is cleared but gets no glyph.
            PaintCell(col + cell, row + line, value, value != 6);
        }
    }
}

void ShowBodyText(int x, int y, int lineLength, int lines, bool skipCode6) {
    for (int r = 0; r < lines; ++r) {
        for (int i = 0; i < lineLength; ++i) {
            const int position = 1 + lineLength * r + i;
            if (position >= BodySize) return;
            const char cell = NoteBuffer.Body[position];
            // Skipped cells still take up their place, so the characters after them keep their
            // columns.
            if (skipCode6 && cell == 6) continue;
            DrawText(x + 9 * i, y + 12 * r, std::string_view(&cell, 1));
        }
    }
}
