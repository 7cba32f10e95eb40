// The framebuffer as an image file: .png, or .ppm (P6) for any other name.
#pragma once
#include "pc/Graphics.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// The standard 16-colour palette as 0xRRGGBB.
extern const std::array<uint32_t, ColourCount> PaletteRgb;

// The screen's height when its 640x350 are shown at 4:3, as a monitor showed them.
constexpr int ShownHeight = ScreenWidth * 3 / 4;

enum class ScreenshotShape : uint8_t {
    Raw,   // 640x350, one picture pixel per framebuffer pixel
    Shown, // 640x480: the rows stretched to 4:3 as the window shows them
};

// The shape the window's screenshot key saves: Shown, or Raw with PAPERLANTERN_SCREENSHOT_RAW=1.
ScreenshotShape WindowScreenshotShape();

bool SaveScreenshot(const std::string& path, ScreenshotShape shape = ScreenshotShape::Raw);

constexpr int RgbChannels = 3;  // bytes of a pixel: red, green, blue
constexpr int RgbaChannels = 4; // and its opacity

// Writes pixels, rows of width pixels of RgbChannels or RgbaChannels bytes each, as a PNG.
bool WritePng(const std::string& path, int width, int channels, const std::vector<uint8_t>& pixels);
