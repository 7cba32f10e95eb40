// Where the organiser's files live: the data directory both programs change into at start.
#pragma once
#include <string>
#include <sysexits.h>

// The status of a program whose data directory cannot be made or entered.
constexpr int ExitDataDirectoryUnusable = EX_CANTCREAT;

// What a program uses when neither --data-dir nor PAPERLANTERN_DATA names a directory.
enum class DataDirectoryDefault {
    CurrentDirectory, // the scripted driver: scripts run where they are started
    XdgDataHome,      // the window: $XDG_DATA_HOME/paperlantern, ~/.local/share/paperlantern
};

// The settings a choice is made from; a null pointer stands for an option or variable that
// is not there.
struct DataDirectorySources {
    const char* Option = nullptr;       // --data-dir DIR
    const char* DataVariable = nullptr; // PAPERLANTERN_DATA
    const char* XdgDataHome = nullptr;
    const char* Home = nullptr;
};

// The directory to change into; empty for the current directory. The option wins over the
// variable; an empty value counts as not given. XDG_DATA_HOME counts only as an absolute path,
// as the base directory rules say, and without it or HOME the current directory is kept.
std::string ChooseDataDirectory(const DataDirectorySources& sources, DataDirectoryDefault fallback);

// The choice from the option and the process's environment (HOME from the password database
// when it is unset).
std::string ChooseDataDirectory(const char* option, DataDirectoryDefault fallback);

// Makes the directory with the parents it lacks, readable by the user alone, and changes into
// it; an empty path stays where it is. On failure: false, and a one-line reason naming the
// directory in error.
bool EnterDataDirectory(const std::string& path, std::string& error);
