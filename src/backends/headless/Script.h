// The scripted input of paperlantern-headless: the parsed script and the run's options.
#pragma once
#include "host/Host.h"

#include <deque>
#include <string>

// Exit statuses of the driver itself.
constexpr int ExitBadScript = 64;    // a bad script or usage
constexpr int ExitScriptEnded = 70;  // the script ended while the program waits for input
constexpr int ExitExpectFailed = 71; // an expect command failed

enum class ScriptKind {
    Key,
    Text,    // File: the characters to type, Value: how many are typed
    Refused, // a typed character with no form in code page 437: a beep at the next wait
    Break,
    Click,
    Move,
    Shot,
    ExpectPixel,
    Date,
    Time,
    FaultDiskFull,
    FaultClear,
    FaultArm // Value: the FaultKind, X: which operation from now, Y: the host error
};

struct ScriptEvent {
    ScriptKind Kind = ScriptKind::Key;
    int Line = 0;
    Keystroke Key{};
    int X = 0, Y = 0, Value = 0; // click mask, expected colour
    int Year = 0, Month = 0, Day = 0;
    int Hour = 0, Minute = 0, Second = 0;
    std::string File;
};

// Parses the script; on a bad line returns false with the message in error.
bool LoadScript(const std::string& text, std::string& error);
// The trace file named on the command line; empty when tracing is off.
void OpenTrace(const std::string& path);
