// The 640x350, 16-colour graphics page and the drawing operations every screen uses.
// All drawing lands in Framebuffer; the back ends only show it.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

constexpr int ScreenWidth = 640;
constexpr int ScreenHeight = 350;

// One colour index (0-15) per pixel, row by row.
extern uint8_t Framebuffer[ScreenHeight][ScreenWidth];

void SetPen(int colour);
int PenColour();
// Patterns 0-11; a pattern above 11 is refused and the previous style stays.
void SetFillStyle(int pattern, int colour);
int FillPattern();
int FillColour();
void FillBar(int x1, int y1, int x2, int y2);
void DrawLine(int x1, int y1, int x2, int y2);
void DrawRectangle(int x1, int y1, int x2, int y2);
// 8x8 glyphs of code page 437; only set pixels are painted, in the pen colour.
void DrawText(int x, int y, std::string_view text);
void PutPixel(int x, int y, int colour);
int GetPixel(int x, int y);
void ClearFramebuffer();

// The graphics library's text for an error code (0 none, negative an error).
std::string GraphicsErrorText(int code);
