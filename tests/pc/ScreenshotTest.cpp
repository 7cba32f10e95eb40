/*
 * Saves a known framebuffer pattern as PNG and PPM, reads the files back and compares every pixel
 * with the framebuffer row it should come from. Each row of the pattern spells out its own number,
 * so a dropped, doubled or shifted row is reported by number. RawRows and ShownRows list the
 * expected source row of each picture row for the two shapes, and ExpectRowsOf checks a picture
 * against such a list. The last test covers the environment variable that chooses between the
 * shapes.
 */
#include "pc/Screenshot.h"
#include "Headless.h"
#include "pc/Graphics.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <png.h>
#include <vector>

namespace {

constexpr int RowBits = 9; // 350 rows fit in 9 bits
// The palette must give this colour and RowBitClear different RGB values: RowShown counts a pixel
// as a set bit only if it equals this one.
constexpr int RowBitSet = 15;
constexpr int RowBitClear = 0;

// Each row carries its own number in its first pixels (one bit each, least significant
// first), and the rest is a pattern that differs from row to row and column to column.
int PatternColour(int x, int y) {
    // Row 5 is binary 101, so its first pixels are 15, 0, 15 and the other six are 0.
    if (x < RowBits) return (y >> x & 1) != 0 ? RowBitSet : RowBitClear;
    // With y * 5 alone the pattern would repeat after ColourCount rows; y / ColourCount shifts
    // each further block by one colour.
    return (x * 3 + y * 5 + y / ColourCount) % ColourCount;
}

void DrawPattern() {
    for (int y = 0; y < ScreenHeight; ++y)
        for (int x = 0; x < ScreenWidth; ++x)
            Framebuffer[y][x] = static_cast<uint8_t>(PatternColour(x, y));
}

struct Picture {
    int Width = 0, Height = 0;
    std::vector<uint8_t> Rgb;
    // Packs a pixel as 0xRRGGBB, the form the PaletteRgb entries are compared in. There is no
    // range check, so callers confirm the size of Rgb first. In a picture 10 wide, pixel (2, 1)
    // starts at byte (10 + 2) * 3 = 36.
    uint32_t At(int x, int y) const {
        std::size_t i = (static_cast<std::size_t>(y) * Width + x) * 3;
        return static_cast<uint32_t>(Rgb[i]) << 16 | static_cast<uint32_t>(Rgb[i + 1]) << 8 |
               Rgb[i + 2];
    }
};

// A failed read returns a picture with Width and Height 0, which the first check in ExpectRowsOf
// then reports.
Picture ReadPng(const std::string& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    Picture picture;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0) return picture;
    // Must be set before PNG_IMAGE_SIZE is used, since the size depends on the bytes per pixel of
    // the format asked for.
    image.format = PNG_FORMAT_RGB;
    picture.Rgb.resize(PNG_IMAGE_SIZE(image));
    // Row stride 0 means rows packed without padding, as At expects.
    if (png_image_finish_read(&image, nullptr, picture.Rgb.data(), 0, nullptr) == 0) {
        png_image_free(&image);
        return picture;
    }
    picture.Width = static_cast<int>(image.width);
    picture.Height = static_cast<int>(image.height);
    return picture;
}

Picture ReadPpm(const std::string& bytes) {
    Picture picture;
    int depth = 0, used = 0;
    // %n stores how many characters were read but does not count as a conversion, so a full header
    // gives 3.
    if (std::sscanf(bytes.c_str(), "P6 %d %d %d%n", &picture.Width, &picture.Height, &depth,
                    &used) != 3)
        return picture;
    // One whitespace byte parts the header from the pixels. For "P6\n640 350\n255\n" used is 14
    // and the pixels start at 15.
    picture.Rgb.assign(bytes.begin() + used + 1, bytes.end());
    return picture;
}

// The framebuffer row a picture row shows, read back from the row number it carries.
int RowShown(const Picture& picture, int y) {
    int row = 0;
    for (int bit = 0; bit < RowBits; ++bit)
        if (picture.At(bit, y) == PaletteRgb[RowBitSet]) row |= 1 << bit;
    return row;
}

// sourceRows[y] is the framebuffer row that picture row y must show. A failed ASSERT leaves only
// this function; the calling test goes on.
void ExpectRowsOf(const Picture& picture, const std::vector<int>& sourceRows) {
    ASSERT_EQ(picture.Width, ScreenWidth);
    ASSERT_EQ(picture.Height, static_cast<int>(sourceRows.size()));
    ASSERT_EQ(picture.Rgb.size(), static_cast<std::size_t>(ScreenWidth) * picture.Height * 3);
    for (int y = 0; y < picture.Height; ++y) {
        // Checked before the pixels so that a wrong row is named by its number and not as a colour
        // difference.
        ASSERT_EQ(RowShown(picture, y), sourceRows[y]) << "picture row " << y;
        for (int x = 0; x < ScreenWidth; ++x)
            ASSERT_EQ(picture.At(x, y), PaletteRgb[PatternColour(x, sourceRows[y])])
                << "pixel " << x << "," << y;
    }
}

std::vector<int> RawRows() {
    std::vector<int> rows;
    for (int y = 0; y < ScreenHeight; ++y) rows.push_back(y);
    return rows;
}

std::vector<int> ShownRows() {
    std::vector<int> rows;
    // The division rounds down. With 350 rows stretched to 480, picture rows 0 to 3 show rows 0,
    // 0, 1 and 2, and row 479 shows 349.
    for (int y = 0; y < ShownHeight; ++y) rows.push_back(y * ScreenHeight / ShownHeight);
    return rows;
}

class Screenshot : public ::testing::Test {
  protected:
    void SetUp() override { DrawPattern(); }
    // The environment and the framebuffer belong to the whole process, so both are reset for the
    // tests that follow.
    void TearDown() override {
        unsetenv("PAPERLANTERN_SCREENSHOT_RAW");
        ClearFramebuffer();
    }
    TempDir Dir;
};

} // namespace

TEST_F(Screenshot, ShownShapeStretchesTheRowsToFourByThreeByNearestRow) {
    // The expected list is itself checked before the saved pictures are measured against it.
    const std::vector<int> rows = ShownRows();
    // Every framebuffer row is in the picture, in order, none more than twice.
    ASSERT_EQ(rows.front(), 0);
    ASSERT_EQ(rows.back(), ScreenHeight - 1);
    std::vector<int> uses(ScreenHeight, 0);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        ++uses[rows[i]];
        if (i > 0) {
            ASSERT_LE(rows[i] - rows[i - 1], 1);
        }
    }
    for (int use : uses) ASSERT_TRUE(use == 1 || use == 2);

    ASSERT_TRUE(SaveScreenshot(Dir.File("shown.png"), ScreenshotShape::Shown));
    ExpectRowsOf(ReadPng(Dir.File("shown.png")), rows);
    ASSERT_TRUE(SaveScreenshot(Dir.File("shown.ppm"), ScreenshotShape::Shown));
    ExpectRowsOf(ReadPpm(Dir.Read("shown.ppm")), rows);
}

TEST_F(Screenshot, RawShapeKeepsEveryFramebufferPixel) {
    ASSERT_TRUE(SaveScreenshot(Dir.File("raw.png"), ScreenshotShape::Raw));
    ExpectRowsOf(ReadPng(Dir.File("raw.png")), RawRows());
    // The driver's screenshots keep the framebuffer's own shape.
    ASSERT_TRUE(SaveScreenshot(Dir.File("plain.ppm")));
    ExpectRowsOf(ReadPpm(Dir.Read("plain.ppm")), RawRows());
}

TEST_F(Screenshot, WindowShapeIsShownUnlessTheRawVariableIsOne) {
    struct Case {
        const char* Value; // nullptr: unset
        ScreenshotShape Shape;
    };
    const Case cases[] = {
        {nullptr, ScreenshotShape::Shown}, {"", ScreenshotShape::Shown},
        {"0", ScreenshotShape::Shown},     {"yes", ScreenshotShape::Shown},
        {"1", ScreenshotShape::Raw},
    };
    for (const Case& c : cases) {
        // setenv needs a string, so the unset case takes its own call, which also removes a value
        // left from before.
        if (c.Value == nullptr)
            unsetenv("PAPERLANTERN_SCREENSHOT_RAW");
        else
            setenv("PAPERLANTERN_SCREENSHOT_RAW", c.Value, 1);
        EXPECT_EQ(WindowScreenshotShape(), c.Shape) << (c.Value ? c.Value : "(unset)");
    }
}
