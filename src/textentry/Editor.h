// The full-screen editor for the Body of NoteBuffer: a fixed grid of cells, no wrap.
#pragma once

// Edits NoteBuffer.Body in place until ESC. Col, Row: first cell (x = Col * 9, y = Row * 12);
// Width: line length plus one; LastRow: lines below the first.
void EditText(int col, int row, int width, int lastRow);
// Repaints the whole area from NoteBuffer.Body.
void DrawEditArea(int col, int row, int width, int lastRow);
