#include "pc/KeyTable.h"

namespace {

// One cell of the table: what the BIOS gives for a key with one modifier.
struct Stroke {
    int16_t Char; // -1: function 0 gives nothing for this combination
    uint8_t Scan; // 0: the row's own scan code
};

constexpr Stroke C(int character) {
    return {static_cast<int16_t>(character), 0};
}
constexpr Stroke X(int scan) {
    return {0, static_cast<uint8_t>(scan)};
} // extended: 0, scan
constexpr Stroke N{-1, 0};

struct KeyRow {
    PcKey Key;
    uint8_t Scan;
    Stroke Plain, Shift, Ctrl, Alt;
};

// Interrupt 16h function 0 on a US PC keyboard, NumLock on. Grey cursor keys come as
// character 0 with the cursor scan codes; enhanced-only keys (F11, F12, Ctrl+arrows up and
// down, Alt+cursor keys) give nothing.
constexpr KeyRow KeyRows[] = {
    {PcKey::Esc, 1, C(27), C(27), C(27), N},             // Esc
    {PcKey::D1, 2, C('1'), C('!'), N, X(120)},           // 1 !
    {PcKey::D2, 3, C('2'), C('@'), X(3), X(121)},        // 2 @ (Ctrl gives NUL)
    {PcKey::D3, 4, C('3'), C('#'), N, X(122)},           // 3 #
    {PcKey::D4, 5, C('4'), C('$'), N, X(123)},           // 4 $
    {PcKey::D5, 6, C('5'), C('%'), N, X(124)},           // 5 %
    {PcKey::D6, 7, C('6'), C('^'), C(30), X(125)},       // 6 ^
    {PcKey::D7, 8, C('7'), C('&'), N, X(126)},           // 7 &
    {PcKey::D8, 9, C('8'), C('*'), N, X(127)},           // 8 *
    {PcKey::D9, 10, C('9'), C('('), N, X(128)},          // 9 (
    {PcKey::D0, 11, C('0'), C(')'), N, X(129)},          // 0 )
    {PcKey::Minus, 12, C('-'), C('_'), C(31), X(130)},   // - _
    {PcKey::Equals, 13, C('='), C('+'), N, X(131)},      // = +
    {PcKey::Backspace, 14, C(8), C(8), C(127), N},       // Backspace
    {PcKey::Tab, 15, C(9), X(15), N, N},                 // Tab, Shift-Tab
    {PcKey::Q, 16, C('q'), C('Q'), C(17), X(16)},        // Q
    {PcKey::W, 17, C('w'), C('W'), C(23), X(17)},        // W
    {PcKey::E, 18, C('e'), C('E'), C(5), X(18)},         // E
    {PcKey::R, 19, C('r'), C('R'), C(18), X(19)},        // R
    {PcKey::T, 20, C('t'), C('T'), C(20), X(20)},        // T
    {PcKey::Y, 21, C('y'), C('Y'), C(25), X(21)},        // Y
    {PcKey::U, 22, C('u'), C('U'), C(21), X(22)},        // U
    {PcKey::I, 23, C('i'), C('I'), C(9), X(23)},         // I (Ctrl-I is 9 with scan 23)
    {PcKey::O, 24, C('o'), C('O'), C(15), X(24)},        // O
    {PcKey::P, 25, C('p'), C('P'), C(16), X(25)},        // P
    {PcKey::LeftBracket, 26, C('['), C('{'), C(27), N},  // [ {
    {PcKey::RightBracket, 27, C(']'), C('}'), C(29), N}, // ] }
    {PcKey::Enter, 28, C(13), C(13), C(10), N},          // Enter
    {PcKey::A, 30, C('a'), C('A'), C(1), X(30)},         // A
    {PcKey::S, 31, C('s'), C('S'), C(19), X(31)},        // S
    {PcKey::D, 32, C('d'), C('D'), C(4), X(32)},         // D
    {PcKey::F, 33, C('f'), C('F'), C(6), X(33)},         // F
    {PcKey::G, 34, C('g'), C('G'), C(7), X(34)},         // G
    {PcKey::H, 35, C('h'), C('H'), C(8), X(35)},         // H
    {PcKey::J, 36, C('j'), C('J'), C(10), X(36)},        // J
    {PcKey::K, 37, C('k'), C('K'), C(11), X(37)},        // K
    {PcKey::L, 38, C('l'), C('L'), C(12), X(38)},        // L
    {PcKey::Semicolon, 39, C(';'), C(':'), N, N},        // ; :
    {PcKey::Quote, 40, C('\''), C('"'), N, N},           // ' "
    {PcKey::Backquote, 41, C('`'), C('~'), N, N},        // ` ~
    {PcKey::Backslash, 43, C('\\'), C('|'), C(28), N},   // \ |
    {PcKey::Z, 44, C('z'), C('Z'), C(26), X(44)},        // Z
    {PcKey::X, 45, C('x'), C('X'), C(24), X(45)},        // X
    {PcKey::C, 46, C('c'), C('C'), C(3), X(46)},         // C
    {PcKey::V, 47, C('v'), C('V'), C(22), X(47)},        // V
    {PcKey::B, 48, C('b'), C('B'), C(2), X(48)},         // B
    {PcKey::N, 49, C('n'), C('N'), C(14), X(49)},        // N
    {PcKey::M, 50, C('m'), C('M'), C(13), X(50)},        // M
    {PcKey::Comma, 51, C(','), C('<'), N, N},            // , <
    {PcKey::Period, 52, C('.'), C('>'), N, N},           // . >
    {PcKey::Slash, 53, C('/'), C('?'), N, N},            // / ?
    {PcKey::KeypadStar, 55, C('*'), C('*'), N, N},       // keypad *
    {PcKey::Space, 57, C(' '), C(' '), C(' '), C(' ')},  // Space
    {PcKey::F1, 59, X(59), X(84), X(94), X(104)},        // F1
    {PcKey::F2, 60, X(60), X(85), X(95), X(105)},        // F2
    {PcKey::F3, 61, X(61), X(86), X(96), X(106)},        // F3
    {PcKey::F4, 62, X(62), X(87), X(97), X(107)},        // F4
    {PcKey::F5, 63, X(63), X(88), X(98), X(108)},        // F5
    {PcKey::F6, 64, X(64), X(89), X(99), X(109)},        // F6
    {PcKey::F7, 65, X(65), X(90), X(100), X(110)},       // F7
    {PcKey::F8, 66, X(66), X(91), X(101), X(111)},       // F8
    {PcKey::F9, 67, X(67), X(92), X(102), X(112)},       // F9
    {PcKey::F10, 68, X(68), X(93), X(103), X(113)},      // F10 (Alt+F10 is 0/113)
    {PcKey::Home, 71, X(71), X(71), X(119), N},          // grey Home
    {PcKey::Up, 72, X(72), X(72), N, N},                 // grey Up
    {PcKey::PgUp, 73, X(73), X(73), X(132), N},          // grey PgUp
    {PcKey::KeypadMinus, 74, C('-'), C('-'), N, N},      // keypad -
    {PcKey::Left, 75, X(75), X(75), X(115), N},          // grey Left
    {PcKey::Keypad5, 76, C('5'), C('5'), N, N},          // keypad 5
    {PcKey::Right, 77, X(77), X(77), X(116), N},         // grey Right
    {PcKey::KeypadPlus, 78, C('+'), C('+'), N, N},       // keypad +
    {PcKey::End, 79, X(79), X(79), X(117), N},           // grey End
    {PcKey::Down, 80, X(80), X(80), N, N},               // grey Down
    {PcKey::PgDn, 81, X(81), X(81), X(118), N},          // grey PgDn
    {PcKey::Ins, 82, X(82), X(82), N, N},                // grey Ins
    {PcKey::Del, 83, X(83), X(83), N, N},                // grey Del
    {PcKey::Keypad7, 71, C('7'), X(71), X(119), N},      // keypad 7 / Home
    {PcKey::Keypad8, 72, C('8'), X(72), N, N},           // keypad 8 / Up
    {PcKey::Keypad9, 73, C('9'), X(73), X(132), N},      // keypad 9 / PgUp
    {PcKey::Keypad4, 75, C('4'), X(75), X(115), N},      // keypad 4 / Left
    {PcKey::Keypad6, 77, C('6'), X(77), X(116), N},      // keypad 6 / Right
    {PcKey::Keypad1, 79, C('1'), X(79), X(117), N},      // keypad 1 / End
    {PcKey::Keypad2, 80, C('2'), X(80), N, N},           // keypad 2 / Down
    {PcKey::Keypad3, 81, C('3'), X(81), X(118), N},      // keypad 3 / PgDn
    {PcKey::Keypad0, 82, C('0'), X(82), N, N},           // keypad 0 / Ins
    {PcKey::KeypadPeriod, 83, C('.'), X(83), N, N},      // keypad . / Del
    {PcKey::KeypadEnter, 28, C(13), C(13), C(10), N},    // keypad Enter, as Enter
    {PcKey::KeypadSlash, 53, C('/'), C('/'), N, N},      // keypad /, as /
};

Keystroke Resolve(const KeyRow& row, Stroke stroke) {
    return {static_cast<uint8_t>(stroke.Char), stroke.Scan != 0 ? stroke.Scan : row.Scan};
}

} // namespace

std::optional<Keystroke> BiosKeystroke(PcKey key, KeyModifiers modifiers) {
    for (const KeyRow& row : KeyRows) {
        if (row.Key != key) continue;
        Stroke stroke = modifiers.Alt     ? row.Alt
                        : modifiers.Ctrl  ? row.Ctrl
                        : modifiers.Shift ? row.Shift
                                          : row.Plain;
        if (stroke.Char < 0) return std::nullopt;
        return Resolve(row, stroke);
    }
    return std::nullopt;
}

Keystroke CharacterKeystroke(uint8_t character) {
    for (const KeyRow& row : KeyRows) {
        if (row.Key >= PcKey::Keypad0) break; // the main block's key wins
        if (row.Plain.Char == character && row.Plain.Scan == 0) return {character, row.Scan};
        if (row.Shift.Char == character && row.Shift.Scan == 0) return {character, row.Scan};
    }
    for (const KeyRow& row : KeyRows)
        if (row.Ctrl.Char == character && row.Ctrl.Scan == 0 && character != 0)
            return {character, row.Scan};
    return {character, 0};
}
