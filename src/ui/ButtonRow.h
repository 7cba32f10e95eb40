// A screen's buttons as one table of rows, read by both the drawing and the hit tests, so
// what is drawn and what a click must hit cannot drift apart.
#pragma once
#include <cstdint>
#include <span>
#include <string_view>

enum class ButtonShape : uint8_t {
    Button,    // a raised button with a caption
    ArrowDown, // the up and down arrow buttons
    ArrowUp,
    SideRight, // the side arrow buttons of the menu bar
    SideLeft,
    FlatRight, // the flat arrows of a panel's title strip
    FlatLeft,
    Field // a click area with nothing drawn for it (the title bar's "ESC")
};

// A hit-test area: open intervals, as the screens' tests compare.
struct ClickArea {
    int X1, X2, Y1, Y2;
};

struct ButtonRow {
    std::string_view Caption; // the first letter is drawn red; empty for arrows and fields
    char Letter;              // the key, in either case; 0 for none
    ButtonShape Shape;
    int X1, Y1, X2, Y2; // the drawn box; an arrow is drawn at (X1, Y1)
    ClickArea Click;    // where a click counts; it differs from the drawn box on many screens
    bool AnyButton;     // any mouse button counts; otherwise the left button alone
};

// Draws the rows in their order, as buttons with pen black on light grey, or as arrows.
void DrawButtonRows(std::span<const ButtonRow> rows);
// A click on the row's area with a button it takes.
bool Clicked(const ButtonRow& row);
// The row's letter in either case, or a click on it.
bool Pressed(const ButtonRow& row);
