#include "screen/Events.h"
#include "screen/EventsInternal.h"

#include "host/Host.h"
#include "pc/Clock.h"
#include "pc/Console.h"

uint8_t KeyChar = 0;
uint8_t ScanCode = 0;
uint16_t MouseX = 0;
uint16_t MouseY = 0;
int16_t MouseButton = 0;
uint8_t MouseEnabled = 0;

namespace {

// While a Ctrl-Break is pending, GetKey answers this many times with ESC, so that whatever
// is being edited ends and is written as on ESC; then the program ends at once.
constexpr int BreakEscapeLimit = 64;
constexpr Keystroke EscKeystroke = {KeyEsc, ScanEsc};
int BreakEscapes = 0; // ESC keys given since the break

// The pause after a click is seen, before the screen acts on it.
constexpr int ClickSettleMs = 20;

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

} // namespace

void WaitEvent() {
    MouseButton = 0;
    KeyChar = NoKey;
    ScanCode = 0;
    if (MouseEnabled) MouseShow();
    for (;;) {
        const bool keyWaiting = KeystrokeWaiting();
        if (CtrlBreakPending()) CtrlBreakStop();
        if (keyWaiting) {
            Keystroke key = ReadKeystroke();
            KeyChar = key.Char;
            if (KeyChar == KeyExtended) ScanCode = key.Scan;
        }
        if (KeyChar != NoKey) break;
        if (MouseEnabled) MouseRead();
        if (MouseButton != 0) {
            DelayMs(ClickSettleMs);
            break;
        }
        // No screen changes by itself while it waits for an event: nothing to wake up for.
        WaitForInput(MouseEnabled != 0);
    }
    if (MouseEnabled) MouseHide();
}

void GetKey() {
    Keystroke key = ReadKeystroke();
    // A key typed before the break still counts; the break's own keystroke is 0, 0.
    if (key.Char == 0 && key.Scan == 0 && CtrlBreakPending()) {
        if (CtrlBreakForced() || ++BreakEscapes > BreakEscapeLimit) CtrlBreakStop();
        key = EscKeystroke;
    }
    KeyChar = key.Char;
    ScanCode = key.Scan;
}

void MouseReset() {
    MouseEnabled = MouseDriverReset() ? 1 : 0;
}

void ConsumeEvent() {
    KeyChar = 0;
    MouseButton = 0;
}

bool LetterKey(char lower) {
    return KeyChar == static_cast<uint8_t>(lower) ||
           KeyChar == static_cast<uint8_t>(lower - 'a' + 'A');
}

bool ExtendedKey(uint8_t scan) {
    return KeyChar == KeyExtended && ScanCode == scan;
}

bool AnsweredYes() {
    GetKey();
    return KeyChar == 'y' || KeyChar == 'Y';
}

bool LeftClickIn(int x1, int x2, int y1, int y2) {
    return MouseButton == LeftMouseButton && MouseX > x1 && MouseX < x2 && MouseY > y1 &&
           MouseY < y2;
}

bool ClickIn(int x1, int x2, int y1, int y2) {
    return MouseButton != 0 && MouseX > x1 && MouseX < x2 && MouseY > y1 && MouseY < y2;
}
