/*
 * Draws the phone book's bars, buttons and record form, and holds the entry number, highlight row
 * and find flag that the other phone book code shares. ShowPhoneRecord is the main path: it reads
 * entry CurrentRecord from the file into PhoneBuffer, paints the empty form, then the texts from
 * that buffer, the highlight and the counter. The form is filled with solid boxes, so it has to be
 * drawn before the texts.
 */
#include "phonebook/PhoneForm.h"

#include "pc/Graphics.h"
#include "screen/Draw.h"
#include "storage/IoStatus.h"
#include "storage/PhoneFile.h"
#include "storage/Settings.h"
#include "ui/Frame.h"

int64_t CurrentRecord = 0;
uint16_t FieldRow = 1;
bool ShowingMatches = false;

// The order must follow PhoneButton, whose values index this array.
const ButtonRow PhoneButtons[8] = {
    {"Help", 'h', RaisedButton, {10, 17, 60, 30}, {10, 60, 13, 35}, LeftButton},
    {"Add", 'a', RaisedButton, {80, 17, 120, 30}, {80, 120, 13, 35}, LeftButton},
    {"Update", 'u', RaisedButton, {140, 17, 200, 30}, {140, 200, 13, 35}, LeftButton},
    {"List", 'l', RaisedButton, {220, 17, 270, 30}, {220, 270, 13, 35}, LeftButton},
    {"Print", 'p', RaisedButton, {290, 17, 340, 30}, {290, 340, 13, 35}, LeftButton},
    {"Delete", 'd', RaisedButton, {360, 17, 420, 30}, {360, 420, 13, 35}, LeftButton},
    {"Move", 'm', RaisedButton, {440, 17, 490, 30}, {440, 490, 13, 35}, LeftButton},
    {"Calendar", 'c', RaisedButton, {510, 17, 590, 30}, {510, 590, 13, 35}, LeftButton},
};

// Indexed by FormArrow: the up arrow goes to the previous entry, the down arrow to the next.
const ButtonRow FormArrows[2] = {
    {"", 0, UpArrowButton, {525, 289}, {525, 545, 295, 310}, AnyButton},
    {"", 0, DownArrowButton, {560, 289}, {560, 580, 295, 310}, AnyButton},
};

namespace {

void DrawTitleBars() {
    FillBox(0, 35, 720, 38, Black, Black, SolidFill);
    DrawScreenBars();
    DrawScreenTitle(250, "   PHONEBOOK", Black);
}

// The phone book's strip starts a row lower than the other screens'.
void DrawButtonBar() {
    FillBox(0, 15, 720, 34, Black, Config.MenuBarColour, SolidFill);
    DrawButtonRows(PhoneButtons);
    SetPen(Black);
}

// Short diagonals join the corners of the two rectangles, as from 40,45 to 49,52, for a bevelled
// edge. The last fill starts one pixel inside the inner rectangle, so its outline stays.
void DrawFormFrame() {
    FillBox(40, 45, 610, 322, Config.ScreenForeground, Config.MenuBarColour, SolidFill);
    DrawRectangle(40, 45, 610, 322);
    DrawRectangle(49, 52, 601, 315);
    DrawLine(40, 45, 49, 52);
    DrawLine(610, 45, 601, 52);
    DrawLine(49, 315, 40, 322);
    DrawLine(601, 315, 610, 322);
    FillBox(50, 53, 600, 314, Config.WindowForeground, Config.WindowBackground, SolidFill);
    DrawButtonRows(FormArrows);
}

// The four black strips are shadows, set 5 pixels off the right and bottom edges of the two boxes:
// the upper box ends at 157 and its shadow starts at 162.
void DrawFormBoxes() {
    SetPen(Black);
    DrawRectangle(63, 60, 577, 157);
    DrawLine(143, 60, 143, 157);
    DrawRectangle(63, 185, 577, 277);
    FillBox(71, 162, 590, 170, Black, Black, SolidFill);
    FillBox(582, 64, 590, 170, Black, Black, SolidFill);
    FillBox(71, 282, 590, 290, Black, Black, SolidFill);
    FillBox(582, 190, 590, 287, Black, Black, SolidFill);
    DrawTextIn(72, 65, Black, " NAME   ");
    DrawTextIn(72, 78, Black, " PHONE   ");
    DrawTextIn(72, 91, Black, " STREET   ");
    DrawTextIn(72, 104, Black, " CITY   ");
    DrawTextIn(72, 117, Black, " STATE   ");
    DrawTextIn(72, 130, Black, " ZIP   ");
}

void DrawRecordTexts() {
    SetPen(Black);
    for (int k = 1; k <= 6; ++k) {
        // The 13-pixel step matches the captions in DrawFormBoxes: field 6 lands at 65 + 65 = 130,
        // beside ZIP. A change to one needs the other.
        DrawText(152, 65 + 13 * (k - 1), TextOf(AddressField(k)));
        DrawText(72, 195 + 13 * (k - 1), TextOf(PhoneBuffer.NoteLines[k - 1]));
    }
}

} // namespace

// Fields 1-6 of the form: name, phone and the four address lines.
LengthText<80>& AddressField(int k) {
    // The array's order defines the field numbers, and k must be 1 to 6. The reference points into
    // PhoneBuffer, so storing through it changes the record that is written next.
    LengthText<80>* fields[] = {&PhoneBuffer.Name, &PhoneBuffer.Phone, &PhoneBuffer.Street,
                                &PhoneBuffer.City, &PhoneBuffer.State, &PhoneBuffer.Zip};
    return *fields[k - 1];
}

void DrawPhoneBookScreen() {
    DrawTitleBars();
    DrawButtonBar();
}

void DrawPhoneForm() {
    DrawFormFrame();
    DrawFormBoxes();
}

void ShowPhoneRecord(uint8_t noHighlight) {
    SetCursorShape();
    OpenPhoneFile(PhoneFileName);
    // An entry cut short shows what there is of it, never the entry shown before.
    if (ReadPhoneRecordForUpdate(CurrentRecord) == RecordState::Missing) {
        // A missing entry leaves the form on screen and FieldRow as they were.
        ClosePhoneFileIfOpen();
        return;
    }
    DrawPhoneForm();
    DrawRecordTexts();
    // A nonzero noHighlight leaves the red frame out, as when the entry is about to be edited.
    if (noHighlight == 0) SetHighlight(147, 62, 427, Red, Config.WindowBackground, 13, 0);
    ClosePhoneFile();
    // The frame is drawn anew at the NAME row, so the row number must go back with it.
    FieldRow = 1;
    // Called after ClosePhoneFile because the counter opens the same file itself.
    if (!ShowingMatches) ShowRecordCounter();
}

void ShowRecordCounter() {
    OpenPhoneFile(PhoneFileName);
    CountPhoneRecords();
    // After a failed count the counter is not redrawn.
    if (IoStatus() != 0) return;
    ClosePhoneFile();
    // CurrentRecord counts from 0, so entry 0 is shown as record 1.
    DrawRecordCounter(CurrentRecord + 1, PhoneCount);
}
