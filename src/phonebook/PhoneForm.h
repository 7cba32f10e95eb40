// The phone book's screen and its record form, and the state that the book, its list and
// printing share: which entry is on screen and which field the highlight is on.
#pragma once
#include "storage/Text.h"
#include "ui/ButtonRow.h"

#include <cstdint>

extern int64_t CurrentRecord; // 0-based number of the entry on screen
extern uint16_t FieldRow;     // 1 NAME ... 6 ZIP, the row under the red frame
extern bool ShowingMatches;   // set while find steps through its matches

enum PhoneButton {
    HelpButton,
    AddButton,
    UpdateButton,
    ListButton,
    PrintButton,
    DeleteButton,
    MoveButton,
    CalendarButton
};
// The button bar, as the screen draws it and the book tests it.
extern const ButtonRow PhoneButtons[8];

enum FormArrow { PreviousEntryArrow, NextEntryArrow };
// The arrows at the form's bottom right corner.
extern const ButtonRow FormArrows[2];

// The title, desktop and bottom bars and the button bar.
void DrawPhoneBookScreen();
// The empty form: frame, arrows, field boxes and their captions.
void DrawPhoneForm();
// Reads entry CurrentRecord and draws it in the form, as far as it could be read; nothing
// when the book has no such entry.
void ShowPhoneRecord(uint8_t noHighlight);
// "RECORD n" and "TOTAL RECORDS t" on the bottom bar.
void ShowRecordCounter();
// Fields 1-6 of PhoneBuffer: name, phone and the four address lines.
LengthText<80>& AddressField(int k);
