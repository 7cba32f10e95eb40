#include "storage/IoStatus.h"

#include "pc/Console.h"
#include "pc/ExitChain.h"

#include <cstdio>
#include <string>

uint16_t PendingIoError = 0;

uint16_t IoStatus() {
    uint16_t code = PendingIoError;
    PendingIoError = 0;
    return code;
}

void NoteIoError(int code) {
    if (code != 0 && PendingIoError == 0) PendingIoError = static_cast<uint16_t>(code);
}

void HaltOnIoError(const char* where) {
    if (PendingIoError != 0) RunTimeErrorStop(PendingIoError, where);
}

void RunTimeErrorStop(int code, const char* where) {
    char number[8];
    std::snprintf(number, sizeof number, "%03d", code % 1000);
    // The exit steps leave graphics mode first, so the report lands on the text screen.
    RunExitSteps();
    ConsoleWriteLine(std::string("Runtime error ") + number + " at " + where + ".");
    Halt(code);
}
