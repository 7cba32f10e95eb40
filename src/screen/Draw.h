// Drawing primitives every screen uses: filled boxes, buttons and arrows, coloured text, the
// moving selection rectangle and the beep.
#pragma once
#include <cstdint>
#include <string_view>

enum class ArrowDirection : uint8_t { Down, Up };   // the up and down arrow buttons
enum class SideDirection : uint8_t { Right, Left }; // the side and flat arrow buttons

// Fills with the pattern in the fill colour and leaves the pen in the pen colour.
void FillBox(int x1, int y1, int x2, int y2, int pen, int fill, int pattern);
// A raised button with its caption's first letter in red; leaves the pen red.
void DrawButton(int x1, int y1, int x2, int y2, int pen, int fill, std::string_view caption);
void DrawArrowButton(int x, int y, ArrowDirection direction);
void DrawSideArrowButton(int x, int y, SideDirection direction);
void DrawFlatArrowButton(int x, int y, SideDirection direction);
// Text in the 8x8 font at a pixel position, in a colour (sets the pen).
void DrawTextIn(int x, int y, int colour, std::string_view text);
void Beep();

// The moving selection rectangle of lists and menus.
struct HighlightState {
    int16_t X, Y, Width, Height;
    int16_t Colour, EraseColour;
    int16_t Gap; // 1: rows are 2 pixels further apart
};

void SetHighlight(int x, int y, int width, int colour, int eraseColour, int height, int gap);
void HighlightDown();
void HighlightUp();
// The graphics page has no BIOS text cursor, so setting its shape shows nothing.
void SetCursorShape();
