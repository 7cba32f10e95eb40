/*
 * Checks the conversions from a key, or from a typed character, to the character and scan code a
 * PC BIOS would give. The first test walks KeyCases through BiosKeystroke, the second asks for
 * combinations that yield no keystroke, and the third starts from characters and expects the scan
 * code of the key that types them.
 */
#include "pc/KeyTable.h"

#include <gtest/gtest.h>

namespace {

// Modifiers are listed in the order Shift, Ctrl, Alt.
struct KeyCase {
    const char* Name;
    PcKey Key;
    KeyModifiers Modifiers;
    int Char;
    int Scan;
};

// Both numbers are needed to tell keys apart: Ctrl-I and Tab share character 9 but have scan codes
// 23 and 15, while Up and keypad 8 share scan code 72 and differ in the character. Keys that type
// nothing give character 0.
const KeyCase KeyCases[] = {
    {"a", PcKey::A, {}, 'a', 30},
    {"Shift+A", PcKey::A, {true, false, false}, 'A', 30},
    {"Ctrl-I", PcKey::I, {false, true, false}, 9, 23},
    {"Tab", PcKey::Tab, {}, 9, 15},
    {"Ctrl-D", PcKey::D, {false, true, false}, 4, 32},
    {"Ctrl-Y", PcKey::Y, {false, true, false}, 25, 21},
    {"Enter", PcKey::Enter, {}, 13, 28},
    {"Esc", PcKey::Esc, {}, 27, 1},
    {"Backspace", PcKey::Backspace, {}, 8, 14},
    {"F1", PcKey::F1, {}, 0, 59},
    {"F10", PcKey::F10, {}, 0, 68},
    {"Alt+F10", PcKey::F10, {false, false, true}, 0, 113},
    {"Home", PcKey::Home, {}, 0, 71},
    {"Up", PcKey::Up, {}, 0, 72},
    {"PgDn", PcKey::PgDn, {}, 0, 81},
    {"Ins", PcKey::Ins, {}, 0, 82},
    {"Del", PcKey::Del, {}, 0, 83},
    {"keypad 0", PcKey::Keypad0, {}, '0', 82},
    {"keypad 2", PcKey::Keypad2, {}, '2', 80},
    {"keypad 8", PcKey::Keypad8, {}, '8', 72},
    {"keypad 4", PcKey::Keypad4, {}, '4', 75},
    {"keypad 6", PcKey::Keypad6, {}, '6', 77},
    {"keypad .", PcKey::KeypadPeriod, {}, '.', 83},
    {"digit 1", PcKey::D1, {}, '1', 2},
    {"Space", PcKey::Space, {}, ' ', 57},
};

} // namespace

TEST(KeyTable, BiosKeystrokesOfFunctionZero) {
    for (const KeyCase& c : KeyCases) {
        auto stroke = BiosKeystroke(c.Key, c.Modifiers);
        // Ends the test on an empty result, which the lines below would otherwise dereference.
        ASSERT_TRUE(stroke.has_value()) << c.Name;
        EXPECT_EQ(stroke->Char, c.Char) << c.Name;
        EXPECT_EQ(stroke->Scan, c.Scan) << c.Name;
    }
}

TEST(KeyTable, EnhancedOnlyCombinationsGiveNothing) {
    EXPECT_FALSE(BiosKeystroke(PcKey::Up, {false, true, false}).has_value());
    EXPECT_FALSE(BiosKeystroke(PcKey::Down, {false, true, false}).has_value());
    EXPECT_FALSE(BiosKeystroke(PcKey::Left, {false, false, true}).has_value());
    EXPECT_FALSE(BiosKeystroke(PcKey::None, {}).has_value());
}

TEST(KeyTable, TypedCharactersTakeTheirKeysScanCode) {
    EXPECT_EQ(CharacterKeystroke('a').Scan, 30);
    EXPECT_EQ(CharacterKeystroke('A').Scan, 30);
    EXPECT_EQ(CharacterKeystroke('*').Scan, 9); // Shift-8 on the main block
    EXPECT_EQ(CharacterKeystroke('/').Scan, 53);
    EXPECT_EQ(CharacterKeystroke(13).Scan, 28);
    EXPECT_EQ(CharacterKeystroke(0x82).Scan, 0); // typed by other means
    EXPECT_EQ(CharacterKeystroke(0x82).Char, 0x82);
}
