// The headless driver's own refusals: a bad script or an output it cannot write ends the run
// with a status of its own and a message that prints safely.
#include "Headless.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>

namespace {

// The driver with its own arguments, run in dir; its output goes to output.txt.
int RunDriver(const TempDir& dir, const std::string& arguments) {
    const std::string command =
        "cd '" + dir.Path() + "' && '" HEADLESS_BINARY "' " + arguments + " > output.txt 2>&1";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool PrintsSafely(const std::string& output) {
    return std::none_of(output.begin(), output.end(), [](char c) {
        const auto code = static_cast<unsigned char>(c);
        return (code < ' ' && c != '\n') || code == 127;
    });
}

} // namespace

TEST(HeadlessDriver, RefusesABadLineWithStatus64AndSaysWhich) {
    const struct {
        const char* Script;
        const char* Message;
    } cases[] = {
        {"shot screen.jpg\n", "script line 1: shot writes .png or .ppm, not 'screen.jpg'"},
        {"key Esc\nshot screen\n", "script line 2: shot writes .png or .ppm"},
        {"date 1993-02-31\n", "script line 1: expected date YYYY-MM-DD"},
        {"date 1993-02-29\n", "script line 1: expected date YYYY-MM-DD"},
        {"date 1993-04-31\n", "script line 1: expected date YYYY-MM-DD"},
        {"key \x01\x1b[2J\n", "script line 1: unknown key '\\x01\\x1B[2J'"},
        {"\x1b]0;title\x07 x\n", "script line 1: unknown command '\\x1B]0;title\\x07'"},
        {"key Esc\nfault write 0\n", "script line 2: expected fault diskfull"},
        {"fault kill 1 eio\n", "script line 1: expected fault diskfull"},
        {"fault read 1 ebadf\n", "script line 1: expected fault diskfull"},
        {"fault open\n", "script line 1: expected fault diskfull"},
        {"click 1\n", "script line 1: expected X Y"},
        {"move -1 2\n", "script line 1: expected X Y"},
        {"move 1 2 left\n", "script line 1: move takes X Y"},
        {"click 1 2 up\n", "script line 1: bad button 'up'"},
        {"click 1 2 8\n", "script line 1: bad button '8'"},
        {"click 1 2 left 4\n", "script line 1: click takes X Y [BUTTON]"},
        {"shot\n", "script line 1: shot needs a file name"},
        {"expect pixel 640 0 1\n", "script line 1: expected 'expect pixel X Y C'"},
        {"expect pixel 0 0 16\n", "script line 1: expected 'expect pixel X Y C'"},
        {"time 24:00\n", "script line 1: expected time HH:MM[:SS]"},
        {"# a comment\ntype x\nnomouse\n", "script line 3: nomouse must come before"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        HeadlessRun run = RunHeadless(dir, c.Script);
        EXPECT_EQ(run.ExitCode, 64) << c.Message;
        EXPECT_NE(run.Output.find(c.Message), std::string::npos) << run.Output;
        EXPECT_TRUE(PrintsSafely(run.Output)) << c.Message;
        EXPECT_FALSE(dir.Exists("screen.jpg"));
    }
}

TEST(HeadlessDriver, TakesEveryRealDateAndBothImageKinds) {
    TempDir dir;
    HeadlessRun run = RunHeadless(dir, "date 1992-02-29\nshot a.png\nshot b.ppm\n"
                                       "date 2000-02-29\ndate 1993-12-31\nkey Esc\n");
    EXPECT_EQ(run.ExitCode, 0) << run.Output;
    EXPECT_EQ(dir.Read("a.png").substr(1, 3), "PNG");
    EXPECT_EQ(dir.Read("b.ppm").substr(0, 2), "P6");
}

// Typed text is held as one command however long it is; its characters reach whichever
// screen reads them, one at a time.
TEST(HeadlessDriver, TypedTextGoesOnAcrossScreens) {
    TempDir dir;
    HeadlessRun run = RunHeadless(dir, "type nuHi" + std::string(5000, 'q') + "\n" +
                                           "key Esc\nkey Esc\nkey Esc\n");
    EXPECT_EQ(run.ExitCode, 0) << run.Output;
    const std::string note = dir.Read("Hnote.dat");
    ASSERT_EQ(note.size(), 1582u);
    EXPECT_EQ(note.substr(82, 60), "Hi" + std::string(52, 'q') + std::string(6, '\0'));
}

// A character typed that code page 437 lacks takes the nearest form an import gives it, all of
// its bytes typed; one with no form at all is a refused key, with the beep of one.
TEST(HeadlessDriver, TypedCharactersOutsideTheCodePageTakeTheirNearestFormOrBeep) {
    const struct {
        const char* Typed;
        std::string Line; // the note's first line as it is stored
        std::size_t Beeps;
    } cases[] = {
        {"\u0151\u20AC\u201Cx\u201D",
         "\x94"
         "EUR\"x\"",
         0},
        {"a\u4E2Db\U0001F600", "ab", 2},
        {"\u00E9\u263A", "\x82\x01", 0},
    };
    for (const auto& c : cases) {
        TempDir dir;
        HeadlessRun run =
            RunHeadless(dir, std::string("type nu") + c.Typed + "\nkey Esc\nkey Esc\nkey Esc\n");
        EXPECT_EQ(run.ExitCode, 0) << run.Output;
        const std::string note = dir.Read("Hnote.dat");
        ASSERT_EQ(note.size(), 1582u) << c.Typed;
        EXPECT_EQ(note.substr(82, c.Line.size() + 1), c.Line + '\0') << c.Typed;
        std::size_t beeps = 0;
        for (std::size_t at = run.Trace.find("beep\ndelay 25\n"); at != std::string::npos;
             at = run.Trace.find("beep\ndelay 25\n", at + 1))
            ++beeps;
        EXPECT_EQ(beeps, c.Beeps) << c.Typed << "\n" << run.Trace;
    }
}

TEST(HeadlessDriver, ADirectoryOrAnOutputThatCannotBeWrittenEndsTheRun) {
    TempDir dir;
    std::filesystem::create_directory(dir.File("scripts"));
    EXPECT_EQ(RunDriver(dir, "scripts"), 64);
    EXPECT_NE(dir.Read("output.txt").find("cannot read scripts"), std::string::npos);

    dir.CopyHelp();
    dir.Write("Hnote.dat", NoteRecordWith("", "beeps at start-up"));
    dir.Write("script.txt", "key Space\nkey Esc\n");
    EXPECT_EQ(RunDriver(dir, "--trace missing/trace.txt script.txt"), 64);
    if (std::filesystem::exists("/dev/full")) {
        // A trace lost to a full disk is a failed run, not a quiet success.
        EXPECT_EQ(RunDriver(dir, "--trace /dev/full script.txt"), 74);
        dir.Write("change.txt", "key Space\nkey F5\nkey Esc\n"); // F5 saves the settings
        EXPECT_EQ(RunDriver(dir, "--write-log /dev/full change.txt"), 74);
    }
    EXPECT_EQ(RunDriver(dir, "--trace trace.txt script.txt"), 0);
}
