#include "calculator/Calculator.h"

#include "pc/Clock.h"
#include "pc/Graphics.h"
#include "screen/Draw.h"
#include "screen/Events.h"
#include "storage/Settings.h"
#include "ui/ButtonRow.h"
#include "ui/Frame.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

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
    if (state.EntryText.size() > CalculatorEntryLimit - 1) {
        ShowError(state);
        state.EntryText.clear();
    }
    if (key != '=') state.PendingOperator = OperatorOf(key);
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
    if (!state.ErrorFlag) state.ChainOperator = CalculatorOperator::Equals;
    state.EntryValue = state.Accumulator;
}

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
    state.ChainOperator = key == '=' ? CalculatorOperator::None : OperatorOf(key);
}

void PressOperatorKey(CalculatorState& state, char key) {
    EndEntry(state, key);
    if (key == '=') FinishEquals(state);
    ApplyChainOperator(state);
    ShowEntryValue(state, key);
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
    if (text.find_first_of("0123456789") == std::string::npos) return 0;
    return std::strtod(text.c_str(), nullptr);
}

std::string CalculatorValueText(double value) {
    if (value == 0) value = 0; // a zero product of a negative total shows without a sign
    const int size = std::snprintf(nullptr, 0, "%10.2f", value);
    if (size <= 0) return "";
    std::string text(static_cast<std::size_t>(size) + 1, '\0');
    std::snprintf(text.data(), text.size(), "%10.2f", value);
    text.resize(static_cast<std::size_t>(size));
    return text;
}

std::string CalculatorEntryField(const std::string& text) {
    return text.size() >= 12 ? text : std::string(12 - text.size(), ' ') + text;
}

// The screen.

namespace {

constexpr int ClickPauseMs = 200; // a clicked key shows before it acts

enum CalculatorButton { ClearButton, EscField };

constexpr ButtonRow CalculatorButtons[] = {
    // caption  key  shape                drawn box        click area
    {"CLEAR", 0, ButtonShape::Button, 10, 17, 60, 30, {10, 60, 15, 35}, true},
    {"", 0, ButtonShape::Field, 0, 0, 0, 0, {590, 650, NoLowBound, 13}, false},
};

constexpr int KeyColumns[4][2] = {{220, 250}, {270, 300}, {320, 350}, {370, 400}};
constexpr int KeyRows[4][2] = {{135, 155}, {175, 195}, {210, 230}, {245, 265}};
constexpr char KeyCaps[4][5] = {"789/", "456*", "123-", "0.=+"};
// Mouse bounds of the key columns and rows (the first column starts a pixel early).
constexpr int ClickColumns[4][2] = {{219, 250}, {270, 300}, {320, 350}, {370, 400}};
constexpr int ClickRows[4][2] = {{134, 155}, {175, 195}, {210, 230}, {245, 265}};

void DrawCalculatorKeys() {
    DrawTextIn(224, 144, LightGrey, " 7     8     9     /");
    DrawTextIn(224, 180, LightGrey, " 4     5     6     *");
    DrawTextIn(224, 216, LightGrey, " 1     2     3     -");
    DrawTextIn(224, 252, LightGrey, " 0     .     =     +");
    SetPen(LightGrey);
    for (const auto& row : KeyRows)
        for (const auto& column : KeyColumns) DrawRectangle(column[0], row[0], column[1], row[1]);
}

void DrawCalculatorWindow() {
    FillBox(195, 75, 460, 300, Black, Black, SolidFill);
    FillBox(190, 70, 445, 290, Black, Blue, SolidFill);
    SetPen(Black);
    DrawRectangle(215, 87, 418, 111);
    SetPen(LightGrey);
    DrawRectangle(200, 80, 430, 120);
    DrawRectangle(200, 80, 430, 280);
    DrawCalculatorKeys();
    FillBox(216, 88, 416, 110, Black, LightGrey, SolidFill);
    DrawTitleBar();
    DrawText(280, 2, "CALCULATOR");
    DrawLine(25, 0, 25, 10);
    DrawLine(600, 0, 600, 10);
    DrawText(610, 2, "ESC");
    DrawMenuStrip();
    DrawButtonRows(CalculatorButtons);
}

void ShowCalculatorDisplay(const CalculatorState& state, CalculatorDisplay display) {
    switch (display) {
    case CalculatorDisplay::Entry:
        FillBox(216, 88, 416, 110, Black, LightGrey, SolidFill);
        DrawTextIn(304, 96, Black, CalculatorEntryField(state.EntryText));
        break;
    case CalculatorDisplay::Value:
        FillBox(216, 96, 416, 110, Black, LightGrey, SolidFill);
        DrawTextIn(320, 96, Black, CalculatorValueText(state.ShownValue));
        break;
    case CalculatorDisplay::Error:
        FillBox(216, 88, 416, 110, Black, LightGrey, SolidFill);
        DrawTextIn(256, 96, Red, "     ERROR");
        break;
    case CalculatorDisplay::Blank: FillBox(216, 96, 416, 110, Black, LightGrey, SolidFill); break;
    }
}

// The character of the key under a click, or 0.
char ClickedCalculatorKey() {
    if (MouseButton == 0) return 0;
    if (Clicked(CalculatorButtons[ClearButton])) return 'C';
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (ClickIn(ClickColumns[c][0], ClickColumns[c][1], ClickRows[r][0], ClickRows[r][1]))
                return KeyCaps[r][c];
    return 0;
}

char TypedCalculatorKey() {
    if (KeyChar == KeyEnter) return '=';
    if (KeyChar == 'c') return 'C';
    if (KeyChar >= ' ' && KeyChar <= '~') return static_cast<char>(KeyChar);
    return 0;
}

// Every event beeps, a clicked key after its pause, before anything else is done.
Next HandleCalculatorEvent(CalculatorState& state) {
    char key = TypedCalculatorKey();
    const char clickedKey = ClickedCalculatorKey();
    if (clickedKey != 0) {
        key = clickedKey;
        DelayMs(ClickPauseMs);
    }
    Beep();
    if (KeyChar == KeyEsc || Clicked(CalculatorButtons[EscField])) return Next::Leave;
    PressCalculatorKey(state, key);
    for (CalculatorDisplay display : state.Displays) ShowCalculatorDisplay(state, display);
    return Next::Stay;
}

} // namespace

void Calculator() {
    CalculatorState state{};
    DrawCalculatorWindow();
    OpenCalculator(state);
    do WaitEvent();
    while (HandleCalculatorEvent(state) == Next::Stay);
    ConsumeEvent();
}
