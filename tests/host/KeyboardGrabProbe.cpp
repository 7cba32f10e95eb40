// Whether another X client holds the keyboard: tries to grab it and lets it go at once.
// Prints "free" (exit 0) or "grabbed" (exit 3); 2 when the display cannot be opened.
#include <X11/Xlib.h>

#include <cstdio>

namespace {

constexpr int ExitFree = 0;
constexpr int ExitNoDisplay = 2;
constexpr int ExitGrabbed = 3;

} // namespace

int main() {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "cannot open the display\n");
        return ExitNoDisplay;
    }
    int result = XGrabKeyboard(display, DefaultRootWindow(display), False, GrabModeAsync,
                               GrabModeAsync, CurrentTime);
    if (result == GrabSuccess) XUngrabKeyboard(display, CurrentTime);
    XCloseDisplay(display);
    std::puts(result == GrabSuccess ? "free" : "grabbed");
    return result == GrabSuccess ? ExitFree : ExitGrabbed;
}
