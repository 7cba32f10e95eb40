/*
 * Tests the note pad from two sides. The NotePadText tests call ShowNoteText directly and check
 * the framebuffer and NoteBuffer, while the others feed a script of keys, clicks and expected
 * pixels to RunHeadless and then check its exit code and, where it matters, its trace and the
 * files left in the TempDir. Expected file contents are built with NoteRecordBytes. A script has
 * to close what is open in order: Space for the start-up window, which appears when the page has
 * text, then Esc for the note pad and Esc for the main screen.
 */
#include "notes/NotePad.h"
#include "Headless.h"
#include "TestHelpers.h"
#include "pc/Graphics.h"
#include "storage/IoStatus.h"
#include "storage/NoteFile.h"
#include "storage/NoteFileInternal.h"
#include "storage/Settings.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>

namespace {

// Body[p] sits at byte 81 + p of the record, so Body[1], the first character that is drawn, is
// byte 82. A 1582-byte record leaves 1501 bytes for the body.
constexpr std::size_t BodyOffset = 81; // length byte and 80 title characters

// One 1582-byte note record: a title and characters at chosen Body positions.
std::string NoteRecordBytes(const std::string& title, const std::map<int, std::string>& body) {
    std::string bytes = NoteRecordWith(title);
    // A text overwrites as many bytes as it has, so the record keeps its length while the text
    // fits: {1, "Hello"} lands on bytes 82 to 86.
    for (const auto& [position, text] : body)
        bytes.replace(BodyOffset + position, text.size(), text);
    return bytes;
}

// Body[1] is drawn at pixel 72,72. Body[112] has index 111 = 2 * 54 + 3, so it is drawn at x = 72
// + 9 * 3 = 99 and y = 72 + 12 * 2 = 96. The scripts below probe these two places.
const std::string PageWithText = NoteRecordBytes("KEEP THIS TITLE", {{1, "Hello"}, {112, "H"}});

bool BodyIsEmpty(const std::string& record) {
    // The size is tested first, so a short record gives false before an iterator past its end is
    // formed.
    return record.size() == NoteRecordSize &&
           std::all_of(record.begin() + BodyOffset, record.end(), [](char c) { return c == 0; });
}

// Runs ShowNoteText in dir and restores the working directory.
void ShowNoteTextIn(const TempDir& dir) {
    // ShowNoteText takes no path, so the working directory decides which Hnote.dat it reads.
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(dir.Path());
    ShowNoteText();
    std::filesystem::current_path(previous);
}

} // namespace

TEST(NotePadText, DrawsEighteenLinesOfFiftyFourCells) {
    TempDir dir;
    const std::map<int, std::string> body = {{1, "A"},   {54, "B"},  {55, "C"}, {500, "\x03"},
                                             {972, "D"}, {973, "E"}, {0, "F"}};
    dir.Write("Hnote.dat", NoteRecordBytes("T", body));
    Config.WindowForeground = 5;
    // A background of 9 instead of black makes cells painted with a black background show up as
    // differences.
    std::memset(Framebuffer, 9, sizeof Framebuffer);
    ShowNoteTextIn(dir);
    const std::vector<uint8_t> drawn = FramebufferCopy();
    EXPECT_FALSE(IsOpen(NoteFile));
    // The character after the last cell is loaded although it is not drawn: the limit applies to
    // drawing, not to reading.
    EXPECT_EQ(NoteBuffer.Body[973], 'E');

    // The expected picture is drawn into the same framebuffer, which is why the result was copied
    // out first.
    std::memset(Framebuffer, 9, sizeof Framebuffer);
    SetPen(5);
    for (const auto& [position, text] : body) {
        if (position < 1 || position > 972) continue;
        // Position 972 gives r = 971 / 54 = 17 and i = 53, which is pixel 549,276.
        const int r = (position - 1) / 54;
        const int i = (position - 1) % 54;
        DrawText(72 + 9 * i, 72 + 12 * r, text);
    }
    EXPECT_TRUE(drawn == FramebufferCopy());
}

TEST(NotePadText, APageWithoutBodyTextDrawsNothingAndEmptiesTheBuffer) {
    struct Case {
        const char* Name;
        const char* Contents; // nullptr: no file
    };
    const Case cases[] = {
        {"missing file", nullptr}, {"short file", "0123456789"}, {"empty file", ""}};
    for (const Case& c : cases) {
        TempDir dir;
        if (c.Contents != nullptr) dir.Write("Hnote.dat", c.Contents);
        // Stale text in the buffer proves that the zeros checked below come from this call, even
        // when there is no file to read.
        std::memset(NoteBuffer.Body, 'x', sizeof NoteBuffer.Body);
        std::memset(Framebuffer, 9, sizeof Framebuffer);
        ShowNoteTextIn(dir);
        EXPECT_TRUE(std::all_of(&Framebuffer[0][0], &Framebuffer[0][0] + sizeof Framebuffer,
                                [](uint8_t p) { return p == 9; }))
            << c.Name;
        EXPECT_FALSE(IsOpen(NoteFile)) << c.Name;
        // The failed open or read must not leave an error behind for the next I/O check to pick
        // up.
        EXPECT_EQ(PendingIoError, 0) << c.Name;
        EXPECT_TRUE(std::all_of(NoteBuffer.Body, NoteBuffer.Body + BodySize, [](char b) {
            return b == 0;
        })) << c.Name;
    }
}

// Pixel 72,72 is black because the H of "Hello" starts there, and 75,72 shows the page colour
// between its strokes. Showing the window must leave the file as it was.
TEST(NotePadStartUp, PageWithTextIsShownInJustANoteWindow) {
    TempDir dir;
    dir.Write("Hnote.dat", PageWithText);
    HeadlessRun run = RunHeadless(dir, "expect pixel 300 25 3\n"
                                       "expect pixel 72 72 0\n"
                                       "expect pixel 75 72 7\n"
                                       "key Space\n"
                                       "key Esc\n");
    EXPECT_EQ(run.ExitCode, 0) << run.Output;
    EXPECT_EQ(Beeps(run.Trace), 3);
    EXPECT_EQ(dir.Read("Hnote.dat"), PageWithText);
}

// No file is written beforehand. One Esc is enough because there is no window to close first, and
// BodyIsEmpty also demands a full-sized record, so the file must exist after the run.
TEST(NotePadStartUp, EmptyPageShowsNoWindow) {
    TempDir dir;
    HeadlessRun run = RunHeadless(dir, "key Esc\n");
    EXPECT_EQ(run.ExitCode, 0) << run.Output;
    EXPECT_EQ(Beeps(run.Trace), 0);
    EXPECT_TRUE(BodyIsEmpty(dir.Read("Hnote.dat")));
}

TEST(NotePadScreen, OpensFromTheMainScreenAndShowsThePage) {
    const char* openers[] = {"key n\n", "key N\n", "click 100 20\n"};
    for (const char* opener : openers) {
        TempDir dir;
        dir.Write("Hnote.dat", PageWithText);
        HeadlessRun run = RunHeadless(dir, std::string("key Space\n") + opener +
                                               "expect pixel 300 55 2\n"  // title strip
                                               "expect pixel 300 200 7\n" // page
                                               "expect pixel 99 96 0\n"   // the H of line 2
                                               "expect pixel 102 96 7\n"
                                               "key Esc\n"
                                               "key Esc\n");
        EXPECT_EQ(run.ExitCode, 0) << opener << run.Output;
    }
}

// Typing starts at Body[1], so "Hi" replaces bytes 82 and 83. The title, the Z in Body[0] and the
// Q in Body[100] must come through unchanged.
TEST(NotePadScreen, UpdateWritesRecordZeroAndLeavesWithTheEditorsEsc) {
    // The click that opens the note pad from the main screen starts Update once the note pad is
    // open.
    const char* starters[] = {"key u\n", "key U\n", "click 100 20\n"};
    for (const char* starter : starters) {
        TempDir dir;
        const std::string before = NoteRecordBytes("KEEP THIS TITLE", {{0, "Z"}, {100, "Q"}});
        dir.Write("Hnote.dat", before);
        // The ESC that ends the editor also satisfies the note pad's ESC test.
        HeadlessRun run = RunHeadless(dir, std::string("key Space\nkey n\n") + starter +
                                               "type Hi\n"
                                               "key Esc\n"
                                               "key Esc\n");
        EXPECT_EQ(run.ExitCode, 0) << starter << run.Output;
        std::string expected = before;
        expected.replace(BodyOffset + 1, 2, "Hi");
        EXPECT_EQ(dir.Read("Hnote.dat"), expected) << starter;
    }
}

// A page cut short keeps the text that is there: it is shown, at start-up and on the note
// pad, and neither Update nor Delete writes over it.
TEST(NotePadScreen, APageCutShortIsShownAndNeverWritten) {
    // The first 1000 bytes hold Body[0] to Body[918], so both letters survive. Body[900] has index
    // 899 = 16 * 54 + 35 and is drawn at x = 72 + 9 * 35 = 387 and y = 72 + 12 * 16 = 264.
    const std::string cut = NoteRecordBytes("KEEP", {{112, "H"}, {900, "H"}}).substr(0, 1000);
    const struct {
        const char* Name;
        const char* Keys;
    } changes[] = {{"update", "key u\n"}, {"delete", "key d\nkey y\n"}};
    for (const auto& change : changes) {
        TempDir dir;
        dir.Write("Hnote.dat", cut);
        HeadlessRun run = RunHeadless(dir, std::string("expect pixel 99 96 0\n" // start-up
                                                       "key Space\nkey n\n"
                                                       "expect pixel 99 96 0\n"
                                                       "expect pixel 387 264 0\n") +
                                               change.Keys +
                                               "expect pixel 300 130 1\n" // the error box
                                               "key Space\n"
                                               "expect pixel 387 264 0\n"
                                               "key Esc\nkey Esc\n");
        EXPECT_EQ(run.ExitCode, 0) << change.Name << run.Output;
        // A start-up window alone accounts for three beeps, as in
        // PageWithTextIsShownInJustANoteWindow, so the error box adds none.
        EXPECT_EQ(Beeps(run.Trace), 3) << change.Name;
        EXPECT_EQ(dir.Read("Hnote.dat"), cut) << change.Name;
    }
}

// A read that fails after the page was shown stops the change as well.
TEST(NotePadScreen, AReadFailingAtUpdateWritesNothing) {
    TempDir dir;
    dir.Write("Hnote.dat", PageWithText);
    // The fault is set after the note pad has read the page, so it hits the read that Update
    // makes. Had the editor opened all the same, Zz would end up in the file.
    HeadlessRun run = RunHeadless(dir, "key Space\nkey n\nfault read 1 eio\nkey u\n"
                                       "expect pixel 300 130 1\n"
                                       "key Space\ntype Zz\nkey Esc\nkey Esc\n");
    EXPECT_EQ(run.ExitCode, 0) << run.Output;
    EXPECT_EQ(dir.Read("Hnote.dat"), PageWithText);
}

// The script ends with the editor's Esc and has none for the main screen, because the program has
// stopped by then. The exit code repeats the number of the runtime error.
TEST(NotePadScreen, UpdateOnAFullDiskStopsTheProgram) {
    TempDir dir;
    dir.Write("Hnote.dat", PageWithText);
    HeadlessRun run =
        RunHeadless(dir, "key Space\nkey n\nfault diskfull\nkey u\ntype X\nkey Esc\n");
    EXPECT_EQ(run.ExitCode, 101) << run.Output;
    EXPECT_NE(run.Output.find("Runtime error 101 at "), std::string::npos) << run.Output;
    EXPECT_EQ(dir.Read("Hnote.dat"), PageWithText);
}

TEST(NotePadScreen, DeleteAnsweredYesEmptiesThePage) {
    for (const char* yes : {"y", "Y"}) {
        TempDir dir;
        dir.Write("Hnote.dat", PageWithText);
        // Pixel 85,112 is 4 while the question is up and returns to the page colour 7 after the
        // answer. Pixel 72,72 then shows 7 as well, because the H is gone.
        HeadlessRun run = RunHeadless(dir, std::string("key Space\nkey n\nkey d\n"
                                                       "expect pixel 85 112 4\n"
                                                       "key ") +
                                               yes +
                                               "\n"
                                               "expect pixel 85 112 7\n"
                                               "expect pixel 72 72 7\n"
                                               "key Esc\nkey Esc\n");
        EXPECT_EQ(run.ExitCode, 0) << yes << run.Output;
        const std::string after = dir.Read("Hnote.dat");
        EXPECT_TRUE(BodyIsEmpty(after)) << yes;
        // Deleting clears the body but keeps the first 81 bytes, the length byte and the title.
        EXPECT_EQ(after.substr(0, BodyOffset), PageWithText.substr(0, BodyOffset)) << yes;

        // A second start on the same directory must treat the page as empty: no beeps, and no
        // Space needed to reach the main screen.
        HeadlessRun next = RunHeadless(dir, "key Esc\n");
        EXPECT_EQ(next.ExitCode, 0) << yes << next.Output;
        EXPECT_EQ(Beeps(next.Trace), 0) << yes;
    }
}

TEST(NotePadScreen, DeleteAnsweredOtherwiseKeepsThePage) {
    // Anything but y or Y counts as no, including Space and Enter.
    for (const char* no : {"n", "N", "Space", "Enter", "x"}) {
        TempDir dir;
        dir.Write("Hnote.dat", PageWithText);
        HeadlessRun run = RunHeadless(dir, std::string("key Space\nkey n\nkey D\nkey ") + no +
                                               "\n"
                                               "expect pixel 85 112 7\n"
                                               "expect pixel 72 72 0\n"
                                               "key Esc\nkey Esc\n");
        EXPECT_EQ(run.ExitCode, 0) << no << run.Output;
        EXPECT_EQ(dir.Read("Hnote.dat"), PageWithText) << no;
    }
}

// The title strip is still there after help closes, so the first Esc is left to end the note pad
// and the second the program.
TEST(NotePadScreen, DeleteThenHelpThenOneEscReturns) {
    TempDir dir;
    dir.Write("Hnote.dat", PageWithText);
    HeadlessRun run = RunHeadless(dir, "key Space\nkey n\nkey d\nkey n\nkey h\nkey Space\n"
                                       "expect pixel 300 55 2\n"
                                       "key Esc\nkey Esc\n");
    EXPECT_EQ(run.ExitCode, 0) << run.Output;
    EXPECT_EQ(dir.Read("Hnote.dat"), PageWithText);
}

TEST(NotePadScreen, HelpClickAreaIsNarrowerThanItsButton) {
    TempDir dir;
    HeadlessRun outside = RunHeadless(dir, "key n\nshot a.ppm\nclick 55 20\nshot b.ppm\n"
                                           "key Esc\nkey Esc\n");
    EXPECT_EQ(outside.ExitCode, 0) << outside.Output;
    // Equal screenshots mean that the click at x = 55 did nothing. They are compared before the
    // second run, which writes to the same two names.
    EXPECT_EQ(dir.Read("a.ppm"), dir.Read("b.ppm"));

    // At x = 30 the click opens help, so the pictures differ and the script needs an extra Space
    // to close it.
    HeadlessRun inside = RunHeadless(dir, "key n\nshot a.ppm\nclick 30 20\nshot b.ppm\n"
                                          "key Space\nkey Esc\nkey Esc\n");
    EXPECT_EQ(inside.ExitCode, 0) << inside.Output;
    EXPECT_NE(dir.Read("a.ppm"), dir.Read("b.ppm"));
}

// The click takes the place of the note pad's Esc, so a single key Esc is left for the main
// screen.
TEST(NotePadScreen, EscFieldLeaves) {
    TempDir dir;
    HeadlessRun run = RunHeadless(dir, "key n\nclick 20 5\nkey Esc\n");
    EXPECT_EQ(run.ExitCode, 0) << run.Output;
}
