// The phone book's screen and its record form, and the state that the book, its list and
// printing share: which entry is on screen and which field the highlight is on.
#pragma once
#include "storage/Text.h"

#include <cstdint>

extern int64_t CurrentRecord; // 0-based number of the entry on screen
extern uint16_t FieldRow;     // 1 NAME ... 6 ZIP, the row under the red frame
extern bool ShowingMatches;   // set while find steps through its matches

// The title, desktop and bottom bars and the button bar.
void DrawPhoneBookScreen();
// The empty form: frame, arrows, field boxes and their captions.
void DrawPhoneForm();
// Reads entry CurrentRecord and draws it in the form; nothing when it cannot be read.
void ShowPhoneRecord(uint8_t noHighlight);
// "RECORD n" and "TOTAL RECORDS t" on the bottom bar.
void ShowRecordCounter();
// Fields 1-6 of PhoneBuffer: name, phone and the four address lines.
LengthText<80>& AddressField(int k);
