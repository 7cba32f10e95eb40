// Printing phone book entries on LPT1: the print menu, the printer check and the entry layout.
#pragma once

// Start of the program: LPT1 for raw output, its printer chosen at the first print, closed at
// the end.
void StartPrinter();
void PrintMenu();
