// The module's side: libnotify behind the C types of NotifyModule.h.
#include "exchange/NotifyModule.h"

#include <gio/gio.h>
#include <libnotify/notify.h>

#include <string>

namespace {

constexpr const char* ServiceName = "org.freedesktop.Notifications";
constexpr const char* ServicePath = "/org/freedesktop/Notifications";

// Whether the service reads markup in bodies: then the page's '&' and '<' are escaped.
bool BodyMarkup = false; // as the service said in the last Ready
std::string Application; // as the last Ready named it, for libnotify's start in Show

void Say(void* context, NotifyModuleLineSink why, const std::string& text) {
    why(context, text.c_str());
}

// One call to the service, bounded: libnotify's own calls wait as long as D-Bus lets them.
GVariant* Call(GDBusConnection* bus, const char* method, const GVariantType* reply, int timeoutMs,
               GError** error) {
    return g_dbus_connection_call_sync(bus, ServiceName, ServicePath, ServiceName, method, nullptr,
                                       reply, G_DBUS_CALL_FLAGS_NONE, timeoutMs, nullptr, error);
}

int Ready(const char* application, int timeoutMs, void* context, NotifyModuleLineSink why) {
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (bus == nullptr) {
        Say(context, why, std::string("no session bus: ") + error->message);
        g_error_free(error);
        return 0;
    }
    GVariant* info = Call(bus, "GetServerInformation", G_VARIANT_TYPE("(ssss)"), timeoutMs, &error);
    if (info == nullptr) {
        Say(context, why,
            std::string("no notification service on the session bus: ") + error->message);
        g_error_free(error);
        g_object_unref(bus);
        return 0;
    }
    g_variant_unref(info);
    BodyMarkup = false;
    if (GVariant* caps = Call(bus, "GetCapabilities", G_VARIANT_TYPE("(as)"), timeoutMs, &error)) {
        GVariantIter* names = nullptr;
        g_variant_get(caps, "(as)", &names);
        const gchar* name = nullptr;
        while (g_variant_iter_next(names, "&s", &name))
            if (std::string(name) == "body-markup") BodyMarkup = true;
        g_variant_iter_free(names);
        g_variant_unref(caps);
    } else {
        g_error_free(error); // no capabilities: plain text
    }
    g_object_unref(bus);
    Application = application;
    return 1;
}

int Show(const char* summary, const char* body, void* context, NotifyModuleLineSink why) {
    if (!notify_is_initted() && !notify_init(Application.c_str())) {
        Say(context, why, "libnotify cannot start");
        return 0;
    }
    gchar* escaped = BodyMarkup ? g_markup_escape_text(body, -1) : g_strdup(body);
    NotifyNotification* notification = notify_notification_new(summary, escaped, nullptr);
    g_free(escaped);
    GError* error = nullptr;
    const bool shown = notify_notification_show(notification, &error);
    g_object_unref(notification);
    if (!shown) {
        Say(context, why, std::string("the notification service refused: ") + error->message);
        g_error_free(error);
        return 0;
    }
    return 1;
}

void Rest() {
    if (notify_is_initted()) notify_uninit();
}

constexpr NotifyModule Module = {NotifyModuleVersion, Ready, Show, Rest};

} // namespace

extern "C" __attribute__((visibility("default"))) const NotifyModule* PaperLanternNotifyModule() {
    return &Module;
}
