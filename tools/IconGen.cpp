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
#include <png.h>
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

bool WritePng(const std::filesystem::path& path, Canvas& canvas) {
    FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (png == nullptr || info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(out);
        return false;
    }
    png_init_io(png, out);
    png_set_IHDR(png, info, static_cast<png_uint_32>(canvas.Size),
                 static_cast<png_uint_32>(canvas.Size), 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<uint8_t> row(static_cast<std::size_t>(canvas.Size) * 4);
    for (int y = 0; y < canvas.Size; ++y) {
        for (int x = 0; x < canvas.Size; ++x) {
            int colour = canvas.At(x, y);
            uint32_t rgb = colour == Transparent ? 0 : PaletteRgb[colour & ColourMask];
            std::size_t i = static_cast<std::size_t>(x) * 4;
            row[i] = static_cast<uint8_t>(rgb >> 16);
            row[i + 1] = static_cast<uint8_t>(rgb >> 8);
            row[i + 2] = static_cast<uint8_t>(rgb);
            row[i + 3] = colour == Transparent ? 0 : Opaque;
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return std::fclose(out) == 0;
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
        if (error || !WritePng(dir / (name + ".png"), canvas)) {
            std::fprintf(stderr, "IconGen: cannot write %s\n", (dir / (name + ".png")).c_str());
            return 1;
        }
    }
    return 0;
}
