/*
 * Picks the directory the program keeps its data in, makes it if needed and enters it.
 * ChooseDataDirectory gathers the candidates and returns the first usable one, and
 * EnterDataDirectory takes that path and makes it the working directory of the whole process. An
 * empty path runs through both as "stay where we are". Directories are made through SysMkdirAt, so
 * armed faults reach them too.
 */
#include "backends/posix/DataDirectory.h"

#include "backends/posix/Calls.h"
#include "host/Host.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The organiser's own directory under the user's data home.
constexpr const char* DataSubdirectory = "paperlantern";
// Made directories hold a phone book and a journal: the user's alone.
constexpr mode_t PrivateDirectoryMode = 0700;

// A variable set to nothing counts as not set, so the next source gets its turn.
bool Given(const char* value) {
    return value != nullptr && *value != '\0';
}

bool IsDirectory(const std::string& path) {
    struct stat info {};
    return SysFstatAt(AT_FDCWD, path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// mkdir -p: each missing part of the path is made in turn.
int MakeDirectories(const std::string& path) {
    // The search starts at 1 to pass over a leading slash. "/a/b" gives "/a" and then, with no
    // slash left, the whole path. Parts that end in a slash, from "a//b" or a trailing slash, are
    // skipped as already made.
    for (std::size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
        const std::string part = path.substr(0, end);
        if (!part.empty() && part.back() != '/' &&
            SysMkdirAt(AT_FDCWD, part.c_str(), PrivateDirectoryMode) != 0) {
            // Kept before IsDirectory, whose own call may overwrite errno. A plain file in the way
            // also answers EEXIST and shows up at the next mkdir or at the chdir.
            const int failure = errno;
            // An unreadable parent answers EACCES for a directory that is there all the same.
            if (failure != EEXIST && !IsDirectory(part)) return failure;
        }
        if (end == std::string::npos) return 0;
    }
}

} // namespace

std::string ChooseDataDirectory(const DataDirectorySources& sources,
                                DataDirectoryDefault fallback) {
    if (Given(sources.Option)) return sources.Option;
    if (Given(sources.DataVariable)) return sources.DataVariable;
    // Past this point only the per-user places are left, so this default never looks at the home
    // directory.
    if (fallback == DataDirectoryDefault::CurrentDirectory) return {};
    // A relative XDG_DATA_HOME is ignored, as the XDG rules ask, and the home directory is tried
    // instead.
    if (Given(sources.XdgDataHome) && sources.XdgDataHome[0] == '/')
        return std::string(sources.XdgDataHome) + "/" + DataSubdirectory;
    if (Given(sources.Home)) return std::string(sources.Home) + "/.local/share/" + DataSubdirectory;
    return {};
}

std::string ChooseDataDirectory(const char* option, DataDirectoryDefault fallback) {
    DataDirectorySources sources;
    sources.Option = option;
    sources.DataVariable = std::getenv("PAPERLANTERN_DATA");
    sources.XdgDataHome = std::getenv("XDG_DATA_HOME");
    sources.Home = std::getenv("HOME");
    if (!Given(sources.Home)) {
        const passwd* user = getpwuid(getuid());
        // pw_dir lies in storage that a later getpwuid may overwrite; it is used up below, before
        // this function returns.
        if (user != nullptr) sources.Home = user->pw_dir;
    }
    return ChooseDataDirectory(sources, fallback);
}

bool EnterDataDirectory(const std::string& path, std::string& error) {
    if (path.empty()) return true;
    // The error comes back as a value, so building the message cannot disturb it.
    if (const int made = MakeDirectories(path); made != 0) {
        error = "cannot make the data directory " + path + ": " + std::strerror(made);
        return false;
    }
    if (chdir(path.c_str()) != 0) {
        error = "cannot enter the data directory " + path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

std::string DataDirectoryName() {
    std::error_code failed;
    const std::filesystem::path here = std::filesystem::current_path(failed);
    // "." still names the working directory when its full path cannot be found.
    return failed ? std::string(".") : here.string();
}

std::string InstalledDataDirectory() {
    std::error_code failed;
    const std::filesystem::path program = std::filesystem::canonical("/proc/self/exe", failed);
    if (failed) return {};
    // Two steps up from the program file: /usr/bin/name gives /usr/share/paperlantern. Links to
    // the program are resolved first, so the real location counts.
    return (program.parent_path().parent_path() / "share" / DataSubdirectory).string();
}
