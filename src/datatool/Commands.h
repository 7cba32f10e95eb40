// The commands of paperlantern-data, the organiser's data on the command line: each takes
// the words after its name and returns the program's exit status. The data directory is the
// current directory when a command runs.
#pragma once
#include "datatool/Shared.h"

// today and search run without a data directory that is not made yet: it holds nothing.
extern bool NoDataDirectory;

int TodayCommand(const Words& words);
int SearchCommand(const Words& words);
int ExportCommand(const Words& words);
int ImportCommand(const Words& words);
int CheckCommand(const Words& words);
int SyncOutCommand(const Words& words);
int SyncInCommand(const Words& words);
int SyncCommand(const Words& words);
int NotifyCommand(const Words& words);
