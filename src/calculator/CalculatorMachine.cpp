/*
 * Turns key characters into a running total and a list of display updates, without drawing
 * anything. Digits and points only lengthen the entry text; an operator key ends the entry, works
 * it into the total, queues the value to show and starts a new entry. Two operators are
 * remembered: the chain operator applies + or - as soon as an entry ends, and the pending one is
 * applied by =. The steps of an operator key pass their results through the shared state, so their
 * order matters.
 */
#include "calculator/CalculatorMachine.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr std::size_t EntryFieldWidth = 12;
constexpr std::size_t ValueFieldWidth = 10;
constexpr int SignificantDigits = 15;   // every decimal of this many digits survives a double
constexpr double LargestRounded = 1e15; // beyond it a double has no cents to round

// The value with two decimals, a half cent rounded away from zero as a calculator does.
// The rounding works on the value's decimal digits, so 2.675, which a double holds as
// 2.67499999..., shows 2.68. A value that rounds to zero shows no sign.
std::string CentsText(double value) {
    // Written as a negated comparison so that NaN, as well as infinities and large values, takes
    // this path. The largest double needs 309 digits before the point, which the buffer holds.
    if (!(std::fabs(value) < LargestRounded)) {
        char wide[400];
        std::snprintf(wide, sizeof wide, "%.2f", value);
        return wide;
    }
    char scientific[32]; // d.dddddddddddddde+XX
    std::snprintf(scientific, sizeof scientific, "%.*e", SignificantDigits - 1, std::fabs(value));
    std::string digits(1, scientific[0]);
    // Skips the point at index 1: 2.675 prints as 2.67500000000000e+00 and becomes the digits
    // 267500000000000.
    digits.append(scientific + 2, SignificantDigits - 1);
    const int exponent = std::atoi(std::strchr(scientific, 'e') + 1);
    // The digits are an integer times 10^(exponent - 14); cents are that times 10^2.
    const int shift = exponent - (SignificantDigits - 1) + 2;
    uint64_t cents = 0;
    // Reached from exponent 12 up. The limit on the value keeps the product near 10^17 at most,
    // well within 64 bits.
    if (shift >= 0) {
        cents = std::stoull(digits);
        for (int i = 0; i < shift; ++i) cents *= 10;
    } else {
        // The number of leading digits that make whole cents; the next digit decides the rounding.
        // For 2.675 the shift is -12, so 3 digits are kept: 267, and the following 5 makes it 268.
        // For 0.005 none are kept and the 5 alone gives one cent; below 0.001 the count is
        // negative and the result stays zero.
        const int kept = SignificantDigits + shift;
        if (kept > 0) cents = std::stoull(digits.substr(0, static_cast<std::size_t>(kept)));
        if (kept >= 0 && kept < SignificantDigits && digits[static_cast<std::size_t>(kept)] >= '5')
            ++cents;
    }
    char text[40];
    std::snprintf(text, sizeof text, "%s%llu.%02llu", value < 0 && cents != 0 ? "-" : "",
                  static_cast<unsigned long long>(cents / 100),
                  static_cast<unsigned long long>(cents % 100));
    return text;
}

bool IsOperatorKey(char key) {
    return key == '+' || key == '-' || key == '*' || key == '/' || key == '=';
}

CalculatorOperator OperatorOf(char key) {
    switch (key) {
    case '+': return CalculatorOperator::Plus;
    case '-': return CalculatorOperator::Minus;
    case '*': return CalculatorOperator::Times;
    case '/': return CalculatorOperator::Divide;
    default: return CalculatorOperator::Equals;
    }
}

void ShowError(CalculatorState& state) {
    state.Displays.push_back(CalculatorDisplay::Error);
    state.ShownText = "ERROR";
    // Keeps ShowEntryValue from covering the error, until StartEntry lowers the flag.
    state.ErrorFlag = true;
}

// A total beyond the number range is refused like a division by zero: the error shows
// and the total keeps its value.
void SetAccumulator(CalculatorState& state, double value) {
    if (std::isfinite(value))
        state.Accumulator = value;
    else
        ShowError(state);
}

void StartEntry(CalculatorState& state) {
    state.EntryValue = 0;
    state.EntryText.clear();
    state.ErrorFlag = false;
}

void TypeEntryCharacter(CalculatorState& state, char key) {
    // The 14th character is refused and drops the whole entry, so the next digit begins a new one.
    if (state.EntryText.size() < CalculatorEntryLimit) {
        state.EntryText += key;
        state.Displays.push_back(CalculatorDisplay::Entry);
        state.ShownText = state.EntryText;
    } else {
        ShowError(state);
        state.EntryText.clear();
    }
}

void ClearCalculator(CalculatorState& state) {
    state.Accumulator = 0;
    state.EntryValue = 0;
    state.PendingOperator = CalculatorOperator::Plus;
    state.ChainOperator = CalculatorOperator::Plus;
    state.EntryText.clear();
    state.Displays.push_back(CalculatorDisplay::Blank);
    state.ShownText.clear();
}

void EndEntry(CalculatorState& state, char key) {
    // An entry of 13 characters can be typed and shown, but is refused when an operator ends it.
    if (state.EntryText.size() > CalculatorEntryLimit - 1) {
        ShowError(state);
        state.EntryText.clear();
    }
    // The = key leaves the pending operator alone, because FinishEquals is about to apply it.
    if (key != '=') state.PendingOperator = OperatorOf(key);
    // None stands here after a finished =. The key just pressed then serves as the chain operator:
    // with 5 in the total, 4 and + make 9.
    if (state.ChainOperator == CalculatorOperator::None) state.ChainOperator = OperatorOf(key);
    state.EntryValue = CalculatorEntryValue(state.EntryText);
}

void ApplyPendingOperator(CalculatorState& state) {
    const double total = state.Accumulator, entry = state.EntryValue;
    switch (state.PendingOperator) {
    case CalculatorOperator::Plus: SetAccumulator(state, total + entry); break;
    case CalculatorOperator::Minus: SetAccumulator(state, total - entry); break;
    case CalculatorOperator::Times: SetAccumulator(state, total * entry); break;
    case CalculatorOperator::Divide:
        // Reset before dividing, so that a second = adds the empty entry, 0, instead of dividing
        // by it: 8 / 2 = = stays at 4.
        state.PendingOperator = CalculatorOperator::Plus;
        if (entry == 0)
            ShowError(state);
        else
            SetAccumulator(state, total / entry);
        break;
    default: break;
    }
}

void FinishEquals(CalculatorState& state) {
    ApplyPendingOperator(state);
    // With Equals set, ApplyChainOperator, which runs next, does not add the total to itself.
    if (!state.ErrorFlag) state.ChainOperator = CalculatorOperator::Equals;
    // The result becomes the entry value because that is what ShowEntryValue displays.
    state.EntryValue = state.Accumulator;
}

// Times, Divide and Equals leave the total as it is.
void ApplyChainOperator(CalculatorState& state) {
    if (state.ChainOperator == CalculatorOperator::Plus)
        SetAccumulator(state, state.Accumulator + state.EntryValue);
    else if (state.ChainOperator == CalculatorOperator::Minus)
        SetAccumulator(state, state.Accumulator - state.EntryValue);
}

void ShowEntryValue(CalculatorState& state, char key) {
    if (state.ErrorFlag) return;
    state.Displays.push_back(CalculatorDisplay::Value);
    state.ShownValue = state.EntryValue;
    const std::string text = CalculatorValueText(state.EntryValue);
    state.ShownText = text.substr(text.find_first_not_of(' '));
    // Remembered for the next entry, which this operator stands in front of.
    state.ChainOperator = key == '=' ? CalculatorOperator::None : OperatorOf(key);
}

// For 2 + 3 * 4 = the + brings the total to 2. The * ends the 3, which the chain operator + adds
// at once, making 5, and becomes the pending operator. The = then multiplies 5 by 4 and shows
// 20.00.
void PressOperatorKey(CalculatorState& state, char key) {
    EndEntry(state, key);
    if (key == '=') FinishEquals(state);
    ApplyChainOperator(state);
    ShowEntryValue(state, key);
    // Must come last: it clears the entry value and the error flag that ShowEntryValue reads.
    StartEntry(state);
}

} // namespace

void OpenCalculator(CalculatorState& state) {
    state.Accumulator = 0;
    state.ChainOperator = CalculatorOperator::Plus;
    state.PendingOperator = CalculatorOperator::Plus;
    state.Displays.clear();
    state.ShownValue = 0;
    state.ShownText.clear();
    StartEntry(state);
}

void PressCalculatorKey(CalculatorState& state, char key) {
    // Cleared even for a key that is then ignored, so an earlier key's updates are not drawn
    // again.
    state.Displays.clear();
    if ((key >= '0' && key <= '9') || key == '.')
        TypeEntryCharacter(state, key);
    else if (IsOperatorKey(key))
        PressOperatorKey(state, key);
    else if (key == 'C')
        ClearCalculator(state);
}

double CalculatorEntryValue(const std::string& text) {
    if (text.find('.') != text.rfind('.')) return 0; // two or more points
    // Catches the empty entry and a lone point.
    if (text.find_first_of("0123456789") == std::string::npos) return 0;
    return std::strtod(text.c_str(), nullptr);
}

std::string CalculatorValueText(double value) {
    const std::string text = CentsText(value);
    // The length is compared first because the unsigned subtraction would wrap for a longer text.
    return text.size() >= ValueFieldWidth ? text
                                          : std::string(ValueFieldWidth - text.size(), ' ') + text;
}

std::string CalculatorEntryField(const std::string& text) {
    if (text.size() >= EntryFieldWidth) return text;
    return std::string(EntryFieldWidth - text.size(), ' ') + text;
}
