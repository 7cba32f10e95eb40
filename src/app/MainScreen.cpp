/*
 * Runs the main screen from start-up to the final halt. RunOrganiser draws the screen and enters a
 * loop that waits for an event and hands it to HandleMainEvent, which opens the chosen module and
 * redraws everything when it returns. One table of rows per bar serves both the drawing and the
 * tests for keys and clicks. The current event is shared state, such as KeyChar and MouseButton,
 * so code that has dealt with an event must clear it or later tests will act on it too.
 */
#include "app/MainScreen.h"
#include "app/MainScreenInternal.h"

#include "app/StartUp.h"
#include "calculator/Calculator.h"
#include "calendar/AppointmentBook.h"
#include "lists/SlotLists.h"
#include "notes/Journal.h"
#include "notes/NotePad.h"
#include "pc/Clock.h"
#include "pc/Console.h"
#include "pc/ExitChain.h"
#include "pc/Graphics.h"
#include "pc/Version.h"
#include "phonebook/PhoneBook.h"
#include "screen/Draw.h"
#include "screen/Events.h"
#include "setup/SetupMenu.h"
#include "storage/Settings.h"
#include "ui/ButtonRow.h"
#include "ui/Frame.h"
#include "ui/Help.h"

#include <string>

namespace {

constexpr uint8_t MainHelpPage = 1;
constexpr int MorePauseMs = 200; // the More bar shows before it takes its event
// F5 stops at this pattern number and F6 stops at 0.
constexpr int LastPatternStep = 16;

// The values index MainButtons, so a button added or moved here must be added or moved in the
// table as well.
enum MainButton {
    SetupButton,
    NoteButton,
    CalendarButton,
    PhoneButton,
    TodoButton,
    ReminderButton,
    JournalButton,
    MoreButton,
    HelpField,
    EscField
};

// The menu bar's buttons, in the order they are drawn, and the title bar's two fields.
constexpr ButtonRow MainButtons[] = {
    {"Setup", 's', RaisedButton, {10, 17, 60, 30}, {11, 60, 13, NoHighBound}, LeftButton},
    {"Note", 'n', RaisedButton, {80, 17, 124, 30}, Column(80, 120), LeftButton},
    {"Calendar", 'c', RaisedButton, {140, 17, 220, 30}, Column(140, 218), LeftButton},
    {"Phone", 'p', RaisedButton, {240, 17, 290, 30}, Column(240, 290), LeftButton},
    {"Todo", 't', RaisedButton, {310, 17, 354, 30}, Column(310, 350), LeftButton},
    {"Reminder", 'r', RaisedButton, {370, 17, 450, 30}, Column(370, 450), LeftButton},
    {"Journal", 'j', RaisedButton, {470, 17, 540, 30}, Column(470, 540), LeftButton},
    {"More >>", 'm', RaisedButton, {560, 17, 625, 30}, {560, 625, 13, NoHighBound}, LeftButton},
    {"", 'h', ClickField, {}, {1, 60, NoLowBound, 13}, LeftButton},
    {"", 0, ClickField, {}, {590, 650, NoLowBound, 13}, LeftButton},
};

// These index MoreButtons and must keep the order of its rows.
enum MoreButton { CalculatorButton, TimeButton, VitalStatisticsButton };

// The More bar's buttons; F1 and F2 are the keys of the first two.
constexpr ButtonRow MoreButtons[] = {
    {"F1 Calculator", 0, RaisedButton, {10, 17, 130, 30}, {11, 130, 13, 35}, LeftButton},
    {"F2 Time", 0, RaisedButton, {150, 17, 220, 30}, Column(150, 220), AnyButton},
    {"Vital Statistics", 'v', RaisedButton, {240, 17, 380, 30}, Column(240, 340), AnyButton},
};

// Pads to two places: 7 gives 07, while 12 is unchanged.
std::string TwoDigits(int n) {
    std::string text = std::to_string(n);
    return text.size() == 1 ? "0" + text : text;
}

// The time of day in the popup's cells, on the 12-hour clock.
void ShowTime() {
    DosTime now = GetTime();
    int hour = now.Hour;
    // The half is chosen from the 24-hour value, before the subtraction. 13:05 shows as 01:05 PM,
    // and 12:05 stays 12:05 PM.
    const char* half = hour < 12 ? " AM    " : " PM    ";
    if (hour > 12) hour -= 12;
    ConsoleGoto(32, 12);
    ConsoleWrite("      " + TwoDigits(hour) + ":" + TwoDigits(now.Minute) + half);
}

// "   INFORMATION" on a light-grey title bar, above the vital statistics.
void DrawInformationTitle() {
    FillBox(0, 0, 720, 10, Black, LightGrey, SolidFill);
    DrawTextIn(250, 2, Black, "   INFORMATION");
}

// Also puts the main buttons back after the More bar has drawn its own in the same strip.
void DrawMainMenu() {
    DrawMenuStrip();
    DrawButtonRows(MainButtons);
}

void TimePopup() {
    // The red frame lies 5 pixels right of and below the box and is drawn first, so the box covers
    // their overlap.
    FillBox(231, 150, 425, 180, Red, Red, EmptyFill);
    FillBox(226, 145, 420, 175, Black, Red, SolidFill);
    DrawRectangle(226, 145, 420, 175);
    // The time is read once, so it stands still until a key is pressed.
    ShowTime();
    GetKey();
    // The refill reaches to 440 and 200, past the offset frame's corner at 425 and 180, so no edge
    // of the popup stays behind.
    FillBox(226, 145, 440, 200, Config.ScreenBackground, Config.ScreenBackground, PatternInUse);
    ConsumeEvent();
}

// Callers pass 1 or -1 and check the limit first. Without that check, stepping down from 0 would
// wrap to 255 in the cast. The new pattern is saved at once.
void StepPattern(int step) {
    PatternInUse = static_cast<uint8_t>(PatternInUse + step);
    Config.BackgroundPattern = PatternInUse;
    WriteConfig();
    DrawMainScreen();
}

void ShowVitalStatistics() {
    DrawInformationTitle();
    VitalStatistics();
    DrawMainScreen();
}

// Takes a single event: whatever it is, the main buttons come back afterwards, so an event that
// matches no button just closes the bar.
void MoreBar() {
    ConsumeEvent();
    DrawMenuStrip();
    DrawButtonRows(MoreButtons);
    // The digits of F1 and F2 are drawn again in red, so this must follow the buttons.
    DrawTextIn(24, 21, Red, "1");
    DrawTextIn(164, 21, Red, "2");
    SetPen(Black);
    DelayMs(MorePauseMs);
    WaitEvent();
    if (Pressed(MoreButtons[VitalStatisticsButton])) ShowVitalStatistics();
    if (ExtendedKey(ScanF1) || Clicked(MoreButtons[CalculatorButton])) {
        // The click that chose the calculator is cleared first, so the calculator does not start
        // with it still pending.
        MouseButton = 0;
        Calculator();
        DrawMainScreen();
        ConsumeEvent();
    }
    if (ExtendedKey(ScanF2) || Clicked(MoreButtons[TimeButton])) TimePopup();
    DrawMainMenu();
    // The event is used up here because HandleMainEvent tests for Esc right after this returns; an
    // Esc meant for the bar should not leave the program.
    ConsumeEvent();
}

void ShowMainHelp() {
    ShowHelp(MainHelpPage);
    WaitEvent();
    // Only the key: a click that ends the help stays for the tests after this one, so a
    // click on More or ESC acts at once.
    KeyChar = 0;
    DrawMainScreen();
}

// Every test runs after every event, in this order; a module's return redraws the screen.
Next HandleMainEvent() {
    if (Pressed(MainButtons[PhoneButton])) {
        PhoneBook();
        DrawMainScreen();
    }
    if (Pressed(MainButtons[CalendarButton])) {
        // The alert runs each time the calendar is chosen, before the calendar itself opens.
        CalendarAlert();
        AppointmentCalendar();
        DrawMainScreen();
    }
    if (Pressed(MainButtons[NoteButton])) {
        NotePad();
        DrawMainScreen();
    }
    if (Pressed(MainButtons[JournalButton])) {
        Journal();
        DrawMainScreen();
    }
    if (Pressed(MainButtons[TodoButton])) {
        TodoList();
        DrawMainScreen();
    }
    if (Pressed(MainButtons[ReminderButton])) {
        ReminderList();
        DrawMainScreen();
    }
    if (Pressed(MainButtons[SetupButton])) {
        SetupMenu();
        DrawMainScreen();
    }
    // F1, F2 and v work straight from the main screen, without opening the More bar first.
    if (ExtendedKey(ScanF1)) {
        Calculator();
        DrawMainScreen();
    }
    if (LetterKey('v')) ShowVitalStatistics();
    if (Pressed(MainButtons[HelpField])) ShowMainHelp();
    if (ExtendedKey(ScanF2)) TimePopup();
    // The limits are tested here because StepPattern has none: at 15, F5 moves to 16, and at 16 it
    // does nothing.
    if (ExtendedKey(ScanF5) && PatternInUse < LastPatternStep) StepPattern(1);
    if (ExtendedKey(ScanF6) && PatternInUse > 0) StepPattern(-1);
    if (Pressed(MainButtons[MoreButton])) MoreBar();
    // The ESC field's row has no key of its own, so the Esc key is tested separately from the
    // click.
    return KeyChar == KeyEsc || Clicked(MainButtons[EscField]) ? Next::Leave : Next::Stay;
}

} // namespace

// Paints from back to front over the whole screen, so modules can leave anything behind. Later
// steps rely on the fills before them.
void DrawMainScreen() {
    FillBox(0, 0, 720, 350, Black, Black, SolidFill);
    DrawTitleBar();
    FillBox(0, 14, 720, 28, Black, Config.MenuBarColour, SolidFill);
    FillBox(0, 28, 720, 32, Black, Black, SolidFill);
    FillDesktop(0, 38, 720, 332);
    DrawBottomBar();
    SetPen(Black);
    DrawLine(45, 0, 45, 10);
    DrawLine(600, 0, 600, 10);
    DrawLine(20, 335, 20, 350);
    DrawLine(610, 335, 610, 350);
    DrawText(610, 2, "ESC");
    DrawText(5, 2, "Help");
    // The red H goes over the first letter of Help and so must come after it.
    DrawTextIn(5, 2, Red, "H");
    DrawTextIn(70, 340, Black, VersionBanner);
    DrawTextIn(250, 2, Black, "   MAIN SCREEN");
    SetPen(Black);
    DrawMainMenu();
}

// Waits before the first test, so no event is handled before one has arrived.
void MainLoop() {
    do WaitEvent();
    while (HandleMainEvent() == Next::Stay);
}

// StartUp must come before any drawing. The program ends through Halt instead of returning, so
// registered exit steps, such as leaving graphics mode, are run.
void RunOrganiser() {
    StartUp();
    DrawMainScreen();
    MainLoop();
    Halt(ExitQuit);
}
