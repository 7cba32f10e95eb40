// Printing phone book entries on LPT1: the print menu, the printer check and the entry layout.
#pragma once

// Start of the program: opens LPT1 for raw output and closes it at the end.
void StartPrinter();
void PrintMenu();
