// paperlantern-headless: the organiser with scripted input, for tests, demos and benchmarks.
#include "app/MainScreen.h"
#include "host/Trace.h"
#include "host/headless/Script.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <sys/stat.h>

namespace {

void Usage() {
    std::fprintf(stderr,
                 "usage: paperlantern-headless [--trace FILE] [--write-log FILE] [--lpt1 DEST]\n"
                 "                             [--com1 PATH] [--com2 PATH] SCRIPT\n"
                 "       SCRIPT - reads the script from standard input\n"
                 "       --write-log FILE  one line per change of a file, for tests\n"
                 "       --lpt1, --com1, --com2 stand for PAPERLANTERN_LPT1, _COM1, _COM2\n");
}

} // namespace

int main(int argc, char** argv) {
    std::string scriptPath;
    std::string tracePath;
    std::string writeLogPath;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--trace" && i + 1 < argc) {
            tracePath = argv[++i];
        } else if (arg == "--write-log" && i + 1 < argc) {
            writeLogPath = argv[++i];
        } else if ((arg == "--lpt1" || arg == "--com1" || arg == "--com2") && i + 1 < argc) {
            // The devices are found through the environment, as in the windowed program.
            std::string variable = "PAPERLANTERN_" + arg.substr(2);
            for (char& c : variable) c = static_cast<char>(std::toupper(c));
            setenv(variable.c_str(), argv[++i], 1);
        } else if (arg == "--help") {
            Usage();
            return 0;
        } else if (arg == "--version") {
            std::printf("paperlantern-headless %s\n", PAPERLANTERN_VERSION);
            return 0;
        } else if (scriptPath.empty() && (arg == "-" || arg[0] != '-')) {
            scriptPath = arg;
        } else {
            Usage();
            return ExitBadScript;
        }
    }
    if (scriptPath.empty()) {
        Usage();
        return ExitBadScript;
    }
    std::stringstream text;
    if (scriptPath == "-") {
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
    if (!LoadScript(text.str(), error)) {
        std::fprintf(stderr, "paperlantern-headless: %s\n", error.c_str());
        return ExitBadScript;
    }
    if (!tracePath.empty()) OpenTrace(tracePath);
    if (!writeLogPath.empty() && !OpenWriteLog(writeLogPath)) {
        std::fprintf(stderr, "paperlantern-headless: cannot write %s\n", writeLogPath.c_str());
        return ExitBadScript;
    }
    RunOrganiser();
}
