// The main screen's drawing and loop, for its tests.
#pragma once

// Runs the main screen until ESC or a click on its "ESC" field.
void MainLoop();
void DrawMainScreen();
