#include "ui/Help.h"
#include "ui/HelpInternal.h"

#include "host/Host.h"
#include "host/Trace.h"
#include "pc/Console.h"
#include "pc/Graphics.h"
#include "screen/Draw.h"
#include "screen/Events.h"
#include "storage/IoStatus.h"

#include <cstring>
#include <string>

uint8_t HelpBuffer[HelpBufferSize];
int HelpLength = 0;
uint16_t HelpPos = 0;

namespace {

// HELP.DAT from the current directory, else from the installed data directory.
std::string HelpFileName() {
    DosFile probe;
    if (DosOpenForReading(probe, "HELP.DAT") == 0) {
        DosClose(probe);
        return "HELP.DAT";
    }
    std::string installed = std::string(PAPERLANTERN_DATA_DIR) + "/HELP.DAT";
    if (DosOpenForReading(probe, installed) == 0) {
        DosClose(probe);
        return installed;
    }
    return {};
}

void ShowMissingHelpNotice() {
    std::memset(HelpBuffer, '$', sizeof HelpBuffer);
    HelpLength = HelpBufferSize;
    TraceLine("message HELP.DAT FILE NOT FOUND IN CURRENT DIRECTORY");
    ConsoleGoto(16, 12);
    ConsoleWrite("HELP.DAT FILE NOT FOUND IN CURRENT DIRECTORY");
    ConsoleGoto(16, 14);
    ConsoleWrite("     HELP SCREENS WILL NOT BE AVAILABLE");
    ConsoleGoto(16, 16);
    ConsoleWrite("       PRESS ANY KEY TO CONTINUE");
    GetKey();
}

} // namespace

void LoadHelp() {
    std::string name = HelpFileName();
    if (name.empty()) {
        ShowMissingHelpNotice();
        return;
    }
    DosFile file;
    NoteIoError(DosOpenForReading(file, name));
    HaltOnIoError("LoadHelp");
    std::size_t got = 0;
    NoteIoError(DosRead(file, HelpBuffer, sizeof HelpBuffer, got));
    HelpLength = static_cast<int>(got);
    HaltOnIoError("LoadHelp");
    NoteIoError(DosClose(file));
    HaltOnIoError("LoadHelp");
}

void FindHelpPage(uint8_t page) {
    int seen = 0;
    for (int p = 0; p < HelpLength; ++p) {
        if (HelpBuffer[p] == '$' && ++seen == page) {
            HelpPos = static_cast<uint16_t>(p + 4);
            return;
        }
    }
    HelpPos = static_cast<uint16_t>(HelpLength); // no such page: an empty window
}

void DrawHelpPage() {
    FillBox(50, 60, 610, 320, Black, Black, SolidFill);
    FillBox(40, 50, 600, 310, Black, LightGrey, SolidFill);
    DrawRectangle(42, 52, 598, 308);
    int x = 50;
    int y = 50;
    while (HelpPos < HelpLength) {
        if (HelpBuffer[HelpPos] == '\r') {
            y += 9;
            x = 50;
            ++HelpPos;
            if (HelpPos >= HelpLength) break;
        }
        if (HelpBuffer[HelpPos] != '\n') {
            char c = static_cast<char>(HelpBuffer[HelpPos]);
            DrawText(x, y, std::string_view(&c, 1));
        }
        ++HelpPos;
        x += 8;
        if (HelpPos >= HelpLength || HelpBuffer[HelpPos] == '$') break;
    }
}

void ShowHelp(uint8_t page) {
    FindHelpPage(page);
    DrawHelpPage();
}

void ShowHelpUntilEvent(uint8_t page) {
    ShowHelp(page);
    WaitEvent();
    ConsumeEvent();
}
