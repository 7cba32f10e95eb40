/*
 * Drives the drawing, text console and input code with the headless backend and checks the pixels,
 * cursor and event variables left behind. The drawing tests clear the framebuffer, draw, then read
 * single pixels back; the input tests load a script, and WaitEvent or GetKey then takes its events
 * in order. Pen, console, mouse and key state is global, so a test first sets what it relies on.
 */
#include "backends/headless/Script.h"
#include "pc/Console.h"
#include "pc/ConsoleInternal.h"
#include "pc/Glyphs.h"
#include "pc/Graphics.h"
#include "pc/GraphicsInternal.h"
#include "screen/Draw.h"
#include "screen/DrawInternal.h"
#include "screen/Events.h"
#include "screen/EventsInternal.h"

#include <gtest/gtest.h>

namespace {

void Queue(const char* script) {
    std::string error;
    ASSERT_TRUE(LoadScript(script, error)) << error;
}

} // namespace

TEST(Screen, DrawButtonHasGreyFaceBlackCaptionAndRedHotLetter) {
    ClearFramebuffer();
    DrawButton(10, 17, 60, 30, 0, 7, "Setup");
    EXPECT_EQ(GetPixel(9, 16), 7);  // light-grey edge above and left
    EXPECT_EQ(GetPixel(10, 17), 0); // frame
    EXPECT_EQ(GetPixel(61, 31), 0); // right and bottom frame, three pixels
    EXPECT_EQ(GetPixel(62, 32), 0);
    EXPECT_EQ(GetPixel(63, 33), 0);
    EXPECT_EQ(GetPixel(30, 28), 7); // face
    int red = 0, black = 0;
    for (int y = 21; y < 29; ++y) {
        // Each letter cell is 8 pixels wide, so "S" fills x 15 to 22 and "etup" 23 to 54.
        for (int x = 15; x < 23; ++x) red += GetPixel(x, y) == 4 ? 1 : 0;   // "S"
        for (int x = 23; x < 55; ++x) black += GetPixel(x, y) == 0 ? 1 : 0; // "etup"
    }
    EXPECT_GT(red, 5);
    EXPECT_GT(black, 10);
    DrawLine(100, 100, 110, 100); // the pen stays red
    EXPECT_EQ(GetPixel(105, 100), 4);
}

TEST(Screen, HighlightStepsByHeightAndGap) {
    ClearFramebuffer();
    // A step is the height plus twice the gap: 50 + 14 + 2 * 1 = 66, or 64 without a gap. The
    // moved box's far corner is (100 + 40, 66 + 14).
    SetHighlight(100, 50, 40, 4, 0, 14, 1);
    EXPECT_EQ(GetPixel(100, 50), 4);
    EXPECT_EQ(PenColour(), 0);
    HighlightDown();
    EXPECT_EQ(Highlight.Y, 66);
    EXPECT_EQ(GetPixel(100, 50), 0); // erased by the erase colour
    EXPECT_EQ(GetPixel(100, 66), 4);
    EXPECT_EQ(GetPixel(140, 80), 4);
    SetHighlight(100, 50, 40, 4, 0, 14, 0);
    HighlightDown();
    EXPECT_EQ(Highlight.Y, 64);
    HighlightUp();
    HighlightUp();
    EXPECT_EQ(Highlight.Y, 36); // no bound is checked
}

TEST(Screen, ConsoleCellsAreEightByFourteenWithTheirBackgroundPainted) {
    ClearFramebuffer();
    ConsoleUseGraphics(true);
    ConsoleSetColours(14, 3);
    // Cells count from 1: column 30 starts at x = 29 * 8 = 232, row 10 at y = 9 * 14 = 126.
    ConsoleGoto(30, 10);
    ConsoleWrite("A");
    EXPECT_EQ(ConsoleColumn(), 31);
    for (int row = 0; row < 14; ++row)
        for (int col = 0; col < 8; ++col) {
            // The high bit is the leftmost pixel.
            bool on = (Glyph8x14['A'][row] & (0x80 >> col)) != 0;
            ASSERT_EQ(GetPixel(232 + col, 126 + row), on ? 14 : 3);
        }
    ConsoleGoto(0, 5); // outside the grid: ignored
    EXPECT_EQ(ConsoleColumn(), 31);
    ConsoleGoto(80, 25);
    ConsoleWrite("xy"); // wraps and scrolls the page up one row of cells
    EXPECT_EQ(ConsoleRow(), 25);
    EXPECT_EQ(ConsoleColumn(), 2);
    EXPECT_EQ(GetPixel(232, 126 - 14 + 13), 3); // the A's cell moved up 14 rows
    // Console state outlives the test, so it is put back.
    ConsoleSetColours(7, 0);
    ConsoleUseGraphics(false);
}

TEST(Screen, WaitEventKeysClicksAndScanCodes) {
    MouseEnabled = 1;
    Queue("key F5\nkey a\nclick 250 200 right\nmove 10 20\nkey Esc\n");
    WaitEvent();
    EXPECT_EQ(KeyChar, 0);
    EXPECT_EQ(ScanCode, 63);
    WaitEvent();
    EXPECT_EQ(KeyChar, 97);
    EXPECT_EQ(ScanCode, 0);
    EXPECT_EQ(MouseButton, 0);
    WaitEvent();
    // A click reports 255 as its key, which tells it from a typed character.
    EXPECT_EQ(KeyChar, 255);
    EXPECT_EQ(MouseButton, 2);
    EXPECT_EQ(MouseX, 250);
    EXPECT_EQ(MouseY, 200);
    WaitEvent(); // the move is polled, then the key arrives
    EXPECT_EQ(KeyChar, 27);
    EXPECT_EQ(MouseButton, 0);
    EXPECT_EQ(MouseX, 10);
    EXPECT_EQ(MouseY, 20);
}

TEST(Screen, WithoutAMouseOnlyKeysEndTheWait) {
    MouseEnabled = 0;
    // Neither click has x = 1, so a click that got through would show.
    MouseX = 1;
    Queue("click 300 300\nclick 5 5\nkey b\n");
    WaitEvent();
    EXPECT_EQ(KeyChar, 'b');
    EXPECT_EQ(MouseButton, 0);
    EXPECT_EQ(MouseX, 1);
}

TEST(Screen, GetKeyPassesOverClicksAndGivesEveryScanCode) {
    MouseEnabled = 1;
    MouseButton = 7;
    Queue("click 1 1\nkey x\n");
    GetKey();
    EXPECT_EQ(KeyChar, 'x');
    EXPECT_EQ(ScanCode, 45);
    EXPECT_EQ(MouseButton, 7); // left as it was
    MouseEnabled = 0;
}
