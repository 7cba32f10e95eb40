/*
 * Holds the drawing routines and the input routines that screens share, with their state in global
 * variables. A screen draws, calls WaitEvent, and then tests the result with LetterKey,
 * ExtendedKey or the click tests, which read those globals and wait for nothing. MouseReset
 * decides whether WaitEvent uses the mouse at all. The pointer is shown only during the wait, so
 * drawing between events happens with it hidden. Desktop and bar colours come from Config at each
 * call, so a change shows at the next redraw.
 */
#include "screen/Screen.h"

#include "pc/Clock.h"
#include "pc/Graphics.h"
#include "host/Host.h"
#include "storage/Settings.h"

#include <string>

uint8_t KeyChar = 0;
uint8_t ScanCode = 0;
uint16_t MouseX = 0;
uint16_t MouseY = 0;
int16_t MouseButton = 0;
uint8_t MouseEnabled = 0;
HighlightState Highlight{};

namespace {

// WaitEvent blocks this long between polls of a mouse that shows no click.
constexpr int PollTimeoutMs = 50;

void HighlightRectangle() {
    DrawRectangle(Highlight.X, Highlight.Y, Highlight.X + Highlight.Width,
                  Highlight.Y + Highlight.Height);
}

// The old outline is painted over in EraseColour first, because the rectangle is drawn from
// Highlight.Y and its former place is lost once that changes. Height 14 with Gap 1 moves it 16
// pixels. The caller keeps it within the list.
void HighlightStep(int direction) {
    SetPen(Highlight.EraseColour);
    HighlightRectangle();
    Highlight.Y = static_cast<int16_t>(
        Highlight.Y + direction * (Highlight.Height + (Highlight.Gap == 1 ? 2 : 0)));
    SetPen(Highlight.Colour);
    HighlightRectangle();
}

} // namespace

void FillBox(int x1, int y1, int x2, int y2, int pen, int fill, int pattern) {
    SetFillStyle(pattern, fill);
    FillBar(x1, y1, x2, y2);
    SetPen(pen);
}

// The face is painted last over a light box and a black box shifted by one pixel, which leaves the
// raised edges. The pen argument has no lasting effect: the outline is black and the pen ends up
// red.
void DrawButton(int x1, int y1, int x2, int y2, int pen, int fill, std::string_view caption) {
    FillBox(x1 - 1, y1 - 1, x2, y2, Black, LightGrey, SolidFill);
    FillBox(x1, y1, x2 + 1, y2 + 1, Black, Black, SolidFill);
    FillBox(x1, y1, x2, y2, pen, fill, SolidFill);
    SetPen(Black);
    DrawRectangle(x1, y1, x2, y2);
    DrawRectangle(x1, y1, x2 + 1, y2 + 1);
    DrawRectangle(x1, y1, x2 + 2, y2 + 2);
    if (!caption.empty()) {
        DrawText(x1 + 5, y1 + 4, caption);
        SetPen(Red);
        // Overprints the first letter at the same position, so the rest of the caption stays
        // black.
        DrawText(x1 + 5, y1 + 4, caption.substr(0, 1));
    }
    SetPen(Red);
}

void DrawArrowButton(int x, int y, int dir) {
    // Another value draws nothing at all; in DrawFlatArrowButton it still gives the green box,
    // without an arrow.
    if (dir != 0 && dir != 1) return;
    FillBox(x - 1, y + 6, x + 21, y + 21, Black, LightGrey, SolidFill);
    if (dir == 0) {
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

void DrawSideArrowButton(int x, int y, int dir) {
    if (dir == 0) {
        FillBox(x + 5, y, x + 25, y + 15, Black, LightGrey, SolidFill);
        DrawText(x + 13, y + 1, "\\");
        DrawText(x + 13, y + 7, "/");
        DrawLine(x + 13, y + 2, x + 13, y + 13);
        DrawRectangle(x + 5, y - 1, x + 25, y + 15);
        DrawLine(x + 26, y + 1, x + 26, y + 16);
        DrawLine(x + 6, y + 16, x + 26, y + 16);
        DrawLine(x + 27, y + 1, x + 27, y + 16);
    } else if (dir == 1) {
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

void DrawFlatArrowButton(int x, int y, int dir) {
    FillBox(x, y, x + 35, y + 15, Black, Green, SolidFill);
    if (dir == 0) {
        DrawText(x + 23, y + 1, "\\");
        DrawText(x + 23, y + 7, "/");
        DrawLine(x + 23, y + 1, x + 23, y + 14);
    } else if (dir == 1) {
        DrawText(x + 5, y + 1, "/");
        DrawText(x + 5, y + 7, "\\");
        DrawLine(x + 12, y + 1, x + 12, y + 14);
    }
}

void Beep() {
    ToneOn(900);
    DelayMs(25);
    ToneOff();
}

// Sets the start position for HighlightDown and HighlightUp. An earlier rectangle stays on the
// screen unless the caller has painted over it.
void SetHighlight(int x, int y, int width, int colour, int eraseColour, int height, int gap) {
    Highlight = {static_cast<int16_t>(x),      static_cast<int16_t>(y),
                 static_cast<int16_t>(width),  static_cast<int16_t>(height),
                 static_cast<int16_t>(colour), static_cast<int16_t>(eraseColour),
                 static_cast<int16_t>(gap)};
    SetPen(colour);
    HighlightRectangle();
    SetPen(Black);
}

void HighlightDown() {
    HighlightStep(1);
}
void HighlightUp() {
    HighlightStep(-1);
}

void WaitEvent() {
    MouseButton = 0;
    // Both are cleared first, so a key or click from the previous event can't end this wait.
    KeyChar = NoKey;
    ScanCode = 0;
    if (MouseEnabled) MouseShow();
    for (;;) {
        if (KeystrokeWaiting()) {
            Keystroke key = ReadKeystroke();
            KeyChar = key.Char;
            // For an ordinary key ScanCode stays 0; GetKey, in contrast, stores the scan code of
            // any key.
            if (KeyChar == KeyExtended) ScanCode = key.Scan;
        }
        // A key wins over a click: the loop ends before the mouse is read, and MouseX and MouseY
        // keep their values from an earlier poll.
        if (KeyChar != NoKey) break;
        if (MouseEnabled) MouseRead();
        if (MouseButton != 0) {
            DelayMs(20);
            break;
        }
        WaitForInput(MouseEnabled != 0, PollTimeoutMs);
    }
    if (MouseEnabled) MouseHide();
}

// Leaves MouseButton alone, so a click from the last WaitEvent still passes the click tests
// afterwards.
void GetKey() {
    Keystroke key = ReadKeystroke();
    KeyChar = key.Char;
    ScanCode = key.Scan;
}

// The graphics page has no BIOS text cursor, so setting its shape shows nothing.
void SetCursorShape() {}

void MouseReset() {
    MouseEnabled = MouseDriverReset() ? 1 : 0;
}
void MouseShow() {
    MouseDriverShow();
}
void MouseHide() {
    MouseDriverHide();
}

void MouseRead() {
    uint16_t buttons = 0;
    MouseDriverRead(buttons, MouseX, MouseY);
    MouseButton = static_cast<int16_t>(buttons);
}

void DrawTextIn(int x, int y, int colour, std::string_view text) {
    SetPen(colour);
    DrawText(x, y, text);
}

// Needs the left button alone: left and right together give 3 and fail. The bounds themselves are
// outside, so 590 to 650 accepts 591 to 649. MouseX is widened to int for the comparison, which
// lets a low bound of -1 admit position 0.
bool LeftClickIn(int x1, int x2, int y1, int y2) {
    return MouseButton == 1 && MouseX > x1 && MouseX < x2 && MouseY > y1 && MouseY < y2;
}

bool ClickIn(int x1, int x2, int y1, int y2) {
    return MouseButton != 0 && MouseX > x1 && MouseX < x2 && MouseY > y1 && MouseY < y2;
}

// Meant for a to z, where the capital is 32 lower: 'm' is 109 and 'M' is 77.
bool LetterKey(char lower) {
    return KeyChar == static_cast<uint8_t>(lower) || KeyChar == static_cast<uint8_t>(lower - 32);
}

// KeyChar must be tested too, since after GetKey an ordinary key also has a scan code.
bool ExtendedKey(uint8_t scan) {
    return KeyChar == KeyExtended && ScanCode == scan;
}

// Replaces the current KeyChar. Any key other than y or Y, ESC included, counts as no.
bool AnsweredYes() {
    GetKey();
    return KeyChar == 'y' || KeyChar == 'Y';
}

void FillDesktop(int x1, int y1, int x2, int y2) {
    FillBox(x1, y1, x2, y2, Config.ScreenForeground, Config.ScreenBackground, PatternInUse);
}

// Leaves the strips between the desktop and the two bars unpainted, so what was there stays.
void DrawScreenBars() {
    FillBox(0, 0, 720, 10, Black, Config.BarColour, SolidFill);
    FillDesktop(0, 38, 720, 332);
    FillBox(0, 337, 720, 350, Black, Config.BarColour, SolidFill);
    SetPen(Black);
    DrawLine(35, 0, 35, 10);
    DrawLine(615, 0, 615, 10);
    DrawLine(20, 335, 20, 350);
    DrawLine(615, 335, 615, 350);
}

void DrawQuestionBox() {
    // Two pixels larger on each side than the red box, which leaves a black border.
    FillBox(78, 106, 552, 142, Black, Black, SolidFill);
    FillBox(80, 108, 550, 140, LightGrey, Red, SolidFill);
}

void DrawMoveQuestion(int64_t from) {
    DrawQuestionBox();
    FillBox(330, 113, 380, 128, Black, LightGrey, SolidFill);
    DrawRectangle(330, 113, 380, 128);
    DrawTextIn(96, 118, LightGrey, "MOVE FROM RECORD");
    // At 8 pixels a character, five digits fill the space from 230 to the "TO" at 270.
    DrawTextIn(230, 118, Yellow, std::to_string(from));
    DrawTextIn(270, 118, Black, "TO");
    // DrawTextIn left the pen black; this restores the one DrawQuestionBox gives.
    SetPen(LightGrey);
}

// Only draws; the caller has to read the answer. The 34 characters of the text take 272 pixels
// from 96, so the number follows directly at 368.
void DrawOverwriteQuestion(int64_t target) {
    DrawQuestionBox();
    DrawTextIn(96, 118, LightGrey, "THIS WILL OVERWRITE RECORD NUMBER ");
    DrawTextIn(368, 118, Yellow, std::to_string(target));
    DrawTextIn(405, 118, LightGrey, "CONTINUE [Y/N] ?");
}
