/*
 * Writes text either into the framebuffer as 8x14 glyphs or to standard output as UTF-8, and reads
 * lines with echo through the same writer. On the graphics page, each byte goes through
 * PutOnGraphics, which acts on control characters or paints a cell and advances the shared cursor.
 * The cursor must stay inside the 80x25 grid, because painting does no bounds check. Writing and
 * line reading both poll for Ctrl-Break, which ends the program.
 */
#include "pc/Console.h"
#include "pc/ConsoleInternal.h"

#include "host/Host.h"
#include "pc/Clock.h"
#include "pc/ExitChain.h"
#include "pc/Glyphs.h"
#include "pc/Graphics.h"
#include "pc/Keys.h"
#include "text/CodePage437.h"

#include <cstdio>
#include <cstring>

namespace {

int CursorCol = 1;
int CursorRow = 1;
int Foreground = LightGrey; // light grey on black, as a normally set-up console starts
int Background = Black;
bool OnGraphics = false;
bool BreakInProgress = false;

constexpr int BellHertz = 800;
constexpr int BellMs = 100;
constexpr int CellWidth = 8;
constexpr int CellHeight = 14;

// Cell (80, 25) starts at pixel (632, 336) and ends at (639, 349), the page's last pixel.
void PaintCell(int col, int row, uint8_t character) {
    const int x0 = CellWidth * (col - 1);
    const int y0 = CellHeight * (row - 1);
    const uint8_t* glyph = Glyph8x14[character];
    for (int y = 0; y < CellHeight; ++y)
        for (int x = 0; x < CellWidth; ++x)
            Framebuffer[y0 + y][x0 + x] = static_cast<uint8_t>(
                (glyph[y] & (0x80 >> x)) != 0 ? Foreground & ColourMask : Background & ColourMask);
}

// The regions overlap, hence memmove; the freed bottom row becomes colour 0, whatever Background
// is.
void ScrollUp() {
    std::memmove(&Framebuffer[0][0], &Framebuffer[CellHeight][0],
                 sizeof(Framebuffer[0]) * (ScreenHeight - CellHeight));
    std::memset(&Framebuffer[ScreenHeight - CellHeight][0], 0, sizeof(Framebuffer[0]) * CellHeight);
}

void NextRow() {
    if (CursorRow < ConsoleRows) {
        ++CursorRow;
    } else {
        ScrollUp();
    }
}

// Line feed keeps the column, so a new line needs "\r\n". Wrapping is immediate: a character
// painted at (80, 25) scrolls the page at once.
void PutOnGraphics(uint8_t c) {
    switch (c) {
    case '\r': CursorCol = 1; return;
    case '\n': NextRow(); return;
    case '\a':
        ToneOn(BellHertz);
        DelayMs(BellMs);
        ToneOff();
        return;
    case '\b':
        if (CursorCol > 1) --CursorCol;
        return;
    default: break;
    }
    PaintCell(CursorCol, CursorRow, c);
    if (++CursorCol > ConsoleColumns) {
        CursorCol = 1;
        NextRow();
    }
}

} // namespace

void ConsoleGoto(int col, int row) {
    if (col < 1 || col > ConsoleColumns || row < 1 || row > ConsoleRows) return;
    CursorCol = col;
    CursorRow = row;
}

int ConsoleColumn() {
    return CursorCol;
}
int ConsoleRow() {
    return CursorRow;
}

// Affects later cells only; PaintCell masks the numbers, so 17 paints as 1.
void ConsoleSetColours(int foreground, int background) {
    Foreground = foreground;
    Background = background;
}

int ConsoleForeground() {
    return Foreground;
}
int ConsoleBackground() {
    return Background;
}

void ConsoleUseGraphics(bool onGraphics) {
    OnGraphics = onGraphics;
}

void ConsoleWrite(std::string_view text) {
    // CtrlBreakStop writes through here too; without the flag, a break still pending would
    // recurse.
    if (!BreakInProgress && CtrlBreakPending()) CtrlBreakStop();
    if (!OnGraphics) {
        std::string plain;
        for (char c : text) {
            if (c == '\r') continue;
            plain += c == '\n' ? std::string("\n") : Cp437ToUtf8(std::string_view(&c, 1));
        }
        std::fwrite(plain.data(), 1, plain.size(), stdout);
        std::fflush(stdout);
        return;
    }
    for (char c : text) PutOnGraphics(static_cast<uint8_t>(c));
}

void ConsoleWriteLine(std::string_view text) {
    ConsoleWrite(text);
    ConsoleWrite("\r\n");
}

std::string ConsoleReadLine(std::size_t maxLength) {
    std::string line;
    for (;;) {
        if (CtrlBreakPending()) CtrlBreakStop();
        Keystroke key = ReadKeystroke();
        if (key.Char == KeyEnter) break;
        if (key.Char == KeyBackspace) {
            if (!line.empty()) {
                line.pop_back();
                // Backspace only moves the cursor, so a space blanks the cell and a second one
                // steps back.
                ConsoleWrite("\b \b");
            }
            continue;
        }
        if (key.Char == KeyExtended || key.Char == KeyEsc || key.Char == KeyLineFeed) continue;
        // A full line still takes Backspace and Enter, handled above.
        if (line.size() >= maxLength) continue;
        line.push_back(static_cast<char>(key.Char));
        ConsoleWrite(std::string_view(reinterpret_cast<const char*>(&key.Char), 1));
    }
    ConsoleWrite("\r\n");
    return line;
}

void CtrlBreakStop() {
    // Set before writing and never cleared, so exit steps can write too.
    BreakInProgress = true;
    FlushKeyboard();
    ConsoleWriteLine("^C");
    Halt(ExitCtrlBreak);
}
