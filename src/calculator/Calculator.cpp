/*
 * Runs the calculator window: it draws the frame and keys, then turns each event into one key
 * character and hands that to the calculator machine. Typed keys and clicks become the same
 * characters, so the machine need not know where a key came from. The machine does no drawing; it
 * leaves a list of display updates in the state, which is drawn here after each key. The state
 * belongs to one opening of the window, so the total is gone once the window closes.
 */
#include "calculator/Calculator.h"

#include "calculator/CalculatorMachine.h"
#include "pc/Clock.h"
#include "pc/Graphics.h"
#include "screen/Draw.h"
#include "screen/Events.h"
#include "storage/Settings.h"
#include "ui/ButtonRow.h"
#include "ui/Frame.h"

#include <string>

namespace {

constexpr int ClickPauseMs = 200; // a clicked key shows before it acts

// These values index CalculatorButtons, so both lists must keep the same order.
enum CalculatorButton { ClearButton, EscField };

constexpr ButtonRow CalculatorButtons[] = {
    {"CLEAR", 0, RaisedButton, {10, 17, 60, 30}, {10, 60, 15, 35}, AnyButton},
    {"", 0, ClickField, {}, {590, 650, NoLowBound, 13}, LeftButton},
};

constexpr int KeyColumns[4][2] = {{220, 250}, {270, 300}, {320, 350}, {370, 400}};
constexpr int KeyRows[4][2] = {{135, 155}, {175, 195}, {210, 230}, {245, 265}};
// Indexed by row, then column, and must agree with the labels painted by DrawCalculatorKeys. The
// fifth char of a row holds the terminating zero.
constexpr char KeyCaps[4][5] = {"789/", "456*", "123-", "0.=+"};
// Mouse bounds of the key columns and rows (the first column starts a pixel early).
constexpr int ClickColumns[4][2] = {{219, 250}, {270, 300}, {320, 350}, {370, 400}};
constexpr int ClickRows[4][2] = {{134, 155}, {175, 195}, {210, 230}, {245, 265}};

// Each row's labels are one string whose spaces place them in the rectangles, so moving a column
// means respacing the strings too.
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
    // Painted back to front: the black box goes first and shows past the blue one at the right and
    // bottom as a shadow.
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

// At 8 pixels a character, the 12-character entry from 304 and the 10-character value from 320
// both end at 400. A 13th entry character reaches 408, still inside the box.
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
    // A click at 280, 180 lies in column 1 and row 1, which gives '5'.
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
        // A clicked key replaces whatever the key variable gave.
        key = clickedKey;
        DelayMs(ClickPauseMs);
    }
    Beep();
    if (KeyChar == KeyEsc || Clicked(CalculatorButtons[EscField])) return Next::Leave;
    PressCalculatorKey(state, key);
    // One key can queue several updates or, when the machine ignores it, none.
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
    // Consumes the event that closed the window, so it is not left over for the next screen.
    ConsumeEvent();
}
