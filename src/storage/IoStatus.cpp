#include "storage/IoStatus.h"

#include "host/Host.h"
#include "pc/Console.h"
#include "pc/ExitChain.h"

#include <cerrno>
#include <cstdio>
#include <string>

uint16_t PendingIoError = 0;

namespace {

// Run-time codes the host's DOS errors do not name.
constexpr int DosFileNotOpenForInput = 104;
constexpr int DosFileNotOpenForOutput = 105;
constexpr int DosInvalidNumber = 106;

const char* IoErrorText(int code) {
    switch (code) {
    case DosFileNotFound: return "file not found";
    case DosPathNotFound: return "path not found";
    case DosTooManyOpenFiles: return "too many open files";
    case DosAccessDenied: return "access denied";
    case DosReadPastEnd: return "read past end of file";
    case DosDiskFull: return "disk full";
    case DosFileNotOpen: return "file not open";
    case DosFileNotOpenForInput: return "file not open for input";
    case DosFileNotOpenForOutput: return "file not open for output";
    case DosInvalidNumber: return "invalid number in a text file";
    default: return "input/output error";
    }
}

} // namespace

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
    // The text screen may be no terminal at all (a launcher's window): the reason and the
    // directory go to the error stream too.
    std::fprintf(stderr, "%s: Runtime error %s at %s: %s, in the data directory %s\n",
                 program_invocation_short_name, number, where, IoErrorText(code),
                 DataDirectoryName().c_str());
    Halt(code);
}
