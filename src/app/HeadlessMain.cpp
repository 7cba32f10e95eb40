// paperlantern-headless: the organiser with scripted input, for tests, demos and benchmarks.
#include "app/MainScreen.h"
#include "backends/headless/Script.h"
#include "backends/posix/DataDirectory.h"
#include "host/Faults.h"
#include "host/Trace.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <sys/stat.h>

namespace {

// The caller picks the stream: standard output when help was asked for, the error stream after a
// mistake on the command line.
void Usage(FILE* out) {
    std::fputs("usage: paperlantern-headless [--data-dir DIR] [--trace FILE] [--write-log FILE]\n"
               "                             [--lpt1 DEST] [--com1 PATH] [--com2 PATH] SCRIPT\n"
               "       paperlantern-headless --help | --version\n"
               "\n"
               "Runs the organiser without a window on the keys and checks of SCRIPT (- reads it\n"
               "from standard input), in the current directory unless a data directory is named.\n"
               "\n"
               "Options:\n"
               "  --data-dir DIR    keep the organiser's files in DIR (made when missing)\n"
               "  --trace FILE      write what the program draws, sounds and waits for to FILE\n"
               "  --write-log FILE  one line per change of a file, for tests\n"
               "  --lpt1 DEST       stands for PAPERLANTERN_LPT1\n"
               "  --com1 PATH       stands for PAPERLANTERN_COM1\n"
               "  --com2 PATH       stands for PAPERLANTERN_COM2\n"
               "  --help            show this text\n"
               "  --version         show the version\n"
               "File names on the command line are taken from where the driver is started.\n"
               "\n"
               "Environment:\n"
               "  PAPERLANTERN_DATA=DIR   the data directory when --data-dir is not given\n"
               "  PAPERLANTERN_LPT1=DEST  where printing goes: cups, cups:PRINTER, a printer\n"
               "                          device or a file (unset: the CUPS default printer,\n"
               "                          else /dev/lp0)\n"
               "  PAPERLANTERN_COM1=PATH  the serial device of COM1 (unset: /dev/ttyS0);\n"
               "  PAPERLANTERN_COM2=PATH  of COM2 (/dev/ttyS1), and so on to COM4\n"
               "  PAPERLANTERN_FAULT=FORMS  for tests: faults from the start, as the script's\n"
               "                          fault command takes them (\"write 3 eio; kill 5\")\n"
               "  PAPERLANTERN_FAULT_COUNTS=FILE  for tests: the file calls of each kind, written\n"
               "                          to FILE at the end\n"
               "\n"
               "Exit status: the organiser's own (0 after Quit, 255 after Ctrl-Break, the number\n"
               "of a run-time error that stopped it), 64 for a bad script or option, 70 when the\n"
               "script ends while the program waits for input, 71 when an expect fails, 73 when\n"
               "the data directory cannot be made or entered, 74 when the trace or write log\n"
               "cannot be written, 75 when another organiser is using the data directory.\n",
               out);
}

// A file named on the command line, as seen from where the driver was started: the program
// changes into the data directory before it opens it.
std::string FromStartDirectory(const std::string& path) {
    // An empty path means the option was not given and must stay empty, because main tests for
    // that later. A lone - is not turned into a file of that name.
    if (path.empty() || path == "-") return path;
    std::error_code failed;
    // The path is completed without needing the file to exist: started in /work, out/t.log becomes
    // /work/out/t.log. If the current directory cannot be found, the path is used as typed.
    const std::filesystem::path absolute = std::filesystem::absolute(path, failed);
    return failed ? path : absolute.string();
}

// A printer destination is a CUPS name or a path.
std::string PrinterFromStartDirectory(const std::string& destination) {
    // Only the exact word cups or the prefix cups: marks a CUPS name. Something like cups.txt is a
    // path and is completed as one.
    if (destination == "cups" || destination.starts_with("cups:")) return destination;
    return FromStartDirectory(destination);
}

} // namespace

// The order matters: options and script are read while the start directory is still current, the
// output paths are made absolute, and only then does the program change into the data directory
// and open its outputs.
int main(int argc, char** argv) {
    std::string scriptPath;
    std::string tracePath;
    std::string writeLogPath;
    const char* dataDirectory = nullptr;
    // Arguments act in the order given, so --help or --version ends the run as soon as it is
    // reached, even if a wrong argument follows.
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // An option that takes a value matches only when another argument follows. As the last
        // word, --trace falls through to the final branch and is reported as unknown.
        if (arg == "--trace" && i + 1 < argc) {
            tracePath = argv[++i];
        } else if (arg == "--write-log" && i + 1 < argc) {
            writeLogPath = argv[++i];
        } else if (arg == "--data-dir" && i + 1 < argc && *argv[i + 1] != '\0') {
            // Keeping the bare pointer is enough, as the argv strings last as long as the program.
            // It stays null when the option is absent, which leaves the choice to
            // ChooseDataDirectory.
            dataDirectory = argv[++i];
        } else if ((arg == "--lpt1" || arg == "--com1" || arg == "--com2") && i + 1 < argc) {
            // The devices are found through the environment, as in the windowed program.
            std::string variable = "PAPERLANTERN_" + arg.substr(2);
            // --com1 loses its two dashes and becomes PAPERLANTERN_COM1; the prefix is in capitals
            // already and is not changed.
            for (char& c : variable) c = static_cast<char>(std::toupper(c));
            // Only the printer may be a CUPS name; the serial ports are plain paths. Both are
            // completed here, while the start directory is still current.
            const std::string value = arg == "--lpt1" ? PrinterFromStartDirectory(argv[++i])
                                                      : FromStartDirectory(argv[++i]);
            // The final 1 overwrites an existing variable, so the option wins over the
            // environment.
            setenv(variable.c_str(), value.c_str(), 1);
        } else if (arg == "--help") {
            Usage(stdout);
            return 0;
        } else if (arg == "--version") {
            std::printf("paperlantern-headless %s\n", PAPERLANTERN_VERSION);
            return 0;
        } else if (scriptPath.empty() && (arg == "-" || arg[0] != '-')) {
            // Only one script is taken: a second name finds scriptPath filled and ends as an
            // unknown argument. An empty argument gets in here but leaves scriptPath empty, so it
            // counts as no script named.
            scriptPath = arg;
        } else {
            // The joined message is a temporary string that lives until the whole call is done, so
            // its c_str() is still valid while it is printed.
            std::fprintf(stderr, "paperlantern-headless: %s\n",
                         arg == "--data-dir" ? "--data-dir needs a directory"
                                             : ("unknown argument " + arg).c_str());
            Usage(stderr);
            return ExitBadScript;
        }
    }
    if (scriptPath.empty()) {
        std::fputs("paperlantern-headless: no script named\n", stderr);
        Usage(stderr);
        return ExitBadScript;
    }
    std::stringstream text;
    if (scriptPath == "-") {
        // Empty input sets the fail bit on text, but text.str() still returns an empty string,
        // which is left to LoadScript to judge.
        text << std::cin.rdbuf();
    } else {
        struct stat info {};
        std::ifstream in(scriptPath, std::ios::binary);
        // A directory opens as a stream that reads nothing; it is no script.
        if (!in || stat(scriptPath.c_str(), &info) != 0 || S_ISDIR(info.st_mode)) {
            std::fprintf(stderr, "paperlantern-headless: cannot read %s\n", scriptPath.c_str());
            return ExitBadScript;
        }
        text << in.rdbuf();
    }
    std::string error;
    // Faults are armed before the data directory is entered, so they are in place before the
    // organiser starts.
    if (!ArmFaultsFromEnvironment(error)) {
        std::fprintf(stderr, "paperlantern-headless: PAPERLANTERN_FAULT: %s\n", error.c_str());
        return ExitBadScript;
    }
    if (!LoadScript(text.str(), error)) {
        std::fprintf(stderr, "paperlantern-headless: %s\n", error.c_str());
        return ExitBadScript;
    }
    // This has to come before EnterDataDirectory. Afterwards a relative name would be completed
    // from the data directory instead of the start directory.
    const std::string traceFile = FromStartDirectory(tracePath);
    const std::string writeLogFile = FromStartDirectory(writeLogPath);
    if (!EnterDataDirectory(
            ChooseDataDirectory(dataDirectory, DataDirectoryDefault::CurrentDirectory), error)) {
        std::fprintf(stderr, "paperlantern-headless: %s\n", error.c_str());
        return ExitDataDirectoryUnusable;
    }
    // An empty name means no trace was asked for. Opening it this late means that a bad script or
    // an unusable data directory leaves no trace file behind.
    if (!traceFile.empty()) OpenTrace(traceFile);
    if (!writeLogFile.empty() && !OpenWriteLog(writeLogFile)) {
        std::fprintf(stderr, "paperlantern-headless: cannot write %s\n", writeLogPath.c_str());
        return ExitBadScript;
    }
    // Control does not come back: RunOrganiser ends in Halt, which sets the exit status, so main
    // needs no return here.
    RunOrganiser();
}
