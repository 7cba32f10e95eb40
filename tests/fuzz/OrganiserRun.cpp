#include "OrganiserRun.h"

#include "app/MainScreen.h"
#include "backends/headless/HeadlessState.h"
#include "calendar/Dates.h"
#include "calendar/DatesInternal.h"
#include "host/Faults.h"
#include "lists/SlotLists.h"
#include "pc/Console.h"
#include "pc/Graphics.h"
#include "phonebook/PhoneForm.h"
#include "phonebook/PrintingInternal.h"
#include "phonebook/serial/DialingInternal.h"
#include "phonebook/serial/SerialLayerInternal.h"
#include "screen/DrawInternal.h"
#include "screen/Events.h"
#include "screen/EventsInternal.h"
#include "storage/IoStatus.h"
#include "storage/NoteFile.h"
#include "storage/NoteFileInternal.h"
#include "storage/PhoneFile.h"
#include "storage/PhoneFileInternal.h"
#include "storage/Settings.h"
#include "textentry/InputField.h"
#include "ui/HelpInternal.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <type_traits>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

[[noreturn]] void HarnessFailure(const std::string& why) {
    std::fprintf(stderr, "fuzz harness: %s\n", why.c_str());
    std::abort();
}

// The globals of the organiser that start-up takes as they are at program load, each with
// its value from then. The rest of the program's state is set by start-up or by the screen
// that uses it before it is read (the screens' record indices, the clock's day offset, the
// editor's insert mode, the find texts, the printer menu's selection), or is put back by the
// exit steps (graphics mode, the serial ports, the console's graphics switch). Only a
// Ctrl-Break leaves state behind that nothing here can reach, and no fixed script presses it.
class LoadTimeValues {
  public:
    template <class T> void Keep(T& global) {
        if constexpr (std::is_array_v<T>) {
            static_assert(std::is_trivially_copyable_v<T>);
            auto bytes = std::make_shared<std::vector<unsigned char>>(sizeof global);
            std::memcpy(bytes->data(), &global, sizeof global);
            Restorers.push_back(
                [&global, bytes] { std::memcpy(&global, bytes->data(), sizeof global); });
        } else {
            Restorers.push_back([&global, initial = global] { global = initial; });
        }
    }
    void PutBack() const {
        for (const auto& restore : Restorers) restore();
    }

  private:
    std::vector<std::function<void()>> Restorers;
};

const LoadTimeValues& AtLoad() {
    static const LoadTimeValues values = [] {
        LoadTimeValues v;
        // The headless driver's script and switches.
        v.Keep(Script);
        v.Keep(NoMouse);
        // Files, their one buffer each, the pending error.
        v.Keep(NoteBuffer);
        v.Keep(NoteFile);
        v.Keep(RecordCount);
        v.Keep(PhoneBuffer);
        v.Keep(PhoneFile);
        v.Keep(PhoneCount);
        v.Keep(PendingIoError);
        v.Keep(Config);
        v.Keep(PatternInUse);
        // Events, the highlight, the entry field.
        v.Keep(KeyChar);
        v.Keep(ScanCode);
        v.Keep(MouseX);
        v.Keep(MouseY);
        v.Keep(MouseButton);
        v.Keep(MouseEnabled);
        v.Keep(Highlight);
        v.Keep(InputText);
        v.Keep(InputExitKey);
        v.Keep(InputExitScan);
        // Help: a run whose help file is missing or short must not see the last run's text.
        v.Keep(HelpBuffer);
        v.Keep(HelpLength);
        v.Keep(HelpPos);
        // The date fields: with both start-up checks off nothing reads the date at start.
        v.Keep(CurrentYear);
        v.Keep(CurrentMonth);
        v.Keep(CurrentDay);
        v.Keep(CurrentWeekday);
        v.Keep(TodayText);
        v.Keep(DayName);
        v.Keep(MonthLength);
        v.Keep(ReminderIndex);
        // The phone book, the printer, the modem line.
        v.Keep(CurrentRecord);
        v.Keep(FieldRow);
        v.Keep(ShowingMatches);
        v.Keep(PrinterOut);
        v.Keep(PrinterStatus);
        v.Keep(DialString);
        v.Keep(CommPort);
        v.Keep(PortBase);
        v.Keep(OpenPorts);
        v.Keep(CommInterrupt);
        v.Keep(BaudRates);
        v.Keep(Framebuffer);
        return v;
    }();
    return values;
}

// State that lives behind functions rather than in globals: the scripted clock, armed
// faults, the console cursor and colours, the pen and the fill style.
void ResetHiddenState() {
    ScriptEvent start;
    start.Year = 1993;
    start.Month = 1;
    start.Day = 5;
    start.Hour = 9;
    ApplyDate(start);
    ApplyTime(start);
    ClearFaults();
    ConsoleUseGraphics(false);
    ConsoleGoto(1, 1);
    ConsoleSetColours(LightGrey, Black);
    SetPen(White);
    SetFillStyle(SolidFill, White);
}

std::set<int> OpenDescriptors() {
    std::set<int> fds;
    DIR* dir = opendir("/proc/self/fd");
    if (dir == nullptr) return fds;
    while (dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        int fd = std::atoi(entry->d_name);
        if (fd != dirfd(dir)) fds.insert(fd);
    }
    closedir(dir);
    return fds;
}

// A program that ends in the middle of a file operation leaves its file open, as the end
// of a process would close it; here the run's descriptors are closed after it.
void CloseDescriptorsSince(const std::set<int>& before) {
    for (int fd : OpenDescriptors())
        if (before.count(fd) == 0) close(fd);
}

// Where the runs' directories go: $TMPDIR when set, else a memory file system when there is
// one (the organiser flushes every write to the disk), else the usual temporary directory.
fs::path RunsParent() {
    const char* tmpdir = std::getenv("TMPDIR");
    if (tmpdir != nullptr && *tmpdir != '\0') return tmpdir;
    if (access("/dev/shm", W_OK | X_OK) == 0) return "/dev/shm";
    return fs::temp_directory_path();
}

class RunDirectory {
  public:
    RunDirectory() {
        static const fs::path home = fs::current_path();
        Home = home;
        std::string pattern = (RunsParent() / "paperlantern-fuzz-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) HarnessFailure("cannot make " + pattern);
        Path = pattern;
        if (chdir(Path.c_str()) != 0) HarnessFailure("cannot enter " + Path.string());
    }
    ~RunDirectory() {
        if (chdir(Home.c_str()) != 0) HarnessFailure("cannot go back to " + Home.string());
        std::error_code ignored;
        fs::remove_all(Path, ignored);
    }
    RunDirectory(const RunDirectory&) = delete;
    RunDirectory& operator=(const RunDirectory&) = delete;

    void Write(const RunFile& file) const {
        std::ofstream out(Path / file.Name, std::ios::binary);
        out.write(file.Bytes.data(), static_cast<std::streamsize>(file.Bytes.size()));
        if (!out) HarnessFailure("cannot write " + file.Name);
    }

  private:
    fs::path Home;
    fs::path Path;
};

} // namespace

void ResetOrganiserState() {
    AtLoad().PutBack();
    ResetHiddenState();
}

RunResult RunOrganiserOnce(const std::vector<RunFile>& files, const std::string& script) {
    ResetOrganiserState();
    RunDirectory dir;
    for (const RunFile& file : files) dir.Write(file);
    // Names relative to the run's directory: a path under /dev/ would be taken for a device.
    setenv("PAPERLANTERN_LPT1", "printer.txt", 1);
    for (int port = 1; port <= SerialPorts; ++port) {
        const std::string name = "com" + std::to_string(port) + ".txt";
        dir.Write({name, ""}); // a port's device must be there to be opened
        setenv(("PAPERLANTERN_COM" + std::to_string(port)).c_str(), name.c_str(), 1);
    }
    std::string error;
    if (!LoadScript(script, error)) HarnessFailure("the fixed script does not load: " + error);

    RunResult result;
    const std::set<int> descriptors = OpenDescriptors();
    try {
        RunOrganiser();
    } catch (const OrganiserExit& end) {
        result.ExitCode = end.Code;
    }
    result.EventsLeft = Script.size();
    CloseDescriptorsSince(descriptors);
    if (std::getenv("PAPERLANTERN_FUZZ_VERBOSE") != nullptr)
        std::fprintf(stderr, "fuzz run: exit %d, %zu script events left (from line %d)\n",
                     result.ExitCode, result.EventsLeft, Script.empty() ? 0 : Script.front().Line);
    return result;
}

const std::string& ShippedHelp() {
    static const std::string help = [] {
        std::ifstream in(HELP_DAT, std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        if (!in) HarnessFailure("cannot read " HELP_DAT);
        return bytes.str();
    }();
    return help;
}

std::vector<std::string> SplitInput(std::string_view input, std::string_view separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t at = input.find(separator, start);
        if (at == std::string_view::npos) break;
        parts.emplace_back(input.substr(start, at - start));
        start = at + separator.size();
    }
    parts.emplace_back(input.substr(start));
    return parts;
}
