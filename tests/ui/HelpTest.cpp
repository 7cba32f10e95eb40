/*
 * Checks how help pages are found in the loaded text and drawn on the screen. Each test fills the
 * global HelpBuffer and HelpLength, lets FindHelpPage set HelpPos, and then has DrawHelpPage draw
 * from there; the order matters, since drawing moves HelpPos on.
 */
#include "ui/Help.h"
#include "pc/Glyphs.h"
#include "pc/Graphics.h"
#include "ui/HelpInternal.h"

#include <cstring>
#include <gtest/gtest.h>

namespace {

// Clears the whole buffer first, so nothing of an earlier test's text remains behind HelpLength.
void LoadText(const std::string& text) {
    std::memset(HelpBuffer, 0, sizeof HelpBuffer);
    std::memcpy(HelpBuffer, text.data(), text.size());
    HelpLength = static_cast<int>(text.size());
}

// True when every set pixel of the 8x8 glyph of c stands black at (x, y).
bool GlyphAt(int x, int y, char c) {
    const uint8_t* glyph = Glyph8x8[static_cast<uint8_t>(c)];
    // Looks only at the glyph's set pixels, so other black pixels in the cell do not matter.
    for (int row = 0; row < 8; ++row)
        for (int col = 0; col < 8; ++col)
            if ((glyph[row] & (0x80 >> col)) != 0 && GetPixel(x + col, y + row) != 0) return false;
    return true;
}

} // namespace

TEST(Help, PagesStartFourBytesAfterTheirDollarAndLinesAfterCrLfStartAtX58) {
    LoadText("$1\r\nA\r\nB\r\n$2\r\nC\r\n");
    FindHelpPage(1);
    EXPECT_EQ(HelpPos, 4);
    ClearFramebuffer();
    DrawHelpPage();
    EXPECT_EQ(GetPixel(45, 55), 7);  // the grey window
    EXPECT_EQ(GetPixel(55, 315), 0); // its shadow
    EXPECT_TRUE(GlyphAt(50, 50, 'A'));
    EXPECT_TRUE(GlyphAt(58, 59, 'B'));
    FindHelpPage(2);
    // The second dollar is at offset 10, and 10 + 4 = 14.
    EXPECT_EQ(HelpPos, 14);
}

TEST(Help, MissingPagesAndMissingFileShowEmptyOrDollarWindows) {
    LoadText("$1\r\nA\r\n");
    FindHelpPage(5); // not in the text: an empty window, nothing read past the buffer
    EXPECT_EQ(HelpPos, HelpLength);
    ClearFramebuffer();
    DrawHelpPage();
    EXPECT_EQ(GetPixel(300, 200), 7);
    EXPECT_FALSE(GlyphAt(50, 50, 'A'));

    std::memset(HelpBuffer, '$', sizeof HelpBuffer);
    HelpLength = HelpBufferSize;
    FindHelpPage(3);
    ClearFramebuffer();
    DrawHelpPage();
    EXPECT_TRUE(GlyphAt(50, 50, '$'));
    // The dollar ends the page but is itself drawn, so just one appears.
    EXPECT_FALSE(GlyphAt(58, 50, '$'));
}

TEST(Help, ATextEndingInsideAPageStopsAtTheEndOfTheLoadedText) {
    LoadText("$1\r\nABC\r");
    FindHelpPage(1);
    ClearFramebuffer();
    DrawHelpPage();
    EXPECT_TRUE(GlyphAt(66, 50, 'C'));
    EXPECT_EQ(HelpPos, HelpLength);
}
