// The back end of the command-line data tool: the system's clock and nothing on a screen. Its
// only use of the clock is the day of the data directory's daily snapshot.
#include "host/Host.h"

#include <cerrno>
#include <ctime>

HostDateTime HostNow() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    constexpr int TmFirstYear = 1900;
    constexpr long NanosecondsPerMillisecond = 1000000;
    return {local.tm_year + TmFirstYear,
            local.tm_mon + 1,
            local.tm_mday,
            local.tm_hour,
            local.tm_min,
            local.tm_sec,
            static_cast<int>(now.tv_nsec / NanosecondsPerMillisecond)};
}

void HostDelay(int milliseconds) {
    constexpr long MillisecondsPerSecond = 1000, NanosecondsPerMillisecond = 1000000;
    timespec pause{milliseconds / MillisecondsPerSecond,
                   (milliseconds % MillisecondsPerSecond) * NanosecondsPerMillisecond};
    while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {}
}

// A refused data directory: the line on standard error is the whole report.
void ShowRefusal(const std::string&) {}
