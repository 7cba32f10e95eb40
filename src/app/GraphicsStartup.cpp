#include "app/GraphicsStartup.h"

#include "host/Host.h"
#include "pc/Console.h"
#include "pc/ExitChain.h"
#include "pc/Graphics.h"

#include <cerrno>
#include <cstdio>
#include <string>

namespace {

bool GraphicsOn = false;
int LatestError = 0;

// Leaves graphics mode; runs at every end of the program.
void GraphicsExitHook() {
    if (!GraphicsOn) return;
    GraphicsOn = false;
    CloseDisplay();
    ConsoleUseGraphics(false);
}

// Prints name, ": " and the text of the latest graphics error, then ends with exit code 1.
[[noreturn]] void GraphicsErrorExit(const char* name) {
    const std::string message = std::string(name) + ": " + GraphicsErrorText(LatestError);
    ConsoleWriteLine(message);
    // The text screen is standard output; a launcher shows only the error stream, and there
    // the display's own reason goes with it.
    const char* detail = DisplayErrorDetail();
    const bool detailed = detail != nullptr && *detail != '\0';
    std::fprintf(stderr, "%s: %s%s%s\n", program_invocation_short_name, message.c_str(),
                 detailed ? ": " : "", detailed ? detail : "");
    Halt(ExitGraphicsError);
}

} // namespace

void StartGraphics() {
    RegisterExitStep(GraphicsExitHook);
    // The display drivers and the glyphs are built into the program: nothing to register.
    ClearFramebuffer();
    LatestError = OpenDisplay();
    if (LatestError != 0) GraphicsErrorExit("Graphics error");
    GraphicsOn = true;
    ConsoleUseGraphics(true);
}
