// One line of text typed or changed in place, on cells of 8 x 13 pixels.
#pragma once
#include <cstdint>
#include <string>

extern std::string InputText; // the text as edited, whichever key ended the entry
extern uint8_t InputExitKey;  // KeyEnter or KeyEsc when one ended the entry, otherwise 0
extern uint8_t InputExitScan; // ScanUp, ScanDown, ScanPgUp or ScanPgDn likewise

// Limit is one more than the characters accepted; Initial must already be on the screen.
void InputField(uint8_t col, uint8_t row, uint8_t limit, const std::string& initial);
