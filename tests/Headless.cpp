/*
 * Gives tests a private directory, runs the headless program in it through the shell, and picks
 * pixels out of screenshots. RunHeadless writes the script into a TempDir and reads output and
 * trace back from files there. LiveDirectories holds each directory from its constructor to its
 * destructor, so that the exit handler can remove what is left.
 */
#include "Headless.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

#include "pc/Screenshot.h"

namespace {

// The directories made and not removed yet, with the process that made each. A death
// test's child ends with exit() inside the test, past every destructor; at that exit the
// directories it made go too, and a forked child leaves its parent's alone.
std::map<std::string, pid_t>& LiveDirectories() {
    static auto* directories = new std::map<std::string, pid_t>; // outlives every exit handler
    return *directories;
}

void RemoveLiveDirectories() {
    for (const auto& [dir, maker] : LiveDirectories()) {
        if (maker != getpid()) continue;
        // Errors land here instead of being thrown, as an exception leaving an exit handler would
        // terminate the process.
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
}

} // namespace

TempDir::TempDir() {
    // The static is initialised once per process, so the handler is registered once however many
    // directories are made; a forked child inherits it.
    static const bool registered = std::atexit(RemoveLiveDirectories) == 0;
    (void)registered;
    std::string pattern = (std::filesystem::temp_directory_path() / "paperlantern-XXXXXX").string();
    // mkdtemp replaces the X's in place, so pattern holds the real name afterwards.
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    Dir = pattern;
    LiveDirectories()[Dir] = getpid();
}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(Dir, ignored);
    LiveDirectories().erase(Dir);
}

std::string TempDir::Read(const std::string& name) const {
    std::ifstream in(File(name), std::ios::binary);
    std::stringstream bytes;
    // A file that cannot be opened reads as an empty string; Exists tells a missing file from an
    // empty one.
    bytes << in.rdbuf();
    return bytes.str();
}

void TempDir::Write(const std::string& name, const std::string& bytes) const {
    std::ofstream out(File(name), std::ios::binary);
    out << bytes;
}

bool TempDir::Exists(const std::string& name) const {
    return std::filesystem::exists(File(name));
}

void TempDir::CopyHelp() const {
    std::filesystem::copy_file(HELP_DAT, File("HELP.DAT"),
                               std::filesystem::copy_options::overwrite_existing);
}

HeadlessRun RunHeadless(const TempDir& dir, const std::string& script, bool withHelp) {
    if (withHelp) dir.CopyHelp();
    dir.Write("script.txt", script);
    std::string command = "cd '" + dir.Path() +
                          "' && '" HEADLESS_BINARY
                          "' --trace trace.txt script.txt > output.txt 2>&1";
    int status = std::system(command.c_str());
    HeadlessRun run;
    // This is the shell's status: a program killed by a signal usually shows as a code above 128,
    // and -1 means the shell itself did not exit normally.
    run.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.Output = dir.Read("output.txt");
    run.Trace = dir.Read("trace.txt");
    return run;
}

int PpmPixel(const std::string& ppm, int x, int y) {
    // Header: "P6\n640 350\n255\n"
    std::size_t pos = 0;
    for (int fields = 0; fields < 4; ++fields) {
        while (pos < ppm.size() && std::isspace(static_cast<unsigned char>(ppm[pos]))) ++pos;
        while (pos < ppm.size() && !std::isspace(static_cast<unsigned char>(ppm[pos]))) ++pos;
    }
    ++pos;
    // The width is taken as 640, so x must stay below that. With the 15-byte header, (2, 1) lies
    // at 15 + (640 + 2) * 3 = 1941.
    std::size_t at = pos + (static_cast<std::size_t>(y) * 640 + static_cast<std::size_t>(x)) * 3;
    if (at + 2 >= ppm.size()) return -1;
    uint32_t rgb = (static_cast<uint8_t>(ppm[at]) << 16) |
                   (static_cast<uint8_t>(ppm[at + 1]) << 8) | static_cast<uint8_t>(ppm[at + 2]);
    for (int c = 0; c < 16; ++c)
        if (PaletteRgb[static_cast<std::size_t>(c)] == rgb) return c;
    return -1;
}
