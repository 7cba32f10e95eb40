/*
 * Draws lines, bars, text and single pixels into Framebuffer, one byte per pixel, holding a colour
 * number. Lines and text take their colour from the pen, bars from the fill style; both stay set
 * until changed. Coordinates may lie off the screen: the straight-line and bar paths clip once and
 * then write whole spans, while sloping lines and glyphs crossing an edge go through Plot, which
 * tests each pixel. The console paints into the same buffer directly, so whatever is drawn last
 * shows.
 */
#include "pc/Graphics.h"
#include "pc/GraphicsInternal.h"

#include "pc/Glyphs.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>

uint8_t Framebuffer[ScreenHeight][ScreenWidth];

namespace {

int Pen = White;
int ActivePattern = SolidFill;
int ActiveFill = White;

// Fill masks: eight row bytes each, top row first, MSB leftmost.
constexpr int PatternRows = 8;
constexpr uint8_t FullRow = 0xFF;
constexpr uint8_t LeftmostPixel = 0x80;
constexpr int GlyphSize = 8; // glyph cells are 8x8
// Rows are chosen by screen y modulo 8 and bits by screen x modulo 8, so a pattern is fixed to the
// screen and neighbouring bars join without a seam.
constexpr uint8_t PatternMasks[PatternCount][PatternRows] = {
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, // 0 background
    {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, // 1 solid
    {0xFF, 0xFF, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00}, // 2 horizontal lines
    {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80}, // 3 thin slashes
    {0xE0, 0xC1, 0x83, 0x07, 0x0E, 0x1C, 0x38, 0x70}, // 4 thick slashes
    {0xF0, 0x78, 0x3C, 0x1E, 0x0F, 0x87, 0xC3, 0xE1}, // 5 thick backslashes
    {0xA5, 0xD2, 0x69, 0xB4, 0x5A, 0x2D, 0x96, 0x4B}, // 6 thin backslashes
    {0xFF, 0x88, 0x88, 0x88, 0xFF, 0x88, 0x88, 0x88}, // 7 hatch
    {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81}, // 8 cross hatch
    {0xCC, 0x33, 0xCC, 0x33, 0xCC, 0x33, 0xCC, 0x33}, // 9 interleave
    {0x80, 0x00, 0x08, 0x00, 0x80, 0x00, 0x08, 0x00}, // 10 wide dots
    {0x88, 0x00, 0x22, 0x00, 0x88, 0x00, 0x22, 0x00}, // 11 close dots
};

void Plot(int x, int y, int colour) {
    if (x < 0 || y < 0 || x >= ScreenWidth || y >= ScreenHeight) return;
    Framebuffer[y][x] = static_cast<uint8_t>(colour & ColourMask);
}

// One row of a fill: the pixels x1..x2 of the pattern row bits.
void FillRow(uint8_t* row, int x1, int x2, uint8_t bits, uint8_t colour) {
    // Rows with all bits alike need no pattern work. Clear bits paint colour 0 here and below, so
    // a bar hides what was under it.
    if (bits == FullRow || bits == 0) {
        std::memset(row + x1, bits == FullRow ? colour : 0, static_cast<std::size_t>(x2 - x1 + 1));
        return;
    }
    // One eight-pixel period, indexed by screen x: bits 0x88 colour the pixels where x % 8 is 0 or
    // 4. The caller has already clipped x1 and x2.
    uint8_t unit[PatternRows];
    for (int x = 0; x < PatternRows; ++x) unit[x] = (bits & (LeftmostPixel >> x)) != 0 ? colour : 0;
    for (int x = x1; x <= x2; ++x) row[x] = unit[x % PatternRows];
}

} // namespace

void SetPen(int colour) {
    // Masked on the way in, because straight lines and whole glyphs store the pen without masking
    // it again.
    Pen = colour & ColourMask;
}
int PenColour() {
    return Pen;
}

void SetFillStyle(int pattern, int colour) {
    // A bad pattern number leaves the colour unchanged too. This check keeps the index that
    // FillBar uses on PatternMasks within the table.
    if (pattern < 0 || pattern >= PatternCount) return;
    ActivePattern = pattern;
    ActiveFill = colour & ColourMask;
}

int CurrentFillPattern() {
    return ActivePattern;
}
int CurrentFillColour() {
    return ActiveFill;
}

// A pattern repeats every eight rows, so only the bar's first eight rows are drawn pixel by
// pixel; the rest are copies of the row eight above. A bar as wide as the screen is one run of
// memory, copied in ever larger blocks.
void FillBar(int x1, int y1, int x2, int y2) {
    // Corners may come in either order, and both are part of the bar. Sorting has to precede
    // clipping, which treats x1 and y1 as the low edges.
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    x1 = std::max(x1, 0);
    y1 = std::max(y1, 0);
    x2 = std::min(x2, ScreenWidth - 1);
    y2 = std::min(y2, ScreenHeight - 1);
    // A bar wholly off the screen ends up with crossed edges after clipping; going on would give
    // the fills a negative width or height.
    if (x1 > x2 || y1 > y2) return;
    const auto colour = static_cast<uint8_t>(ActivePattern == EmptyFill ? Black : ActiveFill);
    const uint8_t* mask = PatternMasks[ActivePattern];
    const int rows = y2 - y1 + 1;
    const int drawn = std::min(PatternRows, rows);
    for (int y = y1; y < y1 + drawn; ++y)
        FillRow(Framebuffer[y], x1, x2, mask[y % PatternRows], colour);
    if (x1 == 0 && x2 == ScreenWidth - 1) {
        // Each pass copies the finished rows below themselves, doubling them until the rest fits:
        // 50 rows grow 8, 16, 32, 50. A block is never larger than done, so source and target
        // don't overlap, and each copy starts a multiple of eight rows down, which keeps the
        // pattern in step.
        for (int done = drawn; done < rows; done += std::min(done, rows - done))
            std::memcpy(Framebuffer[y1 + done], Framebuffer[y1],
                        static_cast<std::size_t>(std::min(done, rows - done)) * ScreenWidth);
        return;
    }
    const auto width = static_cast<std::size_t>(x2 - x1 + 1);
    // Must run from top to bottom, since from the ninth copied row on the source is itself a copy.
    for (int y = y1 + drawn; y <= y2; ++y)
        std::memcpy(&Framebuffer[y][x1], &Framebuffer[y - PatternRows][x1], width);
}

void DrawLine(int x1, int y1, int x2, int y2) {
    // Straight lines are most of what the screens draw: one span, clipped once.
    if (y1 == y2) {
        if (y1 < 0 || y1 >= ScreenHeight) return;
        const int from = std::max(std::min(x1, x2), 0);
        const int to = std::min(std::max(x1, x2), ScreenWidth - 1);
        // A span wholly left or right of the screen leaves from above to, and its negative length
        // would become a huge size in memset.
        if (from <= to)
            std::memset(&Framebuffer[y1][from], Pen, static_cast<std::size_t>(to - from + 1));
        return;
    }
    if (x1 == x2) {
        if (x1 < 0 || x1 >= ScreenWidth) return;
        const int from = std::max(std::min(y1, y2), 0);
        const int to = std::min(std::max(y1, y2), ScreenHeight - 1);
        for (int y = from; y <= to; ++y) Framebuffer[y][x1] = static_cast<uint8_t>(Pen);
        return;
    }
    // Bresenham's line for any slope. dy is kept negative so that one error term serves both axes:
    // (0,0) to (4,2) starts with dx 4, dy -2, err 2 and plots (0,0), (1,1), (2,1), (3,2), (4,2).
    // Points off the screen are still stepped through, so the visible part keeps its slope.
    int dx = std::abs(x2 - x1);
    int dy = -std::abs(y2 - y1);
    int sx = x1 < x2 ? 1 : -1;
    int sy = y1 < y2 ? 1 : -1;
    int err = dx + dy;
    for (;;) {
        Plot(x1, y1, Pen);
        if (x1 == x2 && y1 == y2) break;
        // Taken once for both tests: the y test must see the error as it was before the x step
        // changed it.
        int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x1 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y1 += sy;
        }
    }
}

// An outline only, both corners included and in any order. Sides share their corner pixels, which
// are simply written twice.
void DrawRectangle(int x1, int y1, int x2, int y2) {
    DrawLine(x1, y1, x2, y1);
    DrawLine(x2, y1, x2, y2);
    DrawLine(x2, y2, x1, y2);
    DrawLine(x1, y2, x1, y1);
}

void DrawText(int x, int y, std::string_view text) {
    const auto pen = static_cast<uint8_t>(Pen);
    for (char c : text) {
        const uint8_t* glyph = Glyph8x8[static_cast<uint8_t>(c)];
        // Decided once per glyph: a cell wholly on the screen is written directly, and one
        // crossing an edge is clipped pixel by pixel.
        const bool inside =
            x >= 0 && y >= 0 && x + GlyphSize <= ScreenWidth && y + GlyphSize <= ScreenHeight;
        for (int row = 0; row < GlyphSize; ++row) {
            // Only the set pixels of the row.
            for (unsigned bits = glyph[row]; bits != 0; bits &= bits - 1) {
                // The lowest set bit is the rightmost pixel left to draw: 0x81 gives column 7,
                // then, with that bit cleared, 0x80 gives column 0. Clear bits are skipped, so the
                // background shows through.
                const int col = GlyphSize - 1 - std::countr_zero(bits);
                if (inside)
                    Framebuffer[y + row][x + col] = pen;
                else
                    Plot(x + col, y + row, pen);
            }
        }
        x += GlyphSize;
        // Text neither wraps nor obeys control characters; the rest is dropped at the right edge.
        // Text starting left of the screen runs on until it comes into view.
        if (x >= ScreenWidth) break;
    }
}

void PutPixel(int x, int y, int colour) {
    Plot(x, y, colour);
}

int GetPixel(int x, int y) {
    // Outside the screen the answer is 0, the same as for a pixel of colour 0.
    if (x < 0 || y < 0 || x >= ScreenWidth || y >= ScreenHeight) return 0;
    return Framebuffer[y][x];
}

// Clears the pixels only; the pen and fill style stay as they were.
void ClearFramebuffer() {
    std::memset(Framebuffer, 0, sizeof Framebuffer);
}

std::string GraphicsErrorText(int code) {
    switch (code) {
    case 0: return "No error";
    case -1: return "(BGI) graphics not installed";
    case -2: return "Graphics hardware not detected";
    case -3: return "Device driver file not found (";
    case -4: return "Invalid device driver file (";
    case -5: return "Not enough memory to load driver";
    case -6: return "Out of memory in scan fill";
    case -7: return "Out of memory in flood fill";
    case -8: return "Font file not found (";
    case -9: return "Not enough memory to load font";
    case -10: return "Invalid graphics mode for selected driver";
    case -11: return "Graphics error";
    case -12: return "Graphics I/O error";
    case -13: return "Invalid font file (";
    case -14: return "Invalid font number";
    case -18: return "Invalid version";
    // Codes without a text of their own show their number: -15 gives "Graphics error (-15)".
    default: return "Graphics error (" + std::to_string(code) + ")";
    }
}
