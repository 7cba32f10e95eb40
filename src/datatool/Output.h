// Where an export writes: a file replaced only once it is whole (written beside it, flushed,
// renamed), or standard output; and the folders the data tool writes into.
#pragma once
#include "host/Host.h"

#include <string>
#include <string_view>

class Output {
  public:
    Output() = default;
    ~Output();
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    // "-" or empty for standard output. False, with the complaint made, when it cannot be.
    bool Open(const std::string& path);
    void Write(std::string_view text);
    // Everything written, flushed and in place; false (the old file kept) on any failure.
    bool Close();

  private:
    bool Flush();
    bool ToStandardOutput = false;
    bool Failed = false;
    StagedFile File;
    std::string Path;
    std::string Pending;
    uint64_t Written = 0;
};

// An item file is never near this size; a bigger one is never read.
constexpr std::size_t MostItemFile = 16 * 1024 * 1024;

// The folder at the user's path (which may pass through symbolic links), made (mode 0700, as
// private as the data directory) when it is not there; its parent must be. False, with the
// complaint made, when it cannot be.
bool OpenOrMakeFolder(const std::string& path, Folder& folder);
// The same, for a folder only written by path later on.
bool MakeFolder(const std::string& path);
