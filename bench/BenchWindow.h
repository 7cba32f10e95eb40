// The window program under Xvfb: the time from exec to its first frame of the main screen,
// its memory and threads then, and its wake-ups and CPU time while it idles.
#pragma once
#include <filesystem>
#include <string>
#include <sys/types.h>
#include <vector>

namespace bench {

struct WindowStart {
    double Seconds = 0; // exec to the main screen's first frame on the X server
    long PeakRssKb = 0; // VmHWM once the main screen shows
    long Threads = 0;   // Threads then
};

struct WindowIdle {
    long Wakeups = 0; // context switches of all threads over the idle time
    long Ticks = 0;   // utime + stime over it
    double Seconds = 0;
};

struct WindowReport {
    std::string Failure; // why the window could not be measured; empty when it was
    std::vector<WindowStart> Starts;
    WindowIdle Idle;
};

// A private X server: started with a display number it picks itself, said in failure when it
// cannot be. Stop ends a process with SIGTERM, or SIGKILL when it does not end soon after.
struct Xvfb {
    pid_t Pid = -1;
    std::string Display;
};
Xvfb StartXvfb(std::string& failure);
void Stop(pid_t pid);

// Starts Xvfb, then the program in dir `starts` times (each ended by SIGTERM once its
// first frame shows), then once more for idleSeconds of idling on the main screen.
WindowReport MeasureWindow(const std::string& program, const std::filesystem::path& dir, int starts,
                           double idleSeconds);

} // namespace bench
