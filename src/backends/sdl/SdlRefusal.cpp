// A start refused before the window opened: a program started from a launcher has no
// terminal, so the line is shown in a message box of its own as well.
#include "host/Host.h"

#include <SDL.h>

namespace {

constexpr const char* RefusalTitle = "PaperLantern: data directory in use";

} // namespace

void ShowRefusal(const std::string& line) {
    // Without a display the box fails at once, and the line on standard error is all.
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, RefusalTitle, line.c_str(), nullptr);
}
