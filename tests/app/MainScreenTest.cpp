/*
 * Runs the organiser on scripted keys, clicks and injected errors, then checks exit codes, files
 * and screenshots for start-up, the main screen, its popup and its help window. A test usually
 * makes a fresh directory, writes the files it needs, hands a script to RunHeadless and reads back
 * what the run left, so runs share no files. PopupShows and the test that calls MainLoop draw in
 * the test process instead, on its one framebuffer, and clear it first. A script has to quit the
 * program, because running out of events gives exit code 70.
 */
#include "app/MainScreen.h"
#include "Headless.h"
#include "TestHelpers.h"
#include "app/MainScreenInternal.h"
#include "backends/headless/Script.h"
#include "pc/Console.h"
#include "pc/Graphics.h"
#include "pc/GraphicsInternal.h"
#include "screen/Draw.h"
#include "screen/Events.h"
#include "storage/NoteFile.h"
#include "storage/PhoneFile.h"
#include "storage/Settings.h"

#include <gtest/gtest.h>

namespace {

// Fifteen lines with CR LF ends, compared byte for byte, so the empty lines and the line holding
// one space count too. The second line is the desktop pattern, 9 on a first start.
const std::string DefaultConfig =
    "\r\n9\r\n1\r\n0\r\n7\r\n0\r\n7\r\n1\r\n0\r\n\r\n \r\n0\r\n8\r\n0\r\n4\r\n";

// Differs from DefaultConfig in the second line alone, so ConfigWithPattern(9) equals it.
// Comparing a saved file with this shows the new pattern and also that the other fourteen lines
// were left as they were.
std::string ConfigWithPattern(int pattern) {
    return "\r\n" + std::to_string(pattern) +
           "\r\n1\r\n0\r\n7\r\n0\r\n7\r\n1\r\n0\r\n\r\n \r\n0\r\n8\r\n0\r\n4\r\n";
}

// The console text of the time popup, rendered here to compare with a screenshot.
bool PopupShows(const std::string& ppm, const std::string& text) {
    ClearFramebuffer();
    ConsoleUseGraphics(true);
    ConsoleSetColours(7, 0);
    // Column 32 and row 12 count from 1 in cells of 8 by 14 pixels: x starts at 31 * 8 = 248 and y
    // at 11 * 14 = 154. The 18 characters of the expected text end at 248 + 144 = 392, which gives
    // the bounds of the loops below.
    ConsoleGoto(32, 12);
    ConsoleWrite(text);
    // Graphics output is switched off before the comparison, so that the early return cannot leave
    // it on for a later test.
    ConsoleUseGraphics(false);
    for (int y = 154; y < 168; ++y)
        for (int x = 248; x < 392; ++x)
            if (PpmPixel(ppm, x, y) != GetPixel(x, y)) return false;
    return true;
}

} // namespace

TEST(MainScreen, FirstStartCreatesTheNineFilesByteForByte) {
    TempDir dir;
    HeadlessRun run = RunHeadless(dir, "shot main.ppm\nkey Esc\n");
    ASSERT_EQ(run.ExitCode, 0) << run.Output;
    struct Expected {
        const char* Name;
        std::size_t Size;
    };
    // Eight files of zero bytes are listed here; the ninth, dezo.cfg, holds text and is compared
    // separately.
    for (Expected e : {Expected{"Hnote.dat", 1582}, Expected{"HFACTS.DAT", 16 * 1582},
                       Expected{"HPHONE.dat", 912}, Expected{"HJOURNAL.DAT", 1582},
                       Expected{"HPHNOTE.DAT", 1582}, Expected{"HAPPOINT.dat", 2 * 1582},
                       Expected{"HREMIND.DAT", 16 * 1582}, Expected{"HTODO.DAT", 16 * 1582}}) {
        std::string bytes = dir.Read(e.Name);
        EXPECT_EQ(bytes, std::string(e.Size, '\0')) << e.Name;
    }
    EXPECT_EQ(dir.Read("dezo.cfg"), DefaultConfig);
    std::string shot = dir.Read("main.ppm");
    // The blue interleave desktop: CC on even rows, 33 on odd rows.
    EXPECT_EQ(PpmPixel(shot, 0, 40), 1);
    EXPECT_EQ(PpmPixel(shot, 2, 40), 0);
    EXPECT_EQ(PpmPixel(shot, 2, 41), 1);
    EXPECT_EQ(PpmPixel(shot, 300, 5), 7);  // light-grey title bar
    EXPECT_EQ(PpmPixel(shot, 300, 20), 8); // dark-grey menu strip
    EXPECT_EQ(PpmPixel(shot, 30, 25), 7);  // the Setup button's face
}

TEST(MainScreen, ExistingFilesAreKeptAndNamesMatchWithoutCase) {
    TempDir dir;
    std::string appointments(3 * 1582, 'x');
    dir.Write("happoint.DAT", appointments);
    // Pattern 3 differs from the default 9, so settings written afresh at start-up would show in
    // the comparison at the end.
    dir.Write("dezo.cfg", ConfigWithPattern(3));
    HeadlessRun run = RunHeadless(dir, "key Esc\n");
    ASSERT_EQ(run.ExitCode, 0) << run.Output;
    EXPECT_EQ(dir.Read("happoint.DAT"), appointments);
    // Where file names are case-sensitive, no second HAPPOINT.dat may appear beside happoint.DAT.
    // Where they are not, both names reach the same file, so it exists but must hold the same
    // bytes.
    EXPECT_FALSE(dir.Exists("HAPPOINT.dat") && dir.Read("HAPPOINT.dat") != appointments);
    EXPECT_EQ(dir.Read("dezo.cfg"), ConfigWithPattern(3));
}

TEST(MainScreen, F5StepsThePatternUpToSixteenAndSavesEachStep) {
    TempDir dir;
    dir.Write("dezo.cfg", ConfigWithPattern(0));
    // Sixteen presses go from 0 to 16; the seventeenth, after the screenshot, must leave 16 in the
    // file.
    HeadlessRun run = RunHeadless(dir, Repeat("key F5\n", 16) + "shot top.ppm\nkey F5\nkey Esc\n");
    ASSERT_EQ(run.ExitCode, 0) << run.Output;
    EXPECT_EQ(dir.Read("dezo.cfg"), ConfigWithPattern(16));
    // Patterns 12-16 are refused: the desktop keeps the black strip's fill.
    std::string shot = dir.Read("top.ppm");
    for (int x = 0; x < 16; ++x) EXPECT_EQ(PpmPixel(shot, x, 100), 0);
}

TEST(MainScreen, F6StopsAtZero) {
    TempDir dir;
    dir.Write("dezo.cfg", ConfigWithPattern(1));
    // The first F6 goes from 1 to 0, and the other two must neither go below zero nor wrap round.
    HeadlessRun run = RunHeadless(dir, "key F6\nkey F6\nkey F6\nkey Esc\n");
    ASSERT_EQ(run.ExitCode, 0) << run.Output;
    EXPECT_EQ(dir.Read("dezo.cfg"), ConfigWithPattern(0));
}

TEST(MainScreen, TimePopupShowsTwelveHourTime) {
    struct Case {
        const char* Time;
        const char* Text;
    };
    // Midnight keeps its 00 and is not turned into 12, noon stays 12 with PM, and 13:07 becomes
    // 01:07. Each text has the 18 characters that PopupShows compares, blanks included.
    for (Case c : {Case{"00:05", "      00:05 AM    "}, Case{"12:30", "      12:30 PM    "},
                   Case{"13:07", "      01:07 PM    "}}) {
        TempDir dir;
        HeadlessRun run = RunHeadless(dir, std::string("time ") + c.Time +
                                               "\nkey F2\nshot popup.ppm\nkey x\nkey Esc\n");
        ASSERT_EQ(run.ExitCode, 0) << run.Output;
        std::string shot = dir.Read("popup.ppm");
        EXPECT_TRUE(PopupShows(shot, c.Text)) << c.Time;
        EXPECT_EQ(PpmPixel(shot, 230, 150), 4); // the red box
    }
}

// Had the click closed the first popup, the Esc after it would have ended the program, and the
// later F5 could not have saved pattern 10.
TEST(MainScreen, TimePopupClosesOnlyOnAKeyAndItsF5StepsThePattern) {
    TempDir dir;
    HeadlessRun run = RunHeadless(
        dir, "key F2\nclick 300 160\nkey Esc\nshot after.ppm\nkey F2\nkey F5\nkey Esc\n");
    ASSERT_EQ(run.ExitCode, 0) << run.Output;
    // Esc closed the popup without ending the program; F5 closing the next one stepped 9 to 10.
    EXPECT_EQ(dir.Read("dezo.cfg"), ConfigWithPattern(10));
    EXPECT_EQ(PpmPixel(dir.Read("after.ppm"), 300, 160) == 4, false);
}

// The right click lands at y 300, far below the menu strip, and still opens the time popup. In the
// second round Esc puts the main buttons back, and it takes another Esc to end the program.
TEST(MainScreen, MoreBarOpensTheTimePopupOnAnyButtonAndClosesOnAnythingElse) {
    TempDir dir;
    HeadlessRun run =
        RunHeadless(dir, "key m\nshot more.ppm\nclick 200 300 right\nshot popup.ppm\nkey x\n"
                         "key M\nkey Esc\nshot closed.ppm\nkey Esc\n");
    ASSERT_EQ(run.ExitCode, 0) << run.Output;
    std::string more = dir.Read("more.ppm");
    EXPECT_EQ(PpmPixel(more, 300, 25), 7); // "Vital Statistics" spans x 240-380
    EXPECT_EQ(PpmPixel(more, 135, 25), 8);
    EXPECT_EQ(PpmPixel(dir.Read("popup.ppm"), 230, 150), 4);
    std::string closed = dir.Read("closed.ppm");
    EXPECT_EQ(PpmPixel(closed, 300, 25), 8); // the main buttons are back: between Phone and Todo
    EXPECT_NE(run.Trace.find("delay 200"), std::string::npos);
}

// No key follows the click, so exit code 0 means that this one click both closed the help window
// and ended the program; otherwise the script would run out and give 70.
TEST(MainScreen, HelpWindowDismissedByAClickOnEscEndsTheProgram) {
    TempDir dir;
    HeadlessRun run = RunHeadless(dir, "key h\nshot help.ppm\nclick 600 5\n");
    EXPECT_EQ(run.ExitCode, 0) << run.Output;
    EXPECT_EQ(PpmPixel(dir.Read("help.ppm"), 45, 300), 7);
}

TEST(MainScreen, ClicksOnTheTitleBarOpenHelpAndEndTheProgram) {
    TempDir dir;
    HeadlessRun run =
        RunHeadless(dir, "click 30 5\nshot help.ppm\nkey x\nclick 620 5 right\nclick 620 5\n");
    EXPECT_EQ(run.ExitCode, 0) << run.Output;
    EXPECT_EQ(PpmPixel(dir.Read("help.ppm"), 45, 300), 7);
}

TEST(MainScreen, ExitCodes) {
    {
        TempDir dir;
        EXPECT_EQ(RunHeadless(dir, "key Ctrl+Break\n").ExitCode, 255);
    }
    {
        TempDir dir;
        HeadlessRun run = RunHeadless(dir, "fault diskfull\nkey Esc\n");
        EXPECT_EQ(run.ExitCode, 101);
        EXPECT_NE(run.Output.find("Runtime error 101 at "), std::string::npos) << run.Output;
    }
    {
        TempDir dir;
        // The lines after the first Esc are not reached, so the disk error they would arm cannot
        // change the exit code.
        HeadlessRun run = RunHeadless(dir, "key Esc\nkey F5\nfault diskfull\nkey F5\nkey Esc\n");
        EXPECT_EQ(run.ExitCode, 0); // the first Esc quits
    }
    {
        TempDir dir;
        // The first F5 saves 10 before the error is armed. The second would save 11 and fails, and
        // the file must still hold the complete settings of the first save.
        HeadlessRun run = RunHeadless(dir, "key F5\nfault diskfull\nkey F5\nkey Esc\n");
        EXPECT_EQ(run.ExitCode, 101);
        EXPECT_NE(run.Output.find("Runtime error 101 at WriteConfig."), std::string::npos)
            << run.Output;
        EXPECT_EQ(dir.Read("dezo.cfg"), ConfigWithPattern(10)); // never left half written
    }
    {
        TempDir dir;
        // These codes come from the script rather than the organiser: 70 when events run out
        // before the program quits, 64 for a key name that is not known, 71 when an expected pixel
        // has another colour. The last run expects the right colour and ends normally.
        EXPECT_EQ(RunHeadless(dir, "key x\n").ExitCode, 70);
        EXPECT_EQ(RunHeadless(dir, "key Nonsense\n").ExitCode, 64);
        EXPECT_EQ(RunHeadless(dir, "expect pixel 0 40 4\nkey Esc\n").ExitCode, 71);
        EXPECT_EQ(RunHeadless(dir, "expect pixel 0 40 1\nkey Esc\n").ExitCode, 0);
    }
}

TEST(MainScreen, MissingHelpFileIsReportedAndOnlyAKeyGoesOn) {
    TempDir dir;
    HeadlessRun run = RunHeadless(
        dir, "shot notice.ppm\nclick 300 200\nkey x\nkey h\nshot help.ppm\nkey x\nkey Esc\n",
        false);
    ASSERT_EQ(run.ExitCode, 0) << run.Output;
    std::string notice = dir.Read("notice.ppm");
    int lit = 0;
    // Samples one pixel line through text row 12, at y 14 * 11 + 6 = 160, and counts light-grey
    // pixels. More than 20 means that text stands there, without tying the test to its exact
    // wording.
    for (int x = 120; x < 480; ++x) lit += PpmPixel(notice, x, 14 * 11 + 6) == 7 ? 1 : 0;
    EXPECT_GT(lit, 20); // "HELP.DAT FILE NOT FOUND ..." on row 12
    EXPECT_EQ(PpmPixel(dir.Read("help.ppm"), 45, 300), 7);
}

TEST(MainScreen, WithoutAMouseClicksDoNothing) {
    TempDir dir;
    // With a mouse, a click at (620, 5) ends the program. Here the run has to get past it to F5,
    // and the saved pattern 10 proves that it did.
    HeadlessRun run = RunHeadless(dir, "nomouse\nclick 620 5\nkey F5\nkey Esc\n");
    EXPECT_EQ(run.ExitCode, 0);
    EXPECT_EQ(dir.Read("dezo.cfg"), ConfigWithPattern(10));
}

TEST(MainScreen, AnEventThatMatchesNoEntryRedrawsNothing) {
    // This test calls MainLoop in its own process, so it sets the globals itself instead of
    // writing a settings file.
    SetDefaultConfig();
    PatternInUse = 9;
    MouseEnabled = 0;
    ClearFramebuffer();
    DrawMainScreen();
    // A marker pixel drawn over the finished screen: a redraw would paint over it, so its survival
    // shows that neither x nor F3 caused one.
    PutPixel(300, 200, 14);
    std::string error;
    ASSERT_TRUE(LoadScript("key x\nkey F3\nkey Esc\n", error)) << error;
    MainLoop();
    EXPECT_EQ(GetPixel(300, 200), 14); // only a module's return redraws the main screen
}

// A data file that cannot be opened for any reason but its absence (an I/O error, too many
// open files) stops start-up with the run-time error and its code: it is never taken for
// missing and created again empty. Every open of start-up fails in turn.
TEST(MainScreenStartUp, AFailedOpenNeverRecreatesAFile) {
    const std::vector<std::pair<std::string, std::string>> files = {
        {"Hnote.dat", NoteRecordWith("", "my note")},
        {"HFACTS.DAT", Repeat(NoteRecordWith("fact", "x"), 16)},
        {"dezo.cfg", DefaultConfig},
        {"HPHONE.dat", NoteRecordWith("", "").substr(0, 912)},
        {"HJOURNAL.DAT", NoteRecordWith("", "diary")},
        {"HPHNOTE.DAT", NoteRecordWith("")},
        {"HAPPOINT.dat", NoteRecordWith("") + NoteRecordWith("") + NoteRecordWith("2/2/93", "p")},
        {"HREMIND.DAT", Repeat(NoteRecordWith("3/3 - r", "x"), 16)},
        {"HTODO.DAT", Repeat(NoteRecordWith("todo", "x"), 16)},
    };
    // Each error as start-up's opens may meet it; none of them means the file is not there.
    const std::pair<const char*, int> errors[] = {
        {"eio", 5}, {"emfile", 4}, {"eintr", 5}, {"enomem", 5}, {"eagain", 5}};
    for (const auto& [error, code] : errors) {
        int stops = 0;
        // Each run makes the nth open fail, with fresh copies of the files. When n is past the
        // last open of the run, no error occurs and the program simply exits normally.
        for (int n = 1; n <= 24; ++n) {
            TempDir dir;
            for (const auto& [name, bytes] : files) dir.Write(name, bytes);
            HeadlessRun run = RunHeadless(dir, "fault open " + std::to_string(n) + " " + error +
                                                   "\nkey Esc\nkey Esc\n");
            for (const auto& [name, bytes] : files)
                EXPECT_TRUE(dir.Read(name) == bytes) << name << " after open " << n << " " << error;
            const std::string stop = "Runtime error 00" + std::to_string(code) + " at ";
            if (run.ExitCode == code) {
                EXPECT_NE(run.Output.find(stop), std::string::npos) << run.Output;
                // Counts just the stops reported from a routine whose name starts with Open, so
                // that errors raised elsewhere cannot make up the total of nine.
                if (run.Output.find(stop + "Open") != std::string::npos) ++stops;
            } else if (run.ExitCode == 75) {
                // The lock file's open: the organiser stops before it touches anything.
                EXPECT_NE(run.Output.find("cannot be taken for sure"), std::string::npos)
                    << run.Output;
            } else {
                EXPECT_TRUE(run.ExitCode == 0 || run.ExitCode == 70) << run.ExitCode << run.Output;
            }
        }
        EXPECT_GE(stops, 9) << error; // the check of each of the nine files
    }
}
