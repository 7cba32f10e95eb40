// The framebuffer as an image file: .png, or .ppm (P6) for any other name.
#pragma once
#include "pc/Graphics.h"

#include <array>
#include <cstdint>
#include <string>

// The standard 16-colour palette as 0xRRGGBB.
extern const std::array<uint32_t, ColourCount> PaletteRgb;

bool SaveScreenshot(const std::string& path);
