// Desktop notifications as a module loaded when notify runs: libnotify (and GLib, GIO and
// gdk-pixbuf under it) is needed by that command alone. The module and the program meet
// through these C types alone, as the iCalendar module does.
#pragma once

extern "C" {

using NotifyModuleLineSink = void (*)(void* context, const char* line);

struct NotifyModule {
    int Version; // NotifyModuleVersion
    // Asks the session bus's notification service who it is, waiting at most timeoutMs: 1
    // when it answers, else 0 with why said through the sink. Called before Show.
    int (*Ready)(const char* application, int timeoutMs, void* context, NotifyModuleLineSink why);
    // Shows one notification, libnotify started for it when it is not: 1 when the service
    // took it, else 0 with why said.
    int (*Show)(const char* summary, const char* body, void* context, NotifyModuleLineSink why);
    // Ends libnotify until the next Ready: its proxy listens to the service's signals, which
    // every notification of the desktop that closes sends, and would wake a waiting watch.
    void (*Rest)();
};

// The one symbol the module exports.
const NotifyModule* PaperLanternNotifyModule();
}

constexpr int NotifyModuleVersion = 1;
constexpr const char* NotifyModuleEntry = "PaperLanternNotifyModule";
constexpr const char* NotifyModuleFile = "paperlantern-notify.so";
