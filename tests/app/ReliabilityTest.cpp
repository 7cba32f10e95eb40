// Files that cannot be read, are not what they seem, or are far larger than any real one: the
// organiser keeps the user's data, says what is wrong, and never waits forever.
#include "Headless.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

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
    // Start-up reads HELP.DAT first, then the settings.
    HeadlessRun run = RunHeadless(dir, "fault read 2 eio\nkey F5\nshot main.ppm\nkey Esc\n");
    ASSERT_EQ(run.ExitCode, 0) << run.Output;
    EXPECT_EQ(dir.Read("dezo.cfg"), OwnSettings);
    EXPECT_NE(run.Output.find("dezo.cfg cannot be read"), std::string::npos) << run.Output;
    EXPECT_EQ(PpmPixel(dir.Read("main.ppm"), 100, 5), LightGrey); // the default title bar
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
    EXPECT_EQ(BytesAt(path, 3 * NoteSize, NoteSize), fourth);
    EXPECT_EQ(BytesAt(path, records * static_cast<off_t>(NoteSize) + BodyStart + 1, 4), "last");
}
