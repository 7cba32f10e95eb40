/*
 * Draws the filled boxes, shadowed buttons, coloured text and movable frame that the screens are
 * built from, and sounds the beep. Most shapes start with FillBox, which leaves the pen set for
 * the lines and text after it, so pen colour passes from call to call. The frame's place is kept
 * in one shared Highlight: SetHighlight sets it, and the up and down steps move it with no check
 * of limits, which is left to callers.
 */
#include "screen/Draw.h"
#include "screen/DrawInternal.h"

#include "host/Host.h"
#include "pc/Clock.h"
#include "pc/Graphics.h"

HighlightState Highlight{};

namespace {

void HighlightRectangle() {
    DrawRectangle(Highlight.X, Highlight.Y, Highlight.X + Highlight.Width,
                  Highlight.Y + Highlight.Height);
}

void HighlightStep(int direction) {
    // The old frame is painted over before Y changes, because HighlightRectangle draws wherever
    // Highlight stands now.
    SetPen(Highlight.EraseColour);
    HighlightRectangle();
    // The phone list's frame, at y 37 with height 14 and gap 0, steps down to 51; with gap 1 it
    // would reach 53.
    Highlight.Y = static_cast<int16_t>(
        Highlight.Y + direction * (Highlight.Height + (Highlight.Gap == 1 ? 2 : 0)));
    SetPen(Highlight.Colour);
    HighlightRectangle();
}

} // namespace

void FillBox(int x1, int y1, int x2, int y2, int pen, int fill, int pattern) {
    SetFillStyle(pattern, fill);
    FillBar(x1, y1, x2, y2);
    // Set last, for whatever the caller draws next.
    SetPen(pen);
}

void DrawButton(int x1, int y1, int x2, int y2, int pen, int fill, std::string_view caption) {
    // Of the three overlapping fills, the grey one stays visible along the top and left, the black
    // one along the right and bottom.
    FillBox(x1 - 1, y1 - 1, x2, y2, Black, LightGrey, SolidFill);
    FillBox(x1, y1, x2 + 1, y2 + 1, Black, Black, SolidFill);
    FillBox(x1, y1, x2, y2, pen, fill, SolidFill);
    SetPen(Black);
    DrawRectangle(x1, y1, x2, y2);
    // The outlines share their top left corner, so the dark edge thickens only at the right and
    // bottom.
    DrawRectangle(x1, y1, x2 + 1, y2 + 1);
    DrawRectangle(x1, y1, x2 + 2, y2 + 2);
    if (!caption.empty()) {
        DrawText(x1 + 5, y1 + 4, caption);
        SetPen(Red);
        DrawText(x1 + 5, y1 + 4, caption.substr(0, 1));
    }
    SetPen(Red);
}

void DrawArrowButton(int x, int y, ArrowDirection direction) {
    // The box starts 6 below y: the list's arrows, given y 1, have their top at 7, level with the
    // Enter button.
    FillBox(x - 1, y + 6, x + 21, y + 21, Black, LightGrey, SolidFill);
    if (direction == ArrowDirection::Down) {
        DrawLine(x + 2, y + 10, x + 10, y + 18);
        DrawLine(x + 10, y + 18, x + 18, y + 10);
        DrawLine(x + 2, y + 10, x + 18, y + 10);
    } else {
        DrawLine(x + 2, y + 18, x + 10, y + 10);
        DrawLine(x + 10, y + 10, x + 18, y + 18);
        DrawLine(x + 2, y + 18, x + 18, y + 18);
    }
    DrawRectangle(x - 1, y + 6, x + 21, y + 21);
    DrawLine(x + 22, y + 7, x + 22, y + 22);
    DrawLine(x + 1, y + 22, x + 22, y + 22);
    DrawLine(x + 23, y + 7, x + 23, y + 22);
}

void DrawSideArrowButton(int x, int y, SideDirection direction) {
    if (direction == SideDirection::Right) {
        // The right arrow's box begins 5 pixels after x, the left one's at x itself.
        FillBox(x + 5, y, x + 25, y + 15, Black, LightGrey, SolidFill);
        DrawText(x + 13, y + 1, "\\");
        DrawText(x + 13, y + 7, "/");
        DrawLine(x + 13, y + 2, x + 13, y + 13);
        DrawRectangle(x + 5, y - 1, x + 25, y + 15);
        DrawLine(x + 26, y + 1, x + 26, y + 16);
        DrawLine(x + 6, y + 16, x + 26, y + 16);
        DrawLine(x + 27, y + 1, x + 27, y + 16);
    } else {
        FillBox(x, y, x + 20, y + 15, Black, LightGrey, SolidFill);
        DrawText(x + 6, y + 1, "/");
        DrawText(x + 6, y + 7, "\\");
        DrawLine(x + 13, y + 1, x + 13, y + 13);
        DrawRectangle(x, y - 1, x + 20, y + 15);
        DrawLine(x + 21, y + 1, x + 21, y + 16);
        DrawLine(x + 1, y + 16, x + 21, y + 16);
        DrawLine(x + 22, y + 1, x + 22, y + 16);
    }
}

void DrawFlatArrowButton(int x, int y, SideDirection direction) {
    FillBox(x, y, x + 35, y + 15, Black, Green, SolidFill);
    if (direction == SideDirection::Right) {
        DrawText(x + 23, y + 1, "\\");
        DrawText(x + 23, y + 7, "/");
        DrawLine(x + 23, y + 1, x + 23, y + 14);
    } else {
        DrawText(x + 5, y + 1, "/");
        DrawText(x + 5, y + 7, "\\");
        DrawLine(x + 12, y + 1, x + 12, y + 14);
    }
}

void DrawTextIn(int x, int y, int colour, std::string_view text) {
    SetPen(colour);
    DrawText(x, y, text);
}

void Beep() {
    ToneOn(BeepHertz);
    DelayMs(BeepMs);
    ToneOff();
}

void SetHighlight(int x, int y, int width, int colour, int eraseColour, int height, int gap) {
    Highlight = {static_cast<int16_t>(x),      static_cast<int16_t>(y),
                 static_cast<int16_t>(width),  static_cast<int16_t>(height),
                 static_cast<int16_t>(colour), static_cast<int16_t>(eraseColour),
                 static_cast<int16_t>(gap)};
    SetPen(colour);
    HighlightRectangle();
    // Black again here, whereas a step leaves the pen in the frame's colour.
    SetPen(Black);
}

void HighlightDown() {
    HighlightStep(1);
}

void HighlightUp() {
    HighlightStep(-1);
}

void SetCursorShape() {}
