// The one error model of all file work: one pending error code. Silent operations leave
// their error pending; halting ones stop the program when an error is pending after them.
#pragma once
#include <cstdint>

// 0 none; otherwise the DOS code (2, 3, 4, 5) or the run-time code (100, 101, 103 ...).
extern uint16_t PendingIoError;

// Returns the pending error and clears it.
uint16_t IoStatus();
// Leaves code pending unless an earlier error already is.
void NoteIoError(int code);
// Halting check: stops the program when an error is pending.
void HaltOnIoError(const char* where);
// Leaves graphics mode, prints "Runtime error NNN at WHERE." on the text screen (and, with
// the reason and the data directory, on the error stream) and ends with the code.
[[noreturn]] void RunTimeErrorStop(int code, const char* where);
