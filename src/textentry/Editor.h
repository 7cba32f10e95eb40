// The full-screen editor for the Body of NoteBuffer: a fixed grid of cells, no wrap.
#pragma once

// Edits NoteBuffer.Body in place until ESC. Col, Row: first cell (x = Col * 9, y = Row * 12);
// Width: line length plus one; LastRow: lines below the first.
void EditText(int col, int row, int width, int lastRow);
// Draws Body positions 1.. as lines of lineLength cells from (x, y), 9 by 12 pixels a cell,
// in the pen colour, over what is there; with skipCode6 cells holding code 6 stay undrawn.
void ShowBodyText(int x, int y, int lineLength, int lines, bool skipCode6 = false);
