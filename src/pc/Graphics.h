// The 640x350, 16-colour graphics page and the drawing operations every screen uses.
// All drawing lands in Framebuffer; the back ends only show it.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

constexpr int ScreenWidth = 640;
constexpr int ScreenHeight = 350;

// The 16 colours of the palette, by their index; a colour number keeps its low four bits.
constexpr int ColourCount = 16;
constexpr int ColourMask = ColourCount - 1;
enum Colour : uint8_t {
    Black,
    Blue,
    Green,
    Cyan,
    Red,
    Magenta,
    Brown,
    LightGrey,
    DarkGrey,
    LightBlue,
    LightGreen,
    LightCyan,
    LightRed,
    LightMagenta,
    Yellow,
    White
};

// The fill patterns, by their number.
enum FillPattern : uint8_t {
    EmptyFill,      // the background colour (black)
    SolidFill,      // the fill colour
    LineFill,       // horizontal lines
    LtSlashFill,    // thin slashes
    SlashFill,      // thick slashes
    BkSlashFill,    // thick backslashes
    LtBkSlashFill,  // thin backslashes
    HatchFill,      // light hatch
    XHatchFill,     // cross hatch
    InterleaveFill, // interleaving lines
    WideDotFill,    // widely spaced dots
    CloseDotFill    // closely spaced dots
};
constexpr int PatternCount = CloseDotFill + 1;

// One colour index (0-15) per pixel, row by row.
extern uint8_t Framebuffer[ScreenHeight][ScreenWidth];

void SetPen(int colour);
// Patterns 0-11; a pattern above 11 is refused and the previous style stays.
void SetFillStyle(int pattern, int colour);
void FillBar(int x1, int y1, int x2, int y2);
void DrawLine(int x1, int y1, int x2, int y2);
void DrawRectangle(int x1, int y1, int x2, int y2);
// 8x8 glyphs of code page 437; only set pixels are painted, in the pen colour.
void DrawText(int x, int y, std::string_view text);
int GetPixel(int x, int y);
void ClearFramebuffer();

// The graphics library's text for an error code (0 none, negative an error).
std::string GraphicsErrorText(int code);
