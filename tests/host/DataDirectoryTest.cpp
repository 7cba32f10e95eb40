// The data directory as the programs share it: one organiser at a time, and a snapshot of the
// data files before the first write of each day.
#include "Headless.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <poll.h>
#include <set>
#include <sstream>
#include <string>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int InUse = 75; // the exit status of an organiser refused the directory
constexpr const char* LockName = ".paperlantern.lock";
constexpr int KeptDays = 14;
constexpr int SmallestPipe = 4096; // a page: the first organiser's start-up log outgrows it
constexpr int LongestWaitMs = 20000;

const char* const DataFiles[] = {"HAPPOINT.dat", "HPHONE.dat", "HPHNOTE.DAT",
                                 "HJOURNAL.DAT", "Hnote.dat",  "HFACTS.DAT",
                                 "HREMIND.DAT",  "HTODO.DAT",  "dezo.cfg"};

// A page added to the journal: a few write-class operations on HJOURNAL.DAT.
const std::string AddJournalPage = "key j\nkey a\ntype last\nkey Esc\nkey Esc\nkey Esc\n";

struct RunResult {
    int ExitCode = -1;
    std::string Output; // standard output and standard error
};

// Runs paperlantern-headless in dir on the script, with the options (and as whom runAs says).
RunResult RunIn(const TempDir& dir, const std::string& script, const std::string& options = "",
                const std::string& runAs = "") {
    if (!dir.Exists("HELP.DAT")) dir.CopyHelp();
    dir.Write("script.txt", script);
    const std::string command = "cd '" + dir.Path() + "' && " + runAs +
                                "timeout 20 '" HEADLESS_BINARY "' " + options +
                                " script.txt > output.txt 2>&1";
    const int status = std::system(command.c_str());
    RunResult run;
    run.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.Output = dir.Read("output.txt");
    return run;
}

std::string Day(int day) {
    char name[16];
    std::snprintf(name, sizeof name, "2026-03-%02d", day);
    return name;
}

std::string OnDay(int day, const std::string& script) {
    return "date " + Day(day) + "\n" + script;
}

std::string RealPath(const std::string& path) {
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) != nullptr ? resolved : path;
}

// The files of a folder by name, with their bytes.
std::map<std::string, std::string> FilesIn(const std::string& folder) {
    std::map<std::string, std::string> files;
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(folder, ignored)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        files[entry.path().filename().string()] = bytes.str();
    }
    return files;
}

// The nine data files of the directory, by their names there.
std::map<std::string, std::string> DataFilesIn(const TempDir& dir) {
    std::map<std::string, std::string> files;
    for (const auto& [name, bytes] : FilesIn(dir.Path()))
        for (const char* data : DataFiles)
            if (strcasecmp(name.c_str(), data) == 0) files[name] = bytes;
    return files;
}

std::set<std::string> EntriesIn(const std::string& folder) {
    std::set<std::string> names;
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(folder, ignored))
        names.insert(entry.path().filename().string());
    return names;
}

// A directory whose data files a first start on day 1 has made (a start with nothing to keep
// makes no snapshot).
void FirstStart(const TempDir& dir) {
    const RunResult run = RunIn(dir, OnDay(1, "key Esc\n"));
    ASSERT_EQ(run.ExitCode, 0) << run.Output;
    ASSERT_EQ(DataFilesIn(dir).size(), std::size(DataFiles));
    ASSERT_FALSE(dir.Exists("backups"));
}

// ---- One organiser per directory -----------------------------------------------------------

// The first organiser, held part way through its start-up: its write log is a pipe that
// nobody reads, so it waits in a write once the pipe is full, holding the directory.
class BlockedOrganiser {
  public:
    explicit BlockedOrganiser(const TempDir& dir) {
        const std::string log = dir.File("log.fifo");
        if (mkfifo(log.c_str(), 0600) != 0) return;
        // Opened first, so the organiser never waits for a reader and its pipe is small.
        Reader = open(log.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (Reader < 0 || fcntl(Reader, F_SETPIPE_SZ, SmallestPipe) < 0) return;
        dir.CopyHelp();
        dir.Write("first.txt", "key Esc\n");
        Pid = fork();
        if (Pid == 0) {
            const int quiet = open("/dev/null", O_WRONLY);
            if (chdir(dir.Path().c_str()) != 0 || quiet < 0) _exit(127);
            dup2(quiet, STDOUT_FILENO);
            dup2(quiet, STDERR_FILENO);
            execl(HEADLESS_BINARY, HEADLESS_BINARY, "--write-log", "log.fifo", "first.txt",
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        // Its first file change is logged after it took the lock.
        pollfd ready{Reader, POLLIN, 0};
        Started = Pid > 0 && poll(&ready, 1, LongestWaitMs) == 1 && (ready.revents & POLLIN);
    }
    ~BlockedOrganiser() {
        Kill();
        if (Reader >= 0) close(Reader);
    }
    BlockedOrganiser(const BlockedOrganiser&) = delete;
    BlockedOrganiser& operator=(const BlockedOrganiser&) = delete;

    bool Waiting() const { return Started; }
    pid_t Process() const { return Pid; }
    // Ends it as a crash would: no clean-up of any kind. True when SIGKILL ended it.
    bool Kill() {
        if (Pid <= 0) return false;
        kill(Pid, SIGKILL);
        int status = 0;
        waitpid(Pid, &status, 0);
        Pid = -1;
        return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    }

  private:
    int Reader = -1;
    pid_t Pid = -1;
    bool Started = false;
};

// The open flags of the process's descriptor on the lock file; -1 when it has none.
long LockDescriptorFlags(pid_t pid) {
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(fds, ignored)) {
        const fs::path target = fs::read_symlink(entry.path(), ignored);
        if (target.filename() != LockName) continue;
        std::ifstream info("/proc/" + std::to_string(pid) + "/fdinfo/" +
                           entry.path().filename().string());
        std::string field;
        while (info >> field)
            if (field == "flags:") {
                std::string octal;
                info >> octal;
                return std::stol(octal, nullptr, 8);
            }
    }
    return -1;
}

TEST(OneOrganiser, ASecondIsRefusedWhileTheFirstRunsAndAcceptedOnceItIsKilled) {
    TempDir dir;
    BlockedOrganiser first(dir);
    ASSERT_TRUE(first.Waiting());

    const RunResult second = RunIn(dir, "key Esc\n");
    EXPECT_EQ(second.ExitCode, InUse);
    EXPECT_EQ(second.Output,
              "paperlantern-headless: another organiser is using " + RealPath(dir.Path()) + "\n");

    // The lock goes to no program the organiser starts.
    const long flags = LockDescriptorFlags(first.Process());
    ASSERT_GE(flags, 0) << "the first organiser holds no descriptor on " << LockName;
    EXPECT_NE(flags & O_CLOEXEC, 0);

    ASSERT_TRUE(first.Kill());
    const RunResult third = RunIn(dir, "key Esc\n");
    EXPECT_EQ(third.ExitCode, 0) << third.Output;
    EXPECT_EQ(DataFilesIn(dir).size(), std::size(DataFiles));
}

TEST(OneOrganiser, TheWindowProgramIsRefusedTooBeforeItOpensAWindow) {
    TempDir dir;
    dir.Write(LockName, "");
    const int held = open(dir.File(LockName).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
    // No display to show its message box on: the box fails at once instead of waiting.
    const std::string command =
        "cd '" + dir.Path() +
        "' && env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=dummy "
        "PAPERLANTERN_DATA=. XDG_DATA_HOME=\"$PWD/xdg\" timeout 20 '" WINDOW_BINARY
        "' > output.txt 2>&1";
    const int status = std::system(command.c_str());
    close(held);
    const std::string output = dir.Read("output.txt");
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, InUse) << output;
    EXPECT_NE(
        output.find("paperlantern: another organiser is using " + RealPath(dir.Path()) + "\n"),
        std::string::npos)
        << output;
    EXPECT_TRUE(DataFilesIn(dir).empty()) << "a refused organiser made its files";
}

TEST(OneOrganiser, TheLockFileIsNeverWrittenAndItsDirectoryOtherwiseAsBefore) {
    TempDir dir;
    dir.Write(LockName, "left by someone");
    const RunResult run = RunIn(dir, "key Esc\n");
    ASSERT_EQ(run.ExitCode, 0) << run.Output;
    EXPECT_EQ(dir.Read(LockName), "left by someone");
    // Two runs one after the other: the first one's lock is gone with it.
    EXPECT_EQ(RunIn(dir, "key Esc\n").ExitCode, 0);
}

// A lock file that is no plain file cannot lock anything: the organiser refuses to run
// unlocked, says why, and touches nothing. The lock file's mode is given in every path.
TEST(OneOrganiser, ALockThatCannotBeTakenForSureRefusesTheOrganiser) {
    const struct {
        const char* Name;
        void (*Place)(const TempDir& dir);
    } locks[] = {
        {"a symbolic link",
         [](const TempDir& dir) { (void)!symlink("elsewhere", dir.File(LockName).c_str()); }},
        {"a link to a file",
         [](const TempDir& dir) {
             dir.Write("target", "");
             (void)!symlink(dir.File("target").c_str(), dir.File(LockName).c_str());
         }},
        {"a named pipe",
         [](const TempDir& dir) { (void)!mkfifo(dir.File(LockName).c_str(), 0600); }},
        {"a folder", [](const TempDir& dir) { (void)!mkdir(dir.File(LockName).c_str(), 0700); }},
    };
    for (const auto& lock : locks) {
        TempDir dir;
        lock.Place(dir);
        const RunResult run = RunIn(dir, "key Esc\n");
        EXPECT_EQ(run.ExitCode, InUse) << lock.Name << "\n" << run.Output;
        EXPECT_NE(run.Output.find("cannot be taken for sure: " + std::string(LockName) +
                                  " is no plain file"),
                  std::string::npos)
            << lock.Name << "\n"
            << run.Output;
        EXPECT_TRUE(DataFilesIn(dir).empty()) << lock.Name;
    }
    TempDir fresh;
    ASSERT_EQ(RunIn(fresh, "key Esc\n").ExitCode, 0);
    struct stat info {};
    ASSERT_EQ(lstat(fresh.File(LockName).c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(info.st_mode & 0022, 0u) << "made with a mode, the umask taken off";
}

// ---- The daily snapshot ---------------------------------------------------------------------

TEST(DailySnapshot, HoldsEveryFileAsItWasBeforeTheDaysFirstWriteAndIsMadeOnceADay) {
    TempDir dir;
    FirstStart(dir);
    // A file of another letter case is kept under its own name.
    fs::rename(dir.File("HTODO.DAT"), dir.File("htodo.dat"));
    const auto before = DataFilesIn(dir);

    RunResult run = RunIn(dir, OnDay(2, AddJournalPage));
    ASSERT_EQ(run.ExitCode, 0) << run.Output;
    EXPECT_EQ(run.Output, "");
    EXPECT_EQ(EntriesIn(dir.File("backups")), std::set<std::string>{Day(2)});
    EXPECT_EQ(FilesIn(dir.File("backups/" + Day(2))), before);
    const auto afterFirst = DataFilesIn(dir);
    ASSERT_NE(afterFirst.at("HJOURNAL.DAT"), before.at("HJOURNAL.DAT"));

    // The same day again: the snapshot stays the one from before the day's first write.
    run = RunIn(dir, OnDay(2, AddJournalPage));
    ASSERT_EQ(run.ExitCode, 0) << run.Output;
    EXPECT_EQ(EntriesIn(dir.File("backups")), std::set<std::string>{Day(2)});
    EXPECT_EQ(FilesIn(dir.File("backups/" + Day(2))), before);

    // A day with no write has no snapshot; the next day with one has.
    const auto afterDay2 = DataFilesIn(dir);
    ASSERT_NE(afterDay2, afterFirst);
    ASSERT_EQ(RunIn(dir, OnDay(3, "key Esc\n")).ExitCode, 0);
    EXPECT_FALSE(dir.Exists("backups/" + Day(3)));
    ASSERT_EQ(RunIn(dir, OnDay(4, AddJournalPage)).ExitCode, 0);
    EXPECT_EQ(FilesIn(dir.File("backups/" + Day(4))), afterDay2);
    EXPECT_EQ(FilesIn(dir.File("backups/" + Day(2))), before);
}

TEST(DailySnapshot, KeepsTheNewestFourteenDaysAndNothingElseOfBackupsIsTouched) {
    TempDir dir;
    FirstStart(dir);
    ASSERT_EQ(mkdir(dir.File("backups").c_str(), 0700), 0);
    dir.Write("backups/notes.txt", "mine");
    ASSERT_EQ(mkdir(dir.File("backups/2026-03-01-old").c_str(), 0700), 0);
    dir.Write("backups/2026-03-01-old/HTODO.DAT", "mine too");
    // What a snapshot cut short by a crash left: never a whole day, so it goes.
    ASSERT_EQ(mkdir(dir.File("backups/.2026-03-01-partial-Ab3dEf").c_str(), 0700), 0);
    dir.Write("backups/.2026-03-01-partial-Ab3dEf/HTODO.DAT", "half");

    const int days = KeptDays + 1;
    for (int day = 2; day < 2 + days; ++day) {
        const RunResult run = RunIn(dir, OnDay(day, AddJournalPage));
        ASSERT_EQ(run.ExitCode, 0) << Day(day) << "\n" << run.Output;
    }
    std::set<std::string> expected = {"notes.txt", "2026-03-01-old"};
    for (int day = 3; day < 2 + days; ++day) expected.insert(Day(day));
    EXPECT_EQ(EntriesIn(dir.File("backups")), expected);
    EXPECT_EQ(dir.Read("backups/notes.txt"), "mine");
    EXPECT_EQ(dir.Read("backups/2026-03-01-old/HTODO.DAT"), "mine too");
}

TEST(DailySnapshot, AFileMissingFromTheDirectoryIsMissingFromTheSnapshot) {
    TempDir dir;
    FirstStart(dir);
    ASSERT_EQ(unlink(dir.File("HTODO.DAT").c_str()), 0);
    ASSERT_EQ(unlink(dir.File("HPHONE.dat").c_str()), 0);
    const auto before = DataFilesIn(dir);
    // Start-up makes the two again: the day's first write.
    const RunResult run = RunIn(dir, OnDay(2, "key Esc\n"));
    ASSERT_EQ(run.ExitCode, 0) << run.Output;
    EXPECT_EQ(FilesIn(dir.File("backups/" + Day(2))), before);
    EXPECT_EQ(before.count("HTODO.DAT"), 0u);
}

TEST(DailySnapshot, ASparseFileStaysSparse) {
    TempDir dir;
    FirstStart(dir);
    constexpr off_t Gigabyte = off_t{1} << 30;
    constexpr off_t Megabyte = off_t{1} << 20;
    const int fd = open(dir.File("HFACTS.DAT").c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(pwrite(fd, "far out", 7, Gigabyte), 7);
    close(fd);
    ASSERT_EQ(RunIn(dir, OnDay(2, AddJournalPage)).ExitCode, 0);
    struct stat copy {};
    ASSERT_EQ(stat(dir.File("backups/" + Day(2) + "/HFACTS.DAT").c_str(), &copy), 0);
    EXPECT_EQ(copy.st_size, Gigabyte + 7);
    EXPECT_LT(copy.st_blocks * 512, Megabyte);
    std::ifstream in(dir.File("backups/" + Day(2) + "/HFACTS.DAT"), std::ios::binary);
    in.seekg(Gigabyte);
    std::string tail(7, '\0');
    in.read(tail.data(), 7);
    EXPECT_EQ(tail, "far out");
}

// The day of a snapshot is the host's, whatever day the calendar shows: a page added for
// tomorrow from the calendar makes today's snapshot, and tomorrow's first change makes its own.
TEST(DailySnapshot, IsMadeForTheHostsDateNotTheCalendarsDay) {
    TempDir dir;
    FirstStart(dir);
    const std::string tomorrowsPage =
        "key c\nkey Right\nkey a\ntype Lunch\nkey Esc\nkey Esc\nkey Esc\n";
    ASSERT_EQ(RunIn(dir, OnDay(2, tomorrowsPage)).ExitCode, 0);
    EXPECT_EQ(EntriesIn(dir.File("backups")), std::set<std::string>{Day(2)});
    const auto beforeDay3 = DataFilesIn(dir);
    ASSERT_EQ(RunIn(dir, OnDay(3, AddJournalPage)).ExitCode, 0);
    EXPECT_EQ(EntriesIn(dir.File("backups")), (std::set<std::string>{Day(2), Day(3)}));
    EXPECT_EQ(FilesIn(dir.File("backups/" + Day(3))), beforeDay3);
}

// backups/ as a symbolic link: no snapshot is written through it and nothing it leads to is
// pruned; one line says so, and the organiser writes as ever.
TEST(DailySnapshot, ABackupsThatIsALinkIsNeverFollowed) {
    TempDir dir, elsewhere;
    FirstStart(dir);
    for (int day = 1; day <= 20; ++day) {
        ASSERT_EQ(
            mkdir(elsewhere.File(Day(day).substr(0, 8) + std::to_string(10 + day)).c_str(), 0700),
            0);
    }
    const std::set<std::string> there = EntriesIn(elsewhere.Path());
    ASSERT_EQ(symlink(elsewhere.Path().c_str(), dir.File("backups").c_str()), 0);
    const RunResult run = RunIn(dir, OnDay(2, AddJournalPage));
    ASSERT_EQ(run.ExitCode, 0) << run.Output;
    EXPECT_NE(run.Output.find("no snapshot of the data files in"), std::string::npos) << run.Output;
    EXPECT_NE(run.Output.find("no folder of the data directory"), std::string::npos) << run.Output;
    EXPECT_EQ(EntriesIn(elsewhere.Path()), there);
    EXPECT_NE(dir.Read("HJOURNAL.DAT").find("last"), std::string::npos);
}

struct Obstacle {
    const char* Name;
    void (*Place)(const TempDir& dir);
    bool PermissionsOnly; // permissions stop no superuser: as root, it runs as nobody
};

constexpr uid_t Nobody = 65534;

// The directory and all in it given to nobody, and the command prefix that runs as nobody.
std::string AsNobody(const TempDir& dir) {
    std::string runAs = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
    for (const auto& entry : fs::recursive_directory_iterator(dir.Path()))
        if (lchown(entry.path().c_str(), Nobody, Nobody) != 0) return "";
    return chown(dir.Path().c_str(), Nobody, Nobody) == 0 ? runAs : "";
}

const Obstacle Obstacles[] = {
    {"BackupsIsAFile", [](const TempDir& dir) { dir.Write("backups", "a file"); }, false},
    {"TheDayIsAFile",
     [](const TempDir& dir) {
         mkdir(dir.File("backups").c_str(), 0700);
         dir.Write("backups/" + Day(2), "a file");
     },
     false},
    {"BackupsIsReadOnly", [](const TempDir& dir) { mkdir(dir.File("backups").c_str(), 0500); },
     true},
};

TEST(DailySnapshot, OneThatCannotBeMadeIsOneLineAndTheOrganiserWritesAsEver) {
    for (const Obstacle& obstacle : Obstacles) {
        TempDir clean, blocked;
        FirstStart(clean);
        FirstStart(blocked);
        obstacle.Place(blocked);
        const auto obstacleBefore = FilesIn(blocked.File("backups"));
        const std::string script = OnDay(2, AddJournalPage + AddJournalPage);
        const std::string runAs =
            obstacle.PermissionsOnly && geteuid() == 0 ? AsNobody(blocked) : "";
        ASSERT_EQ(runAs.empty(), !(obstacle.PermissionsOnly && geteuid() == 0));
        const RunResult ok = RunIn(clean, script);
        const RunResult failed = RunIn(blocked, script, "", runAs);
        chmod(blocked.File("backups").c_str(), 0700);
        ASSERT_EQ(ok.ExitCode, 0) << ok.Output;
        EXPECT_EQ(failed.ExitCode, 0) << obstacle.Name << "\n" << failed.Output;
        const std::string line = "paperlantern-headless: no snapshot of the data files in " +
                                 RealPath(blocked.Path()) + "/backups/" + Day(2) + ": ";
        EXPECT_EQ(failed.Output.rfind(line, 0), 0u) << obstacle.Name << "\n" << failed.Output;
        EXPECT_EQ(std::count(failed.Output.begin(), failed.Output.end(), '\n'), 1)
            << obstacle.Name << "\n"
            << failed.Output;
        EXPECT_EQ(DataFilesIn(blocked), DataFilesIn(clean)) << obstacle.Name;
        EXPECT_EQ(FilesIn(blocked.File("backups")), obstacleBefore) << obstacle.Name;
        if (std::string(obstacle.Name) == "BackupsIsAFile") {
            EXPECT_EQ(blocked.Read("backups"), "a file");
        }
    }
}

// The snapshot is no change to a data file: the write log is the same with it as without it.
// Its calls are faultable as any other, and a fault there costs the snapshot (one line says so),
// never the change it came before.
TEST(DailySnapshot, IsNotLoggedAndAFaultInItCostsOnlyTheSnapshot) {
    TempDir with, without, faulted;
    for (const TempDir* dir : {&with, &without, &faulted}) FirstStart(*dir);
    ASSERT_EQ(mkdir(without.File("backups").c_str(), 0700), 0);
    ASSERT_EQ(mkdir(without.File("backups/" + Day(2)).c_str(), 0700), 0); // made already
    const std::string script = OnDay(2, AddJournalPage);
    const RunResult a = RunIn(with, script, "--write-log log.txt");
    const RunResult b = RunIn(without, script, "--write-log log.txt");
    // The snapshot's first change is the making of its folder: it fails, the page is added.
    const RunResult c = RunIn(faulted, "fault write 1\n" + script, "--write-log log.txt");
    EXPECT_EQ(a.ExitCode, 0);
    EXPECT_EQ(b.ExitCode, 0);
    EXPECT_EQ(c.ExitCode, 0);
    EXPECT_EQ(a.Output, "");
    EXPECT_EQ(with.Read("log.txt"), without.Read("log.txt"));
    EXPECT_EQ(with.Read("log.txt"), faulted.Read("log.txt"));
    EXPECT_NE(with.Read("log.txt"), "");
    EXPECT_EQ(DataFilesIn(with), DataFilesIn(without));
    EXPECT_EQ(DataFilesIn(with), DataFilesIn(faulted));
    EXPECT_EQ(FilesIn(with.File("backups/" + Day(2))).size(), std::size(DataFiles));
    EXPECT_TRUE(FilesIn(without.File("backups/" + Day(2))).empty());
    EXPECT_NE(c.Output.find("no snapshot of the data files in"), std::string::npos) << c.Output;
    EXPECT_EQ(std::count(c.Output.begin(), c.Output.end(), '\n'), 1) << c.Output;
    EXPECT_FALSE(faulted.Exists("backups/" + Day(2)));
}

} // namespace
