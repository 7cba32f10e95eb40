// The window program's clock: the host's real time, and pauses that keep the window alive.
#include "backends/sdl/SdlBackend.h"

#include "host/Host.h"

#include <cerrno>
#include <ctime>

void SleepMs(int milliseconds) {
    if (milliseconds <= 0) return;
    timespec delay{milliseconds / 1000, (milliseconds % 1000) * 1000000L};
    while (nanosleep(&delay, &delay) != 0 && errno == EINTR) {}
}

HostDateTime HostNow() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    std::tm local{};
    localtime_r(&now.tv_sec, &local);
    return {local.tm_year + 1900,
            local.tm_mon + 1,
            local.tm_mday,
            local.tm_hour,
            local.tm_min,
            local.tm_sec,
            static_cast<int>(now.tv_nsec / 1000000)};
}

// Waits in the event queue rather than sleeping, so the window stays responsive and keys
// typed meanwhile are kept.
void HostDelay(int milliseconds) {
    if (milliseconds <= 0) return;
    if (!WindowOpen()) {
        SleepMs(milliseconds);
        return;
    }
    PresentFramebuffer();
    Uint64 deadline = SDL_GetTicks64() + static_cast<Uint64>(milliseconds);
    for (;;) {
        Uint64 now = SDL_GetTicks64();
        if (now >= deadline || !WindowOpen()) break;
        WaitForEvents(static_cast<int>(deadline - now));
    }
}
