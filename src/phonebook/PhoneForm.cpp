#include "phonebook/PhoneForm.h"

#include "pc/Graphics.h"
#include "screen/Screen.h"
#include "storage/IoStatus.h"
#include "storage/PhoneFile.h"
#include "storage/Settings.h"

int64_t CurrentRecord = 0;
uint16_t FieldRow = 1;
bool ShowingMatches = false;

namespace {

void DrawTitleBars() {
    FillBox(0, 35, 720, 38, 0, 0, 1);
    DrawScreenBars();
    DrawText(5, 2, "ESC");
    DrawText(250, 2, "   PHONEBOOK");
}

void DrawButtonBar() {
    FillBox(0, 15, 720, 34, 0, Config.MenuBarColour, 1);
    DrawButton(10, 17, 60, 30, 0, 7, "Help");
    DrawButton(80, 17, 120, 30, 0, 7, "Add");
    DrawButton(140, 17, 200, 30, 0, 7, "Update");
    DrawButton(220, 17, 270, 30, 0, 7, "List");
    DrawButton(290, 17, 340, 30, 0, 7, "Print");
    DrawButton(360, 17, 420, 30, 0, 7, "Delete");
    DrawButton(440, 17, 490, 30, 0, 7, "Move");
    DrawButton(510, 17, 590, 30, 0, 7, "Calendar");
    SetPen(0);
}

void DrawFormFrame() {
    FillBox(40, 45, 610, 322, Config.ScreenForeground, Config.MenuBarColour, 1);
    DrawRectangle(40, 45, 610, 322);
    DrawRectangle(49, 52, 601, 315);
    DrawLine(40, 45, 49, 52);
    DrawLine(610, 45, 601, 52);
    DrawLine(49, 315, 40, 322);
    DrawLine(601, 315, 610, 322);
    FillBox(50, 53, 600, 314, Config.WindowForeground, Config.WindowBackground, 1);
    DrawArrowButton(525, 289, 1);
    DrawArrowButton(560, 289, 0);
}

void DrawFormBoxes() {
    SetPen(0);
    DrawRectangle(63, 60, 577, 157);
    DrawLine(143, 60, 143, 157);
    DrawRectangle(63, 185, 577, 277);
    FillBox(71, 162, 590, 170, 0, 0, 1);
    FillBox(582, 64, 590, 170, 0, 0, 1);
    FillBox(71, 282, 590, 290, 0, 0, 1);
    FillBox(582, 190, 590, 287, 0, 0, 1);
    DrawTextIn(72, 65, 0, " NAME   ");
    DrawTextIn(72, 78, 0, " PHONE   ");
    DrawTextIn(72, 91, 0, " STREET   ");
    DrawTextIn(72, 104, 0, " CITY   ");
    DrawTextIn(72, 117, 0, " STATE   ");
    DrawTextIn(72, 130, 0, " ZIP   ");
}

void DrawRecordTexts() {
    SetPen(0);
    for (int k = 1; k <= 6; ++k) {
        DrawText(152, 65 + 13 * (k - 1), TextOf(AddressField(k)));
        DrawText(72, 195 + 13 * (k - 1), TextOf(PhoneBuffer.NoteLines[k - 1]));
    }
}

} // namespace

// Fields 1-6 of the form: name, phone and the four address lines.
LengthText<80>& AddressField(int k) {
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
    ReadPhoneRecord(CurrentRecord);
    if (IoStatus() != 0) {
        ClosePhoneFileIfOpen();
        return;
    }
    DrawPhoneForm();
    DrawRecordTexts();
    if (noHighlight == 0) SetHighlight(147, 62, 427, 4, Config.WindowBackground, 13, 0);
    ClosePhoneFile();
    FieldRow = 1;
    if (!ShowingMatches) ShowRecordCounter();
}

void ShowRecordCounter() {
    OpenPhoneFile(PhoneFileName);
    CountPhoneRecords();
    if (IoStatus() != 0) return;
    ClosePhoneFile();
    FillBox(120, 340, 190, 349, 7, Config.BarColour, 1);
    FillBox(450, 340, 580, 349, 7, Config.BarColour, 1);
    DrawTextIn(20, 340, 0, "   RECORD ");
    DrawTextIn(120, 340, 0, std::to_string(CurrentRecord + 1));
    DrawTextIn(450, 340, 0, "TOTAL RECORDS");
    DrawTextIn(570, 340, 0, std::to_string(PhoneCount));
}
