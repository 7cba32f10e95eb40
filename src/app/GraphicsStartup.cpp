#include "app/GraphicsStartup.h"

#include "pc/Console.h"
#include "host/Host.h"
#include "pc/ExitChain.h"
#include "pc/Graphics.h"

#include <cstdio>
#include <string>

namespace {

bool GraphicsOn = false;
int LatestError = 0;

} // namespace

void GraphicsExitHook() {
    if (!GraphicsOn) return;
    GraphicsOn = false;
    CloseDisplay();
    ConsoleUseGraphics(false);
}

void GraphicsErrorExit(const char* name) {
    ConsoleWriteLine(std::string(name) + ": " + GraphicsErrorText(LatestError));
    const char* detail = DisplayErrorDetail();
    if (detail != nullptr && *detail != '\0') std::fprintf(stderr, "%s\n", detail);
    Halt(1);
}

void StartGraphics() {
    RegisterExitStep(GraphicsExitHook);
    // The display drivers and the glyphs are built into the program: nothing to register.
    ClearFramebuffer();
    LatestError = OpenDisplay();
    if (LatestError != 0) GraphicsErrorExit("Graphics error");
    GraphicsOn = true;
    ConsoleUseGraphics(true);
}
