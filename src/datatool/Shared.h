// What every command of the data tool calls: its words, the exit statuses, the data directory
// taken for a change, and the identity of the UIDs it writes.
#pragma once
#include "model/Complain.h"
#include "model/Modules.h"

#include <string>
#include <utility>
#include <vector>

using Words = std::vector<std::string>;

// Exit statuses shared by the commands.
constexpr int ExitDone = 0;     // done; clean; something was due
constexpr int ExitFindings = 1; // nothing due; problems found; items left out
constexpr int ExitFailed = 2;   // an error: nothing was changed

// Where the program was started, for the paths named on its command line.
extern std::string StartDirectory;
// A path from the command line, made absolute against StartDirectory.
std::string FromStart(const std::string& path);
// A path as a report names it: from where the program was started, when it lies below.
std::string Shown(const std::string& path);

// The command's options: "--name value" or "--name" pairs and the words left over. False (with
// the complaint made) for an option the command does not know or one missing its value.
struct KnownOption {
    const char* Name;
    bool TakesValue;
};
struct ParsedWords {
    std::vector<std::pair<std::string, std::string>> Options; // in the order given
    Words Rest;
    bool Has(const std::string& name) const;
    std::string Value(const std::string& name) const; // the last one given
};
bool ParseWords(const Words& words, const std::vector<KnownOption>& known, ParsedWords& parsed);
// The words left after the options: none, or exactly one, named as wanted ("FILE or DIR").
// False (said) for any other.
bool NoWordsLeft(const ParsedWords& parsed, const char* command);
bool OneWordLeft(const ParsedWords& parsed, const char* command, const char* wanted);
// The modules --module named, in their order; false (said) for a name that is none.
bool ModulesNamed(const ParsedWords& parsed, std::vector<Module>& modules);

// Takes the data directory for a command that writes in it: its lock (the program ends with
// 75 while another holds it), a change a killed program left finished, the copies such a
// program left removed and, with snapshots, the day's snapshot before the first change. False
// (said) when what was left cannot be finished.
bool TakeDataDirectory(bool snapshots);

// The data set's identity for the UIDs of an export, made at the first one.
// False (said) when the identity file is there but cannot be read.
bool ExportIdentity(std::string& identity);

// A day given as YYYY-MM-DD, a real one.
bool ReadIsoDate(const std::string& text, int& year, int& month, int& day);
