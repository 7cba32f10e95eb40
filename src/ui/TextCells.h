// Console text cells (columns 1-80, rows 1-25) drawn on the graphics page: filled areas,
// frames of box-drawing characters and texts, each cell written through the console.
#pragma once
#include <string_view>

void FillTextCells(int column1, int row1, int column2, int row2, char character, int foreground,
                   int background);
// Style 0 single lines, 1 double lines.
void DrawTextFrame(int column1, int row1, int column2, int row2, int foreground, int background,
                   int style);
void WriteTextAt(int column, int row, std::string_view text);
