// paperlantern-headless: the organiser with scripted input, for tests, demos and benchmarks.
#include "platform/headless/Script.h"
#include "shell/MainScreen.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

namespace {

void Usage() {
    std::fprintf(stderr, "usage: paperlantern-headless [--trace FILE] SCRIPT\n"
                         "       SCRIPT - reads the script from standard input\n");
}

} // namespace

int main(int argc, char** argv) {
    std::string scriptPath;
    std::string tracePath;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // As the last argument, --trace has no file to take and falls through to the usage
        // message.
        if (arg == "--trace" && i + 1 < argc) {
            tracePath = argv[++i];
        } else if (arg == "--help") {
            Usage();
            return 0;
        } else if (arg == "--version") {
            std::printf("paperlantern-headless %s\n", PAPERLANTERN_VERSION);
            // The first path wins and a second one is a usage error. A lone "-" is allowed through
            // as standard input, while other words starting with "-" are rejected as unknown
            // options. An empty argument also gets in here but leaves scriptPath empty, so the
            // check after the loop catches it.
            return 0;
        } else if (scriptPath.empty() && (arg == "-" || arg[0] != '-')) {
            scriptPath = arg;
        } else {
            Usage();
            return 64;
        }
    }
    if (scriptPath.empty()) {
        Usage();
        return 64;
    }
    std::stringstream text;
    if (scriptPath == "-") {
        text << std::cin.rdbuf();
    } else {
        // Binary mode hands LoadScript the line endings exactly as stored.
        std::ifstream in(scriptPath, std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "paperlantern-headless: cannot read %s\n", scriptPath.c_str());
            return 64;
        }
        text << in.rdbuf();
    }
    std::string error;
    if (!LoadScript(text.str(), error)) {
        std::fprintf(stderr, "paperlantern-headless: %s\n", error.c_str());
        return 64;
    }
    // Reached only with a script that loaded; a bad one has already returned 64.
    if (!tracePath.empty()) OpenTrace(tracePath);
    RunOrganiser();
}
