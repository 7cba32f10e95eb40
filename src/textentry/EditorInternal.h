// The editor's repaint of its area, for its tests.
#pragma once

// Repaints the whole area from NoteBuffer.Body.
void DrawEditArea(int col, int row, int width, int lastRow);
