// Runs the whole organiser in this process, once per fuzzing input: a fresh directory with
// the given files, a fixed headless script, and the program's end caught as an exception.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// What FuzzExit.cpp's HostExit throws: the program has ended with this code.
struct OrganiserExit {
    int Code;
};

// A file put into the run's directory before the organiser starts.
struct RunFile {
    std::string Name;
    std::string Bytes;
};

struct RunResult {
    int ExitCode = -1;
    std::size_t EventsLeft = 0; // script commands the program never reached
};

// Puts back everything start-up takes as found at program load, so that the next run starts
// as a new process would: the globals' load-time values, the scripted clock, no faults.
void ResetOrganiserState();

// Runs the organiser once in a fresh temporary directory holding the files, with the
// headless script, and removes the directory again. The printer and the four serial ports
// are plain files in that directory. With PAPERLANTERN_FUZZ_VERBOSE set, each run prints its
// exit code and how much of the script it used.
RunResult RunOrganiserOnce(const std::vector<RunFile>& files, const std::string& script);

// data/HELP.DAT, read once.
const std::string& ShippedHelp();

// The input as text.
inline std::string InputBytes(const uint8_t* data, std::size_t size) {
    return size == 0 ? std::string() : std::string(reinterpret_cast<const char*>(data), size);
}

// The input cut at each occurrence of separator; no separator gives one part.
std::vector<std::string> SplitInput(std::string_view input, std::string_view separator);
