// The PC keyboard: every key with its set-1 scan code and the keystrokes it gives with
// each modifier, as the BIOS translates them.
#pragma once
#include "host/Host.h"
#include <optional>
#include <string_view>

enum class PcKey : uint8_t {
    None,
    Esc,
    D1,
    D2,
    D3,
    D4,
    D5,
    D6,
    D7,
    D8,
    D9,
    D0,
    Minus,
    Equals,
    Backspace,
    Tab,
    Q,
    W,
    E,
    R,
    T,
    Y,
    U,
    I,
    O,
    P,
    LeftBracket,
    RightBracket,
    Enter,
    A,
    S,
    D,
    F,
    G,
    H,
    J,
    K,
    L,
    Semicolon,
    Quote,
    Backquote,
    Backslash,
    Z,
    X,
    C,
    V,
    B,
    N,
    M,
    Comma,
    Period,
    Slash,
    KeypadStar,
    Space,
    F1,
    F2,
    F3,
    F4,
    F5,
    F6,
    F7,
    F8,
    F9,
    F10,
    Home,
    Up,
    PgUp,
    KeypadMinus,
    Left,
    Keypad5,
    Right,
    KeypadPlus,
    End,
    Down,
    PgDn,
    Ins,
    Del,
    Keypad0,
    Keypad1,
    Keypad2,
    Keypad3,
    Keypad4,
    Keypad6,
    Keypad7,
    Keypad8,
    Keypad9,
    KeypadPeriod,
    KeypadEnter,
    KeypadSlash
};

struct KeyModifiers {
    bool Shift = false;
    bool Ctrl = false;
    bool Alt = false;
};

// The keystroke the BIOS gives for the key with these modifiers (NumLock on for the keypad),
// or nothing when function 0 gives none for that combination.
std::optional<Keystroke> BiosKeystroke(PcKey key, KeyModifiers modifiers);
// The keystroke a typed code page 437 character gives: the key that produces it on a US
// keyboard, or scan code 0 for characters typed by other means.
Keystroke CharacterKeystroke(uint8_t character);
