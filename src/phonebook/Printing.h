// Printing phone book entries on LPT1: the print menu, the printer check and the entry layout.
#pragma once
#include "host/Host.h"

#include <cstdint>

extern PrinterChannel PrinterOut; // LPT1, open from start-up to the end
extern uint8_t PrinterStatus;     // LPT1's status from the last CheckPrinter

// Start of the program: opens LPT1 for raw output and closes it at the end.
void StartPrinter();
void PrintMenu();
// True when the printer is ready; otherwise shows the error box and waits for a key.
bool CheckPrinter();
// halting: a write error stops the program; otherwise writes are skipped while an error
// is pending.
void PrintEntry(bool halting);
