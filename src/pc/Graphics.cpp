#include "pc/Graphics.h"
#include "pc/GraphicsInternal.h"

#include "pc/Glyphs.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

uint8_t Framebuffer[ScreenHeight][ScreenWidth];

namespace {

int Pen = White;
int ActivePattern = SolidFill;
int ActiveFill = White;

// Fill masks: eight row bytes each, top row first, MSB leftmost.
constexpr uint8_t PatternMasks[PatternCount][8] = {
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

} // namespace

void SetPen(int colour) {
    Pen = colour & ColourMask;
}
int PenColour() {
    return Pen;
}

void SetFillStyle(int pattern, int colour) {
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

void FillBar(int x1, int y1, int x2, int y2) {
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    x1 = std::max(x1, 0);
    y1 = std::max(y1, 0);
    x2 = std::min(x2, ScreenWidth - 1);
    y2 = std::min(y2, ScreenHeight - 1);
    const uint8_t* mask = PatternMasks[ActivePattern];
    const auto colour = static_cast<uint8_t>(ActivePattern == EmptyFill ? Black : ActiveFill);
    for (int y = y1; y <= y2; ++y) {
        uint8_t row = mask[y & 7];
        for (int x = x1; x <= x2; ++x)
            Framebuffer[y][x] = (row & (0x80 >> (x & 7))) != 0 ? colour : 0;
    }
}

void DrawLine(int x1, int y1, int x2, int y2) {
    int dx = std::abs(x2 - x1);
    int dy = -std::abs(y2 - y1);
    int sx = x1 < x2 ? 1 : -1;
    int sy = y1 < y2 ? 1 : -1;
    int err = dx + dy;
    for (;;) {
        Plot(x1, y1, Pen);
        if (x1 == x2 && y1 == y2) break;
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

void DrawRectangle(int x1, int y1, int x2, int y2) {
    DrawLine(x1, y1, x2, y1);
    DrawLine(x2, y1, x2, y2);
    DrawLine(x2, y2, x1, y2);
    DrawLine(x1, y2, x1, y1);
}

void DrawText(int x, int y, std::string_view text) {
    for (char c : text) {
        const uint8_t* glyph = Glyph8x8[static_cast<uint8_t>(c)];
        for (int row = 0; row < 8; ++row)
            for (int col = 0; col < 8; ++col)
                if ((glyph[row] & (0x80 >> col)) != 0) Plot(x + col, y + row, Pen);
        x += 8;
        if (x >= ScreenWidth) break;
    }
}

void PutPixel(int x, int y, int colour) {
    Plot(x, y, colour);
}

int GetPixel(int x, int y) {
    if (x < 0 || y < 0 || x >= ScreenWidth || y >= ScreenHeight) return 0;
    return Framebuffer[y][x];
}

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
    default: return "Graphics error (" + std::to_string(code) + ")";
    }
}
