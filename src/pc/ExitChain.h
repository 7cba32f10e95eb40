// Program-end steps: registered at start, run in reverse order on every end.
#pragma once

void RegisterExitStep(void (*step)());
// Runs the registered steps, last registered first; each runs at most once.
void RunExitSteps();
[[noreturn]] void Halt(int exitCode);
