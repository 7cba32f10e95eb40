// SDL keyboard and mouse events as the BIOS keyboard and the mouse driver give them.
#include "backends/sdl/SdlBackend.h"

#include "host/Host.h"
#include "pc/Console.h"
#include "pc/Graphics.h"
#include "pc/KeyTable.h"
#include "text/CharacterFit.h"

#include <cstdio>
#include <optional>
#include <poll.h>
#include <string>
#include <unistd.h>

namespace {

// How a key's keystrokes are found.
enum class KeyGroup : uint8_t {
    Main,   // typed text comes from the text event when neither Ctrl nor Alt is down
    Number, // keypad digit or point: NumLock swaps its digit and cursor meanings
    Keypad, // other keypad keys: always from the key event
};

struct ScancodeRow {
    SDL_Scancode Scancode;
    PcKey Key;
    KeyGroup Group;
};

constexpr KeyGroup M = KeyGroup::Main;
constexpr KeyGroup D = KeyGroup::Number;
constexpr KeyGroup K = KeyGroup::Keypad;

// Physical keys of the host keyboard and the PC keys they stand for.
constexpr ScancodeRow ScancodeRows[] = {
    {SDL_SCANCODE_ESCAPE, PcKey::Esc, M},                // Esc
    {SDL_SCANCODE_1, PcKey::D1, M},                      // 1 !
    {SDL_SCANCODE_2, PcKey::D2, M},                      // 2 @
    {SDL_SCANCODE_3, PcKey::D3, M},                      // 3 #
    {SDL_SCANCODE_4, PcKey::D4, M},                      // 4 $
    {SDL_SCANCODE_5, PcKey::D5, M},                      // 5 %
    {SDL_SCANCODE_6, PcKey::D6, M},                      // 6 ^
    {SDL_SCANCODE_7, PcKey::D7, M},                      // 7 &
    {SDL_SCANCODE_8, PcKey::D8, M},                      // 8 *
    {SDL_SCANCODE_9, PcKey::D9, M},                      // 9 (
    {SDL_SCANCODE_0, PcKey::D0, M},                      // 0 )
    {SDL_SCANCODE_MINUS, PcKey::Minus, M},               // - _
    {SDL_SCANCODE_EQUALS, PcKey::Equals, M},             // = +
    {SDL_SCANCODE_BACKSPACE, PcKey::Backspace, M},       // Backspace
    {SDL_SCANCODE_TAB, PcKey::Tab, M},                   // Tab
    {SDL_SCANCODE_Q, PcKey::Q, M},                       // Q
    {SDL_SCANCODE_W, PcKey::W, M},                       // W
    {SDL_SCANCODE_E, PcKey::E, M},                       // E
    {SDL_SCANCODE_R, PcKey::R, M},                       // R
    {SDL_SCANCODE_T, PcKey::T, M},                       // T
    {SDL_SCANCODE_Y, PcKey::Y, M},                       // Y
    {SDL_SCANCODE_U, PcKey::U, M},                       // U
    {SDL_SCANCODE_I, PcKey::I, M},                       // I
    {SDL_SCANCODE_O, PcKey::O, M},                       // O
    {SDL_SCANCODE_P, PcKey::P, M},                       // P
    {SDL_SCANCODE_LEFTBRACKET, PcKey::LeftBracket, M},   // [ {
    {SDL_SCANCODE_RIGHTBRACKET, PcKey::RightBracket, M}, // ] }
    {SDL_SCANCODE_RETURN, PcKey::Enter, M},              // Enter
    {SDL_SCANCODE_A, PcKey::A, M},                       // A
    {SDL_SCANCODE_S, PcKey::S, M},                       // S
    {SDL_SCANCODE_D, PcKey::D, M},                       // D
    {SDL_SCANCODE_F, PcKey::F, M},                       // F
    {SDL_SCANCODE_G, PcKey::G, M},                       // G
    {SDL_SCANCODE_H, PcKey::H, M},                       // H
    {SDL_SCANCODE_J, PcKey::J, M},                       // J
    {SDL_SCANCODE_K, PcKey::K, M},                       // K
    {SDL_SCANCODE_L, PcKey::L, M},                       // L
    {SDL_SCANCODE_SEMICOLON, PcKey::Semicolon, M},       // ; :
    {SDL_SCANCODE_APOSTROPHE, PcKey::Quote, M},          // ' "
    {SDL_SCANCODE_GRAVE, PcKey::Backquote, M},           // ` ~
    {SDL_SCANCODE_BACKSLASH, PcKey::Backslash, M},       // \ |
    {SDL_SCANCODE_Z, PcKey::Z, M},                       // Z
    {SDL_SCANCODE_X, PcKey::X, M},                       // X
    {SDL_SCANCODE_C, PcKey::C, M},                       // C
    {SDL_SCANCODE_V, PcKey::V, M},                       // V
    {SDL_SCANCODE_B, PcKey::B, M},                       // B
    {SDL_SCANCODE_N, PcKey::N, M},                       // N
    {SDL_SCANCODE_M, PcKey::M, M},                       // M
    {SDL_SCANCODE_COMMA, PcKey::Comma, M},               // , <
    {SDL_SCANCODE_PERIOD, PcKey::Period, M},             // . >
    {SDL_SCANCODE_SLASH, PcKey::Slash, M},               // / ?
    {SDL_SCANCODE_SPACE, PcKey::Space, M},               // Space
    {SDL_SCANCODE_F1, PcKey::F1, M},                     // F1
    {SDL_SCANCODE_F2, PcKey::F2, M},                     // F2
    {SDL_SCANCODE_F3, PcKey::F3, M},                     // F3
    {SDL_SCANCODE_F4, PcKey::F4, M},                     // F4
    {SDL_SCANCODE_F5, PcKey::F5, M},                     // F5
    {SDL_SCANCODE_F6, PcKey::F6, M},                     // F6
    {SDL_SCANCODE_F7, PcKey::F7, M},                     // F7
    {SDL_SCANCODE_F8, PcKey::F8, M},                     // F8
    {SDL_SCANCODE_F9, PcKey::F9, M},                     // F9
    {SDL_SCANCODE_F10, PcKey::F10, M},                   // F10
    {SDL_SCANCODE_HOME, PcKey::Home, M},                 // grey Home
    {SDL_SCANCODE_UP, PcKey::Up, M},                     // grey Up
    {SDL_SCANCODE_PAGEUP, PcKey::PgUp, M},               // grey PgUp
    {SDL_SCANCODE_LEFT, PcKey::Left, M},                 // grey Left
    {SDL_SCANCODE_RIGHT, PcKey::Right, M},               // grey Right
    {SDL_SCANCODE_END, PcKey::End, M},                   // grey End
    {SDL_SCANCODE_DOWN, PcKey::Down, M},                 // grey Down
    {SDL_SCANCODE_PAGEDOWN, PcKey::PgDn, M},             // grey PgDn
    {SDL_SCANCODE_INSERT, PcKey::Ins, M},                // grey Ins
    {SDL_SCANCODE_DELETE, PcKey::Del, M},                // grey Del
    {SDL_SCANCODE_KP_MULTIPLY, PcKey::KeypadStar, K},    // keypad *
    {SDL_SCANCODE_KP_MINUS, PcKey::KeypadMinus, K},      // keypad -
    {SDL_SCANCODE_KP_PLUS, PcKey::KeypadPlus, K},        // keypad +
    {SDL_SCANCODE_KP_DIVIDE, PcKey::KeypadSlash, K},     // keypad /
    {SDL_SCANCODE_KP_ENTER, PcKey::KeypadEnter, K},      // keypad Enter
    {SDL_SCANCODE_KP_7, PcKey::Keypad7, D},              // keypad 7 / Home
    {SDL_SCANCODE_KP_8, PcKey::Keypad8, D},              // keypad 8 / Up
    {SDL_SCANCODE_KP_9, PcKey::Keypad9, D},              // keypad 9 / PgUp
    {SDL_SCANCODE_KP_4, PcKey::Keypad4, D},              // keypad 4 / Left
    {SDL_SCANCODE_KP_5, PcKey::Keypad5, D},              // keypad 5
    {SDL_SCANCODE_KP_6, PcKey::Keypad6, D},              // keypad 6 / Right
    {SDL_SCANCODE_KP_1, PcKey::Keypad1, D},              // keypad 1 / End
    {SDL_SCANCODE_KP_2, PcKey::Keypad2, D},              // keypad 2 / Down
    {SDL_SCANCODE_KP_3, PcKey::Keypad3, D},              // keypad 3 / PgDn
    {SDL_SCANCODE_KP_0, PcKey::Keypad0, D},              // keypad 0 / Ins
    {SDL_SCANCODE_KP_PERIOD, PcKey::KeypadPeriod, D},    // keypad . / Del
};

const ScancodeRow* RowOf(SDL_Scancode scancode) {
    for (const ScancodeRow& row : ScancodeRows)
        if (row.Scancode == scancode) return &row;
    return nullptr;
}

// The BIOS buffer: 16 slots, of which 15 can hold keystrokes; more are dropped.
constexpr int BufferSlots = 16;
Keystroke Buffer[BufferSlots];
int Head = 0, Tail = 0;

bool BreakPending = false; // Ctrl-Break, a close or a signal came and was not yet acted on
bool BreakForced = false;  // a second one came while the first was pending

// The key whose press waits for its text event, and whether the press already gave its
// keystroke (so its text must not give another).
PcKey TextKey = PcKey::None;
bool TextTaken = false;

// Typed characters that have no form in code page 437, not yet beeped for.
int RefusedKeys = 0;

// Alt held with keypad digits types the character of that decimal number on release.
bool AltNumberTyped = false;
int AltNumber = 0;

int MouseWindowX = -1, MouseWindowY = -1; // -1: not yet over the window
uint16_t PressedSinceRead = 0;
int CursorLevel = -1; // the driver's show count: visible at 0

// What MouseDriverRead last reported, for WaitForInput to see changes against.
bool ReadSinceWait = false;
uint16_t ReportedButtons = 0;

bool BufferEmpty() {
    return Head == Tail;
}

void Push(Keystroke key) {
    int next = (Tail + 1) % BufferSlots;
    if (next == Head) return;
    Buffer[Tail] = key;
    Tail = next;
}

void Push(std::optional<Keystroke> key) {
    if (key) Push(*key);
}

Keystroke Pop() {
    Keystroke key = Buffer[Head];
    Head = (Head + 1) % BufferSlots;
    return key;
}

// Keys the window keeps for itself; true when this press was one of them.
bool WindowKey(const SDL_KeyboardEvent& event) {
    SDL_Scancode scancode = event.keysym.scancode;
    Uint16 mod = event.keysym.mod;
    bool enter = scancode == SDL_SCANCODE_RETURN || scancode == SDL_SCANCODE_KP_ENTER;
    if (scancode == SDL_SCANCODE_F11 ||
        (enter && (mod & KMOD_ALT) != 0 && (mod & KMOD_CTRL) == 0)) {
        if (event.repeat == 0) ToggleFullScreen();
        return true;
    }
    if (scancode == SDL_SCANCODE_F12) {
        if (event.repeat == 0) SaveScreenshotNow();
        return true;
    }
    return false;
}

// A key that types a printable character by itself (letters, digits, punctuation, space).
bool TypesText(PcKey key, bool shift) {
    std::optional<Keystroke> plain = BiosKeystroke(key, {shift, false, false});
    return plain && plain->Char >= 32 && plain->Char < 127;
}

void KeyDown(const SDL_KeyboardEvent& event) {
    TextKey = PcKey::None;
    TextTaken = false;
    SDL_Scancode scancode = event.keysym.scancode;
    Uint16 mod = event.keysym.mod;
    bool shift = (mod & KMOD_SHIFT) != 0;
    bool ctrl = (mod & KMOD_CTRL) != 0;
    bool alt = (mod & KMOD_ALT) != 0;

    if (scancode == SDL_SCANCODE_LALT || scancode == SDL_SCANCODE_RALT) {
        if (event.repeat == 0) {
            AltNumberTyped = false;
            AltNumber = 0;
        }
        return;
    }
    if (WindowKey(event)) return;
    if (ctrl && (scancode == SDL_SCANCODE_PAUSE || event.keysym.sym == SDLK_PAUSE)) {
        if (event.repeat == 0) RequestCtrlBreak(); // a held key is one request
        return;
    }
    const ScancodeRow* row = RowOf(scancode);
    if (row == nullptr) return;

    switch (row->Group) {
    case KeyGroup::Main:
        if (!ctrl && !alt && TypesText(row->Key, shift)) {
            TextKey = row->Key;
            return;
        }
        TextTaken = true;
        Push(BiosKeystroke(row->Key, {shift, ctrl, alt}));
        return;
    case KeyGroup::Number: {
        TextTaken = true;
        std::optional<Keystroke> digit = BiosKeystroke(row->Key, {});
        if (alt && !ctrl) {
            if (digit && digit->Char >= '0' && digit->Char <= '9') {
                AltNumber = (AltNumber * 10 + (digit->Char - '0')) % 1000;
                AltNumberTyped = true;
            }
            return;
        }
        // The table gives the NumLock-on meanings; Shift gives the others, so NumLock off
        // is Shift inverted.
        bool numLock = (mod & KMOD_NUM) != 0;
        bool cursor = shift == numLock;
        // Keypad 5 is no cursor key: function 0 gives nothing for it then.
        if (cursor && row->Key == PcKey::Keypad5 && !ctrl) return;
        Push(BiosKeystroke(row->Key, {cursor, ctrl, alt}));
        return;
    }
    case KeyGroup::Keypad:
        TextTaken = true;
        Push(BiosKeystroke(row->Key, {shift, ctrl, alt}));
        return;
    }
}

void KeyUp(const SDL_KeyboardEvent& event) {
    // A press's text comes straight after it; later text was typed by other means.
    TextKey = PcKey::None;
    TextTaken = false;
    SDL_Scancode scancode = event.keysym.scancode;
    if ((scancode == SDL_SCANCODE_LALT || scancode == SDL_SCANCODE_RALT) && AltNumberTyped) {
        Push(Keystroke{static_cast<uint8_t>(AltNumber & 255), 0});
        AltNumberTyped = false;
        AltNumber = 0;
    }
}

void TextInput(const SDL_TextInputEvent& event) {
    if (TextTaken) {
        TextTaken = false;
        return;
    }
    bool first = true;
    for (const TypedCharacter& typed : FitTyped(event.text)) {
        if (typed.Refused) ++RefusedKeys;
        for (char c : typed.Bytes) {
            Keystroke key = CharacterKeystroke(static_cast<uint8_t>(c));
            // The key just pressed gives its own scan code, whatever the layout puts on it.
            if (first && TextKey != PcKey::None) {
                std::optional<Keystroke> plain = BiosKeystroke(TextKey, {});
                if (plain) key.Scan = plain->Scan;
            }
            first = false;
            Push(key);
        }
    }
    TextKey = PcKey::None;
}

// The beep of each refused key, given when the program next looks at the keyboard rather than
// while the event is handled, since the beep's pause handles events itself. It is the host
// speaker's, in the organiser's tone and length: a back end builds on the host contract and the
// PC, never on the screens above them, whose Beep is the same three calls.
void SoundRefusedKeys() {
    while (RefusedKeys > 0) {
        --RefusedKeys;
        ToneOn(BeepHertz);
        HostDelay(BeepMs);
        ToneOff();
    }
}

uint16_t DriverButtons(Uint32 sdlButtons) {
    uint16_t mask = 0;
    if ((sdlButtons & SDL_BUTTON_LMASK) != 0) mask |= 1;
    if ((sdlButtons & SDL_BUTTON_RMASK) != 0) mask |= 2;
    if ((sdlButtons & SDL_BUTTON_MMASK) != 0) mask |= 4;
    return mask;
}

uint16_t HeldButtons() {
    return WindowOpen() ? DriverButtons(SDL_GetMouseState(nullptr, nullptr)) : 0;
}

void MousePosition(uint16_t& x, uint16_t& y) {
    int screenX = ScreenWidth / 2, screenY = ScreenHeight / 2;
    if (MouseWindowX >= 0) WindowToScreen(MouseWindowX, MouseWindowY, screenX, screenY);
    x = static_cast<uint16_t>(screenX);
    y = static_cast<uint16_t>(screenY);
}

void ShowPointer(bool visible) {
    if (WindowOpen()) SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
}

// Once the window is gone, keys come from standard input, a line at a time.
bool ConsoleKeyWaiting(int timeoutMs) {
    pollfd input{STDIN_FILENO, POLLIN, 0};
    return poll(&input, 1, timeoutMs) == 1;
}

Keystroke ReadConsoleKey() {
    int c = std::getchar();
    if (c == EOF) {
        RequestCtrlBreak();
        return {0, 0};
    }
    if (c == '\n') return {13, 28};
    return CharacterKeystroke(static_cast<uint8_t>(c));
}

} // namespace

void HandleInputEvent(const SDL_Event& event) {
    switch (event.type) {
    case SDL_KEYDOWN: KeyDown(event.key); break;
    case SDL_KEYUP: KeyUp(event.key); break;
    case SDL_TEXTINPUT: TextInput(event.text); break;
    case SDL_MOUSEMOTION:
        MouseWindowX = event.motion.x;
        MouseWindowY = event.motion.y;
        break;
    case SDL_MOUSEBUTTONDOWN:
        MouseWindowX = event.button.x;
        MouseWindowY = event.button.y;
        // A click shorter than the gap between two reads still shows as held once.
        PressedSinceRead |= DriverButtons(SDL_BUTTON(event.button.button));
        break;
    case SDL_MOUSEBUTTONUP:
        MouseWindowX = event.button.x;
        MouseWindowY = event.button.y;
        break;
    default: break;
    }
}

void RequestCtrlBreak() {
    if (BreakPending) BreakForced = true;
    BreakPending = true;
}

// Keyboard

bool KeystrokeWaiting() {
    PumpEvents();
    SoundRefusedKeys();
    if (!WindowOpen() && BufferEmpty()) return ConsoleKeyWaiting(0);
    return !BufferEmpty();
}

Keystroke ReadKeystroke() {
    if (BreakPending) return {0, 0};
    if (!WindowOpen() && BufferEmpty()) return ReadConsoleKey();
    PresentFramebuffer();
    for (;;) {
        PumpEvents();
        SoundRefusedKeys();
        if (BreakPending) return {0, 0};
        if (!BufferEmpty()) return Pop();
        if (!WindowOpen()) return ReadConsoleKey();
        WaitForEvents(-1);
    }
}

void FlushKeyboard() {
    PumpEvents();
    Head = Tail = 0;
    TextKey = PcKey::None;
}

bool CtrlBreakPending() {
    // Cheap enough between drawing calls, and a long run of output still sees the break.
    static Uint64 lastPump = 0;
    if (WindowOpen()) {
        Uint64 now = SDL_GetTicks64();
        if (now - lastPump >= 20) {
            lastPump = now;
            PumpEvents();
        }
    }
    return BreakPending;
}

bool CtrlBreakForced() {
    return BreakForced;
}

void WaitForInput(bool mouseToo) {
    if (!WindowOpen()) {
        // Nothing can arrive but standard input.
        if (BufferEmpty()) ConsoleKeyWaiting(-1);
        return;
    }
    PumpEvents();
    uint16_t baseButtons = ReportedButtons;
    if (!ReadSinceWait) {
        // Nobody read the mouse since the last wait: only changes from now on count.
        baseButtons = HeldButtons();
        PressedSinceRead = 0;
    }
    ReadSinceWait = false;
    // The pointer moving alone is nothing to act on: the screen is drawn by the window system's
    // own pointer, and a click reads the position it is at.
    auto ready = [&] {
        if (!BufferEmpty() || BreakPending) return true;
        return mouseToo && (PressedSinceRead != 0 || HeldButtons() != baseButtons);
    };
    SoundRefusedKeys();
    if (ready()) return;
    PresentFramebuffer();
    while (WindowOpen() && !ready()) {
        WaitForEvents(-1);
        SoundRefusedKeys();
    }
}

// Mouse

bool MouseDriverReset() {
    CursorLevel = -1;
    ShowPointer(false);
    PressedSinceRead = 0;
    return true;
}

void MouseDriverShow() {
    if (CursorLevel < 0 && ++CursorLevel == 0) ShowPointer(true);
}

void MouseDriverHide() {
    if (--CursorLevel == -1) ShowPointer(false);
}

void MouseDriverRead(uint16_t& buttons, uint16_t& x, uint16_t& y) {
    PumpEvents();
    buttons = static_cast<uint16_t>(HeldButtons() | PressedSinceRead);
    PressedSinceRead = 0;
    MousePosition(x, y);
    ReadSinceWait = true;
    ReportedButtons = buttons;
}
