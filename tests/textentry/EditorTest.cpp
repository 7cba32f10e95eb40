/*
 * Drives the text editor with scripted keys and checks what it leaves in the global
 * NoteBuffer.Body or on the screen. A test places text in Body, RunEditor loads the keys with a
 * closing Esc and calls EditText, and the test then reads cells or pixels back. Body is one run of
 * cells without line breaks: text starts at position 1, and a line is simply the next stretch of
 * cells. Cells never typed into hold code 0, which the editor treats differently from a space, so
 * expected texts keep the two apart. Record and colours are shared state that the fixture resets
 * before each test.
 */
#include "textentry/Editor.h"
#include "Headless.h"
#include "TestHelpers.h"
#include "backends/headless/Script.h"
#include "pc/Glyphs.h"
#include "pc/Graphics.h"
#include "storage/NoteFile.h"
#include "storage/Settings.h"
#include "textentry/EditorInternal.h"

#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <string>

namespace {

// One less than the Width of NotePage; the same relation gives AppointmentPage lines of 49 cells.
constexpr int PageLine = 54;   // the note pad's line length
// Not a multiple of the line length: 27 lines of 54 end at 1458. The last 54 cells, 1447 to 1500,
// therefore straddle two lines of the page.
constexpr int LastBody = 1500; // the last position the editor uses

struct Geometry {
    // LastRow counts from 0 within the area, so NotePage has 18 lines. Both areas end on screen
    // row 23: 6 + 17 and 9 + 14.
    int Col, Row, Width, LastRow;
};
constexpr Geometry NotePage{8, 6, 55, 17};
constexpr Geometry AppointmentPage{10, 9, 50, 14};

// The pixel tests rely on these numbers: 7 is an empty cell, 0 is ink or cursor, and 3 is the bar
// where the indicators appear.
void UseColours() {
    Config.WindowBackground = 7;
    Config.WindowForeground = 0;
    Config.MenuBarColour = 3;
}

// Starts from an empty record and writes text at 1-based positions.
void ClearBody() {
    std::memset(&NoteBuffer, 0, sizeof NoteBuffer);
}

// Copies no terminating zero, so the cells after the text keep their contents. Nothing is checked
// here: the caller must keep the text inside Body.
void PutText(int position, const std::string& text) {
    std::memcpy(NoteBuffer.Body + position, text.data(), text.size());
}

void PutLine(int line, const std::string& text, int length = PageLine) {
    PutText(1 + line * length, text);
}

// Takes a count because code 0 is ordinary content here and must not end the string.
std::string BodyAt(int position, int count) {
    return std::string(NoteBuffer.Body + position, static_cast<std::size_t>(count));
}

std::string LineOf(int line, int length = PageLine) {
    return BodyAt(1 + line * length, length);
}

// The text padded to a whole line with the given filler.
std::string Padded(const std::string& text, char filler = ' ', int length = PageLine) {
    // The text must not be longer than the line, or the unsigned subtraction wraps to a huge
    // count.
    return text + std::string(static_cast<std::size_t>(length) - text.size(), filler);
}

// The added Esc is what lets EditText return. Body is not cleared here, so a second run in one
// test goes on with the text the first one left.
void RunEditor(const std::string& keys, Geometry area = NotePage) {
    std::string error;
    ASSERT_TRUE(LoadScript(keys + "\nkey Esc\n", error)) << error;
    EditText(area.Col, area.Row, area.Width, area.LastRow);
}

// Runs the editor with the trace on and counts the beeps it sounded.
int BeepsWhile(const std::string& keys) {
    TempDir dir;
    OpenTrace(dir.File("trace.txt"));
    RunEditor(keys);
    return Beeps(dir.Read("trace.txt"));
}

class EditorTest : public ::testing::Test {
  protected:
    void SetUp() override {
        UseColours();
        ClearBody();
    }
};

TEST_F(EditorTest, TypingOnANewRecordFillsCellsFromTheTopLeft) {
    RunEditor("type ab");
    EXPECT_EQ(BodyAt(0, 4), std::string("\0ab\0", 4));
}

TEST_F(EditorTest, TheLineEndBeepsAndRefuses) {
    // 53rd character: warning beep; 54th silent; 55th beeps and is not stored.
    std::string line(PageLine, 'q');
    EXPECT_EQ(BeepsWhile("type " + line.substr(0, 52)), 0);
    ClearBody();
    EXPECT_EQ(BeepsWhile("type " + line.substr(0, 53)), 1);
    ClearBody();
    EXPECT_EQ(BeepsWhile("type " + line), 1);
    ClearBody();
    // The cursor then stands one past the line's end: Left puts it on the last cell.
    EXPECT_EQ(BeepsWhile("type " + line + "Z\nkey Ins\nkey Left\ntype Y"), 2);
    EXPECT_EQ(LineOf(0), line.substr(0, PageLine - 1) + "Y");
    // The first cell of the next line: the refused Z must not have spilled into it.
    EXPECT_EQ(NoteBuffer.Body[PageLine + 1], '\0');
}

struct KeyCase {
    const char* Name;
    const char* Keys;
    std::string Before[3];   // lines 0..2 before
    std::string Expected[3]; // lines 0..2 after, whole lines
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of KeyCase;
// without it a failing row would be shown as raw bytes.
void PrintTo(const KeyCase& c, std::ostream* os) {
    *os << c.Name;
}

// Lines are 54 cells; a shorter expected text ends in cells never typed into (code 0).
std::string Whole(const std::string& text) {
    return text.size() == PageLine ? text : Padded(text, '\0');
}

class EditorKeyTable : public EditorTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(EditorKeyTable, ChangesTheBodyAsExpected) {
    const KeyCase& c = GetParam();
    // Short texts leave code 0 in the rest of their line, which is why Whole pads with zeros and
    // not spaces.
    for (int i = 0; i < 3; ++i) PutLine(i, c.Before[i]);
    RunEditor(c.Keys);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(LineOf(i), Whole(c.Expected[i])) << "line " << i;
}

const std::string Spaces54(PageLine, ' ');
// 54 different characters, so that a lost or shifted cell shows up.
const std::string Full = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ01";

INSTANTIATE_TEST_SUITE_P(
    Keys, EditorKeyTable,
    ::testing::Values(
        KeyCase{"InsertIntoFullLineDropsLast",
                "type Z",
                {Full, "", ""},
                {"Z" + Full.substr(0, PageLine - 1), "", ""}},
        KeyCase{"OverwriteReplaces", "key Ins\ntype XY", {"abcd", "", ""}, {"XYcd", "", ""}},
        KeyCase{"OverwriteEnterOnlyMoves",
                "key Ins\nkey Right\nkey Enter\ntype Z",
                {"abcd", "efgh", ""},
                {"abcd", "Zfgh", ""}},
        KeyCase{"InsertAgainAfterTwoToggles",
                "key Ins\nkey Ins\ntype Z",
                {"abcd", "", ""},
                {"Zabcd", "", ""}},
        KeyCase{"DeleteUnderCursor",
                "key Right\nkey Del",
                {"abcdef", "", ""},
                {Padded("acdef", '\0', PageLine - 1) + " ", "", ""}},
        KeyCase{"KeysWithoutCharacterTypeCodeZero",
                "key End\nkey F3",
                {"abc", "", ""},
                {std::string("\0\0abc", 5), "", ""}},
        KeyCase{"BackspaceInsideLine",
                "key Right\nkey Right\nkey Right\nkey Backspace\ntype X",
                {"abcdef", "", ""},
                {"abXdef", "", ""}},
        KeyCase{"BackspaceAtFirstCellDoesNothing",
                "key Backspace\ntype X",
                {"abc", "", ""},
                {"Xabc", "", ""}},
        KeyCase{
            "BackspaceJoinsIntoTrailingSpaces",
            "key Down\nkey Backspace\ntype !",
            {std::string(50, 'x') + "    ", "HELLO WORLD", ""},
            {std::string(50, 'x') + "!HEL", Padded("O WORLD", '\0', PageLine - 4) + "    ", ""}},
        KeyCase{"BackspaceRemovesBlankLineAbove",
                "key Down\nkey Down\nkey Backspace\ntype X",
                {"first", Spaces54, "third"},
                {"first", "Xthird", ""}},
        KeyCase{"BackspaceAfterUntypedCellsMovesNoText",
                "key Down\nkey Backspace\ntype Z\nkey Left\ntype Y",
                {"abc", "def", ""},
                {Padded("abc", '\0', PageLine - 1) + "Y", "def", ""}},
        KeyCase{"CtrlYClearsTheWholeLine",
                "key Down\nkey Right\nkey Right\nkey Ctrl+Y\ntype Z",
                {"one", "hello world", "three"},
                {"one", "Z" + Spaces54.substr(1), "three"}},
        KeyCase{"CtrlIOpensLineAtCursor",
                "key Down\nkey Right\nkey Ctrl+I\ntype X",
                {"one", "two", "three"},
                {"one", " X" + Spaces54.substr(2), "two"}},
        KeyCase{"CtrlDDeletesCursorLine",
                "key Down\nkey Ctrl+D\ntype X",
                {"one", "two", "three"},
                {"one", "Xthree", ""}},
        KeyCase{"TabTypesCodeNine", "key Tab", {"ab", "", ""}, {"\tab", "", ""}},
        KeyCase{"KeypadMovesInsteadOfTyping",
                "key KP6\nkey KP6\nkey KP2\nkey KP4\ntype X",
                {"abcd", "efgh", ""},
                {"abcd", "eXfgh", ""}},
        KeyCase{"KeypadUpInsertAndDelete",
                "key KP2\nkey KP8\nkey KP0\ntype XY\nkey KP.",
                {"abcd", "efgh", ""},
                {Padded("XYd", '\0', PageLine - 1) + " ", "efgh", ""}}),
    CaseName());

TEST_F(EditorTest, DeletePastTheLineEndLeavesTheLine) {
    PutLine(0, Full);
    // 54 steps leave the cursor one past the last cell. From there Del must not pull the next line
    // up, and another Right must not wrap, so the Z is refused.
    RunEditor(Repeat("key Right\n", PageLine) + "key Del\nkey Right\ntype Z");
    EXPECT_EQ(LineOf(0), Full);
    EXPECT_EQ(LineOf(1), Padded("", '\0'));
}

TEST_F(EditorTest, InsertEnterSplitsTheLineAndPushesTheRestDown) {
    PutLine(0, "HELLOWORLD");
    PutLine(1, "second");
    std::string tail(PageLine, 'T'); // the last line of Body
    PutText(LastBody - PageLine + 1, tail);
    // Marks the 54 cells before the tail. Opening a line moves them to the very end and drops the
    // T cells.
    PutText(LastBody - 2 * PageLine + 1, std::string(PageLine, 'U'));
    RunEditor("key Right\nkey Right\nkey Right\nkey Right\nkey Right\nkey Enter\ntype !");
    // The 49 cells from the W on move down and five spaces follow them; typing "!" then pushes one
    // of those out. That leaves 1 + 5 + 44 zeros + 4 spaces on the new line.
    EXPECT_EQ(LineOf(0), "HELLO" + std::string(PageLine - 5, ' '));
    // The moved cells keep their codes; the new line's last cells are spaces.
    EXPECT_EQ(LineOf(1), "!WORLD" + std::string(PageLine - 10, '\0') + std::string(4, ' '));
    EXPECT_EQ(LineOf(2), Padded("second", '\0'));
    EXPECT_EQ(BodyAt(LastBody - PageLine + 1, PageLine), std::string(PageLine, 'U'));
}

TEST_F(EditorTest, EnterOnTheLastRowOpensTheLineBelowTheAreaOnly) {
    PutLine(17, "bottom");
    PutLine(18, "hidden");
    RunEditor(Repeat("key Down\n", 17) + "key Right\nkey Enter\ntype X");
    EXPECT_EQ(LineOf(17), Padded("bXottom", '\0'));
    EXPECT_EQ(LineOf(18), Spaces54);
    EXPECT_EQ(LineOf(19), Padded("hidden", '\0'));
}

TEST_F(EditorTest, OverwriteEnterOnTheLastRowDoesNothing) {
    RunEditor("key Ins\n" + Repeat("key Down\n", 17) + "key Right\nkey Enter\ntype X");
    EXPECT_EQ(NoteBuffer.Body[1 + 17 * PageLine + 1], 'X');
}

TEST_F(EditorTest, VerticalMovesStopAtTheFirstRowAndRowTwentyThree) {
    struct {
        Geometry Area;
        int Line;
    } cases[] = {{NotePage, 17}, {AppointmentPage, 14}};
    for (const auto& c : cases) {
        ClearBody();
        // Thirty Downs exceed both areas, so the cursor must stop by itself. Left undoes the step
        // made by typing a, which puts b in the first column and c in the second column of the
        // line above.
        RunEditor("key Up\ntype a\nkey Left\n" + Repeat("key Down\n", 30) +
                      "type b\nkey Up\ntype c",
                  c.Area);
        // With 49 cells a line, the appointment page expects b at 1 + 14 * 49 = 687 and c at 2 +
        // 13 * 49 = 639.
        int length = c.Area.Width - 1;
        EXPECT_EQ(NoteBuffer.Body[1], 'a');
        EXPECT_EQ(NoteBuffer.Body[1 + c.Line * length], 'b');
        EXPECT_EQ(NoteBuffer.Body[2 + (c.Line - 1) * length], 'c');
    }
}

TEST_F(EditorTest, LineShiftsPassTheRestOfTheBody) {
    PutLine(0, "one");
    PutLine(1, "two");
    PutText(LastBody - PageLine + 1, std::string(PageLine, 'T'));
    RunEditor("key Ctrl+I");
    EXPECT_EQ(LineOf(0), Spaces54);
    EXPECT_EQ(LineOf(1), Padded("one", '\0'));
    EXPECT_EQ(LineOf(2), Padded("two", '\0'));
    // The old last line is lost; what stood before it moved into its place.
    EXPECT_EQ(BodyAt(LastBody - PageLine + 1, PageLine), std::string(PageLine, '\0'));
    // This run starts at the first cell again. It deletes the blank line and then "one", and each
    // deletion fills the last 54 cells with spaces, which makes the 108 checked below.
    RunEditor("key Ctrl+D\nkey Ctrl+D");
    EXPECT_EQ(LineOf(0), Padded("two", '\0'));
    EXPECT_EQ(BodyAt(LastBody - 2 * PageLine + 1, 2 * PageLine), std::string(2 * PageLine, ' '));
    EXPECT_EQ(NoteBuffer.Body[0], '\0');
}

TEST_F(EditorTest, AnAreaLargerThanTheBodyStaysInsideIt) {
    // 24 lines of 79 cells would reach past position 1500.
    PutText(1, "keep");
    // A marker just before the text; shifting lines must not overwrite position 0.
    NoteBuffer.Body[0] = 'z';
    RunEditor(Repeat("key Down\n", 23) +
                  "type xy\nkey Ctrl+I\nkey Enter\nkey Ctrl+D\nkey Ctrl+Y\nkey Backspace",
              {0, 0, 80, 23});
    EXPECT_EQ(BodyAt(0, 5), "zkeep");
    // Drawing the same oversized area has no expectation of its own; it is run to show that it
    // gets through.
    DrawEditArea(0, 0, 80, 23);
}

// The first set pixel of a glyph, as an offset from its cell.
std::string InkOf(char c, int x, int y) {
    // Scans from the top row down with 0x80 as the leftmost pixel. The result is "x y", ready to
    // be put into an "expect pixel" line; a glyph without ink gives an empty text.
    for (int row = 0; row < 8; ++row)
        for (int col = 0; col < 8; ++col)
            if ((Glyph8x8[static_cast<uint8_t>(c)][row] & (0x80 >> col)) != 0)
                return std::to_string(x + col) + " " + std::to_string(y + row);
    return "";
}

TEST_F(EditorTest, IndicatorsAndCursorWhileEditing) {
    ClearFramebuffer();
    const std::string edit = InkOf('E', 505, 20), ins = InkOf('I', 565, 20);
    const std::string script = "expect pixel " + edit +
                               " 1\n"
                               "expect pixel " +
                               ins +
                               " 1\n"
                               "expect pixel 538 28 7\n" // button face
                               "expect pixel 72 80 0\n"  // cursor on the first cell
                               "key Ins\n"
                               "expect pixel " +
                               ins +
                               " 3\n"
                               "expect pixel 603 33 3\n"
                               "expect pixel " +
                               edit +
                               " 1\n"
                               "key Ins\n"
                               "expect pixel " +
                               ins +
                               " 1\n"
                               "type a\n"
                               "expect pixel 72 80 7\n"
                               "expect pixel 81 80 0\n"
                               "expect pixel 90 80 0\n"
                               "key Esc\n";
    // Runs in a child process, where exit code 64 marks a script that did not load. The script
    // brings its own Esc because it bypasses RunEditor.
    EXPECT_EXIT(
        {
            std::string error;
            bool loaded = LoadScript(script, error);
            if (loaded) EditText(8, 6, 55, 17);
            std::exit(loaded ? 0 : 64);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(EditorTest, EscHidesIndicatorsAndCursorAndRedrawSkipsCodeSix) {
    ClearFramebuffer();
    // The literal is split because "\x06A" would be read as one hex escape that swallows the A.
    PutLine(0, std::string("\x06"
                           "A",
                           2));
    RunEditor("key Ctrl+I\nkey Ctrl+D");
    for (int x = 498; x <= 547; x += 7) EXPECT_EQ(GetPixel(x, 20), 3) << x;
    for (int x = 558; x <= 607; x += 7) EXPECT_EQ(GetPixel(x, 20), 3) << x;
    // The code-6 cell is filled but its glyph is not drawn; the next cell shows its "A".
    int glyph6 = 0, glyphA = 0;
    // The glyph rows are y 72 to 79; the second cell starts at x 81.
    for (int y = 72; y < 80; ++y)
        for (int x = 0; x < 8; ++x) {
            glyph6 += GetPixel(72 + x, y) == 0 ? 1 : 0;
            glyphA += GetPixel(81 + x, y) == 0 ? 1 : 0;
        }
    EXPECT_EQ(glyph6, 0);
    EXPECT_GT(glyphA, 5);
    // Just below the glyph and the cursor row: the cell's background has to reach this far.
    EXPECT_EQ(GetPixel(72, 81), 7);
    EXPECT_EQ(GetPixel(75, 80), 7); // no cursor left behind
}

TEST_F(EditorTest, TypedControlCodesShowTheirGlyph) {
    ClearFramebuffer();
    // Ctrl+F types code 6, the code a redraw leaves blank, yet while typing its glyph does appear.
    RunEditor("key Ctrl+F");
    EXPECT_EQ(NoteBuffer.Body[1], '\x06');
    int set = 0;
    for (int y = 72; y < 80; ++y)
        for (int x = 72; x < 80; ++x) set += GetPixel(x, y) == 0 ? 1 : 0;
    EXPECT_GT(set, 5);
    EXPECT_EQ(GetPixel(72, 81), 7); // filled to y + 9
}

} // namespace
