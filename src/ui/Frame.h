// The frame most screens share: the title bar, the menu bar strip, the patterned desktop and
// the bottom bar, the page window, the version banner and the record counter.
#pragma once
#include <cstdint>
#include <string_view>

// A desktop area: the pattern in use in ScreenBackground over black, pen ScreenForeground.
void FillDesktop(int x1, int y1, int x2, int y2);
// The title bar across the top in BarColour; pen black.
void DrawTitleBar();
// The menu bar strip under it in MenuBarColour; pen black.
void DrawMenuStrip();
// The bottom bar in BarColour; pen black.
void DrawBottomBar();
// The rules beside the title bar's "ESC" and date, and at the bottom bar's ends.
void DrawTitleRules();
void DrawBottomRules();
// The title bar, the desktop, the bottom bar and their rules; leaves the pen black.
void DrawScreenBars();
// "ESC" at the title bar's left end and the screen's caption at x, in a colour.
void DrawScreenTitle(int x, std::string_view caption, int colour);
// The version banner on the bottom bar, in a colour.
void DrawBanner(int colour);
// The page window of the note pad and the journal: a title strip in titleColour over a page
// in the window colours, with its shadow and outlines.
void DrawPageWindow(int titleColour);
// The black shadow right of and below a page.
void DrawPageShadow();
// "RECORD n" and "TOTAL RECORDS t" on the bottom bar, their numbers' cells cleared first.
void DrawRecordCounter(int64_t record, int64_t total);
