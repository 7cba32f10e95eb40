#include "app/GraphicsStartup.h"

#include "host/Host.h"
#include "pc/Console.h"
#include "pc/ExitChain.h"
#include "pc/Graphics.h"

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
    ConsoleWriteLine(std::string(name) + ": " + GraphicsErrorText(LatestError));
    const char* detail = DisplayErrorDetail();
    if (detail != nullptr && *detail != '\0') std::fprintf(stderr, "%s\n", detail);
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
