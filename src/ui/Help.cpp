/*
 * Loads the help text into one fixed buffer and draws a page of it at a time. LoadHelp has to run
 * first, since HelpLength bounds both the search and the drawing. FindHelpPage sets HelpPos and
 * DrawHelpPage moves it on as it reads, so drawing a page again needs a new search. When no help
 * file is found, a notice waits for a key and the buffer is filled with page marks instead.
 */
#include "ui/Help.h"
#include "ui/HelpInternal.h"

#include "host/Host.h"
#include "host/Trace.h"
#include "pc/Console.h"
#include "pc/Graphics.h"
#include "screen/Draw.h"
#include "screen/Events.h"
#include "storage/IoStatus.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

uint8_t HelpBuffer[HelpBufferSize];
int HelpLength = 0;
uint16_t HelpPos = 0;

namespace {

// HELP.DAT from the data directory (the current one), else from the files installed with the
// program, else from where the build meant to install them: without /proc the program cannot
// tell where it is.
std::string HelpFileName() {
    const std::string installed = InstalledDataDirectory();
    const std::string candidates[] = {
        "HELP.DAT",
        installed.empty() ? std::string() : installed + "/HELP.DAT",
        std::string(PAPERLANTERN_DATA_DIR) + "/HELP.DAT",
    };
    for (const std::string& name : candidates) {
        DosFile probe;
        // The installed entry is empty when that directory is unknown; opening the file is the
        // test for its presence.
        if (name.empty() || DosOpenForReading(probe, name) != 0) continue;
        (void)DosClose(probe); // only looked for
        return name;
    }
    return {};
}

void ShowMissingHelpNotice() {
    const std::string installed = InstalledDataDirectory();
    std::fprintf(stderr,
                 "%s: HELP.DAT is in neither the data directory %s nor %s: no help screens\n",
                 program_invocation_short_name, DataDirectoryName().c_str(),
                 installed.empty() ? PAPERLANTERN_DATA_DIR : installed.c_str());
    // With a mark in every byte, pages 1 to 255 are all found and drawing stops after one cell.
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
    // The buffer size caps the read, so text beyond 5001 bytes is not loaded.
    NoteIoError(DosRead(file, HelpBuffer, sizeof HelpBuffer, got));
    HelpLength = static_cast<int>(got);
    HaltOnIoError("LoadHelp");
    NoteIoError(DosClose(file));
    HaltOnIoError("LoadHelp");
}

void FindHelpPage(uint8_t page) {
    int seen = 0;
    for (int p = 0; p < HelpLength; ++p) {
        // Pages count from 1, as seen is compared only after a mark raises it; page 0 therefore
        // gets the empty window.
        if (HelpBuffer[p] == '$' && ++seen == page) {
            // Skips the mark and the three bytes after it: a '$' at 100 starts the drawing at 104.
            HelpPos = static_cast<uint16_t>(p + 4);
            return;
        }
    }
    HelpPos = static_cast<uint16_t>(HelpLength); // no such page: an empty window
}

void DrawHelpPage() {
    // Drawn first and 10 pixels right and down, so the grey window covers all but a shadow.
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
        // A line feed draws nothing but still takes a cell, so the text after CR LF starts at x
        // 58.
        if (HelpBuffer[HelpPos] != '\n') {
            char c = static_cast<char>(HelpBuffer[HelpPos]);
            DrawText(x, y, std::string_view(&c, 1));
        }
        ++HelpPos;
        x += 8;
        // Stops on the next page's mark, or at the end of the text for the last page.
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
