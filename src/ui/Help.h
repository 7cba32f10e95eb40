// Help pages: HELP.DAT read once at start-up, one page per screen shown in a grey window.
#pragma once
#include <cstdint>

void LoadHelp();
// Finds the page and draws it; the caller waits and redraws its own screen.
void ShowHelp(uint8_t page);
// Shows the page until one key or click, which is consumed.
void ShowHelpUntilEvent(uint8_t page);
