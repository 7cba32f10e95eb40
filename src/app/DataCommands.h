// The commands of paperlantern-data, the organiser's data on the command line: each takes
// the words after its name and returns the program's exit status. The data directory is the
// current directory when a command runs.
#pragma once
#include "model/Complain.h"
#include "model/Identity.h"
#include "model/Modules.h"
#include "model/Records.h"

#include <string>
#include <vector>

using Words = std::vector<std::string>;

// Exit statuses shared by the commands.
constexpr int ExitDone = 0;     // done; clean; something was due
constexpr int ExitFindings = 1; // nothing due; problems found; items left out
constexpr int ExitFailed = 2;   // an error: nothing was changed

int TodayCommand(const Words& words);
int ExportCommand(const Words& words);
int ImportCommand(const Words& words);
int CheckCommand(const Words& words);
int SyncOutCommand(const Words& words);
int SyncInCommand(const Words& words);
int SyncCommand(const Words& words);

// Takes the data directory for a command that writes in it: its lock (the program ends with
// 75 while another holds it), a change a killed program left finished, the copies such a
// program left removed and, with snapshots, the day's snapshot before the first change. False
// (said) when what was left cannot be finished.
bool TakeDataDirectory(bool snapshots);

// The data set's identity for the UIDs of an export, made at the first one.
// False (said) when the identity file is there but cannot be read.
bool ExportIdentity(std::string& identity);

// Where the program was started, for the paths named on its command line.
extern std::string StartDirectory;
// A path from the command line, made absolute against StartDirectory.
std::string FromStart(const std::string& path);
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
// The modules --module named, in their order; false (said) for a name that is none.
bool ModulesNamed(const ParsedWords& parsed, std::vector<Module>& modules);
