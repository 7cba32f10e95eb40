#include "phonebook/PhoneBook.h"

#include "calendar/AppointmentBook.h"
#include "phonebook/PhoneForm.h"
#include "phonebook/PhoneList.h"
#include "phonebook/Printing.h"
#include "phonebook/serial/Dialing.h"
#include "screen/Draw.h"
#include "screen/Events.h"
#include "storage/IoStatus.h"
#include "storage/Numbers.h"
#include "storage/PhoneFile.h"
#include "textentry/InputField.h"
#include "ui/ButtonRow.h"
#include "ui/Help.h"
#include "ui/Questions.h"

namespace {

constexpr int FieldCount = 12;
// Input field limits, one more than the characters they take.
constexpr uint8_t AddressFieldLimit = 52;
constexpr uint8_t NoteLineLimit = 62;
constexpr uint16_t PhoneFieldRow = 2; // the highlight's row where Enter dials
constexpr int AddressFields = 6;      // the fields before the note lines
constexpr uint8_t PhoneHelpPage = 4;

// The PHONE field, where Enter or a click dials, and the title bar's "ESC".
constexpr ButtonRow PhoneField = {"", 0, ClickField, {}, {66, 573, 75, 88}, LeftButton};
constexpr ButtonRow EscField = {"", 0, ClickField, {}, {0, 50, NoLowBound, 13}, LeftButton};

// Zeroed rather than only emptied, so a deleted entry's text does not stay in the file.
void EmptyPhoneBuffer() {
    PhoneBuffer = PhoneRecord{};
}

// The error box over the form, then the screen and the form drawn again for the entry.
void TellUnreadable() {
    ShowUnreadableRecordBox();
    DrawPhoneBookScreen();
    DrawPhoneForm();
}

// The book counted afresh, as the count the screen took last may have failed; one that
// cannot be counted now is told, and the entry shown stays.
int64_t CountBookNow() {
    const int64_t count = PhoneFileRecords(PhoneFileName);
    if (count < 0) TellUnreadable();
    return count;
}

// Below rather than unequal, so PgDn stops even when the book shrank or vanished under it.
void NextEntry() {
    if (CurrentRecord < CountBookNow() - 1) ++CurrentRecord;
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

// An empty file has no last entry; the number stays at 0 rather than -1.
void LastEntry() {
    const int64_t count = CountBookNow();
    if (count >= 0) CurrentRecord = count > 0 ? count - 1 : 0;
    ShowPhoneRecord(0);
}

void DialEntry() {
    ConsumeEvent();
    Dial();
    ConsumeEvent();
    DrawPhoneBookScreen();
    ShowPhoneRecord(0);
}

void ShowCalendar() {
    AppointmentCalendar();
    DrawPhoneBookScreen();
    ShowPhoneRecord(0);
}

void ShowPhoneHelp() {
    ShowHelpUntilEvent(PhoneHelpPage);
    DrawPhoneBookScreen();
    ShowPhoneRecord(0);
}

bool HighlightStepDown() {
    if (!ExtendedKey(ScanDown) || FieldRow >= AddressFields) return false;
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
    if (step <= AddressFields) return TextOf(AddressField(step));
    return TextOf(PhoneBuffer.NoteLines[step - AddressFields - 1]);
}

void StoreField(int step, const std::string& text) {
    if (step <= AddressFields)
        SetText(AddressField(step), text);
    else
        SetText(PhoneBuffer.NoteLines[step - AddressFields - 1], text);
}

void EnterField(int step) {
    if (step <= AddressFields)
        InputField(19, static_cast<uint8_t>(4 + step), AddressFieldLimit, FieldValue(step));
    else
        InputField(9, static_cast<uint8_t>(8 + step), NoteLineLimit, FieldValue(step));
    StoreField(step, InputText);
}

// The twelve fields of PhoneBuffer typed one after another; ESC ends and keeps the text.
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

// Reads the entry for a change; one that cannot be read whole is refused before anything is
// typed, so no edit is lost and nothing is written over it.
bool ReadEntryForChange() {
    OpenPhoneFile(PhoneFileName);
    if (ReadPhoneRecordForUpdate(CurrentRecord) != RecordState::Unreadable) return true;
    ClosePhoneFileIfOpen();
    TellUnreadable();
    return false;
}

void EditPhoneRecord() {
    ShowPhoneRecord(1);
    if (!ReadEntryForChange()) {
        ShowPhoneRecord(0);
        ConsumeEvent();
        return;
    }
    FieldSequence();
    SetCursorShape();
    WritePhoneRecord(CurrentRecord);
    ClosePhoneFile();
    ShowPhoneRecord(0);
    ConsumeEvent();
}

// Sets CurrentRecord to the first entry with an empty name; false when there is none.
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
        ConsumeEvent();
        return;
    }
    ShowPhoneRecord(0);
    DrawPhoneForm();
    OpenPhoneFile(PhoneFileName);
    InputText.clear();
    EmptyPhoneBuffer();
    FieldSequence();
    SetCursorShape();
    CurrentRecord = AppendPhoneRecord();
    ClosePhoneFile();
    DrawPhoneForm();
    ShowPhoneRecord(0);
    ConsumeEvent();
}

void DeletePhoneRecord() {
    ConsumeEvent();
    if (AskDeleteRecord()) {
        OpenPhoneFile(PhoneFileName);
        EmptyPhoneBuffer();
        WritePhoneRecord(CurrentRecord);
        ClosePhoneFile();
    }
    DrawPhoneBookScreen();
    ShowPhoneRecord(0);
}

void MovePhoneRecord() {
    ConsumeEvent();
    const uint16_t target = MoveTargetOf(AskMoveTarget(CurrentRecord + 1));
    // The entry is read again: what the screen last read may have failed or be stale.
    const bool confirmed = ConfirmOverwrite(target) && target >= 1;
    const int64_t count = confirmed ? CountBookNow() : 0;
    if (confirmed && target < count && ReadEntryForChange()) {
        WritePhoneRecord(target - 1);
        ClosePhoneFile();
    }
    DrawPhoneBookScreen();
    ShowPhoneRecord(0);
}

// The tests of one event, in their fixed order; a match does not stop the later tests.
// showCounter is cleared by the tests after which the record counter is not redrawn.
Next HandlePhoneBookEvent(bool& showCounter) {
    showCounter = true;
    if (ExtendedKey(ScanPgDn) || Clicked(FormArrows[NextEntryArrow])) NextEntry();
    if (ExtendedKey(ScanPgUp) || Clicked(FormArrows[PreviousEntryArrow])) PreviousEntry();
    if ((KeyChar == KeyEnter && FieldRow == PhoneFieldRow) || Clicked(PhoneField)) DialEntry();
    if (Pressed(PhoneButtons[ListButton])) {
        ListPhoneBook();
        FieldRow = 1;
    }
    if (Pressed(PhoneButtons[AddButton])) AddPhoneRecord();
    if (Pressed(PhoneButtons[UpdateButton])) EditPhoneRecord();
    if (Pressed(PhoneButtons[CalendarButton])) ShowCalendar();
    if (Pressed(PhoneButtons[DeleteButton])) {
        DeletePhoneRecord();
        showCounter = false;
    }
    if (LetterKey('f')) FindEntries();
    if (Pressed(PhoneButtons[MoveButton])) {
        MovePhoneRecord();
        showCounter = false;
    }
    if (ExtendedKey(ScanHome)) FirstEntry();
    if (ExtendedKey(ScanEnd)) LastEntry();
    if (HighlightStepDown()) showCounter = false;
    if (HighlightStepUp()) showCounter = false;
    if (Pressed(PhoneButtons[PrintButton])) {
        MouseButton = 0;
        PrintMenu();
    }
    if (Pressed(PhoneButtons[HelpButton])) ShowPhoneHelp();
    if (KeyChar != KeyEsc && !Clicked(EscField)) return Next::Stay;
    ConsumeEvent();
    return Next::Leave;
}

} // namespace

void PhoneBook() {
    ShowingMatches = false;
    FieldRow = 1;
    CurrentRecord = 0;
    DrawPhoneBookScreen();
    ShowRecordCounter();
    ShowPhoneRecord(0);
    bool showCounter = true;
    for (;;) {
        if (showCounter) ShowRecordCounter();
        WaitEvent();
        if (HandlePhoneBookEvent(showCounter) == Next::Leave) return;
    }
}
