// Runs paperlantern-data in a temporary data directory, and builds the records its tests
// start from.
#pragma once
#include "Headless.h"

#include <string>
#include <vector>

struct DataRun {
    int ExitCode = -1;
    std::string Out; // standard output
    std::string Err; // standard error
};

// paperlantern-data --data-dir DATA ARGS..., started in dir, so that the paths of the command
// line are taken from there. prefix goes before the program (for example
// "prlimit --fsize=4096").
DataRun RunData(const TempDir& dir, const std::string& arguments, const std::string& prefix = "",
                const std::string& data = "data");

// A 912-byte phone record: the six fields, then the note lines.
std::string PhoneRecordWith(const std::vector<std::string>& fields,
                            const std::vector<std::string>& notes = {});
// A note record whose Body holds the lines laid out at the width from position 1.
std::string PageWith(const std::string& title, const std::vector<std::string>& lines, int width);
// The count records of the note file, each all zero.
std::string EmptyRecords(int count);
// One record of a file of equal records.
std::string RecordOf(const std::string& file, std::size_t size, int n);
// Empty when the two byte strings are equal; else where they first differ, kept short.
std::string Difference(const std::string& got, const std::string& wanted);
