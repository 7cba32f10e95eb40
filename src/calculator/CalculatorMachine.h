// The calculator's machine: keys in, the total and what the display has to show out.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The machine is not algebraic: + and - act on the running total as soon as the next
// operator ends an entry; * and / act only when = ends the entry after them.
enum class CalculatorOperator : uint8_t { None, Plus, Minus, Times, Divide, Equals };

// What the display box has to show after a key, in the order the machine asked for it.
enum class CalculatorDisplay : uint8_t {
    Entry, // EntryText, right-aligned
    Value, // ShownValue with two decimals
    Error, // "     ERROR" in red
    Blank  // the lower part of the box refilled
};

struct CalculatorState {
    double Accumulator;
    std::string EntryText; // digits and "." only, at most 13
    double EntryValue;
    CalculatorOperator ChainOperator;   // the operator that stood before the entry
    CalculatorOperator PendingOperator; // the last of + - * / pressed
    bool ErrorFlag;
    std::vector<CalculatorDisplay> Displays; // display updates of the last key
    double ShownValue;                       // the value the last value display showed
    std::string ShownText;                   // what the display shows now, without padding
};

constexpr std::size_t CalculatorEntryLimit = 13;

// The opened state: total 0, both operators +, an empty entry and an empty display.
void OpenCalculator(CalculatorState& state);
// One key: a digit, ".", + - * / =, or C for CLEAR; anything else changes nothing.
void PressCalculatorKey(CalculatorState& state, char key);
// Digits with at most one point; an empty entry or one with two points is 0.
double CalculatorEntryValue(const std::string& text);
// Two decimals, a half rounded away from zero, right-aligned in 10 characters, longer texts
// kept whole; a value that rounds to zero has no sign.
std::string CalculatorValueText(double value);
// The entry right-aligned in 12 characters, a 13th extending it to the right.
std::string CalculatorEntryField(const std::string& text);
