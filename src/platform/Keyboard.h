// BIOS keyboard service: keystrokes as (character, scan code) pairs, as interrupt 16h
// function 0 delivers them.
#pragma once
#include <cstdint>

struct Keystroke {
    uint8_t Char; // 0 for extended keys
    uint8_t Scan;
};

// Function 1: is a keystroke waiting? Does not remove it.
bool KeystrokeWaiting();
// Function 0: waits for and removes the next keystroke.
Keystroke ReadKeystroke();
void FlushKeyboard();
// Ctrl-Break (or the window's close, or SIGINT/SIGTERM) has been pressed and not yet acted on.
bool CtrlBreakPending();
// Blocks until a key (or, with mouseToo, mouse activity) may be there, or the timeout passes.
// The screen is shown while waiting.
void WaitForInput(bool mouseToo, int timeoutMs);
