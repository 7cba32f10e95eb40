// Build tool: draws the launcher icon at every size the desktop asks for, from the program's
// own ROM glyphs and 16-colour palette: a blue page with a light grey title bar and the
// monogram "PL" in yellow with a black shadow, cut to rounded corners.
// Writes OUTDIR/NxN/apps/NAME.png for each size.
#include "pc/Glyphs.h"
#include "pc/Graphics.h"
#include "pc/Screenshot.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr std::array IconSizes = {16, 24, 32, 48, 64, 128, 256};
constexpr int GlyphWidth = 8;
constexpr int TallGlyphHeight = 14;
constexpr int SmallGlyphHeight = 8;
constexpr int Transparent = -1; // a canvas pixel outside the page
constexpr uint8_t Opaque = 0xFF;

constexpr int PageColour = Blue;
constexpr int BorderColour = Black;
constexpr int TitleBarColour = LightGrey;
constexpr int LetterColour = Yellow;
constexpr int ShadowColour = Black;

struct Canvas {
    int Size;
    std::vector<int> Pixels; // colour index per pixel, or Transparent

    explicit Canvas(int size)
        : Size(size), Pixels(static_cast<std::size_t>(size) * size, Transparent) {}
    int& At(int x, int y) { return Pixels[static_cast<std::size_t>(y) * Size + x]; }
    void Fill(int x1, int y1, int x2, int y2, int colour) {
        for (int y = y1; y < y2; ++y)
            for (int x = x1; x < x2; ++x) At(x, y) = colour;
    }
};

// The monogram's letters side by side in glyph cells, and the box of their set pixels, so the
// letters sit in the middle of the page whatever space the font leaves around them.
struct Monogram {
    int CellWidth = 0;
    int CellHeight = 0;
    std::vector<uint8_t> Bits; // 1 where a letter's pixel is set, row by row
    int Left = 0, Top = 0, Right = -1, Bottom = -1;

    bool On(int x, int y) const {
        return Bits[static_cast<std::size_t>(y) * static_cast<std::size_t>(CellWidth) +
                    static_cast<std::size_t>(x)] != 0;
    }
    int Width() const { return Right - Left + 1; }
    int Height() const { return Bottom - Top + 1; }
};

template <std::size_t Height>
Monogram Letters(const uint8_t (&table)[256][Height], const std::string& text) {
    Monogram mono;
    mono.CellWidth = static_cast<int>(text.size()) * GlyphWidth;
    mono.CellHeight = static_cast<int>(Height);
    mono.Bits.assign(static_cast<std::size_t>(mono.CellWidth) * Height, 0);
    mono.Left = mono.CellWidth;
    mono.Top = mono.CellHeight;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const uint8_t* glyph = table[static_cast<uint8_t>(text[i])];
        for (int row = 0; row < mono.CellHeight; ++row)
            for (int bit = 0; bit < GlyphWidth; ++bit) {
                if ((glyph[row] & (0x80 >> bit)) == 0) continue;
                int x = static_cast<int>(i) * GlyphWidth + bit;
                mono.Bits[static_cast<std::size_t>(row * mono.CellWidth + x)] = 1;
                mono.Left = std::min(mono.Left, x);
                mono.Right = std::max(mono.Right, x);
                mono.Top = std::min(mono.Top, row);
                mono.Bottom = std::max(mono.Bottom, row);
            }
    }
    return mono;
}

void DrawMonogram(Canvas& canvas, const Monogram& mono, int scale, int left, int top, int colour) {
    for (int y = 0; y < mono.Height() * scale; ++y)
        for (int x = 0; x < mono.Width() * scale; ++x)
            if (mono.On(mono.Left + x / scale, mono.Top + y / scale))
                canvas.At(left + x, top + y) = colour;
}

// Cuts each corner of the page to a quarter circle of the given radius.
void RoundCorners(Canvas& canvas, int left, int top, int right, int bottom, int radius) {
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x) {
            int cx =
                x < left + radius ? left + radius : (x >= right - radius ? right - radius - 1 : x);
            int cy =
                y < top + radius ? top + radius : (y >= bottom - radius ? bottom - radius - 1 : y);
            int dx = x - cx;
            int dy = y - cy;
            if (dx * dx + dy * dy > radius * radius) canvas.At(x, y) = Transparent;
        }
}

Canvas Draw(int size) {
    Canvas canvas(size);
    const int margin = size / 16;
    const int border = std::max(1, size / 32);
    const int left = margin;
    const int top = margin;
    const int right = size - margin;
    const int bottom = size - margin;
    canvas.Fill(left, top, right, bottom, BorderColour);
    const int innerLeft = left + border;
    const int innerTop = top + border;
    const int innerRight = right - border;
    const int innerBottom = bottom - border;
    const int barHeight = std::max(2, size / 8);
    canvas.Fill(innerLeft, innerTop, innerRight, innerTop + barHeight, TitleBarColour);
    canvas.Fill(innerLeft, innerTop + barHeight, innerRight, innerBottom, PageColour);

    // The two letters of the tall console font where they fit, else the first letter alone
    // in the small one.
    const int roomWidth = innerRight - innerLeft - 2;
    const int roomHeight = innerBottom - innerTop - barHeight - 2;
    Monogram mono = Letters(Glyph8x14, "PL");
    int scale = std::min(roomWidth / (2 * GlyphWidth), roomHeight / TallGlyphHeight);
    if (scale < 1) {
        mono = Letters(Glyph8x8, "P");
        scale = 1;
        if (roomHeight < SmallGlyphHeight || roomWidth < GlyphWidth) return canvas;
    }
    const int shadow = std::max(1, scale / 3);
    const int monoLeft = innerLeft + (innerRight - innerLeft - mono.Width() * scale - shadow) / 2;
    const int monoTop = innerTop + barHeight +
                        (innerBottom - innerTop - barHeight - mono.Height() * scale - shadow) / 2;
    DrawMonogram(canvas, mono, scale, monoLeft + shadow, monoTop + shadow, ShadowColour);
    DrawMonogram(canvas, mono, scale, monoLeft, monoTop, LetterColour);
    RoundCorners(canvas, left, top, right, bottom, size / 8);
    return canvas;
}

// The canvas as RGBA rows, the outside of the page transparent.
std::vector<uint8_t> RgbaPixels(const Canvas& canvas) {
    std::vector<uint8_t> pixels;
    pixels.reserve(canvas.Pixels.size() * RgbaChannels);
    for (int colour : canvas.Pixels) {
        const uint32_t rgb = colour == Transparent ? 0 : PaletteRgb[colour & ColourMask];
        pixels.push_back(static_cast<uint8_t>(rgb >> 16));
        pixels.push_back(static_cast<uint8_t>(rgb >> 8));
        pixels.push_back(static_cast<uint8_t>(rgb));
        pixels.push_back(colour == Transparent ? 0 : Opaque);
    }
    return pixels;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: IconGen OUTDIR NAME\n");
        return 2;
    }
    const std::filesystem::path outDir = argv[1];
    const std::string name = argv[2];
    for (int size : IconSizes) {
        auto dir = outDir / (std::to_string(size) + "x" + std::to_string(size)) / "apps";
        std::error_code error;
        std::filesystem::create_directories(dir, error);
        Canvas canvas = Draw(size);
        if (error ||
            !WritePng(dir / (name + ".png"), canvas.Size, RgbaChannels, RgbaPixels(canvas))) {
            std::fprintf(stderr, "IconGen: cannot write %s\n", (dir / (name + ".png")).c_str());
            return 1;
        }
    }
    return 0;
}
