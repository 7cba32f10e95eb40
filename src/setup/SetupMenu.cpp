/*
 * Runs the setup menu and its dialogs, which change the shared Config record and write it to
 * storage. SetupMenu draws the menu, then passes each event to HandleSetupEvent until that returns
 * Leave. A dialog reads Config afresh, asks its questions through InputField, whose answer arrives
 * in InputText, and calls WriteConfig. The selection number and the highlight rectangle are
 * separate state and must move together. Nothing here repaints the screen beneath when the menu
 * closes; that is left to the caller.
 */
#include "setup/SetupMenu.h"

#include "pc/Clock.h"
#include "pc/Graphics.h"
#include "screen/Draw.h"
#include "screen/Events.h"
#include "storage/Numbers.h"
#include "storage/Settings.h"
#include "textentry/InputField.h"
#include "ui/ButtonRow.h"

#include <string>

namespace {

// Input field limits, one more than the characters they take.
constexpr uint8_t ModemAnswerLimit = 4;
// Two characters at most, so a typed number can't exceed 99.
constexpr uint8_t NumberAnswerLimit = 3;
constexpr int TogglePauseMs = 100; // the new mouse item shows before the file is written

// The order is that of the rows on the screen and of ItemBands, which is indexed by these values.
// MenuItems is the count, so a new item goes before it and needs a band and a text row.
enum SetupItem { ExitItem, ModemItem, ColourItem, DisplayItem, MouseItem, MenuItems };

// The menu's entries as bands: a left click at any x inside one, or the entry's letter.
constexpr ButtonRow ItemBands[MenuItems] = {
    {"", 0, ClickField, {}, Band(40, 51), LeftButton},
    {"", 'm', ClickField, {}, Band(54, 64), LeftButton},
    {"", 'c', ClickField, {}, Band(67, 76), LeftButton},
    {"", 'd', ClickField, {}, Band(82, 92), LeftButton},
    {"", 0, ClickField, {}, Band(95, 108), LeftButton},
};
constexpr ButtonRow EscField = {"", 0, ClickField, {}, {590, 650, NoLowBound, 13}, LeftButton};

// Enter picks the highlighted item, while a letter or click picks its own item wherever the
// highlight stands.
bool Chosen(int selection, SetupItem item) {
    return (KeyChar == KeyEnter && selection == item) || Pressed(ItemBands[item]);
}

// Typed numbers keep their low 8 bits, unchecked.
uint8_t TypedByte() {
    // A value of 300 is stored as 44, for example.
    return static_cast<uint8_t>(WholeNumber(InputText));
}

void DrawMouseItem() {
    if (Config.MouseOff == MouseOn) DrawTextIn(10, 98, Black, " MOUSE ON");
    if (Config.MouseOff == MouseOff) DrawTextIn(10, 99, Black, " MOUSE OFF");
}

void DrawSetupMenu() {
    // The black box reaches 10 pixels further right and 6 further down than the panel, and shows
    // as its shadow.
    FillBox(0, 35, 195, 137, Black, Black, SolidFill);
    FillBox(0, 35, 185, 131, Black, Config.MenuBarColour, SolidFill);
    DrawRectangle(2, 36, 183, 128);
    // Steps of 14 from 38 put the rectangle at 38, 52, 66, 80 and 94, each 4 pixels above a text
    // row at 42 to 98. Moving a row means changing this, the texts and ItemBands together.
    SetHighlight(8, 38, 170, Black, Config.MenuBarColour, 14, 0);
    DrawTextIn(10, 42, Black, " EXIT MENU");
    DrawTextIn(10, 56, Black, " MODEM SETUP");
    DrawTextIn(10, 70, Black, " COLOR SETUP");
    DrawTextIn(10, 84, Black, " DISPLAY OPTIONS");
    // The panel above used Config as it was in memory; the mouse item and letter colour use the
    // values just read.
    ReadConfig();
    DrawMouseItem();
    const int letters = Config.MenuBarColour == Cyan ? Red : LightGrey;
    // Overprints the initials. The leading space keeps each letter exactly over the one already
    // drawn.
    DrawTextIn(10, 42, letters, " E");
    DrawTextIn(10, 56, letters, " M");
    DrawTextIn(10, 70, letters, " C");
    DrawTextIn(10, 84, letters, " D");
}

void DrawModemDialog() {
    FillBox(20, 75, 415, 210, Black, Black, SolidFill);
    FillBox(10, 65, 400, 200, Black, LightGrey, SolidFill);
    DrawRectangle(12, 67, 398, 198);
    DrawRectangle(22, 77, 385, 185);
    DrawRectangle(22, 103, 385, 140);
    DrawTextIn(38, 86, Red, "CHANGE MODEM SETTINGS [Y/N] ?");
    DrawTextIn(38, 112, Black, "CURRENT COM PORT  = ");
    DrawText(200, 110, std::to_string(Config.ComPort));
    DrawText(38, 125, "CURRENT DIAL TYPE = ");
    if (Config.DialType == ToneDialing) DrawText(200, 125, "TONE");
    if (Config.DialType == PulseDialing) DrawText(200, 125, "PULSE");
    DrawText(38, 156, "MODEM COM PORT NUMBER [1-2] :");
    DrawText(38, 169, "TONE OR PULSE  [T/P] ? ");
}

void ModemSetup() {
    ReadConfig();
    DrawModemDialog();
    // Any other answer leaves before Config is changed or written.
    if (!AnsweredYes()) return;
    InputField(34, 12, ModemAnswerLimit, "");
    // The port is replaced by whatever was typed, whereas the dial type below keeps its present
    // value unless the answer is t or p.
    Config.ComPort = TypedByte();
    InputField(34, 13, ModemAnswerLimit, "");
    if (InputText == "t" || InputText == "T") Config.DialType = ToneDialing;
    if (InputText == "p" || InputText == "P") Config.DialType = PulseDialing;
    WriteConfig();
}

// One line of the colour dialog. Setting is a pointer to member, so the same table serves both to
// show a colour and to store a new one in Config.
struct ColourLine {
    int Y;
    const char* Label;
    uint8_t ConfigRecord::*Setting;
    uint8_t Row;
};

// Y is 13 times Row in each entry, as 6 gives 78 and 13 gives 169, which keeps the input field
// level with its label. Change both together. The order here is also the order of the questions.
constexpr ColourLine ColourLines[] = {
    {78, "WINDOW FOREGROUND COLOR :", &ConfigRecord::WindowForeground, 6},
    {91, "WINDOW BACKGROUND COLOR :", &ConfigRecord::WindowBackground, 7},
    {117, "SCREEN FOREGROUND COLOR :", &ConfigRecord::ScreenForeground, 9},
    {130, "SCREEN BACKGROUND COLOR :", &ConfigRecord::ScreenBackground, 10},
    {156, "TOP & BOTTOM BAR COLOR  :", &ConfigRecord::BarColour, 12},
    {169, "MENU BAR COLOR          :", &ConfigRecord::MenuBarColour, 13},
};

void DrawColourDialog() {
    FillBox(130, 38, 530, 280, Black, LightGrey, SolidFill);
    DrawRectangle(132, 40, 528, 278);
    DrawText(145, 205, "0  1  2  3  4  5  6  7  8  9  10 11 12 13 14 15");
    // The swatches are 24 pixels apart because each number above takes three characters of 8
    // pixels. The last one starts at 503 and ends at 518, inside the frame. The final FillBox
    // leaves the pen black for the text below.
    for (int i = 0; i < ColourCount; ++i)
        FillBox(143 + 24 * i, 220, 158 + 24 * i, 230, Black, i, SolidFill);
    DrawText(144, 48, "  TYPE IN THE NUMBER OF THE COLOR YOU WANT.");
    for (const ColourLine& line : ColourLines) {
        DrawText(171, line.Y, line.Label);
        DrawText(470, line.Y, std::to_string(Config.*line.Setting));
    }
}

void ColourSetup() {
    ReadConfig();
    DrawColourDialog();
    // Each answer goes straight into Config, before the user has agreed to save.
    for (const ColourLine& line : ColourLines) {
        InputField(47, line.Row, NumberAnswerLimit, "");
        Config.*line.Setting = TypedByte();
    }
    DrawTextIn(171, 260, Black, "SAVE COLORS [Y/N] ?");
    if (AnsweredYes()) WriteConfig();
    // Drops the typed colours from memory if they weren't saved.
    ReadConfig();
}

void DisplayOptions() {
    ReadConfig();
    FillBox(20, 112, 415, 230, Black, Black, SolidFill);
    FillBox(10, 91, 400, 220, Black, LightGrey, SolidFill);
    DrawRectangle(12, 92, 398, 218);
    DrawText(50, 100, "REMINDER ON  = 0");
    DrawText(50, 115, "REMINDER OFF = 1");
    DrawText(50, 130, "CALENDAR ON  = 2");
    DrawText(50, 145, "CALENDAR OFF = 3");
    DrawText(50, 160, "BOTH ON      = 4");
    DrawText(50, 175, "BOTH OFF     = 5");
    DrawTextIn(50, 195, Red, "SELECT ONE OF THE ABOVE OPTIONS >");
    const std::string present = std::to_string(Config.DisplayOption);
    DrawTextIn(320, 195, Black, present);
    // The field starts with the present option, at the place where it was just drawn: column 40
    // times 8 is 320, row 15 times 13 is 195.
    InputField(40, 15, NumberAnswerLimit, present);
    Config.DisplayOption = TypedByte();
    // Written without a question, unlike the colours.
    WriteConfig();
}

// Takes effect at the next start only: the mouse stays as start-up found it.
void ToggleMouse() {
    // The two cases must exclude each other, or the second would undo the first. A value that is
    // neither is written back unchanged.
    if (Config.MouseOff == MouseOn) {
        Config.MouseOff = MouseOff;
        // Clears the old wording first, since the new text is drawn over the same place.
        FillBox(11, 98, 160, 105, Black, Config.MenuBarColour, SolidFill);
        DrawTextIn(10, 99, Black, " MOUSE OFF");
        DelayMs(TogglePauseMs);
    } else if (Config.MouseOff == MouseOff) {
        FillBox(11, 98, 160, 105, Black, Config.MenuBarColour, SolidFill);
        DrawTextIn(10, 99, Black, " MOUSE ON");
        Config.MouseOff = MouseOn;
        DelayMs(TogglePauseMs);
    }
    WriteConfig();
}

// Stops at both ends without wrapping. The limits belong here because HighlightDown and
// HighlightUp have none, and each moves the rectangle exactly one row for one change of selection.
void MoveSelection(int& selection) {
    if (KeyChar != KeyExtended) return;
    if (ScanCode == ScanDown && selection < MenuItems - 1) {
        HighlightDown();
        ++selection;
    }
    if (ScanCode == ScanUp && selection > 0) {
        HighlightUp();
        --selection;
    }
}

// Every dialog ends the menu; the mouse item keeps it open.
Next HandleSetupEvent(int& selection) {
    MoveSelection(selection);
    if (Chosen(selection, ExitItem)) return Next::Leave;
    if (Chosen(selection, ModemItem)) {
        ModemSetup();
        // Leaving at once matters: AnsweredYes has replaced KeyChar, and a d typed at the modem
        // question would otherwise open the display options below.
        return Next::Leave;
    }
    if (Chosen(selection, ColourItem)) {
        ColourSetup();
        return Next::Leave;
    }
    if (Chosen(selection, DisplayItem)) {
        DisplayOptions();
        return Next::Leave;
    }
    if (Chosen(selection, MouseItem)) ToggleMouse();
    return KeyChar == KeyEsc || Clicked(EscField) ? Next::Leave : Next::Stay;
}

} // namespace

void SetupMenu() {
    DrawSetupMenu();
    // Matches the first row, where DrawSetupMenu put the rectangle.
    int selection = ExitItem;
    do WaitEvent();
    while (HandleSetupEvent(selection) == Next::Stay);
    // Keeps the key or click that closed the menu from being acted on again by the caller.
    ConsumeEvent();
}
