/*
 * Checks a one-line text field by feeding it scripted keys and comparing what it leaves behind. A
 * script is loaded first, then InputField runs on it, and the results are read from the globals
 * InputText, InputExitKey and InputExitScan or from framebuffer pixels. Since these globals
 * outlive a call, a check has to follow the run it belongs to. The table covers editing and exit
 * keys; the separate tests cover the right-hand column stop and the drawing of the cursor.
 */
#include "textentry/InputField.h"
#include "TestHelpers.h"
#include "backends/headless/Script.h"
#include "pc/Graphics.h"
#include "storage/Settings.h"

#include <gtest/gtest.h>
#include <string>

namespace {

void UseColours() {
    // The two colours differ from each other and from black (0), so a pixel check can tell an
    // erased cell, the first cursor and the cursor after typing apart.
    Config.WindowBackground = 7;
    Config.WindowForeground = 1;
}

void RunField(const std::string& keys, uint8_t limit, const std::string& initial,
              uint8_t col = 19) {
    std::string error;
    // A failed ASSERT returns from this helper only: InputField is then not run, but the calling
    // test goes on to its own checks.
    ASSERT_TRUE(LoadScript(keys, error)) << error;
    InputField(col, 5, limit, initial);
}

struct FieldCase {
    const char* Name;
    uint8_t Limit;
    std::string Initial;
    const char* Keys;
    // A std::string because one row expects a zero byte inside the text, which a plain C string
    // would end at.
    std::string Text;
    uint8_t ExitKey, ExitScan;
};

// GoogleTest finds this by argument lookup, so it must stay in the namespace of FieldCase; without
// it a failing case is printed as raw bytes.
void PrintTo(const FieldCase& c, std::ostream* os) {
    *os << c.Name;
}

class InputFieldTable : public ::testing::TestWithParam<FieldCase> {};

TEST_P(InputFieldTable, ReturnsTextAndExitKey) {
    const FieldCase& c = GetParam();
    UseColours();
    // No row expects 99, so a field that fails to set its exit codes cannot pass on values left by
    // an earlier case.
    InputExitKey = 99;
    InputExitScan = 99;
    RunField(c.Keys, c.Limit, c.Initial);
    EXPECT_EQ(InputText, c.Text);
    EXPECT_EQ(InputExitKey, c.ExitKey);
    EXPECT_EQ(InputExitScan, c.ExitScan);
}

// Typing stops one short of the limit: limit 3 turns "123" into "12". Initial text of exactly the
// limit's length stays whole, while a longer one is cut to limit minus one, "ABCDE" to "AB". Enter
// and Esc give their character code with scan 0; the arrow and page keys give key 0 and a scan
// code.
INSTANTIATE_TEST_SUITE_P(
    Keys, InputFieldTable,
    ::testing::Values(
        FieldCase{"LimitThreeKeepsTwo", 3, "", "type 123\nkey Enter", "12", 13, 0},
        FieldCase{"InitialOfLimitLengthIsFullAndWhole", 3, "abc", "type x\nkey Enter", "abc", 13,
                  0},
        FieldCase{"InitialLongerThanLimitIsCut", 3, "ABCDE", "key Enter", "AB", 13, 0},
        FieldCase{"LeftThenDeleteShortens", 10, "hello", "key Left\nkey Left\nkey Del\nkey Enter",
                  "helo", 13, 0},
        FieldCase{"RightAtEndEntersSpace", 10, "ab", "key Right\nkey Enter", "ab ", 13, 0},
        FieldCase{"RightInsideOnlyMoves", 10, "ab",
                  "key Left\nkey Left\nkey Right\ntype X\nkey "
                  "Enter",
                  "aXb", 13, 0},
        FieldCase{"TypingAfterLeftInserts", 10, "abc", "key Left\ntype XY\nkey Enter", "abXYc", 13,
                  0},
        FieldCase{"InsertIntoFullFieldRefused", 4, "abc", "key Left\ntype X\nkey Enter", "abc", 13,
                  0},
        FieldCase{"EscKeepsTheEditedText", 10, "abc", "type d\nkey Esc", "abcd", 27, 0},
        FieldCase{"UpEnds", 10, "ab", "type c\nkey Up", "abc", 0, 72},
        FieldCase{"DownEnds", 10, "ab", "key Left\nkey Down", "ab", 0, 80},
        FieldCase{"PgUpEnds", 10, "ab", "key PgUp", "ab", 0, 73},
        FieldCase{"PgDnEnds", 10, "ab", "key PgDn", "ab", 0, 81},
        FieldCase{"KeypadTwoIsDown", 10, "", "key KP2", "", 0, 80},
        FieldCase{"InsertIgnored", 10, "ab", "key Ins\ntype c\nkey Enter", "abc", 13, 0},
        FieldCase{"BackspaceRemovesLeft", 10, "abc", "key Left\nkey Backspace\nkey Enter", "ac", 13,
                  0},
        FieldCase{"BackspaceAtStartIgnored", 10, "", "key Backspace\ntype a\nkey Enter", "a", 13,
                  0},
        FieldCase{"DeleteOnFirstCellIgnored", 10, "ab", "key Left\nkey Left\nkey Del\nkey Enter",
                  "ab", 13, 0},
        FieldCase{"DeleteAfterTextIgnored", 10, "ab", "key Del\nkey Enter", "ab", 13, 0},
        FieldCase{"KeyWithoutCharacterEntersZero", 10, "a", "key F3\nkey Enter",
                  std::string("a\0", 2), 13, 0},
        FieldCase{"LimitZeroAcceptsNothing", 0, "abc", "type x\nkey Enter", "", 13, 0},
        FieldCase{"LongInitialAtFullLimit", 255, std::string(300, 'x'),
                  "key Left\nkey Del\nkey "
                  "Enter",
                  std::string(254, 'x'), 13, 0}),
    CaseName());

// From column 74 the first Right enters a space and reaches column 75, where the second does
// nothing, hence " a" and not two spaces.
TEST(InputField, RightStopsPastColumnSeventyFour) {
    UseColours();
    RunField("key Right\nkey Right\ntype a\nkey Enter", 10, "", 74);
    EXPECT_EQ(InputText, " a");
    // Two Rights are needed: if they moved, the first would only return to the end of the text,
    // and the second would show by adding a space.
    RunField("key Left\nkey Right\nkey Right\nkey Enter", 10, "ab", 74);
    EXPECT_EQ(InputText, "ab"); // at column 75 Right is ignored even with text to the right
}

// The cursor after "ab" starts at x = 80 + 2 * 8 = 96, and typing "c" moves it to 104. The script
// checks pixels between keys, while the field is still running, in the child process of
// EXPECT_EXIT; exit code 0 also requires the text "abc".
TEST(InputField, CursorIsDrawnTypedCellsPaintedAndCursorErasedAtTheEnd) {
    UseColours();
    ClearFramebuffer();
    // Field at column 10, row 5: cells x = 80 + 8 i, y = 65; the cursor line is at y 73.
    EXPECT_EXIT(
        {
            std::string error;
            bool loaded = LoadScript("expect pixel 96 73 1\n" // after "ab", WindowForeground
                                     "type c\n"
                                     "expect pixel 96 73 7\n"
                                     "expect pixel 104 73 0\n" // black after typing
                                     "expect pixel 113 73 0\n"
                                     "expect pixel 103 74 7\n" // the typed cell's fill
                                     "key Left\n"
                                     "expect pixel 96 73 0\n"
                                     "expect pixel 106 73 7\n"
                                     "key Esc\n",
                                     error);
            if (loaded) InputField(10, 5, 20, "ab");
            std::exit(loaded && InputText == "abc" ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    // Nothing the child process drew reaches this one, so the closing erase is checked with a
    // fresh run here.
    ClearFramebuffer();
    RunField("key Enter", 20, "ab", 10);
    // Erased in WindowBackground on a cleared screen.
    EXPECT_EQ(GetPixel(96, 73), 7);
    // x = 105 lies beyond the cell at 96 to 103, so the erase must cover the cursor's overhang
    // into the next cell too.
    EXPECT_EQ(GetPixel(105, 73), 7);
}

} // namespace
