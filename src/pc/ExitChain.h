// Program-end steps: registered at start, run in reverse order on every end.
#pragma once

// The program's exit codes besides the run-time error stop's error number.
constexpr int ExitQuit = 0;          // ESC on the main screen
constexpr int ExitGraphicsError = 1; // no graphics mode
constexpr int ExitCtrlBreak = 255;   // Ctrl-Break, the window's close, SIGINT or SIGTERM

void RegisterExitStep(void (*step)());
// Runs the registered steps, last registered first; each runs at most once.
void RunExitSteps();
[[noreturn]] void Halt(int exitCode);
