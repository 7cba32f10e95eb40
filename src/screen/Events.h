// Input shared by every screen: the event variables, the routines that fill them, and the
// tests a screen runs on them after each event.
#pragma once
#include "pc/Keys.h"

#include <cstdint>

// KeyChar after an event that was not a key.
constexpr uint8_t NoKey = 255;

// Event variables, written by WaitEvent, GetKey and MouseRead.
extern uint8_t KeyChar;      // KeyExtended for an extended key, NoKey when the event was not one
extern uint8_t ScanCode;     // scan code of the last extended key (after GetKey: of any key)
extern uint16_t MouseY;      // pointer position at the last poll
extern int16_t MouseButton;  // 1 left, 2 right, 4 middle, added; 0 none
extern uint8_t MouseEnabled; // 1 while a mouse driver answers and the settings allow it

// MouseButton with the left button alone held.
constexpr int16_t LeftMouseButton = 1;

// What a screen's event handler tells its loop.
enum class Next { Stay, Leave };

// Waits for one key or one click; a pending Ctrl-Break ends the program here.
void WaitEvent();
// Waits for one key from the keyboard alone; while a Ctrl-Break is pending it gives ESC at
// once, so editing and questions end as on ESC before the program ends at its next wait.
void GetKey();
void MouseReset();
// The event has been acted on: no later test of the same pass sees a key or a click.
void ConsumeEvent();

// The letter's key in either case.
bool LetterKey(char lower);
// An extended key: KeyChar 0 with that scan code.
bool ExtendedKey(uint8_t scan);
// One key from the keyboard alone; true for y or Y.
bool AnsweredYes();

// Bounds of a hit test that every pointer position passes: the intervals are open and
// positions count from 0.
constexpr int NoLowBound = -1;
constexpr int NoHighBound = 65536;

// A left click strictly inside the open intervals.
bool LeftClickIn(int x1, int x2, int y1, int y2);
// Any button strictly inside the open intervals.
bool ClickIn(int x1, int x2, int y1, int y2);
