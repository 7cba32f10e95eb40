/*
 * Presses keys on the calculator at two levels. The machine tests feed characters straight into a
 * CalculatorState after OpenCalculator and read back its text, total and pending operator. The
 * screen tests run the whole program headless from a script, compare a shot of the display box
 * with the same text drawn into this process's framebuffer, and count beeps and pauses in the
 * run's trace.
 */
#include "calculator/Calculator.h"
#include "calculator/CalculatorMachine.h"

#include "Headless.h"
#include "TestHelpers.h"
#include "pc/Graphics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

struct KeyCase {
    // Signs such as + and = are written as words because gtest accepts only ASCII letters, digits
    // and underscores in the name of a parameterised test.
    const char* Name; // the keys spelled out
    const char* Keys;
    const char* Shown; // the display after the last key
};

// Keys typed after opening, with the display they leave.
const KeyCase KeyCases[] = {
    {"2Plus", "2+", "2.00"},
    {"2Plus3Equals", "2+3=", "5.00"},
    {"10Minus3Minus2Equals", "10-3-2=", "5.00"},
    {"2Plus3Times4Equals", "2+3*4=", "20.00"},
    {"2Times3Plus4Equals", "2*3+4=", "6.00"},
    {"8Over2Equals", "8/2=", "4.00"},
    {"8Over0Equals", "8/0=", "ERROR"},
    {"8Over0Equals1Equals", "8/0=1=", "9.00"},
    {"5Equals", "5=", "5.00"},
    {"Minus5Equals", "-5=", "-5.00"},
    {"5PlusTimes", "5+*", "0.00"},
    {"5PlusTimes3Equals", "5+*3=", "15.00"},
    {"2Plus3EqualsEquals", "2+3==", "5.00"},
    {"2Plus3Equals4Plus1Equals", "2+3=4+1=", "10.00"},
    {"2Plus3Equals4Times2Equals", "2+3=4*2=", "10.00"},
    {"1Point5Times4Equals", "1.5*4=", "6.00"},
    {"Point5PlusPoint5Equals", ".5+.5=", "1.00"},
    {"1Point2Point3Plus1Equals", "1.2.3+1=", "1.00"},
    {"5PointPlus1Equals", "5.+1=", "6.00"},
    {"PointPlus1Equals", ".+1=", "1.00"},
    {"1Point005", "1.005", "1.005"},
    {"2Over3Equals", "2/3=", "0.67"},
    {"ThirteenDigits", "1234567890123", "1234567890123"},
    {"FourteenDigits", "12345678901234", "ERROR"},
    {"ThirteenDigitsPlus", "1234567890123+", "ERROR"},
    {"ThirteenDigitsPlus1Equals", "1234567890123+1=", "1.00"},
    {"TwelveDigitsPlus", "123456789012+", "123456789012.00"},
    {"2Plus3EqualsClear", "2+3=C", ""},
    {"2Plus3Clear4Equals", "2+3C4=", "4.00"},
    {"2Plus3LetterXEquals", "2+3x=", "5.00"},
    {"Minus5Times0Equals", "-5*0=", "0.00"},
};

// Gtest finds this by argument-dependent lookup, so it has to stay in the namespace of KeyCase.
// Without it a failure would print the struct as raw bytes.
void PrintTo(const KeyCase& c, std::ostream* os) {
    *os << c.Name;
}

class CalculatorKeys : public testing::TestWithParam<KeyCase> {};

// Operators apply strictly left to right, so 2+3*4= is (2+3)*4 = 20. After = the total stays in
// play: 2+3=4+1= goes on from 5 to 10. An entry refused with ERROR adds nothing, so thirteen
// digits, + and then 1= give 1.00.
TEST_P(CalculatorKeys, LeaveTheirDisplay) {
    CalculatorState state{};
    OpenCalculator(state);
    for (const char* key = GetParam().Keys; *key != 0; ++key) PressCalculatorKey(state, *key);
    EXPECT_EQ(state.ShownText, GetParam().Shown);
}

INSTANTIATE_TEST_SUITE_P(Table, CalculatorKeys, testing::ValuesIn(KeyCases), CaseName());

TEST(CalculatorMachine, OpensWithAnEmptyDisplayAndBothOperatorsPlus) {
    CalculatorState state{};
    // A leftover total shows that opening resets the state and does not rely on a fresh one.
    state.Accumulator = 7;
    OpenCalculator(state);
    EXPECT_EQ(state.Accumulator, 0);
    EXPECT_EQ(state.ChainOperator, CalculatorOperator::Plus);
    EXPECT_EQ(state.PendingOperator, CalculatorOperator::Plus);
    EXPECT_EQ(state.ShownText, "");
}

TEST(CalculatorMachine, DivisionByZeroKeepsTheTotalAndMakesThePendingOperatorPlus) {
    CalculatorState state{};
    OpenCalculator(state);
    for (char key : std::string("8/0=")) PressCalculatorKey(state, key);
    // The 8 survives and the operator falls back to plus, which is why 8/0=1= in the table gives
    // 9.
    EXPECT_EQ(state.Accumulator, 8);
    EXPECT_EQ(state.PendingOperator, CalculatorOperator::Plus);
    // Calling back() on an empty container is undefined, so the test has to stop here if nothing
    // was displayed.
    ASSERT_FALSE(state.Displays.empty());
    EXPECT_EQ(state.Displays.back(), CalculatorDisplay::Error);
}

TEST(CalculatorMachine, ATotalBeyondTheRangeShowsErrorAndStaysFinite) {
    CalculatorState state{};
    OpenCalculator(state);
    // Each factor is just under 1e12, so 25 of them make about 1e300 and a 26th would pass the
    // largest double, about 1.8e308. With 31 factors typed, the machine has to refuse some and
    // keep the last finite total.
    const std::string keys = "999999999999=" + Repeat("*999999999999=", 30);
    for (char key : keys) PressCalculatorKey(state, key);
    EXPECT_EQ(state.ShownText, "ERROR");
    EXPECT_TRUE(std::isfinite(state.Accumulator));
    EXPECT_GT(state.Accumulator, 1e290);
}

TEST(CalculatorMachine, HugeValuesFormatWhole) {
    const std::string text = CalculatorValueText(1e300);
    // 1e300 has 301 digits before the point, and ".00" adds three.
    EXPECT_EQ(text.size(), 304u);
    EXPECT_EQ(text.substr(text.size() - 3), ".00");
    // Values are padded on the left to 10 characters, and negative zero loses its sign.
    EXPECT_EQ(CalculatorValueText(-2.5), "     -2.50");
    EXPECT_EQ(CalculatorValueText(-0.0), "      0.00");
    EXPECT_EQ(CalculatorEntryField("1.5"), "         1.5");
    EXPECT_EQ(CalculatorEntryField("1234567890123"), "1234567890123");
}

// The display rounds half a cent away from zero, on the value's decimal digits.
TEST(CalculatorMachine, ValuesRoundHalfACentAwayFromZero) {
    // 0.125 and 0.625 are exact in binary, so rounding half to even would give 0.12 and 0.62.
    // 2.675 is stored slightly below its decimal form and still has to reach 2.68. 12345678.5
    // needs 11 characters and runs past the padding width uncut.
    const std::pair<double, const char*> cases[] = {
        {1.0 / 8, "      0.13"},     {5.0 / 8, "      0.63"},     {-0.125, "     -0.13"},
        {2.675, "      2.68"},       {1.005, "      1.01"},       {0.1 + 0.2, "      0.30"},
        {0.005, "      0.01"},       {0.0049, "      0.00"},      {-0.004, "      0.00"},
        {1e-20, "      0.00"},       {99.995, "    100.00"},      {-99.994, "    -99.99"},
        {1234567.125, "1234567.13"}, {12345678.5, "12345678.50"}, {123.0, "    123.00"},
    };
    for (const auto& [value, text] : cases) EXPECT_EQ(CalculatorValueText(value), text) << value;
}

// What the display shows is rounded; the total keeps every digit for the next operation.
TEST(CalculatorMachine, RoundingTheDisplayKeepsTheTotal) {
    CalculatorState state{};
    OpenCalculator(state);
    // 1/8 is 0.125 and shows as 0.13. Going on from the rounded figure would give 1.04 instead of
    // 1.00.
    for (char key : std::string("1/8=*8=")) PressCalculatorKey(state, key);
    EXPECT_EQ(state.ShownText, "1.00");
    EXPECT_EQ(state.Accumulator, 1.0);
}

TEST(CalculatorMachine, EntryValues) {
    EXPECT_EQ(CalculatorEntryValue(""), 0);
    EXPECT_EQ(CalculatorEntryValue("."), 0);
    EXPECT_EQ(CalculatorEntryValue("5."), 5);
    EXPECT_EQ(CalculatorEntryValue(".5"), 0.5);
    // A second point makes the whole entry count as 0; the part before it is not used.
    EXPECT_EQ(CalculatorEntryValue("1.2.3"), 0);
    EXPECT_EQ(CalculatorEntryValue("0012"), 12);
}

// The display box of a shot against the text drawn the same way into the framebuffer.
void ExpectDisplayText(const std::string& shot, int x, int colour, const std::string& text) {
    // This overwrites the shared framebuffer. The bar has to be filled before the text is drawn,
    // or it would cover the text.
    ClearFramebuffer();
    SetFillStyle(1, 7);
    FillBar(216, 88, 416, 110);
    SetPen(colour);
    DrawText(x, 96, text);
    EXPECT_EQ(PixelsUnlikeFramebuffer(shot, 216, 88, 416, 110), 0)
        << "display is not \"" << text << "\"";
}

TEST(CalculatorScreen, ShowsErrorInRedThenTheTotal) {
    TempDir dir;
    HeadlessRun run = RunHeadless(dir, "key F1\n"
                                       "type 8/0=\n"
                                       "shot error.ppm\n"
                                       "type 1=\n"
                                       "shot total.ppm\n"
                                       "type 1234567890123\n"
                                       "shot entry.ppm\n"
                                       "key Esc\nkey Esc\n");
    ASSERT_EQ(run.ExitCode, 0) << run.Output;
    ExpectDisplayText(dir.Read("error.ppm"), 256, 4, "     ERROR");
    ExpectDisplayText(dir.Read("total.ppm"), 320, 0, "      9.00");
    ExpectDisplayText(dir.Read("entry.ppm"), 304, 0, "1234567890123");
    // Four keys for 8/0=, two for 1=, thirteen digits and the ESC that leaves the calculator make
    // 20. The F1 before them and the last ESC are silent.
    EXPECT_EQ(Beeps(run.Trace), 20) << "every key beeps, ESC included";
    EXPECT_EQ(run.Trace.find("delay 200"), std::string::npos) << "keys do not pause";
}

TEST(CalculatorScreen, AClickPausesAndEveryEventBeeps) {
    TempDir dir;
    // 7 clicked, 1 typed, = clicked, then ESC: all four beep, the clicks after a pause.
    HeadlessRun run = RunHeadless(dir, "key F1\n"
                                       "click 235 145\n"
                                       "key 1\n"
                                       "click 335 255\n"
                                       "shot total.ppm\n"
                                       "key Esc\nkey Esc\n");
    ASSERT_EQ(run.ExitCode, 0) << run.Output;
    ExpectDisplayText(dir.Read("total.ppm"), 320, 0, "     71.00");
    const std::string clickThenBeep = "delay 200\nbeep\n";
    // The second search starts one character further on, so it cannot find the same pause again.
    const std::size_t first = run.Trace.find(clickThenBeep);
    ASSERT_NE(first, std::string::npos) << run.Trace;
    EXPECT_NE(run.Trace.find(clickThenBeep, first + 1), std::string::npos) << run.Trace;
    EXPECT_EQ(Beeps(run.Trace), 4) << run.Trace;
}

TEST(CalculatorScreen, AClickOutsideTheKeysBeepsWithoutAPause) {
    TempDir dir;
    HeadlessRun run = RunHeadless(dir, "key F1\n"
                                       "click 100 200\n"
                                       "key Esc\nkey Esc\n");
    ASSERT_EQ(run.ExitCode, 0) << run.Output;
    // One beep belongs to the click and one to the ESC that leaves the calculator.
    EXPECT_EQ(Beeps(run.Trace), 2) << run.Trace;
    EXPECT_EQ(run.Trace.find("delay 200"), std::string::npos) << run.Trace;
}

} // namespace
