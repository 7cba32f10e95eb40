// The program's spine: start-up, the main screen and its loop, the time popup and the
// desktop pattern keys.
#pragma once
#include <string>

// The program's entry: start-up, the start-up displays, the main loop; ends the program.
[[noreturn]] void RunOrganiser();
void StartUp();
void MainLoop();
void DrawMainScreen();
void DrawMenuBar();
void ShowTime();
std::string TwoDigits(int n);
// "   INFORMATION" on a light-grey title bar, above the vital statistics.
void DrawInformationTitle();
