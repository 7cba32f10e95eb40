#include "phonebook/PhoneBook.h"

#include "calendar/AppointmentBook.h"
#include "phonebook/PhoneList.h"
#include "phonebook/Printing.h"
#include "phonebook/serial/Dialing.h"
#include "pc/Graphics.h"
#include "ui/Help.h"
#include "screen/Screen.h"
#include "storage/IoStatus.h"
#include "storage/PhoneFile.h"
#include "storage/Settings.h"
#include "textentry/InputField.h"

int64_t CurrentRecord = 0;
uint16_t FieldRow = 1;
bool ShowingMatches = false;

namespace {

// What the event loop does once every test has seen the event.
enum class AfterEvent { DrawCounter, WaitAgain, Leave };

constexpr int FieldCount = 12;

bool ButtonClick(int x1, int x2) {
    return LeftClickIn(x1, x2, 13, 35);
}

// A failed open leaves nothing to close; closing anyway would leave 103 pending.
void CloseIfOpen() {
    if (IsOpen(PhoneFile)) ClosePhoneFile();
}

// Zeroed rather than only emptied, so a deleted entry's text does not stay in the file.
void EmptyPhoneBuffer() {
    PhoneBuffer = PhoneRecord{};
}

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

// Fields 1-6 of the form: name, phone and the four address lines.
LengthText<80>& AddressField(int k) {
    LengthText<80>* fields[] = {&PhoneBuffer.Name, &PhoneBuffer.Phone, &PhoneBuffer.Street,
                                &PhoneBuffer.City, &PhoneBuffer.State, &PhoneBuffer.Zip};
    return *fields[k - 1];
}

void DrawRecordTexts() {
    SetPen(0);
    for (int k = 1; k <= 6; ++k) {
        DrawText(152, 65 + 13 * (k - 1), TextOf(AddressField(k)));
        DrawText(72, 195 + 13 * (k - 1), TextOf(PhoneBuffer.NoteLines[k - 1]));
    }
}

// Below rather than unequal, so PgDn stops even when the book shrank or vanished under it.
void NextEntry() {
    if (CurrentRecord < PhoneCount - 1) ++CurrentRecord;
    ShowPhoneRecord(0);
}

void PreviousEntry() {
    if (CurrentRecord > 0) --CurrentRecord;
    ShowPhoneRecord(0);
}

void FirstEntry() {
    CurrentRecord = 0;
    ShowPhoneRecord(0);
}

// An empty or unreadable file has no last entry; the number stays at 0 rather than -1.
void LastEntry() {
    CurrentRecord = PhoneCount > 0 ? PhoneCount - 1 : 0;
    ShowPhoneRecord(0);
}

void ShowCalendar() {
    AppointmentCalendar();
    DrawPhoneBookScreen();
    ShowPhoneRecord(0);
}

void ShowPhoneHelp() {
    ShowHelp(4);
    WaitEvent();
    MouseButton = 0;
    KeyChar = 0;
    DrawPhoneBookScreen();
    ShowPhoneRecord(0);
}

bool HighlightStepDown() {
    if (!ExtendedKey(ScanDown) || FieldRow >= 6) return false;
    HighlightDown();
    ++FieldRow;
    return true;
}

bool HighlightStepUp() {
    if (!ExtendedKey(ScanUp) || FieldRow <= 1) return false;
    HighlightUp();
    --FieldRow;
    return true;
}

// The tests of one event, in their fixed order; a match does not stop the later tests.
AfterEvent RunPhoneBookTests() {
    AfterEvent after = AfterEvent::DrawCounter;
    if (ExtendedKey(ScanPgDn) || ClickIn(560, 580, 295, 310)) NextEntry();
    if (ExtendedKey(ScanPgUp) || ClickIn(525, 545, 295, 310)) PreviousEntry();
    if ((KeyChar == 13 && FieldRow == 2) || LeftClickIn(66, 573, 75, 88)) {
        MouseButton = 0;
        KeyChar = 0;
        Dial();
        MouseButton = 0;
        KeyChar = 0;
        DrawPhoneBookScreen();
        ShowPhoneRecord(0);
    }
    if (LetterKey('l') || ButtonClick(220, 270)) {
        ListPhoneBook();
        FieldRow = 1;
    }
    if (LetterKey('a') || ButtonClick(80, 120)) AddPhoneRecord();
    if (LetterKey('u') || ButtonClick(140, 200)) EditPhoneRecord();
    if (LetterKey('c') || ButtonClick(510, 590)) ShowCalendar();
    if (LetterKey('d') || ButtonClick(360, 420)) {
        DeletePhoneRecord();
        after = AfterEvent::WaitAgain;
    }
    if (LetterKey('f')) FindEntries();
    if (LetterKey('m') || ButtonClick(440, 490)) {
        MovePhoneRecord();
        after = AfterEvent::WaitAgain;
    }
    if (ExtendedKey(ScanHome)) FirstEntry();
    if (ExtendedKey(ScanEnd)) LastEntry();
    if (HighlightStepDown()) after = AfterEvent::WaitAgain;
    if (HighlightStepUp()) after = AfterEvent::WaitAgain;
    if (LetterKey('p') || ButtonClick(290, 340)) {
        MouseButton = 0;
        PrintMenu();
    }
    if (LetterKey('h') || ButtonClick(10, 60)) ShowPhoneHelp();
    if (KeyChar == 27 || LeftClickIn(0, 50, -1, 13)) {
        KeyChar = 0;
        MouseButton = 0;
        after = AfterEvent::Leave;
    }
    return after;
}

std::string FieldValue(int step) {
    if (step <= 6) return TextOf(AddressField(step));
    return TextOf(PhoneBuffer.NoteLines[step - 7]);
}

void StoreField(int step, const std::string& text) {
    if (step <= 6)
        SetText(AddressField(step), text);
    else
        SetText(PhoneBuffer.NoteLines[step - 7], text);
}

void EnterField(int step) {
    if (step <= 6)
        InputField(19, static_cast<uint8_t>(4 + step), 52, FieldValue(step));
    else
        InputField(9, static_cast<uint8_t>(8 + step), 62, FieldValue(step));
    StoreField(step, InputText);
}

int DigitValue(char c, int base) {
    int value = -1;
    if (c >= '0' && c <= '9') value = c - '0';
    if (base == 16 && c >= 'a' && c <= 'f') value = c - 'a' + 10;
    if (base == 16 && c >= 'A' && c <= 'F') value = c - 'A' + 10;
    return value;
}

// The target number typed into the Move dialog.
uint16_t AskMoveTarget() {
    DrawMoveQuestion(CurrentRecord + 1);
    InputField(43, 9, 40, "");
    return MoveTargetOf(InputText);
}

bool ConfirmOverwrite(uint16_t target) {
    DrawOverwriteQuestion(target);
    return AnsweredYes();
}

} // namespace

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
        CloseIfOpen();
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

void PhoneBook() {
    ShowingMatches = false;
    FieldRow = 1;
    CurrentRecord = 0;
    DrawPhoneBookScreen();
    ShowRecordCounter();
    ShowPhoneRecord(0);
    AfterEvent after = AfterEvent::DrawCounter;
    for (;;) {
        if (after == AfterEvent::DrawCounter) ShowRecordCounter();
        WaitEvent();
        after = RunPhoneBookTests();
        if (after == AfterEvent::Leave) return;
    }
}

void FieldSequence() {
    int step = 1;
    for (;;) {
        EnterField(step);
        if (InputExitScan == ScanUp)
            step = step > 1 ? step - 1 : 1;
        else if (InputExitKey == 27)
            return;
        else if (step < FieldCount)
            ++step;
    }
}

void EditPhoneRecord() {
    ShowPhoneRecord(1);
    OpenPhoneFile(PhoneFileName);
    ReadPhoneRecord(CurrentRecord);
    FieldSequence();
    SetCursorShape();
    WritePhoneRecord(CurrentRecord);
    ClosePhoneFile();
    ShowPhoneRecord(0);
    KeyChar = 0;
}

bool FindFreeEntry() {
    bool found = false;
    OpenPhoneFile(PhoneFileName);
    for (int64_t n = 0; n < PhoneCount && !found; ++n) {
        ReadPhoneRecord(n);
        // An unreadable record ends the search: the buffer would still hold another entry.
        if (IoStatus() != 0) break;
        if (PhoneBuffer.Name.Length == 0) {
            CurrentRecord = n;
            found = true;
        }
    }
    CloseIfOpen();
    return found;
}

void AddPhoneRecord() {
    if (FindFreeEntry()) {
        EditPhoneRecord();
        DrawPhoneForm();
        ShowPhoneRecord(0);
        KeyChar = 0;
        return;
    }
    ShowPhoneRecord(0);
    DrawPhoneForm();
    OpenPhoneFile(PhoneFileName);
    InputText.clear();
    EmptyPhoneBuffer();
    FieldSequence();
    SetCursorShape();
    AppendPhoneRecord();
    ClosePhoneFile();
    CurrentRecord = PhoneCount;
    DrawPhoneForm();
    ShowPhoneRecord(0);
    KeyChar = 0;
}

void DeletePhoneRecord() {
    MouseButton = 0;
    KeyChar = 0;
    DrawQuestionBox();
    DrawText(96, 120, "  DO YOU REALLY WANT TO DELETE THIS RECORD. [Y/N] ? ");
    if (AnsweredYes()) {
        OpenPhoneFile(PhoneFileName);
        EmptyPhoneBuffer();
        WritePhoneRecord(CurrentRecord);
        ClosePhoneFile();
    }
    DrawPhoneBookScreen();
    ShowPhoneRecord(0);
}

void MovePhoneRecord() {
    MouseButton = 0;
    KeyChar = 0;
    uint16_t target = AskMoveTarget();
    if (ConfirmOverwrite(target) && target >= 1 && target < PhoneCount) {
        OpenPhoneFile(PhoneFileName);
        WritePhoneRecord(target - 1);
        ClosePhoneFile();
    }
    DrawPhoneBookScreen();
    ShowPhoneRecord(0);
}

uint16_t MoveTargetOf(const std::string& text) {
    std::size_t i = text.find_first_not_of(' ');
    if (i == std::string::npos) return 0;
    bool negative = text[i] == '-';
    if (text[i] == '-' || text[i] == '+') ++i;
    int base = 10;
    if (i < text.size() && text[i] == '$') {
        base = 16;
        ++i;
    }
    if (i == text.size()) return 0;
    uint64_t value = 0;
    for (; i < text.size(); ++i) {
        int digit = DigitValue(text[i], base);
        if (digit < 0) return 0;
        value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(digit);
        if (value > 0x80000000u) return 0;
    }
    if (!negative && value > 0x7FFFFFFFu) return 0;
    uint64_t bits = negative ? (0 - value) : value;
    return static_cast<uint16_t>(bits & 0xFFFFu);
}
