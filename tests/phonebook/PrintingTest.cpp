// Printing: the menu's keys and bands, the ten-line entry layout, the list, the printer check.
#include "phonebook/Printing.h"
#include "Headless.h"
#include "backends/headless/HeadlessState.h"
#include "host/Faults.h"
#include "pc/Graphics.h"
#include "phonebook/PhoneBook.h"
#include "phonebook/PhoneFixture.h"
#include "phonebook/PrintingInternal.h"
#include "screen/Draw.h"
#include "screen/Events.h"
#include "storage/IoStatus.h"
#include "storage/PhoneFile.h"
#include "storage/Settings.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Drives the print menu and compares the exact bytes that reach LPT1. The fixture tests call
// PrintMenu in this process: a script supplies keys, clicks and screenshots, an environment
// variable names the printer's file, and the book is HPHONE.dat in a temporary directory. The
// end-to-end tests start the headless binary in such a directory and check its exit code, printed
// file, output or trace. Expected text comes from Lines, ten lines for an entry, headed by this
// row of 71 hyphens.
const std::string Hyphens(71, '-');

// Ends each line with CR LF, the last one too, so an empty string in the list stands for a blank
// printed line.
std::string Lines(std::initializer_list<std::string> lines) {
    std::string out;
    for (const std::string& line : lines) out += line + "\r\n";
    return out;
}

// An entry with name and phone only.
const std::string NameAndPhone =
    Lines({Hyphens, "Ann Smith", "555-123", "", "  ", "", "", "", "", ""});
// A free entry: every field empty.
const std::string FreeEntry = Lines({Hyphens, "", "", "", "  ", "", "", "", "", ""});

using phonefixture::Entry;
using phonefixture::RecordBytes;

// In-process runs: LPT1 is a file of the temporary directory, which is also the current one
// so that the list reads its HPHONE.dat.
class Printing : public ::testing::Test {
  protected:
    void SetUp() override {
        Previous = std::filesystem::current_path();
        std::filesystem::current_path(Dir.Path());
        Script.clear();
        MouseReset();
        IoStatus();
        ClearFramebuffer();
        // The menu's current-record choice prints this buffer, so those tests need no HPHONE.dat.
        PhoneBuffer = Entry("Ann Smith", "555-123");
    }
    // The old directory is restored here, before Dir is destroyed, so the process does not stay
    // inside the temporary one.
    void TearDown() override {
        PrinterClose(PrinterOut);
        unsetenv("PAPERLANTERN_LPT1");
        Script.clear();
        std::filesystem::current_path(Previous);
    }
    // The variable has to be set before StartPrinter; the last argument of setenv replaces a value
    // left there earlier.
    void UsePrinter(const std::string& destination) {
        setenv("PAPERLANTERN_LPT1", destination.c_str(), 1);
        StartPrinter();
    }
    // The script must end the menu itself. An empty Script afterwards proves that the menu did not
    // leave early with events still waiting. If the script fails to load, only this helper
    // returns, and the calling test goes on.
    static void RunMenu(const std::string& script) {
        std::string error;
        ASSERT_TRUE(LoadScript(script, error)) << error;
        PrintMenu();
        EXPECT_EQ(KeyChar, 0);
        EXPECT_EQ(MouseButton, 0);
        EXPECT_TRUE(Script.empty());
    }
    std::string Printed() const { return Dir.Read("lpt1.txt"); }

    TempDir Dir;
    std::filesystem::path Previous;
};

// The menu opens on EXIT MENU, so one Down reaches the current record.
TEST_F(Printing, CurrentRecordWithNameAndPhoneOnly) {
    UsePrinter(Dir.File("lpt1.txt"));
    RunMenu("key Down\nkey Enter\nkey Esc\n");
    EXPECT_EQ(Printed(), NameAndPhone);
    EXPECT_EQ(PrinterStatus, 0x90);
}

// Trailing spaces in the street and all 80 characters of the name must survive. City, state and
// zip are joined by single spaces, which is why an entry without them prints a line of two spaces.
// The closing p leaves the menu just as Esc does.
TEST_F(Printing, EveryFieldAsStoredAndNeverTheSixthNoteLine) {
    UsePrinter(Dir.File("lpt1.txt"));
    PhoneRecord& entry = PhoneBuffer;
    SetText(entry.Street, "1 Main St  ");
    SetText(entry.City, "Springfield");
    SetText(entry.State, "IL");
    SetText(entry.Zip, "62701");
    for (int i = 0; i < 6; ++i) SetText(entry.NoteLines[i], "note " + std::to_string(i + 1));
    SetText(entry.Name, std::string(80, 'N'));
    RunMenu("key Down\nkey Enter\nkey p\n");
    EXPECT_EQ(Printed(),
              Lines({Hyphens, std::string(80, 'N'), "555-123", "1 Main St  ",
                     "Springfield IL 62701", "note 1", "note 2", "note 3", "note 4", "note 5"}));
}

// The first two Enters print once each; Up then goes back to EXIT MENU, where the third Enter
// leaves.
TEST_F(Printing, MenuStaysActiveAfterPrinting) {
    UsePrinter(Dir.File("lpt1.txt"));
    RunMenu("key Down\nkey Enter\nkey Enter\nkey Up\nkey Enter\n");
    EXPECT_EQ(Printed(), NameAndPhone + NameAndPhone);
}

TEST_F(Printing, ClickFarLeftInTheBandPrintsTheCurrentRecord) {
    UsePrinter(Dir.File("lpt1.txt"));
    RunMenu("click 20 58\nkey Esc\n");
    EXPECT_EQ(Printed(), NameAndPhone);
}

// The current-record band covers y 53 to 62: clicks at 52 and 63 print nothing, while 53 and 62
// print once each. The x position varies on purpose, since the exit band answers at 600 as well as
// at 5.
TEST_F(Printing, ClickBands) {
    UsePrinter(Dir.File("lpt1.txt"));
    RunMenu("click 400 52\nclick 400 63\nclick 600 45\n"); // band edges do nothing; EXIT band
    EXPECT_EQ(Printed(), "");
    // Leaving redraws the entry from the book, which this directory does not hold.
    PhoneBuffer = Entry("Ann Smith", "555-123");
    RunMenu("click 400 62\nclick 400 53\nclick 5 41\n");
    EXPECT_EQ(Printed(), NameAndPhone + NameAndPhone);
}

TEST_F(Printing, RightClickDoesNothing) {
    UsePrinter(Dir.File("lpt1.txt"));
    RunMenu("click 400 58 right\nkey Esc\n");
    EXPECT_EQ(Printed(), "");
}

// The choice does not wrap at either end. A wrap at the bottom would put the third Down on EXIT
// MENU, and Enter would leave with Esc unread, which RunMenu reports.
TEST_F(Printing, UpOnExitMenuAndDownOnPrintListStay) {
    UsePrinter(Dir.File("lpt1.txt"));
    RunMenu("key Up\nkey Enter\n"); // still EXIT MENU: leaves without printing
    EXPECT_EQ(Printed(), "");
    Dir.Write("HPHONE.dat", RecordBytes(PhoneRecord{}));
    // The test writes the book file directly, so it must also set the count to match.
    PhoneCount = 1;
    RunMenu("key Down\nkey Down\nkey Down\nkey Enter\nkey Esc\n"); // still PRINT LIST
    EXPECT_EQ(Printed(), FreeEntry);
}

TEST_F(Printing, ListOfOneFreeEntry) {
    UsePrinter(Dir.File("lpt1.txt"));
    Dir.Write("HPHONE.dat", RecordBytes(PhoneRecord{}));
    PhoneCount = 1;
    RunMenu("key Down\nkey Down\nkey Enter\nkey P\n");
    EXPECT_EQ(Printed(), FreeEntry);
}

// The free entry stands in the middle, so skipping it or stopping at it would both show in the
// output.
TEST_F(Printing, ListInFileOrderFreeEntriesIncluded) {
    UsePrinter(Dir.File("lpt1.txt"));
    Dir.Write("HPHONE.dat", RecordBytes(Entry("Ann Smith", "555-123")) +
                                RecordBytes(PhoneRecord{}) + RecordBytes(Entry("B", "")));
    PhoneCount = 3;
    RunMenu("click 300 70\nkey Esc\n");
    EXPECT_EQ(Printed(),
              NameAndPhone + FreeEntry + Lines({Hyphens, "B", "", "", "  ", "", "", "", "", ""}));
}

// The list is one pass over the book: a failure of any later open of a file leaves it whole.
TEST_F(Printing, ListIsReadThroughOneOpenOfTheBook) {
    UsePrinter(Dir.File("lpt1.txt"));
    Dir.Write("HPHONE.dat", RecordBytes(Entry("Ann Smith", "555-123")) +
                                RecordBytes(Entry("Ann Smith", "555-123")) +
                                RecordBytes(Entry("Ann Smith", "555-123")));
    PhoneCount = 3;
    // Lets the first open through and fails the second with EIO; a list that opened the book again
    // for each entry would lose part of the three.
    ArmFault(FaultKind::Open, 2, EIO);
    RunMenu("click 300 70\nkey Esc\n");
    ClearFaults();
    EXPECT_EQ(Printed(), NameAndPhone + NameAndPhone + NameAndPhone);
}

// Entries two and three lie past the end of the file. They must yield neither blank entries nor a
// repeat of the first.
TEST_F(Printing, ListSkipsEntriesThatCannotBeRead) {
    UsePrinter(Dir.File("lpt1.txt"));
    Dir.Write("HPHONE.dat", RecordBytes(Entry("Ann Smith", "555-123")));
    PhoneCount = 3; // stale: the file holds one entry
    RunMenu("click 300 70\nkey Esc\n");
    EXPECT_EQ(Printed(), NameAndPhone);
}

// The screenshot is taken while the box waits for a key. That key also ends the menu after a
// failed current record, so the script has no Esc.
TEST_F(Printing, NotReadyShowsTheBoxAndPrintsNothing) {
    UsePrinter("/nonexistent/lp0");
    RunMenu("key Down\nkey Enter\nshot " + Dir.File("box.ppm") + "\nkey x\n");
    EXPECT_NE(PrinterStatus, 0x90);
    std::string shot = Dir.Read("box.ppm");
    EXPECT_EQ(PpmPixel(shot, 133, 118), 4); // red border
    EXPECT_EQ(PpmPixel(shot, 140, 125), 1); // blue box
    // One white pixel in the text row at y 144 to 151 is enough; the wording of the message is not
    // compared.
    bool white = false;
    for (int x = 225; x < 480; ++x)
        for (int y = 144; y < 152; ++y) white |= PpmPixel(shot, x, y) == 15;
    EXPECT_TRUE(white);
    EXPECT_FALSE(Dir.Exists("lp0"));
}

// Unlike the current record, the list returns to the menu after the box, so an Esc is still needed
// to leave.
TEST_F(Printing, NotReadyListGoesAheadAfterTheKey) {
    UsePrinter("/nonexistent/lp0");
    Dir.Write("HPHONE.dat", RecordBytes(PhoneRecord{}) + RecordBytes(PhoneRecord{}));
    PhoneCount = 2;
    RunMenu("key Down\nkey Down\nkey Enter\nkey x\nkey Esc\n");
    EXPECT_NE(PrinterStatus, 0x90);
}

// The threadsafe style runs the test afresh in a child process, which must end with code 101.
// /dev/full accepts the open but fails writes for lack of space. PrintMenu is called directly
// because RunMenu's later checks would not be reached.
TEST_F(Printing, WriteErrorOnTheCurrentRecordStopsTheProgram) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            UsePrinter("/dev/full");
            std::string error;
            LoadScript("key Down\nkey Enter\nkey Esc\n", error);
            PrintMenu();
        },
        ::testing::ExitedWithCode(101), "");
}

// The proof is that RunMenu returns with its script used up: Enter did not end the program, and
// Esc left the menu.
TEST_F(Printing, WriteErrorsWhilePrintingTheListAreSilent) {
    UsePrinter("/dev/full");
    Dir.Write("HPHONE.dat", RecordBytes(PhoneRecord{}) + RecordBytes(PhoneRecord{}));
    PhoneCount = 2;
    RunMenu("key Down\nkey Down\nkey Enter\nkey Esc\n");
}

// The headless driver, through the phone book (key p there opens this menu).
struct DriverRun {
    // Stays -1 when the program did not exit normally, for example when a signal killed it.
    int ExitCode = -1;
    std::string Trace;
};

// The command first changes into the directory, so a relative printer name lands there. Both
// output streams go to output.txt. The result of std::system is a wait status and must be decoded
// to get the exit code.
DriverRun RunDriver(const TempDir& dir, const std::string& lpt1, const std::string& script) {
    dir.CopyHelp();
    dir.Write("script.txt", script);
    std::string command = "cd '" + dir.Path() + "' && '" HEADLESS_BINARY "' --lpt1 '" + lpt1 +
                          "' --trace trace.txt script.txt > output.txt 2>&1";
    int status = std::system(command.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, dir.Read("trace.txt")};
}

// The first p opens the book and the second the menu; the three Escs leave them and the program.
// The trace spells CR LF as visible backslash sequences, hence the doubled backslashes.
TEST(PrintingEndToEnd, CurrentRecordThroughThePhoneBook) {
    TempDir dir;
    dir.Write("HPHONE.dat", RecordBytes(Entry("Ann Smith", "555-123")));
    DriverRun run = RunDriver(dir, "lpt1.txt",
                              "key p\nkey p\nkey Down\nkey Enter\nkey Esc\nkey Esc\nkey Esc\n");
    EXPECT_EQ(run.ExitCode, 0) << dir.Read("output.txt");
    EXPECT_EQ(dir.Read("lpt1.txt"), NameAndPhone);
    EXPECT_NE(run.Trace.find("lpt1 status 90\n"), std::string::npos) << run.Trace;
    EXPECT_NE(run.Trace.find("lpt1 write Ann Smith\\r\\n\n"), std::string::npos) << run.Trace;
}

// The click at y 24 opens the menu by its button instead of the p key.
TEST(PrintingEndToEnd, PrintButtonAndListOfOneFreeEntry) {
    TempDir dir; // start-up creates HPHONE.dat with one free entry
    DriverRun run = RunDriver(dir, dir.File("out.txt"),
                              "key p\nclick 300 24\nclick 400 70\nkey Esc\nkey Esc\nkey Esc\n");
    EXPECT_EQ(run.ExitCode, 0) << dir.Read("output.txt");
    EXPECT_EQ(dir.Read("out.txt"), FreeEntry);
}

// The pixels are checked by the script itself while the box is up. The status is asked for, but no
// write may follow. Two Escs suffice, as x already leaves the menu.
TEST(PrintingEndToEnd, PrinterSwitchedOffShowsTheErrorBox) {
    TempDir dir;
    dir.Write("HPHONE.dat", RecordBytes(Entry("Ann Smith", "555-123")));
    DriverRun run = RunDriver(dir, "/nonexistent/lp0",
                              "key p\nkey p\nkey Down\nkey Enter\nexpect pixel 133 118 4\n"
                              "expect pixel 140 125 1\nkey x\nkey Esc\nkey Esc\n");
    EXPECT_EQ(run.ExitCode, 0) << dir.Read("output.txt");
    EXPECT_NE(run.Trace.find("lpt1 status"), std::string::npos) << run.Trace;
    EXPECT_EQ(run.Trace.find("lpt1 write"), std::string::npos) << run.Trace;
}

TEST(PrintingEndToEnd, WriteErrorStopsWithTheRunTimeError) {
    TempDir dir;
    dir.Write("HPHONE.dat", RecordBytes(Entry("Ann Smith", "555-123")));
    DriverRun run = RunDriver(dir, "/dev/full", "key p\nkey p\nkey Down\nkey Enter\nkey Esc\n");
    EXPECT_EQ(run.ExitCode, 101);
    EXPECT_NE(dir.Read("output.txt").find("Runtime error 101 at PrintEntry."), std::string::npos)
        << dir.Read("output.txt");
}

} // namespace
