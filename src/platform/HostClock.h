// The host's local date and time, as the back end sees it (real or scripted).
#pragma once

struct HostDateTime {
    int Year, Month, Day;
    int Hour, Minute, Second, Millisecond;
};

HostDateTime HostNow();
// Pauses; the headless back end only records the pause.
void HostDelay(int milliseconds);
