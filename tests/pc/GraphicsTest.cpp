#include "pc/Graphics.h"
#include "pc/Glyphs.h"
#include "pc/GraphicsInternal.h"

#include <gtest/gtest.h>

namespace {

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
                bool set = (c.Rows[y % 8] & (0x80 >> (x % 8))) != 0;
                ASSERT_EQ(GetPixel(x, y), set ? 14 : 0)
                    << "pattern " << c.Pattern << " at " << x << "," << y;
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
    DrawRectangle(-5, -5, 10, 10);
    EXPECT_EQ(GetPixel(10, 0), 6);
    EXPECT_EQ(GetPixel(0, 10), 6);
}

TEST(Graphics, TextPaintsOnlyTheGlyphsSetPixels) {
    ClearFramebuffer();
    SetFillStyle(1, 2);
    FillBar(0, 0, 31, 7);
    SetPen(15);
    DrawText(8, 0, "A");
    int set = 0;
    for (int row = 0; row < 8; ++row)
        for (int col = 0; col < 8; ++col) {
            bool on = (Glyph8x8['A'][row] & (0x80 >> col)) != 0;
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
    EXPECT_EQ(GraphicsErrorText(-17), "Graphics error (-17)");
}
