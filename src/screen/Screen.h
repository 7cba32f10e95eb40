// Screen primitives and input shared by every screen: boxes, buttons, arrows, the moving
// selection rectangle, the beep, and the event routines with their shared variables.
#pragma once
#include "pc/Keys.h"

#include <cstdint>
#include <string_view>

// KeyChar after an event that was not a key.
constexpr uint8_t NoKey = 255;

// Event variables, written by WaitEvent, GetKey and MouseRead.
extern uint8_t KeyChar;  // KeyExtended for an extended key, NoKey when the event was not one
extern uint8_t ScanCode; // scan code of the last extended key (after GetKey: of any key)
extern uint16_t MouseX;  // pointer position at the last poll
extern uint16_t MouseY;
extern int16_t MouseButton; // 1 left, 2 right, 4 middle, added; 0 none
extern uint8_t MouseEnabled;

struct HighlightState {
    int16_t X, Y, Width, Height;
    int16_t Colour, EraseColour;
    int16_t Gap; // 1: rows are 2 pixels further apart
};
extern HighlightState Highlight;

void FillBox(int x1, int y1, int x2, int y2, int pen, int fill, int pattern);
void DrawButton(int x1, int y1, int x2, int y2, int pen, int fill, std::string_view caption);
void DrawArrowButton(int x, int y, int dir);     // 0 down, 1 up
void DrawSideArrowButton(int x, int y, int dir); // 0 right, 1 left
void DrawFlatArrowButton(int x, int y, int dir); // 0 right, 1 left
void Beep();
void SetHighlight(int x, int y, int width, int colour, int eraseColour, int height, int gap);
void HighlightDown();
void HighlightUp();
void WaitEvent();
void GetKey();
void SetCursorShape();
void MouseReset();
void MouseShow();
void MouseHide();
void MouseRead();

// Pieces that most screens share.

// The letter's key in either case.
bool LetterKey(char lower);
// An extended key: KeyChar 0 with that scan code.
bool ExtendedKey(uint8_t scan);
// One key from the keyboard alone; true for y or Y.
bool AnsweredYes();
// A desktop area: the pattern in use in ScreenBackground over black, pen ScreenForeground.
void FillDesktop(int x1, int y1, int x2, int y2);
// The top bar, the desktop, the bottom bar and their separators; leaves the pen black.
void DrawScreenBars();
// The red question box with its black border; leaves the pen light grey.
void DrawQuestionBox();
// "MOVE FROM RECORD n TO" with the light-grey box where the target is typed.
void DrawMoveQuestion(int64_t from);
// "THIS WILL OVERWRITE RECORD NUMBER t" and "CONTINUE [Y/N] ?".
void DrawOverwriteQuestion(int64_t target);

// Bounds of a hit test that every pointer position passes: the intervals are open and
// positions count from 0.
constexpr int NoLowBound = -1;
constexpr int NoHighBound = 65536;

// Text in the 8x8 font at a pixel position, in a colour (sets the pen).
void DrawTextIn(int x, int y, int colour, std::string_view text);
// A left click strictly inside the open intervals.
bool LeftClickIn(int x1, int x2, int y1, int y2);
// Any button strictly inside the open intervals.
bool ClickIn(int x1, int x2, int y1, int y2);
