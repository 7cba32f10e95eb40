#include "phonebook/PhoneBook.h"

#include "calendar/AppointmentBook.h"
#include "phonebook/PhoneForm.h"
#include "phonebook/PhoneList.h"
#include "phonebook/Printing.h"
#include "phonebook/serial/Dialing.h"
#include "pc/Graphics.h"
#include "ui/Help.h"
#include "screen/Screen.h"
#include "storage/IoStatus.h"
#include "storage/Numbers.h"
#include "storage/PhoneFile.h"
#include "storage/Settings.h"
#include "textentry/InputField.h"

namespace {

// What the event loop does once every test has seen the event.
enum class AfterEvent { DrawCounter, WaitAgain, Leave };

constexpr int FieldCount = 12;

bool ButtonClick(int x1, int x2) {
    return LeftClickIn(x1, x2, 13, 35);
}

// Zeroed rather than only emptied, so a deleted entry's text does not stay in the file.
void EmptyPhoneBuffer() {
    PhoneBuffer = PhoneRecord{};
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

void FieldSequence() {
    int step = 1;
    for (;;) {
        EnterField(step);
        if (InputExitScan == ScanUp)
            step = step > 1 ? step - 1 : 1;
        else if (InputExitKey == KeyEsc)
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
    ClosePhoneFileIfOpen();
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

// The tests of one event, in their fixed order; a match does not stop the later tests.
AfterEvent RunPhoneBookTests() {
    AfterEvent after = AfterEvent::DrawCounter;
    if (ExtendedKey(ScanPgDn) || ClickIn(560, 580, 295, 310)) NextEntry();
    if (ExtendedKey(ScanPgUp) || ClickIn(525, 545, 295, 310)) PreviousEntry();
    if ((KeyChar == KeyEnter && FieldRow == 2) || LeftClickIn(66, 573, 75, 88)) {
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
    if (KeyChar == KeyEsc || LeftClickIn(0, 50, NoLowBound, 13)) {
        KeyChar = 0;
        MouseButton = 0;
        after = AfterEvent::Leave;
    }
    return after;
}

} // namespace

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
