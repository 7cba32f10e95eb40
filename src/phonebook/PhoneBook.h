// The phone book screen: one entry of HPHONE.dat at a time in a record form.
#pragma once
#include <cstdint>
#include <string>

extern int64_t CurrentRecord; // 0-based number of the entry on screen
extern uint16_t FieldRow;     // 1 NAME ... 6 ZIP, the row under the red frame
extern bool ShowingMatches;   // set while find steps through its matches

void PhoneBook();
void DrawPhoneBookScreen();
void DrawPhoneForm();
void ShowPhoneRecord(uint8_t noHighlight);
void ShowRecordCounter();
void EditPhoneRecord();
void AddPhoneRecord();
void DeletePhoneRecord();
void MovePhoneRecord();
// The twelve fields of PhoneBuffer typed one after another; ESC ends and keeps the text.
void FieldSequence();
// Sets CurrentRecord to the first entry with an empty name; false when there is none.
bool FindFreeEntry();
// The Move dialog's record number: blanks, a sign and "$" hexadecimal accepted, kept to
// its low 16 bits; anything else or a value beyond 31 bits gives 0.
uint16_t MoveTargetOf(const std::string& text);
