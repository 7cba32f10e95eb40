// The source tree's include graph: every include points to a lower layer or to the same
// directory, and no files include each other in a circle.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The layers from the bottom up; a directory may include its own files and those of any
// layer below it. Modules that build on one another are layers of their own.
const std::map<std::string, int> LayerOf = {
    {"host", 0},       // the contract with the host back ends: devices, files, faults, trace
    {"text", 1},       // UTF-8, ASCII, code page 437 and the fit of any text into it
    {"pc", 2},         // the emulated PC: graphics page, console, keyboard, clock
    {"storage", 3},    // record and settings files
    {"model", 4},      // items, the module table, UIDs, records to items and back, the agenda
    {"screen", 5},     // drawing primitives and the event routines
    {"textentry", 6},  // the editor and the line input field
    {"ui", 7},         // the screen kit: frame, buttons, questions, help, text cells
    {"calendar", 8},   // dates, month grid, appointment book
    {"lists", 8},      // the fifteen-slot lists
    {"calculator", 8}, // the calculator
    {"setup", 8},      // the setup menu
    {"exchange", 8},   // the open formats: vCard, CSV, iCalendar
    {"notes", 9},      // note pad and journal (their date lines come from the calendar)
    {"phonebook/serial", 9},
    {"phonebook", 10},      // the phone book (it opens the calendar)
    {"backends/posix", 11}, // the back ends build on the emulated PC
    {"backends/sdl", 11},
    {"backends/headless", 11},
    {"backends/command", 11}, // the data tool's: the clock, no screen
    {"app", 12},              // start-up, main loop and the organiser's two entry points
    {"datatool", 12},         // the data tool's commands and its entry point
};

std::string Directory(const std::string& path) {
    return fs::path(path).parent_path().generic_string();
}

struct SourceFile {
    std::string Path; // relative to src/
    std::vector<std::string> Includes;
};

std::vector<SourceFile> ReadTree() {
    const fs::path root = fs::path(SOURCE_DIR) / "src";
    const std::regex include(R"re(^\s*#\s*include\s+"([^"]+)")re");
    std::vector<SourceFile> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const std::string ext = entry.path().extension().string();
        if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
        SourceFile file{fs::relative(entry.path(), root).generic_string(), {}};
        std::ifstream in(entry.path());
        std::smatch match;
        for (std::string line; std::getline(in, line);)
            if (std::regex_search(line, match, include)) file.Includes.push_back(match[1]);
        files.push_back(file);
    }
    return files;
}

TEST(Layers, EveryDirectoryHasALayer) {
    for (const SourceFile& file : ReadTree())
        EXPECT_TRUE(LayerOf.count(Directory(file.Path)) == 1) << file.Path;
}

TEST(Layers, IncludesPointDownOrWithinTheirDirectory) {
    for (const SourceFile& file : ReadTree()) {
        const std::string from = Directory(file.Path);
        for (const std::string& included : file.Includes) {
            const std::string to = Directory(included);
            if (to == from || LayerOf.count(from) == 0 || LayerOf.count(to) == 0) continue;
            EXPECT_LT(LayerOf.at(to), LayerOf.at(from))
                << file.Path << " includes " << included << ", a layer at or above its own";
        }
    }
}

TEST(Layers, NoFilesIncludeEachOtherInACircle) {
    std::map<std::string, std::vector<std::string>> edges;
    // A source file stands with its header and its private header as one unit, so a header
    // including a file whose source includes the header back is a circle too.
    auto unitOf = [](const std::string& path) {
        std::string unit = fs::path(path).replace_extension(".h").generic_string();
        const std::string internal = "Internal.h";
        if (unit.size() > internal.size() &&
            unit.compare(unit.size() - internal.size(), internal.size(), internal) == 0)
            unit.replace(unit.size() - internal.size(), internal.size(), ".h");
        return unit;
    };
    for (const SourceFile& file : ReadTree()) {
        const std::string unit = unitOf(file.Path);
        for (const std::string& included : file.Includes)
            if (unitOf(included) != unit) edges[unit].push_back(unitOf(included));
    }
    std::map<std::string, int> state; // 1 on the path being walked, 2 done
    std::vector<std::string> path;
    std::function<void(const std::string&)> walk = [&](const std::string& node) {
        state[node] = 1;
        path.push_back(node);
        for (const std::string& next : edges[node]) {
            if (state[next] == 1) {
                std::string circle;
                for (const std::string& step : path) circle += step + " -> ";
                ADD_FAILURE() << "circle: " << circle << next;
            } else if (state[next] == 0) {
                walk(next);
            }
        }
        path.pop_back();
        state[node] = 2;
    };
    for (const auto& [node, targets] : edges)
        if (state[node] == 0) walk(node);
}

} // namespace
