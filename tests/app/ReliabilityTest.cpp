// Files that cannot be read, are not what they seem, or are far larger than any real one: the
// organiser keeps the user's data, says what is wrong, and never waits forever.
#include "Headless.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

constexpr std::size_t NoteSize = 1582;
constexpr std::size_t BodyStart = 81;

const std::string OwnSettings =
    "my own\r\n5\r\n2\r\n3\r\n6\r\n1\r\n4\r\n2\r\n1\r\n\r\n \r\n0\r\n3\r\n0\r\n5\r\n";

// The driver under a time limit, for files that could make a program wait for ever.
HeadlessRun RunLimited(const TempDir& dir, const std::string& script) {
    dir.CopyHelp();
    dir.Write("script.txt", script);
    const std::string command =
        "cd '" + dir.Path() + "' && timeout 20 '" HEADLESS_BINARY "' script.txt > output.txt 2>&1";
    const int status = std::system(command.c_str());
    HeadlessRun run;
    run.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.Output = dir.Read("output.txt");
    return run;
}

std::string BytesAt(const std::string& path, off_t offset, std::size_t count) {
    std::string bytes(count, '\0');
    const int fd = open(path.c_str(), O_RDONLY);
    const ssize_t got = fd < 0 ? -1 : pread(fd, bytes.data(), count, offset);
    if (fd >= 0) close(fd);
    bytes.resize(got < 0 ? 0 : static_cast<std::size_t>(got));
    return bytes;
}

} // namespace

// A settings file that is there but cannot be read gives the defaults for this run, says so,
// and is not written over when F5 or the setup menu would save the settings.
TEST(SettingsReadFailure, KeepsTheFileAndUsesTheDefaults) {
    TempDir dir;
    dir.Write("dezo.cfg", OwnSettings);
    // Start-up reads HELP.DAT first (its bytes, then its end), then the settings.
    HeadlessRun run = RunHeadless(dir, "fault read 3 eio\nkey F5\nshot main.ppm\nkey Esc\n");
    ASSERT_EQ(run.ExitCode, 0) << run.Output;
    EXPECT_EQ(dir.Read("dezo.cfg"), OwnSettings);
    EXPECT_NE(run.Output.find("dezo.cfg cannot be read"), std::string::npos) << run.Output;
    EXPECT_EQ(PpmPixel(dir.Read("main.ppm"), 100, 5), LightGrey); // the default title bar
}

// Read again later (the setup menu reads the settings each time it opens), a failing read
// gives the settings as the file holds them, and saving goes on.
TEST(SettingsReadFailure, LaterInTheRunKeepsTheSettingsAndSavesGoOn) {
    TempDir dir;
    dir.Write("dezo.cfg", OwnSettings);
    HeadlessRun run =
        RunHeadless(dir, "key Space\nfault read 1 eio\nkey s\nshot menu.ppm\nkey Esc\n"
                         "key F5\nkey Esc\n");
    ASSERT_EQ(run.ExitCode, 0) << run.Output;
    std::string stepped = OwnSettings;
    stepped.replace(stepped.find("\r\n5\r\n"), 5, "\r\n6\r\n");
    EXPECT_EQ(dir.Read("dezo.cfg"), stepped);
    EXPECT_EQ(run.Output.find("cannot be read"), std::string::npos) << run.Output;
}

// A named pipe in the place of a file never holds start-up: it is refused as a failed open.
TEST(NamedPipes, AreRefusedWithoutWaiting) {
    struct Case {
        const char* Name;
        const char* Pipe;
        std::string Script;
        int ExitCode;
    };
    const Case cases[] = {
        {"Settings", "dezo.cfg", "key Esc\n", 5},
        {"ToDoList", "HTODO.DAT", "key Esc\n", 5},
        {"HelpFile", "HELP.DAT", "key Esc\nkey Esc\n", 0},
    };
    for (const Case& c : cases) {
        TempDir dir;
        dir.CopyHelp();
        if (std::string(c.Pipe) == "HELP.DAT") unlink(dir.File("HELP.DAT").c_str());
        ASSERT_EQ(mkfifo(dir.File(c.Pipe).c_str(), 0644), 0);
        const std::string script = c.Script;
        dir.Write("script.txt", script);
        const std::string command = "cd '" + dir.Path() +
                                    "' && timeout 20 '" HEADLESS_BINARY
                                    "' script.txt > output.txt 2>&1";
        const int status = std::system(command.c_str());
        EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, c.ExitCode)
            << c.Name << "\n"
            << dir.Read("output.txt");
    }
}

// A printer that is a named pipe nobody reads is a printer that is not ready.
TEST(NamedPipes, AsThePrinterShowTheErrorBox) {
    TempDir dir;
    ASSERT_EQ(mkfifo(dir.File("lpt").c_str(), 0644), 0);
    setenv("PAPERLANTERN_LPT1", dir.File("lpt").c_str(), 1);
    HeadlessRun run = RunLimited(dir, "key p\nkey p\nkey Down\nkey Enter\nshot box.ppm\nkey x\n"
                                      "key Esc\nkey Esc\n");
    unsetenv("PAPERLANTERN_LPT1");
    EXPECT_EQ(run.ExitCode, 0) << run.Output;
    EXPECT_EQ(PpmPixel(dir.Read("box.ppm"), 140, 125), Blue); // the error box
}

// A settings file of terabytes is read only as far as settings can reach.
TEST(HugeFiles, SettingsAreReadOnlyAsFarAsTheyCanReach) {
    for (off_t size : {off_t{4} << 30, off_t{1} << 40}) {
        TempDir dir;
        const int fd = open(dir.File("dezo.cfg").c_str(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(ftruncate(fd, size), 0);
        close(fd);
        HeadlessRun run = RunLimited(dir, "key Esc\n");
        EXPECT_EQ(run.ExitCode, 0) << size << "\n" << run.Output;
    }
}

// A journal of more than 2^32 pages: Add appends after the last one, never over page four.
TEST(HugeFiles, RecordNumbersPastThirtyTwoBitsReachTheEnd) {
    TempDir dir;
    const off_t records = (off_t{1} << 32) + 3;
    const std::string path = dir.File("HJOURNAL.DAT");
    const int fd = open(path.c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    const std::string fourth = NoteRecordWith("", "page four");
    ASSERT_EQ(pwrite(fd, fourth.data(), fourth.size(), 3 * NoteSize),
              static_cast<ssize_t>(fourth.size()));
    ASSERT_EQ(ftruncate(fd, records * static_cast<off_t>(NoteSize)), 0);
    close(fd);
    HeadlessRun run = RunLimited(dir, "key j\nkey a\ntype last\nkey Esc\nkey Esc\nkey Esc\n");
    ASSERT_EQ(run.ExitCode, 0) << run.Output;
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_size, (records + 1) * static_cast<off_t>(NoteSize));
    EXPECT_TRUE(BytesAt(path, 3 * NoteSize, NoteSize) == fourth) << "page four was written over";
    EXPECT_EQ(BytesAt(path, records * static_cast<off_t>(NoteSize) + BodyStart + 1, 4), "last");
}

// A sparse calendar of a terabyte, with today's page its last: start-up passes over the holes
// (empty pages) instead of reading them, finds the page and sounds the alert.
TEST(HugeFiles, ASparseCalendarStartsAsFastAsItsData) {
    TempDir dir;
    const off_t pages = (off_t{1} << 40) / static_cast<off_t>(NoteSize);
    const std::string path = dir.File("HAPPOINT.dat");
    const int fd = open(path.c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    const std::string today = NoteRecordWith("1/5/93", "Dentist");
    ASSERT_EQ(pwrite(fd, today.data(), today.size(), (pages - 1) * static_cast<off_t>(NoteSize)),
              static_cast<ssize_t>(today.size()));
    close(fd);
    dir.CopyHelp();
    dir.Write("script.txt", "key Esc\nkey Esc\nkey Esc\n");
    const std::string command = "cd '" + dir.Path() +
                                "' && timeout 20 '" HEADLESS_BINARY
                                "' --trace trace.txt script.txt > output.txt 2>&1";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << dir.Read("output.txt");
    const std::string trace = dir.Read("trace.txt");
    std::size_t beeps = 0;
    for (std::size_t at = trace.find("beep"); at != std::string::npos;
         at = trace.find("beep", at + 1))
        ++beeps;
    EXPECT_EQ(beeps, 3u) << trace;
}

// A size that cannot be read at start-up is no empty file: whichever look at a file's size
// fails, no record is written over, and the settings are never saved as zeros or defaults.
TEST(StartUpFaults, ASizeThatCannotBeReadIsNoEmptyFile) {
    const std::vector<std::pair<std::string, std::string>> files = {
        {"Hnote.dat", NoteRecordWith("", "my note")},
        {"HTODO.DAT", NoteRecordWith("Paint the fence", "primer")},
        {"HPHONE.dat", std::string(1, '\3') + "Ann" + std::string(908, '\0')},
        {"HJOURNAL.DAT", NoteRecordWith("", "diary")},
        {"HAPPOINT.dat", NoteRecordWith("") + NoteRecordWith("") + NoteRecordWith("2/2/93", "p")},
        {"dezo.cfg", OwnSettings},
    };
    std::string stepped = OwnSettings; // F5 moves the pattern from 5 to 6
    stepped.replace(stepped.find("\r\n5\r\n"), 5, "\r\n6\r\n");
    int stops = 0;
    for (int n = 1; n <= 80; ++n) {
        TempDir dir;
        for (const auto& [name, bytes] : files) dir.Write(name, bytes);
        const HeadlessRun run = RunHeadless(dir, "fault stat " + std::to_string(n) +
                                                     " eio\nkey Esc\nkey F5\nkey Esc\nkey Esc\n");
        for (const auto& [name, bytes] : files) {
            const std::string now = dir.Read(name);
            if (name == "dezo.cfg")
                EXPECT_TRUE(now == bytes || now == stepped) << "stat " << n << "\n" << now;
            else
                EXPECT_TRUE(now.substr(0, bytes.size()) == bytes) << name << " after stat " << n;
        }
        if (run.ExitCode != 0) {
            ++stops;
            EXPECT_TRUE(run.Output.find("Runtime error") != std::string::npos ||
                        run.Output.find("cannot be taken for sure") != std::string::npos)
                << "stat " << n << ": " << run.ExitCode << "\n"
                << run.Output;
        }
    }
    EXPECT_GT(stops, 0) << "no size look of start-up was met";
}

// A kill between writing the new settings and renaming them leaves a temporary copy: the
// next start removes such copies, and only those.
TEST(SettingsReplacement, StaleCopiesGoAtStartUp) {
    TempDir dir;
    for (const char* name : {"dezo.cfg.tmp-Ab3xY9", "dezo.cfg.tmp-zzzzzz", "dezo.cfg.tmp-keep",
                             "other.cfg.tmp-123456"})
        dir.Write(name, "left behind");
    HeadlessRun run = RunHeadless(dir, "key Esc\n");
    ASSERT_EQ(run.ExitCode, 0) << run.Output;
    EXPECT_FALSE(dir.Exists("dezo.cfg.tmp-Ab3xY9"));
    EXPECT_FALSE(dir.Exists("dezo.cfg.tmp-zzzzzz"));
    EXPECT_TRUE(dir.Exists("dezo.cfg.tmp-keep"));
    EXPECT_TRUE(dir.Exists("other.cfg.tmp-123456"));
}

// In a directory the user may not write but with a settings file the user may, saving
// rewrites the file in place rather than failing with access denied.
TEST(SettingsReplacement, ADirectoryThatTakesNoNewFileRewritesInPlace) {
    TempDir dir;
    dir.CopyHelp();
    dir.Write("script.txt", "key F5\nkey Esc\n");
    const std::string settings =
        "\r\n9\r\n1\r\n0\r\n7\r\n0\r\n7\r\n1\r\n0\r\n\r\n \r\n0\r\n8\r\n0\r\n4\r\n";
    dir.Write("dezo.cfg", settings);
    // The other files are there, so start-up creates nothing.
    for (const auto& [name, records] : std::vector<std::pair<const char*, int>>{{"Hnote.dat", 1},
                                                                                {"HFACTS.DAT", 16},
                                                                                {"HJOURNAL.DAT", 1},
                                                                                {"HPHNOTE.DAT", 1},
                                                                                {"HAPPOINT.dat", 2},
                                                                                {"HREMIND.DAT", 16},
                                                                                {"HTODO.DAT", 16}})
        dir.Write(name, std::string(records * NoteSize, '\0'));
    dir.Write("HPHONE.dat", std::string(912, '\0'));
    // Root writes any directory: the run then takes an ordinary user's name.
    std::string runAs;
    if (geteuid() == 0) {
        runAs = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
        for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
            ASSERT_EQ(chown(entry.path().c_str(), 65534, 65534), 0);
        ASSERT_EQ(chmod(dir.Path().c_str(), 0755), 0);
    } else {
        ASSERT_EQ(chmod(dir.Path().c_str(), 0555), 0);
    }
    const std::string command =
        "cd '" + dir.Path() + "' && " + runAs + "'" HEADLESS_BINARY "' script.txt > /dev/null 2>&1";
    const int status = std::system(command.c_str());
    chmod(dir.Path().c_str(), 0755);
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0);
    EXPECT_EQ(dir.Read("dezo.cfg").substr(0, 5), "\r\n10\r");
}

// When the calendar file cannot be deleted, erase-all says so and changes nothing.
TEST(EraseAll, AFailedDeleteShowsTheErrorBox) {
    TempDir dir;
    const std::string pages =
        NoteRecordWith("") + NoteRecordWith("") + NoteRecordWith("1/5/93", "p");
    dir.Write("HAPPOINT.dat", pages);
    HeadlessRun run = RunHeadless(dir, "key c\nkey Alt+F10\nfault write 1 eio\nkey y\n"
                                       "shot box.ppm\nkey x\nkey Esc\nkey Esc\n");
    ASSERT_EQ(run.ExitCode, 0) << run.Output;
    EXPECT_TRUE(dir.Read("HAPPOINT.dat") == pages);
    EXPECT_EQ(PpmPixel(dir.Read("box.ppm"), 140, 125), Blue);
}
