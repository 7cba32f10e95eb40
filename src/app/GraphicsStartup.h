// Entering the 640x350, 16-colour graphics mode, and leaving it on every way out.
#pragma once

// Returns only with the graphics mode on; otherwise ends the program with exit code 1.
void StartGraphics();
