// Both programs from the outside: where their files go, what --help lists, and how a bad
// command line or an unusable data directory ends them. The window program runs without a
// display: everything here happens before it would open its window.
#include "Headless.h"
#include "backends/posix/DataDirectory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// ExitCode stays -1 unless the command ended by exiting. Out and Err are kept apart because the
// tests check which of the two streams a message went to.
struct ProgramRun {
    int ExitCode = -1;
    std::string Out;
    std::string Err;
};

// Runs "ENVIRONMENT PROGRAM ARGUMENTS" in the directory where, with no data directory, display
// or leak check inherited; the two output streams are kept apart in the scratch directory.
ProgramRun RunProgram(const TempDir& scratch, const std::string& where,
                      const std::string& command) {
    // The -u options clear what the test runner's environment would pass on, and the assignments
    // at the front of command come after them, so a test can set the same variable again. HOME is
    // still inherited, so a test of the window's default directory must set it. The output paths
    // are opened after the cd, so they must not depend on the starting directory. The single
    // quotes fail on a path that itself holds one.
    const std::string line = "cd '" + where +
                             "' && env -u PAPERLANTERN_DATA -u XDG_DATA_HOME -u DISPLAY "
                             "-u WAYLAND_DISPLAY SDL_VIDEODRIVER=x11 ASAN_OPTIONS=detect_leaks=0 " +
                             command + " > '" + scratch.File("out") + "' 2> '" +
                             scratch.File("err") + "' < /dev/null";
    // The call waits for the program to end, so both output files are complete when they are read
    // below.
    const int status = std::system(line.c_str());
    ProgramRun run;
    // std::system gives a wait status, not an exit code: a program that exits with 73 is 73 only
    // after WEXITSTATUS. An ending by signal gives -1, which no test expects.
    run.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // Each run truncates out and err, so a test that runs twice with one scratch directory relies
    // on these copies.
    run.Out = scratch.Read("out");
    run.Err = scratch.Read("err");
    return run;
}

// The path is quoted for the shell here, so tests join these strings to assignments and arguments
// without quoting them again.
const std::string Window = "'" WINDOW_BINARY "'";
const std::string Driver = "'" HEADLESS_BINARY "'";

// A file that cannot be opened gives an empty string, not an error.
std::string Slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The stream is a temporary, closed at the end of the statement, so the bytes are in the file
// before a program is started on it. The parent directory must already exist.
void WriteFile(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// A directory with HELP.DAT in it, made in the temporary directory.
fs::path DataDirectoryWithHelp(const TempDir& dir, const std::string& name) {
    // With the help in place no notice waits for a key at start-up, so scripts for such a
    // directory need only one Esc. copy_file throws when the target exists, so each name can be
    // used once in a TempDir.
    const fs::path path = fs::path(dir.Path()) / name;
    fs::create_directories(path);
    fs::copy_file(HELP_DAT, path / "HELP.DAT");
    return path;
}

// The organiser's first start made its files here.
bool HasFiles(const fs::path& dir) {
    // Both files must be there, so false means that at least one is missing, not that the
    // directory is empty.
    return fs::exists(dir / "dezo.cfg") && fs::exists(dir / "HPHONE.dat");
}

// The mask drops the file type and keeps the permission bits: a directory's 040700 becomes 0700. A
// missing path gives -1, which equals no mode.
int ModeOf(const fs::path& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 ? static_cast<int>(info.st_mode & 07777) : -1;
}

// Counts line ends, so a last line without one does not count. A result of 1 therefore needs the
// message to end its line.
int LineCount(const std::string& text) {
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

} // namespace

// The rows go down in precedence: option, variable, then the default. An empty string counts as
// unset, as in the third row, where the option "" lets "var" win. The program's name is added only
// to the XDG and home bases, while an option or variable is taken as it stands. The result ""
// names no directory, and with CurrentDirectory it comes out even when XDG and home are set.
TEST(DataDirectory, IsChosenFromOptionVariableXdgAndHome) {
    const struct {
        const char* Option;
        const char* Variable;
        const char* Xdg;
        const char* Home;
        DataDirectoryDefault Default;
        const char* Chosen;
    } cases[] = {
        {"opt", "var", "/xdg", "/home/u", DataDirectoryDefault::XdgDataHome, "opt"},
        {"opt", "var", nullptr, nullptr, DataDirectoryDefault::CurrentDirectory, "opt"},
        {"", "var", "/xdg", "/home/u", DataDirectoryDefault::XdgDataHome, "var"},
        {nullptr, "var", nullptr, nullptr, DataDirectoryDefault::CurrentDirectory, "var"},
        {nullptr, "", "/xdg", "/home/u", DataDirectoryDefault::XdgDataHome, "/xdg/paperlantern"},
        {nullptr, nullptr, "/xdg", "/home/u", DataDirectoryDefault::CurrentDirectory, ""},
        {nullptr, nullptr, nullptr, "/home/u", DataDirectoryDefault::XdgDataHome,
         "/home/u/.local/share/paperlantern"},
        {nullptr, nullptr, "", "/home/u", DataDirectoryDefault::XdgDataHome,
         "/home/u/.local/share/paperlantern"},
        // A relative XDG_DATA_HOME is no base directory at all.
        {nullptr, nullptr, "rel", "/home/u", DataDirectoryDefault::XdgDataHome,
         "/home/u/.local/share/paperlantern"},
        {nullptr, nullptr, nullptr, nullptr, DataDirectoryDefault::XdgDataHome, ""},
    };
    for (const auto& c : cases) {
        DataDirectorySources sources;
        sources.Option = c.Option;
        sources.DataVariable = c.Variable;
        sources.XdgDataHome = c.Xdg;
        sources.Home = c.Home;
        // A null pointer must not be streamed as text, so a dash stands for it. An empty string
        // prints as nothing, which tells the two apart in a failure.
        EXPECT_EQ(ChooseDataDirectory(sources, c.Default), c.Chosen)
            << (c.Option ? c.Option : "-") << " " << (c.Variable ? c.Variable : "-") << " "
            << (c.Xdg ? c.Xdg : "-") << " " << (c.Home ? c.Home : "-");
    }
}

// All three directories hold the help, so the one that gains the organiser's files is the one the
// driver entered. The ../ names lead to them only when taken from start, where the shell has gone.
TEST(DataDirectory, DriverUsesTheOptionOverTheVariableAndNamesFromWhereItStarts) {
    TempDir dir, scratch;
    const fs::path start = DataDirectoryWithHelp(dir, "start");
    const fs::path option = DataDirectoryWithHelp(dir, "option");
    const fs::path variable = DataDirectoryWithHelp(dir, "variable");
    WriteFile(start / "script.txt", "key Esc\n");
    ProgramRun run = RunProgram(scratch, start,
                                "PAPERLANTERN_DATA=../variable " + Driver +
                                    " --data-dir ../option --trace trace.txt script.txt");
    ASSERT_EQ(run.ExitCode, 0) << run.Err;
    EXPECT_TRUE(HasFiles(option));
    EXPECT_FALSE(HasFiles(variable));
    EXPECT_FALSE(HasFiles(start));
    // The script and the trace are where the command line named them.
    EXPECT_TRUE(fs::exists(start / "trace.txt"));
    // A trace name resolved after the driver entered its data directory would have landed here.
    EXPECT_FALSE(fs::exists(option / "trace.txt"));

    // The same variable without the option now takes effect, which shows that the option outranked
    // it in the first run. This run must come second, because it fills the directory that had to
    // be without files above.
    run = RunProgram(scratch, start, "PAPERLANTERN_DATA=../variable " + Driver + " script.txt");
    ASSERT_EQ(run.ExitCode, 0) << run.Err;
    EXPECT_TRUE(HasFiles(variable));
    EXPECT_FALSE(HasFiles(start));
}

// The XDG and home paths are set but do not exist, so a driver that followed the window's rule
// would give itself away by making one of them.
TEST(DataDirectory, DriverStaysInTheCurrentDirectoryWithoutOne) {
    TempDir dir, scratch;
    const fs::path start = DataDirectoryWithHelp(dir, "start");
    WriteFile(start / "script.txt", "key Esc\n");
    // The window's default is no default of the driver's.
    ProgramRun run = RunProgram(scratch, start,
                                "XDG_DATA_HOME='" + dir.File("xdg") + "' HOME='" +
                                    dir.File("home") + "' " + Driver + " script.txt");
    ASSERT_EQ(run.ExitCode, 0) << run.Err;
    EXPECT_TRUE(HasFiles(start));
    EXPECT_FALSE(fs::exists(dir.File("xdg")));
    EXPECT_FALSE(fs::exists(dir.File("home")));
}

// Three levels are missing at once, and each must get mode 0700, not just the last.
TEST(DataDirectory, MissingOneIsMadeWithItsParentsForTheUserAlone) {
    TempDir dir, scratch;
    dir.Write("script.txt", "key Esc\nkey Esc\n"); // the missing help's notice takes a key
    ProgramRun run = RunProgram(scratch, dir.Path(), Driver + " --data-dir new/a/b script.txt");
    ASSERT_EQ(run.ExitCode, 0) << run.Err;
    EXPECT_TRUE(HasFiles(dir.File("new/a/b")));
    for (const char* made : {"new", "new/a", "new/a/b"})
        EXPECT_EQ(ModeOf(dir.File(made)), 0700) << made;
}

// Each row names the directory that must be made and those that must not be, so a program that
// makes a lower-ranking directory as well is caught too.
TEST(DataDirectory, WindowDefaultsToTheXdgDataHome) {
    const struct {
        const char* Name;
        std::string Environment; // DIR stands for the temporary directory
        std::string Arguments;
        const char* Chosen;
        std::vector<std::string> Absent;
    } cases[] = {
        {"xdg", "XDG_DATA_HOME=DIR/xdg HOME=DIR/home", "", "xdg/paperlantern", {"home"}},
        {"home", "HOME=DIR/home", "", "home/.local/share/paperlantern", {"xdg"}},
        {"relative xdg",
         "XDG_DATA_HOME=xdg HOME=DIR/home",
         "",
         "home/.local/share/paperlantern",
         {"xdg"}},
        {"variable", "PAPERLANTERN_DATA=DIR/mine XDG_DATA_HOME=DIR/xdg", "", "mine", {"xdg"}},
        {"option",
         "PAPERLANTERN_DATA=DIR/mine XDG_DATA_HOME=DIR/xdg",
         "--data-dir DIR/opt",
         "opt",
         {"xdg", "mine"}},
    };
    for (const auto& c : cases) {
        TempDir dir, scratch;
        const std::regex placeholder("DIR");
        // Each DIR is replaced, so "XDG_DATA_HOME=DIR/xdg HOME=DIR/home" gets the path twice. The
        // match is case-sensitive, which leaves the option --data-dir alone. The result is not
        // quoted for the shell, so the temporary path must hold no spaces.
        const std::string environment = std::regex_replace(c.Environment, placeholder, dir.Path());
        const std::string arguments = std::regex_replace(c.Arguments, placeholder, dir.Path());
        ProgramRun run =
            RunProgram(scratch, dir.Path(), environment + " " + Window + " " + arguments);
        // No display: the graphics failure comes after the directory was made and entered.
        EXPECT_EQ(run.ExitCode, 1) << c.Name << "\n" << run.Err;
        // The message is expected on both streams, with the program's name in front on the error
        // stream.
        EXPECT_NE(run.Out.find("Graphics error: "), std::string::npos) << c.Name;
        EXPECT_NE(run.Err.find("paperlantern: Graphics error: "), std::string::npos) << c.Name;
        EXPECT_TRUE(fs::is_directory(dir.File(c.Chosen))) << c.Name;
        EXPECT_EQ(ModeOf(dir.File(c.Chosen)), 0700) << c.Name;
        for (const std::string& absent : c.Absent)
            EXPECT_FALSE(fs::exists(dir.File(absent))) << c.Name << ": " << absent;
    }
}

// An ordinary file stands where a directory is needed. Naming it fails on entering, and naming a
// path below it fails on making. Both cases run for both programs, by option and by variable,
// which makes eight runs.
TEST(DataDirectory, UnusableOneEndsBothProgramsWithOneLineAndStatus73) {
    const struct {
        const char* DataDirectory;
        const char* Message;
    } cases[] = {
        {"plain-file", "cannot enter the data directory plain-file: Not a directory"},
        {"plain-file/sub", "cannot make the data directory plain-file/sub: Not a directory"},
    };
    for (const std::string& program : {Window, Driver}) {
        for (const auto& c : cases) {
            for (const bool asOption : {true, false}) {
                TempDir dir, scratch;
                dir.Write("plain-file", "");
                dir.Write("script.txt", "key Esc\n");
                const std::string named = c.DataDirectory;
                // For the driver this gives "PROGRAM --data-dir plain-file script.txt" or
                // "PAPERLANTERN_DATA=plain-file PROGRAM script.txt". The window gets no script,
                // because it refuses one as an unknown argument and would end with 64 instead of
                // 73.
                const std::string command = (asOption ? "" : "PAPERLANTERN_DATA=" + named + " ") +
                                            program + (asOption ? " --data-dir " + named : "") +
                                            (program == Driver ? " script.txt" : "");
                ProgramRun run = RunProgram(scratch, dir.Path(), command);
                EXPECT_EQ(run.ExitCode, 73) << command << "\n" << run.Err;
                EXPECT_EQ(run.Out, "") << command;
                EXPECT_NE(run.Err.find(c.Message), std::string::npos) << run.Err;
                EXPECT_EQ(LineCount(run.Err), 1) << run.Err;
                // The program must not fall back to the directory it was started in.
                EXPECT_FALSE(dir.Exists("dezo.cfg")) << command;
            }
        }
    }
}

// The exit code is the run-time error's own number, 101.
TEST(DataDirectory, RunTimeErrorStopNamesTheDataDirectoryOnTheErrorStream) {
    TempDir dir, scratch;
    const fs::path data = DataDirectoryWithHelp(dir, "data");
    dir.Write("script.txt", "fault diskfull\nkey Esc\n");
    ProgramRun run = RunProgram(scratch, dir.Path(), Driver + " --data-dir data script.txt");
    EXPECT_EQ(run.ExitCode, 101);
    // The text screen keeps its one line; the error stream says where and why.
    EXPECT_NE(run.Out.find("Runtime error 101 at "), std::string::npos) << run.Out;
    EXPECT_NE(run.Err.find("paperlantern-headless: Runtime error 101 at "), std::string::npos)
        << run.Err;
    // The directory was given as the relative name "data", but the message holds the full path
    // with links resolved, hence canonical. The line end in the expected text shows that nothing
    // follows the path.
    EXPECT_NE(
        run.Err.find("disk full, in the data directory " + fs::canonical(data).string() + "\n"),
        std::string::npos)
        << run.Err;
}

TEST(DataDirectory, UnreadableSettingsAreReportedWithTheDataDirectory) {
    TempDir dir, scratch;
    const fs::path data = DataDirectoryWithHelp(dir, "data");
    // The settings file must exist so that the third read falls on it. The help must be there too,
    // since its two reads are counted first.
    WriteFile(data / "dezo.cfg", "kept\r\n");
    // Start-up reads HELP.DAT first (its bytes, then its end), then the settings.
    dir.Write("script.txt", "fault read 3 eio\nkey Esc\n");
    ProgramRun run = RunProgram(scratch, dir.Path(), Driver + " --data-dir data script.txt");
    // Unreadable settings do not stop the program: the error is reported and the script runs to
    // its end.
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    EXPECT_NE(run.Err.find("paperlantern-headless: dezo.cfg cannot be read (error 5) in the data "
                           "directory " +
                           fs::canonical(data).string() + ";"),
              std::string::npos)
        << run.Err;
}

// The program is copied to a bin directory of its own and also reached through a symbolic link
// from elsewhere. The help must be found in share/paperlantern next to the real bin.
TEST(DataDirectory, HelpIsFoundBesideARelocatedProgram) {
    TempDir dir, scratch;
    const fs::path install = fs::path(dir.Path()) / "elsewhere";
    fs::create_directories(install / "bin");
    fs::copy_file(HEADLESS_BINARY, install / "bin" / "paperlantern-headless");
    fs::create_directories(dir.File("links"));
    // The links directory has no share beside it, so the help is found through this name only if
    // the link is followed to the real program.
    fs::create_symlink(install / "bin" / "paperlantern-headless",
                       dir.File("links/paperlantern-headless"));
    const fs::path work = fs::path(dir.Path()) / "work";
    fs::create_directories(work);
    // The first Esc answers the notice when the help is missing, and the second then ends the
    // program.
    WriteFile(work / "script.txt", "key Esc\nkey Esc\n");
    const std::string copies[] = {"'" + (install / "bin" / "paperlantern-headless").string() + "'",
                                  "'" + dir.File("links/paperlantern-headless") + "'"};

    // Without share/paperlantern beside it the notice shows, and the error stream names the
    // places looked in.
    const bool installedToo = fs::exists(PAPERLANTERN_DATA_DIR "/HELP.DAT");
    // A help file already installed at the built-in place could be found instead, and the notice
    // would not show, so this part is skipped then.
    if (!installedToo) {
        ProgramRun run = RunProgram(scratch, work, copies[0] + " --trace trace.txt script.txt");
        EXPECT_EQ(run.ExitCode, 0) << run.Err;
        EXPECT_NE(Slurp(work / "trace.txt").find("HELP.DAT FILE NOT FOUND"), std::string::npos);
        EXPECT_NE(run.Err.find("HELP.DAT is in neither the data directory " +
                               fs::canonical(work).string() + " nor " +
                               (install / "share" / "paperlantern").string()),
                  std::string::npos)
            << run.Err;
    }

    // This has to come after the run above, which needs the directory to be missing.
    fs::create_directories(install / "share" / "paperlantern");
    fs::copy_file(HELP_DAT, install / "share" / "paperlantern" / "HELP.DAT");
    for (const std::string& program : copies) {
        ProgramRun run = RunProgram(scratch, work, program + " --trace trace.txt script.txt");
        EXPECT_EQ(run.ExitCode, 0) << program << "\n" << run.Err;
        EXPECT_EQ(Slurp(work / "trace.txt").find("HELP.DAT FILE NOT FOUND"), std::string::npos)
            << program;
        EXPECT_EQ(run.Err, "") << program;
        // The help is read where it is installed and not copied into the data directory.
        EXPECT_FALSE(fs::exists(work / "HELP.DAT"));
    }
}

namespace {

// Every option and variable both programs read.
const std::vector<std::string> SharedNames = {
    "--data-dir",        "--help",
    "--version",         "PAPERLANTERN_DATA",
    "PAPERLANTERN_LPT1", "PAPERLANTERN_COM1",
    "PAPERLANTERN_COM2",
};
// What only the driver reads: its trace, log and device options, and the faults of tests.
const std::vector<std::string> DriverOnlyNames = {"--trace",
                                                  "--write-log",
                                                  "--lpt1",
                                                  "--com1",
                                                  "--com2",
                                                  "PAPERLANTERN_FAULT",
                                                  "PAPERLANTERN_FAULT_COUNTS"};
// What only the window reads: its default data directory, and the display.
const std::vector<std::string> WindowOnlyNames = {
    "XDG_DATA_HOME",
    "HOME",
    "PAPERLANTERN_SCALE",
    "PAPERLANTERN_SOUND",
    "PAPERLANTERN_SCREENSHOT_RAW",
    "SDL_VIDEODRIVER",
    "SDL_RENDER_DRIVER",
    "LIBGL_ALWAYS_SOFTWARE",
};

// What only the data tool reads (its own --help names them): where notify keeps what it showed.
const std::set<std::string> DataToolOnlyNames = {"XDG_STATE_HOME"};

// The first list is taken by value, so the caller's own list stays as it was and SharedNames can
// be used for both programs.
std::vector<std::string> Joined(std::vector<std::string> names,
                                const std::vector<std::string>& more) {
    names.insert(names.end(), more.begin(), more.end());
    return names;
}
// Constants of one file are initialised from top to bottom, so these two must stay below the lists
// they join.
const std::vector<std::string> DriverNames = Joined(SharedNames, DriverOnlyNames);
const std::vector<std::string> WindowNames = Joined(SharedNames, WindowOnlyNames);

// The variables the sources read by name.
std::set<std::string> VariablesRead() {
    std::set<std::string> names;
    // Only a call with the name written out as a literal matches; a name passed through a variable
    // is not seen. The delimiter re is needed because the pattern itself contains a closing
    // bracket followed by a quote, which would end a plain raw string.
    const std::regex read(R"re(getenv\("([A-Za-z0-9_]+)"\))re");
    for (const auto& entry : fs::recursive_directory_iterator(SOURCE_DIR "/src")) {
        if (!entry.is_regular_file()) continue;
        // The regex iterators point into this string, so it has to be a named variable that
        // outlives the loop.
        const std::string text = Slurp(entry.path());
        for (auto m = std::sregex_iterator(text.begin(), text.end(), read);
             m != std::sregex_iterator(); ++m)
            names.insert((*m)[1]);
    }
    return names;
}

} // namespace

// The lists are checked in two directions: every listed name must appear in the program's help,
// and every variable read in the sources must appear in a list. Adding a new variable to a list
// thus makes this test ask for it in the help as well.
TEST(CommandLine, HelpListsEveryOptionAndVariableOnStandardOutput) {
    for (const auto& [program, names] :
         {std::pair{Window, WindowNames}, std::pair{Driver, DriverNames}}) {
        TempDir scratch;
        ProgramRun run = RunProgram(scratch, scratch.Path(), program + " --help");
        EXPECT_EQ(run.ExitCode, 0) << program;
        EXPECT_EQ(run.Err, "") << program;
        EXPECT_NE(run.Out.find("usage: "), std::string::npos) << program;
        for (const std::string& name : names)
            EXPECT_NE(run.Out.find(name), std::string::npos) << program << " lacks " << name;
    }
    // A variable the program comes to read joins the lists (and so the help).
    const std::set<std::string> window(WindowNames.begin(), WindowNames.end());
    const std::set<std::string> windowOnly(WindowOnlyNames.begin(), WindowOnlyNames.end());
    const std::set<std::string> driver(DriverNames.begin(), DriverNames.end());
    for (const std::string& name : VariablesRead()) {
        if (DataToolOnlyNames.contains(name)) continue;
        const std::set<std::string> driverOnly(DriverOnlyNames.begin(), DriverOnlyNames.end());
        // A name in any of the three lists passes both checks: PAPERLANTERN_FAULT is excused here
        // as the driver's own, and HOME is excused below as the window's own. A name in none of
        // them fails both.
        EXPECT_TRUE(window.contains(name) || driverOnly.contains(name))
            << name << " is missing from the window's list";
        EXPECT_TRUE(windowOnly.contains(name) || driver.contains(name))
            << name << " is missing from the driver's list";
    }
}

// An option without its value is refused even when a valid script comes before it, and an empty
// value counts as none. The window takes no script, while the driver needs one. Program is a
// reference, so it must name a string that outlives the table, as Window and Driver do.
TEST(CommandLine, BadArgumentsPrintTheUsageOnTheErrorStreamWithStatus64) {
    const struct {
        const std::string& Program;
        const char* Arguments;
        const char* Message;
    } cases[] = {
        {Window, "--bogus", "unknown argument --bogus"},
        {Window, "script.txt", "unknown argument script.txt"},
        {Window, "--data-dir", "--data-dir needs a directory"},
        {Window, "--data-dir ''", "--data-dir needs a directory"},
        {Driver, "--bogus script.txt", "unknown argument --bogus"},
        {Driver, "script.txt --data-dir", "--data-dir needs a directory"},
        {Driver, "", "no script named"},
    };
    for (const auto& c : cases) {
        TempDir scratch;
        // The script exists, so a refusal comes from the arguments and not from a missing file.
        scratch.Write("script.txt", "key Esc\n");
        ProgramRun run = RunProgram(scratch, scratch.Path(), c.Program + " " + c.Arguments);
        EXPECT_EQ(run.ExitCode, 64) << c.Arguments;
        EXPECT_EQ(run.Out, "") << c.Arguments;
        EXPECT_NE(run.Err.find(c.Message), std::string::npos) << run.Err;
        EXPECT_NE(run.Err.find("usage: "), std::string::npos) << run.Err;
        // The refusal must come before the organiser makes its files in the directory it was
        // started in.
        EXPECT_FALSE(scratch.Exists("dezo.cfg")) << c.Arguments;
    }
}
