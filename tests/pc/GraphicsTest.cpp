/*
 * Checks the drawing routines pixel by pixel in the shared Framebuffer. A test sets the fill style
 * or pen, draws, and compares GetPixel with a value worked out from the mask table here or from
 * Glyph8x8. Style, pen and framebuffer carry over from one call to the next, so tests set what
 * they depend on before drawing. Two rules run through the cases: patterns are anchored to the
 * screen and not to the bar, and shapes that cross an edge are cut there.
 */
#include "pc/Graphics.h"
#include "pc/Glyphs.h"
#include "pc/GraphicsInternal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace {

// The mask bit for a pixel is Rows[y % 8] & (0x80 >> (x % 8)), whatever the position of the bar.
struct PatternCase {
    int Pattern;
    uint8_t Rows[8];
};

// Each mask row, most significant bit leftmost, anchored at the screen origin.
const PatternCase PatternCases[] = {
    {2, {0xFF, 0xFF, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00}},
    {3, {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80}},
    {4, {0xE0, 0xC1, 0x83, 0x07, 0x0E, 0x1C, 0x38, 0x70}},
    {5, {0xF0, 0x78, 0x3C, 0x1E, 0x0F, 0x87, 0xC3, 0xE1}},
    {6, {0xA5, 0xD2, 0x69, 0xB4, 0x5A, 0x2D, 0x96, 0x4B}},
    {7, {0xFF, 0x88, 0x88, 0x88, 0xFF, 0x88, 0x88, 0x88}},
    {8, {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81}},
    {9, {0xCC, 0x33, 0xCC, 0x33, 0xCC, 0x33, 0xCC, 0x33}},
    {10, {0x80, 0x00, 0x08, 0x00, 0x80, 0x00, 0x08, 0x00}},
    {11, {0x88, 0x00, 0x22, 0x00, 0x88, 0x00, 0x22, 0x00}},
};

} // namespace

TEST(Graphics, FillPatternsPaintEachMaskRowInFillColourOverBlack) {
    for (const PatternCase& c : PatternCases) {
        ClearFramebuffer();
        SetFillStyle(c.Pattern, 14);
        FillBar(16, 24, 39, 47); // three tiles each way
        for (int y = 24; y <= 47; ++y)
            for (int x = 16; x <= 39; ++x) {
                // With pattern 9 at 18,24 the row is 0xCC and the bit 0x20, which is clear, so
                // black is expected. At 17,24 the bit is 0x40, which is set, so 14 is expected.
                bool set = (c.Rows[y % 8] & (0x80 >> (x % 8))) != 0;
                ASSERT_EQ(GetPixel(x, y), set ? 14 : 0)
                    << "pattern " << c.Pattern << " at " << x << "," << y;
            }
    }
}

// Bars of every shape the screens use: as wide as the screen (drawn in copied blocks) and
// narrower, starting on any pattern row, shorter and taller than one tile, running off the
// screen. Pixels inside follow the mask; every pixel outside keeps the colour it had.
TEST(Graphics, BarsOfAnyShapeKeepThePatternAnchoredAndTouchNothingOutside) {
    struct Bar {
        int X1, Y1, X2, Y2;
    };
    // The last bar has its X corners swapped and must still fill the whole screen. The one at
    // 637,341 shows 3 columns and 9 rows, and the one from row 38 starts on mask row 38 % 8 = 6.
    const Bar bars[] = {
        {0, 0, 639, 349}, {0, 38, 720, 332},    {-5, 3, 700, 46}, {0, 100, 639, 104},
        {3, 5, 600, 300}, {637, 341, 650, 360}, {10, 20, 10, 20}, {639, 0, 0, 349},
    };
    constexpr int Before = 9;
    for (const PatternCase& c : PatternCases)
        for (const Bar& bar : bars) {
            // A patterned background in another colour lets both stray black and stray coloured
            // pixels stand out, which a plain black one would not.
            SetFillStyle(Before, 1);
            FillBar(0, 0, 639, 349);
            uint8_t previous[ScreenHeight][ScreenWidth];
            std::memcpy(previous, Framebuffer, sizeof previous);
            SetFillStyle(c.Pattern, 13);
            FillBar(bar.X1, bar.Y1, bar.X2, bar.Y2);
            for (int y = 0; y < ScreenHeight; ++y)
                for (int x = 0; x < ScreenWidth; ++x) {
                    // The corners may come in either order, so they are sorted here. Both ends
                    // belong to the bar.
                    const bool inside =
                        x >= std::min(bar.X1, bar.X2) && x <= std::max(bar.X1, bar.X2) &&
                        y >= std::min(bar.Y1, bar.Y2) && y <= std::max(bar.Y1, bar.Y2);
                    const bool set = (c.Rows[y % 8] & (0x80 >> (x % 8))) != 0;
                    // Clear mask bits inside the bar turn black instead of letting the background
                    // through.
                    const int expected = !inside ? previous[y][x] : set ? 13 : 0;
                    ASSERT_EQ(GetPixel(x, y), expected)
                        << "pattern " << c.Pattern << ", bar " << bar.X1 << "," << bar.Y1 << "-"
                        << bar.X2 << "," << bar.Y2 << ", pixel " << x << "," << y;
                }
        }
}

// Straight lines in either direction and glyphs that run off an edge paint what is on the
// screen and nothing else.
TEST(Graphics, LinesAndTextClipAtEveryEdge) {
    ClearFramebuffer();
    SetPen(12);
    // This line runs from right to left and starts off the screen. Columns 630 to 639 remain, and
    // the next two lines keep rows 340 to 349 and columns 0 to 4.
    DrawLine(700, 5, 630, 5);
    DrawLine(30, 400, 30, 340);
    DrawLine(-10, 20, 4, 20);
    for (int x = 0; x < ScreenWidth; ++x) EXPECT_EQ(GetPixel(x, 5), x >= 630 ? 12 : 0) << x;
    for (int y = 0; y < ScreenHeight; ++y) EXPECT_EQ(GetPixel(30, y), y >= 340 ? 12 : 0) << y;
    for (int x = 0; x < 8; ++x) EXPECT_EQ(GetPixel(x, 20), x <= 4 ? 12 : 0) << x;
    ClearFramebuffer();
    SetPen(15);
    // The top left quarter of this glyph is visible, 4 by 4 pixels, and the bottom right quarter
    // of the next one.
    DrawText(636, 346, "A");
    DrawText(-4, -4, "A");
    for (int row = 0; row < 8; ++row)
        for (int col = 0; col < 8; ++col) {
            const bool on = (Glyph8x8['A'][row] & (0x80 >> col)) != 0;
            if (636 + col < ScreenWidth && 346 + row < ScreenHeight) {
                EXPECT_EQ(GetPixel(636 + col, 346 + row), on ? 15 : 0) << col << "," << row;
            }
            // The glyph starts at -4, so its column 4 and row 4 land on pixel 0,0. The test keeps
            // GetPixel to coordinates on the screen.
            if (col >= 4 && row >= 4) {
                EXPECT_EQ(GetPixel(col - 4, row - 4), on ? 15 : 0) << col << "," << row;
            }
        }
}

TEST(Graphics, PatternZeroIsBlackAndOneIsSolid) {
    ClearFramebuffer();
    SetFillStyle(1, 5);
    FillBar(0, 0, 9, 9);
    EXPECT_EQ(GetPixel(0, 0), 5);
    EXPECT_EQ(GetPixel(9, 9), 5);
    EXPECT_EQ(GetPixel(10, 10), 0);
    // Pattern 0 ignores the fill colour and paints black over what was there: 2,2 changes from 5
    // to 0, while 6,6 lies outside the second bar and keeps 5.
    SetFillStyle(0, 5);
    FillBar(0, 0, 4, 4);
    EXPECT_EQ(GetPixel(2, 2), 0);
    EXPECT_EQ(GetPixel(6, 6), 5);
}

TEST(Graphics, PatternAboveElevenIsRefusedAndThePreviousStyleStays) {
    ClearFramebuffer();
    SetFillStyle(9, 1);
    for (int refused : {12, 13, 16, 255}) {
        SetFillStyle(refused, 4);
        EXPECT_EQ(CurrentFillPattern(), 9);
        EXPECT_EQ(CurrentFillColour(), 1);
    }
    // Drawing after the refusals shows that the bar really uses the kept style, beyond what the
    // two getters report.
    FillBar(0, 0, 7, 1);
    EXPECT_EQ(GetPixel(0, 0), 1); // interleave row 0: CC
    EXPECT_EQ(GetPixel(2, 0), 0);
    EXPECT_EQ(GetPixel(2, 1), 1); // row 1: 33
}

TEST(Graphics, BarsClipAtTheScreenEdge) {
    ClearFramebuffer();
    SetFillStyle(1, 2);
    FillBar(600, 340, 720, 400);
    EXPECT_EQ(GetPixel(639, 349), 2);
    EXPECT_EQ(GetPixel(599, 349), 0);
    SetFillStyle(1, 3);
    FillBar(-20, -20, 3, 3);
    EXPECT_EQ(GetPixel(0, 0), 3);
    EXPECT_EQ(GetPixel(3, 3), 3);
    EXPECT_EQ(GetPixel(4, 4), 0);
    SetPen(6);
    DrawLine(630, 10, 700, 10); // runs off the right edge without harm
    EXPECT_EQ(GetPixel(639, 10), 6);
    // The left and top sides lie off the screen. The right side at x = 10 and the bottom at y = 10
    // are still drawn from the edge inwards.
    DrawRectangle(-5, -5, 10, 10);
    EXPECT_EQ(GetPixel(10, 0), 6);
    EXPECT_EQ(GetPixel(0, 10), 6);
}

TEST(Graphics, TextPaintsOnlyTheGlyphsSetPixels) {
    ClearFramebuffer();
    SetFillStyle(1, 2);
    // The bar gives the text a background of 2. Clear glyph bits must leave it visible, unlike
    // clear mask bits in FillBar, which paint black.
    FillBar(0, 0, 31, 7);
    SetPen(15);
    DrawText(8, 0, "A");
    int set = 0;
    for (int row = 0; row < 8; ++row)
        for (int col = 0; col < 8; ++col) {
            bool on = (Glyph8x8['A'][row] & (0x80 >> col)) != 0;
            // The count is needed because with an all-zero glyph every comparison in this loop
            // would still pass.
            set += on ? 1 : 0;
            EXPECT_EQ(GetPixel(8 + col, row), on ? 15 : 2);
        }
    EXPECT_GT(set, 10); // the glyph tables are really there
    EXPECT_EQ(GetPixel(0, 0), 2);
}

TEST(Graphics, ErrorTextsOfTheGraphicsLibrary) {
    EXPECT_EQ(GraphicsErrorText(0), "No error");
    EXPECT_EQ(GraphicsErrorText(-2), "Graphics hardware not detected");
    EXPECT_EQ(GraphicsErrorText(-10), "Invalid graphics mode for selected driver");
    // A code without a text of its own gets a general message that includes the number.
    EXPECT_EQ(GraphicsErrorText(-17), "Graphics error (-17)");
}
