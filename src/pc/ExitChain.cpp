#include "pc/ExitChain.h"

#include "host/Host.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

std::vector<void (*)()>& ExitSteps() {
    static std::vector<void (*)()> steps;
    return steps;
}

} // namespace

void RegisterExitStep(void (*step)()) {
    ExitSteps().push_back(step);
}

void RunExitSteps() {
    auto& steps = ExitSteps();
    // A step that halts again only ends the chain early; every step runs at most once.
    while (!steps.empty()) {
        auto step = steps.back();
        steps.pop_back();
        step();
    }
}

void Halt(int exitCode) {
    RunExitSteps();
    std::fflush(stdout);
    HostExit(exitCode);
}
