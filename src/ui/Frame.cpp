/*
 * Paints the frame parts that screens share, at fixed pixel positions and mostly in the colours of
 * Config. Each function draws straight over what is there, so order matters: fills come first,
 * then the rules, outlines and text that lie on them.
 */
#include "ui/Frame.h"

#include "pc/Graphics.h"
#include "pc/Version.h"
#include "screen/Draw.h"
#include "storage/Settings.h"

#include <string>

void FillDesktop(int x1, int y1, int x2, int y2) {
    FillBox(x1, y1, x2, y2, Config.ScreenForeground, Config.ScreenBackground, PatternInUse);
}

void DrawTitleBar() {
    FillBox(0, 0, 720, 10, Black, Config.BarColour, SolidFill);
}

void DrawMenuStrip() {
    FillBox(0, 14, 720, 34, Black, Config.MenuBarColour, SolidFill);
}

void DrawBottomBar() {
    FillBox(0, 337, 720, 350, Black, Config.BarColour, SolidFill);
}

void DrawTitleRules() {
    SetPen(Black);
    DrawLine(35, 0, 35, 10);
    DrawLine(615, 0, 615, 10);
}

void DrawBottomRules() {
    SetPen(Black);
    DrawLine(20, 335, 20, 350);
    DrawLine(615, 335, 615, 350);
}

void DrawScreenBars() {
    DrawTitleBar();
    FillDesktop(0, 38, 720, 332);
    DrawBottomBar();
    // The rules cross the bars, so they follow the fills that would cover them.
    DrawTitleRules();
    DrawBottomRules();
}

void DrawScreenTitle(int x, std::string_view caption, int colour) {
    DrawTextIn(5, 2, colour, "ESC");
    DrawTextIn(x, 2, colour, caption);
}

void DrawBanner(int colour) {
    DrawTextIn(78, 340, colour, VersionBanner);
}

void DrawPageShadow() {
    FillBox(65, 302, 590, 312, Black, Black, SolidFill);
    FillBox(581, 65, 595, 312, Black, Black, SolidFill);
}

void DrawPageWindow(int titleColour) {
    FillBox(60, 50, 580, 60, Black, titleColour, SolidFill);
    FillBox(60, 60, 580, 300, Config.WindowForeground, Config.WindowBackground, SolidFill);
    DrawPageShadow();
    // DrawRectangle takes no colour: both outlines use the pen as DrawPageShadow leaves it, so
    // keep that call before them.
    DrawRectangle(59, 49, 581, 61);
    DrawRectangle(63, 63, 577, 297);
}

// The total's cells are cleared up to the bottom bar's rule, however long the last one was.
void DrawRecordCounter(int64_t record, int64_t total) {
    // Text is drawn without clearing its cells, so 99 after 100 would otherwise leave an old digit
    // standing.
    FillBox(120, 340, 190, 349, LightGrey, Config.BarColour, SolidFill);
    FillBox(450, 340, 614, 349, LightGrey, Config.BarColour, SolidFill);
    DrawTextIn(20, 340, Black, "   RECORD ");
    DrawTextIn(120, 340, Black, std::to_string(record));
    DrawTextIn(450, 340, Black, "TOTAL RECORDS");
    DrawTextIn(570, 340, Black, std::to_string(total));
}
