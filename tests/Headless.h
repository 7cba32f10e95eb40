// Runs paperlantern-headless on a script in a fresh temporary directory.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct HeadlessRun {
    int ExitCode = -1;
    std::string Output; // standard output and standard error
    std::string Trace;
};

class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& Path() const { return Dir; }
    std::string File(const std::string& name) const { return Dir + "/" + name; }
    std::string Read(const std::string& name) const;
    void Write(const std::string& name, const std::string& bytes) const;
    bool Exists(const std::string& name) const;
    void CopyHelp() const;

  private:
    std::string Dir;
};

// Runs the script in dir (HELP.DAT is copied there first unless noHelp).
HeadlessRun RunHeadless(const TempDir& dir, const std::string& script, bool withHelp = true);

// The colour index at (x, y) of a P6 screenshot written by the driver.
int PpmPixel(const std::string& ppmBytes, int x, int y);
