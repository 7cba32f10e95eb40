// The help text as loaded and the page search, for the help screen's tests.
#pragma once
#include <cstdint>

constexpr int HelpBufferSize = 5001;

extern uint8_t HelpBuffer[HelpBufferSize]; // HELP.DAT as loaded, '$' starting each page
extern int HelpLength;                     // bytes of HelpBuffer that hold loaded text
extern uint16_t HelpPos;                   // where the page being drawn goes on

void FindHelpPage(uint8_t page);
void DrawHelpPage();
