// Console text: an 80x25 grid of 8x14 cells on the graphics page, and plain standard output
// once graphics mode has been left.
#pragma once
#include <string>
#include <string_view>

constexpr int ConsoleColumns = 80;
constexpr int ConsoleRows = 25;

// Go to cell (col, row), counted from 1; a cell outside the grid changes nothing.
void ConsoleGoto(int col, int row);
void ConsoleSetColours(int foreground, int background);
int ConsoleForeground();
int ConsoleBackground();
// Writes at the cursor, painting each cell's background; wraps at column 80, scrolls at row 25.
void ConsoleWrite(std::string_view text);
void ConsoleWriteLine(std::string_view text);
// Reads one line with echo (Backspace removes the last character, Enter ends it).
std::string ConsoleReadLine(std::size_t maxLength = 255);
// Switches console output between the graphics page and standard output.
void ConsoleUseGraphics(bool onGraphics);
// Ctrl-Break: empties the keyboard, writes ^C and ends the program with exit code 255.
[[noreturn]] void CtrlBreakStop();
