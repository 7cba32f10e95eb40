// paperlantern: the organiser in a window.
#include "app/MainScreen.h"
#include "backends/posix/DataDirectory.h"

#include <cstdio>
#include <string>
#include <string_view>
#include <sysexits.h>

namespace {

// The caller picks the stream: --help prints to standard output, while a bad argument prints to
// standard error, after its own message.
void Usage(FILE* out) {
    std::fputs(
        "usage: paperlantern [--data-dir DIR] [--help | --version]\n"
        "\n"
        "Runs the organiser in a window of its own. F11 or Alt+Enter switches full\n"
        "screen on and off; F12 saves the screen as paperlantern-DATE-TIME.png in\n"
        "the data directory.\n"
        "\n"
        "Options:\n"
        "  --data-dir DIR  keep the organiser's files in DIR (made when missing)\n"
        "  --help          show this text\n"
        "  --version       show the version\n"
        "\n"
        "Environment:\n"
        "  PAPERLANTERN_DATA=DIR      the data directory when --data-dir is not given;\n"
        "                             without either: $XDG_DATA_HOME/paperlantern, where\n"
        "                             XDG_DATA_HOME defaults to $HOME/.local/share\n"
        "  PAPERLANTERN_SCALE=N       open the window at 640N x 480N pixels (1-8; 2 when unset)\n"
        "  PAPERLANTERN_SOUND=off     silence the speaker\n"
        "  PAPERLANTERN_SCREENSHOT_RAW=1  F12 saves the screen's own 640 x 350 pixels\n"
        "  PAPERLANTERN_LPT1=DEST     where printing goes: cups, cups:PRINTER, a printer\n"
        "                             device or a file (unset: the CUPS default printer,\n"
        "                             else /dev/lp0)\n"
        "  PAPERLANTERN_COM1=PATH     the serial device of COM1 (unset: /dev/ttyS0);\n"
        "  PAPERLANTERN_COM2=PATH     of COM2 (/dev/ttyS1), and so on to COM4\n"
        "  SDL_VIDEODRIVER, SDL_RENDER_DRIVER  the display and renderer SDL uses\n"
        "  LIBGL_ALWAYS_SOFTWARE=1    take OpenGL as drawn in software: SDL's own renderer\n"
        "                             is used instead\n"
        "\n"
        "Exit status: 0 after Quit, 1 when graphics cannot start, 64 for a bad option,\n"
        "73 when the data directory cannot be made or entered, 75 when another organiser\n"
        "is using it, 255 after Ctrl-Break or the window's close, otherwise the number of\n"
        "the run-time error that stopped it.\n",
        out);
}

} // namespace

// Arguments are taken from left to right, and the first --help, --version or bad one ends the
// program before any directory is chosen or made.
int main(int argc, char** argv) {
    // Null means that no directory was given on the command line. If the option is repeated, the
    // last one wins.
    const char* dataDirectory = nullptr;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help") {
            Usage(stdout);
            return 0;
        }
        if (arg == "--version") {
            std::printf("paperlantern %s\n", PAPERLANTERN_VERSION);
            return 0;
        }
        // The bound is tested before argv[i + 1] is dereferenced, since argv[argc] is null. The
        // ++i consumes the directory, so it is not read as an option itself: "--data-dir --help"
        // names a directory called --help.
        if (arg == "--data-dir" && i + 1 < argc && *argv[i + 1] != '\0') {
            dataDirectory = argv[++i];
        } else {
            // An option without a directory, or with an empty one, lands here too. The temporary
            // string lives until fprintf returns, so its c_str() stays valid for the call.
            std::fprintf(stderr, "paperlantern: %s\n",
                         arg == "--data-dir" ? "--data-dir needs a directory"
                                             : ("unknown argument " + std::string(arg)).c_str());
            Usage(stderr);
            return EX_USAGE;
        }
    }
    std::string error;
    // This has to come before RunOrganiser, because start-up opens its data files by bare names
    // such as Hnote.dat.
    if (!EnterDataDirectory(ChooseDataDirectory(dataDirectory, DataDirectoryDefault::XdgDataHome),
                            error)) {
        std::fprintf(stderr, "paperlantern: %s\n", error.c_str());
        return ExitDataDirectoryUnusable;
    }
    // RunOrganiser is declared noreturn, so no return statement follows it.
    RunOrganiser();
}
