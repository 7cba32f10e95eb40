// paperlantern-headless: the organiser with scripted input, for tests, demos and benchmarks.
#include "app/MainScreen.h"
#include "host/headless/Script.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

namespace {

void Usage() {
    std::fprintf(stderr,
                 "usage: paperlantern-headless [--trace FILE] [--lpt1 DEST] [--com1 PATH]\n"
                 "                             [--com2 PATH] SCRIPT\n"
                 "       SCRIPT - reads the script from standard input\n"
                 "       --lpt1, --com1, --com2 stand for PAPERLANTERN_LPT1, _COM1, _COM2\n");
}

} // namespace

int main(int argc, char** argv) {
    std::string scriptPath;
    std::string tracePath;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--trace" && i + 1 < argc) {
            tracePath = argv[++i];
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
        std::ifstream in(scriptPath, std::ios::binary);
        if (!in) {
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
    RunOrganiser();
}
