// A screen's buttons as one table of rows, read by both the drawing and the hit tests, so
// what is drawn and what a click must hit cannot drift apart.
#pragma once
#include "screen/Events.h"

#include <cstdint>
#include <span>
#include <string_view>

enum ButtonShape : uint8_t {
    RaisedButton,    // a raised button with a caption
    DownArrowButton, // the down and up arrow buttons
    UpArrowButton,
    RightSideArrow, // the side arrow buttons of the menu bar
    LeftSideArrow,
    RightFlatArrow, // the flat arrows of a panel's title strip
    LeftFlatArrow,
    ClickField // a click area with nothing drawn for it (the title bar's "ESC")
};

// Which mouse buttons a click may hold.
enum ClickButtons : uint8_t { LeftButton, AnyButton };

// A drawn box, corners included; an arrow is drawn at (X1, Y1).
struct DrawnBox {
    int X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;
};

// A hit-test area: open intervals, as the screens' tests compare.
struct ClickArea {
    int X1, X2, Y1, Y2;
};

// A click anywhere between x1 and x2, at any height.
constexpr ClickArea Column(int x1, int x2) {
    return {x1, x2, NoLowBound, NoHighBound};
}

// A click anywhere between y1 and y2, at any x.
constexpr ClickArea Band(int y1, int y2) {
    return {NoLowBound, NoHighBound, y1, y2};
}

struct ButtonRow {
    std::string_view Caption; // the first letter is drawn red; empty for arrows and fields
    char Letter;              // the key, in either case; 0 for none
    ButtonShape Shape;
    DrawnBox Drawn;
    ClickArea Click; // where a click counts; it differs from the drawn box on many screens
    ClickButtons Buttons;
};

// Draws the rows in their order, as buttons with pen black on light grey, or as arrows.
void DrawButtonRows(std::span<const ButtonRow> rows);
// A click on the row's area with a button it takes.
bool Clicked(const ButtonRow& row);
// The row's letter in either case, or a click on it.
bool Pressed(const ButtonRow& row);
