// Entering the 640x350, 16-colour graphics mode, and leaving it on every way out.
#pragma once

// Returns only with the graphics mode on; otherwise ends the program with exit code 1.
void StartGraphics();
// Prints name, ": " and the text of the latest graphics error, then ends with exit code 1.
[[noreturn]] void GraphicsErrorExit(const char* name);
// Leaves graphics mode; runs at every end of the program.
void GraphicsExitHook();
