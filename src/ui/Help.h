// Help pages: HELP.DAT read once at start-up, one page per screen shown in a grey window.
#pragma once
#include <cstdint>

constexpr int HelpBufferSize = 5001;

extern uint8_t HelpBuffer[HelpBufferSize];
extern int HelpLength; // bytes of HelpBuffer that hold loaded text
extern uint16_t HelpPos;

void LoadHelp();
// Finds the page and draws it; the caller waits and redraws its own screen.
void ShowHelp(uint8_t page);
void FindHelpPage(uint8_t page);
void DrawHelpPage();
