// paperlantern: the organiser in a window.
#include "app/MainScreen.h"

#include <cstdio>
#include <cstring>
#include <sysexits.h>

namespace {

void Usage(FILE* out) {
    std::fprintf(
        out, "usage: paperlantern [--help | --version]\n"
             "\n"
             "Runs the organiser in a window of its own. F11 or Alt+Enter switches full\n"
             "screen on and off; F12 saves the screen as paperlantern-DATE-TIME.png in\n"
             "the current directory.\n"
             "\n"
             "Environment:\n"
             "  PAPERLANTERN_SCALE=N  open the window at 640N x 480N pixels (1-8; 2 when unset)\n");
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        Usage(stdout);
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("paperlantern %s\n", PAPERLANTERN_VERSION);
        return 0;
    }
    if (argc > 1) {
        Usage(stderr);
        return EX_USAGE;
    }
    RunOrganiser();
}
