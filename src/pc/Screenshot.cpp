/*
 * Turns the framebuffer's colour indices into 24-bit RGB rows and writes them as a PNG through
 * libpng or as a binary PPM. SaveScreenshot picks the format from the file name, and both formats
 * take their pixels from RgbRows, which reads Framebuffer at the moment of the call. WritePng does
 * not touch the framebuffer: it takes any RGB or RGBA buffer and works out the height from its
 * size.
 */
#include "pc/Screenshot.h"

#include "pc/Graphics.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <png.h>
#include <vector>

const std::array<uint32_t, ColourCount> PaletteRgb = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

namespace {

// Only the letters of text are lowered, so suffix must be in lower case: "A.PNG" matches ".png".
bool EndsWith(const std::string& text, const char* suffix) {
    std::string end(suffix);
    if (text.size() < end.size()) return false;
    for (std::size_t i = 0; i < end.size(); ++i) {
        char c = text[text.size() - end.size() + i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != end[i]) return false;
    }
    return true;
}

int PictureHeight(ScreenshotShape shape) {
    return shape == ScreenshotShape::Shown ? ShownHeight : ScreenHeight;
}

// Nearest rows, as the window's whole-multiple pre-scale takes them.
int SourceRow(int row, ScreenshotShape shape) {
    // Integer division repeats some rows: shown rows 0 and 1 both take source row 0, row 2 takes
    // 1, and the last, 479, takes 349, still inside the framebuffer.
    return shape == ScreenshotShape::Shown ? row * ScreenHeight / ShownHeight : row;
}

std::vector<uint8_t> RgbRows(ScreenshotShape shape) {
    const int height = PictureHeight(shape);
    std::vector<uint8_t> rgb(static_cast<std::size_t>(ScreenWidth) * height * RgbChannels);
    std::size_t i = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < ScreenWidth; ++x) {
            // The mask keeps the index within the palette's 16 entries whatever the byte holds.
            uint32_t colour = PaletteRgb[Framebuffer[SourceRow(y, shape)][x] & ColourMask];
            rgb[i++] = static_cast<uint8_t>(colour >> 16);
            rgb[i++] = static_cast<uint8_t>(colour >> 8);
            rgb[i++] = static_cast<uint8_t>(colour);
        }
    return rgb;
}

bool SavePpm(const std::string& path, ScreenshotShape shape) {
    FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr) return false;
    std::fprintf(out, "P6\n%d %d\n255\n", ScreenWidth, PictureHeight(shape));
    auto rgb = RgbRows(shape);
    bool ok = std::fwrite(rgb.data(), 1, rgb.size(), out) == rgb.size();
    // Closing comes first in the test so that it also happens after a short write; fclose reports
    // bytes that could not be flushed.
    return std::fclose(out) == 0 && ok;
}

bool SavePng(const std::string& path, ScreenshotShape shape) {
    return WritePng(path, ScreenWidth, RgbChannels, RgbRows(shape));
}

} // namespace

ScreenshotShape WindowScreenshotShape() {
    const char* raw = std::getenv("PAPERLANTERN_SCREENSHOT_RAW");
    // The null test must precede strcmp; any value but exactly "1" gives Shown.
    return raw != nullptr && std::strcmp(raw, "1") == 0 ? ScreenshotShape::Raw
                                                        : ScreenshotShape::Shown;
}

bool WritePng(const std::string& path, int width, int channels,
              const std::vector<uint8_t>& pixels) {
    const auto rowBytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(channels);
    // Checked before fopen, so a refused call leaves an existing file untouched.
    if (width <= 0 || rowBytes == 0 || pixels.size() % rowBytes != 0) return false;
    FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    // An error in a later libpng call jumps back here, so this one branch cleans up after failed
    // creation and failed writing alike. The jump skips destructors: create no object that needs
    // one below this point.
    if (png == nullptr || info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(out);
        return false;
    }
    png_init_io(png, out);
    const auto height = static_cast<png_uint_32>(pixels.size() / rowBytes);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), height, 8,
                 channels == RgbaChannels ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (png_uint_32 y = 0; y < height; ++y) png_write_row(png, pixels.data() + y * rowBytes);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return std::fclose(out) == 0;
}

bool SaveScreenshot(const std::string& path, ScreenshotShape shape) {
    return EndsWith(path, ".png") ? SavePng(path, shape) : SavePpm(path, shape);
}
