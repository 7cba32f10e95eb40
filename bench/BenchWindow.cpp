#include "BenchWindow.h"

#include "BenchRun.h"
#include "pc/Graphics.h"
#include "pc/Screenshot.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>
#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <map>
#include <poll.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace bench {

namespace {

namespace fs = std::filesystem;

constexpr const char* XvfbScreen = "1600x1200x24";
constexpr int XvfbReadyMs = 10000;         // Xvfb names its display within this
constexpr double FrameTimeoutSeconds = 10; // a start that shows nothing by then failed
constexpr double SettleSeconds = 0.3;      // after the first frame, before memory and threads
constexpr double IdleSettleSeconds = 1.0;  // after the first frame, before idling is counted
constexpr double QuitSeconds = 3.0;        // SIGTERM ends it at its next wait; else SIGKILL
// Points of the main screen that are light grey there (the title bar left of its caption and
// the bottom bar right of the version) and black before: the screen cleared for the start-up
// checks, or a window not yet drawn.
struct Probe {
    int X, Y;
};
constexpr Probe Probes[] = {{150, 5}, {400, 342}};
const unsigned long LightGreyRgb = PaletteRgb[LightGrey];
constexpr int ChannelTolerance = 8; // for a filtered scale of the picture

int IgnoreXError(Display*, XErrorEvent*) {
    return 0; // a window gone between its event and our look at it is no failure
}

} // namespace

Xvfb StartXvfb(std::string& failure) {
    Xvfb server;
    const std::string binary = FindProgram("Xvfb");
    if (binary.empty()) {
        failure = "Xvfb is not installed (package xvfb)";
        return server;
    }
    int ready[2];
    if (::pipe(ready) != 0) {
        failure = "no pipe for Xvfb";
        return server;
    }
    server.Pid = StartProcess({binary, "-displayfd", std::to_string(ready[1]), "-screen", "0",
                               XvfbScreen, "-nolisten", "tcp", "-noreset"},
                              "/");
    ::close(ready[1]);
    pollfd p{ready[0], POLLIN, 0};
    std::string number;
    char c;
    while (::poll(&p, 1, XvfbReadyMs) == 1 && ::read(ready[0], &c, 1) == 1 && c != '\n')
        number += c;
    ::close(ready[0]);
    if (number.empty()) failure = "Xvfb did not start";
    server.Display = ":" + number;
    return server;
}

void Stop(pid_t pid) {
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    const double deadline = Seconds() + QuitSeconds;
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (Seconds() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

namespace {

bool NearColour(unsigned long pixel, unsigned long rgb) {
    for (int shift : {0, 8, 16}) {
        const int a = static_cast<int>((pixel >> shift) & 0xFF);
        const int b = static_cast<int>((rgb >> shift) & 0xFF);
        if (std::abs(a - b) > ChannelTolerance) return false;
    }
    return true;
}

// Whether the window shows the main screen's probe colour where the 4:3 picture (the
// 640x350 screen stretched to 4:3, as a monitor showed it) puts each probe.
bool ShowsMainScreen(Display* display, Window window) {
    XWindowAttributes a{};
    if (!XGetWindowAttributes(display, window, &a) || a.map_state != IsViewable) return false;
    const double width = std::min<double>(a.width, a.height * 4.0 / 3.0);
    const double height = width * 3.0 / 4.0;
    for (const Probe& probe : Probes) {
        const int x =
            static_cast<int>((a.width - width) / 2 + (probe.X + 0.5) * width / ScreenWidth);
        const int y =
            static_cast<int>((a.height - height) / 2 + (probe.Y + 0.5) * height / ScreenHeight);
        XImage* image = XGetImage(display, window, x, y, 1, 1, AllPlanes, ZPixmap);
        if (image == nullptr) return false;
        const unsigned long pixel = XGetPixel(image, 0, 0);
        XDestroyImage(image);
        if (!NearColour(pixel, LightGreyRgb)) return false;
    }
    return true;
}

// Starts the program and returns its pid once its first frame of the main screen is on the
// server (start.Seconds set), or -1 (the program stopped) when none shows in time.
pid_t StartAndWaitForFrame(Display* display, int damageBase, const std::string& program,
                           const fs::path& dir, const std::string& displayName,
                           WindowStart& start) {
    const Window root = DefaultRootWindow(display);
    XSelectInput(display, root, SubstructureNotifyMask);
    XSync(display, False);
    std::map<Window, Damage> watched;
    const double begin = Seconds();
    // Its files are the bench's, in dir, never the user's own data directory.
    const pid_t pid =
        StartProcess({program, "--data-dir", dir.string()}, dir, {"DISPLAY=" + displayName});
    bool shown = false;
    while (!shown && Seconds() - begin < FrameTimeoutSeconds) {
        while (!shown && XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            Window candidate = 0;
            if (event.type == MapNotify && event.xmap.event == root) {
                candidate = event.xmap.window;
                if (!watched.count(candidate))
                    watched[candidate] = XDamageCreate(display, candidate, XDamageReportNonEmpty);
            } else if (event.type == damageBase + XDamageNotify) {
                const auto* damage = reinterpret_cast<XDamageNotifyEvent*>(&event);
                XDamageSubtract(display, damage->damage, None, None);
                candidate = damage->drawable;
            }
            if (candidate != 0 && ShowsMainScreen(display, candidate)) shown = true;
        }
        if (shown) break;
        pollfd p{ConnectionNumber(display), POLLIN, 0};
        ::poll(&p, 1, 10);
    }
    start.Seconds = Seconds() - begin;
    for (const auto& [window, damage] : watched) XDamageDestroy(display, damage);
    XSelectInput(display, root, NoEventMask);
    XSync(display, True);
    if (!shown) {
        Stop(pid);
        return -1;
    }
    return pid;
}

void Sleep(double seconds) {
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

} // namespace

WindowReport MeasureWindow(const std::string& program, const fs::path& dir, int starts,
                           double idleSeconds) {
    WindowReport report;
    Xvfb server = StartXvfb(report.Failure);
    if (!report.Failure.empty()) {
        Stop(server.Pid);
        return report;
    }
    Display* display = XOpenDisplay(server.Display.c_str());
    int damageBase = 0, damageError = 0;
    if (display == nullptr) {
        report.Failure = "cannot connect to Xvfb at " + server.Display;
    } else if (!XDamageQueryExtension(display, &damageBase, &damageError)) {
        report.Failure = "Xvfb has no DAMAGE extension";
    }
    XSetErrorHandler(IgnoreXError);
    for (int n = 0; n < starts && report.Failure.empty(); ++n) {
        WindowStart start;
        const pid_t pid =
            StartAndWaitForFrame(display, damageBase, program, dir, server.Display, start);
        if (pid < 0) {
            report.Failure = "no frame of the main screen within " +
                             std::to_string(static_cast<int>(FrameTimeoutSeconds)) + " s";
            break;
        }
        Sleep(SettleSeconds);
        start.PeakRssKb = StatusField(pid, "VmHWM");
        start.Threads = StatusField(pid, "Threads");
        report.Starts.push_back(start);
        if (n == starts - 1) {
            Sleep(IdleSettleSeconds - SettleSeconds);
            const long switches = ContextSwitches(pid);
            const long ticks = CpuTicks(pid);
            const double begin = Seconds();
            Sleep(idleSeconds);
            report.Idle.Wakeups = ContextSwitches(pid) - switches;
            report.Idle.Ticks = CpuTicks(pid) - ticks;
            report.Idle.Seconds = Seconds() - begin;
        }
        Stop(pid);
    }
    if (display != nullptr) XCloseDisplay(display);
    Stop(server.Pid);
    return report;
}

} // namespace bench
