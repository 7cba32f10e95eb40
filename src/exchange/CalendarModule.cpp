// The module's side: the codec of ICalendar.cpp behind the C types of CalendarModule.h.
#include "exchange/CalendarModule.h"

#include "exchange/ICalendar.h"

namespace {

// The temporary string lives until the sink returns, so the sink must copy what it wants to keep.
void Head(void* context, CalendarModuleLineSink text) {
    text(context, CalendarHead().c_str());
}

void Foot(void* context, CalendarModuleLineSink text) {
    text(context, CalendarFoot().c_str());
}

void Component(const CalendarModuleItem* item, const char* stamp, void* context,
               CalendarModuleLineSink text) {
    text(context, CalendarComponent(ItemOfModule(*item), stamp).c_str());
}

void OfOne(const CalendarModuleItem* item, const char* stamp, void* context,
           CalendarModuleLineSink text) {
    text(context, CalendarOfOne(ItemOfModule(*item), stamp).c_str());
}

// The items go out first, in the order read, and the report lines follow after the last item. Both
// sinks get the same context.
void Read(const char* text, std::size_t size, void* context, CalendarModuleItemSink itemSink,
          CalendarModuleLineSink reportSink) {
    std::vector<std::string> report;
    for (const CalendarItem& item : ReadCalendar(std::string_view(text, size), report)) {
        const CalendarModuleItem out = ModuleItemOf(item);
        itemSink(context, &out);
    }
    for (const std::string& line : report) reportSink(context, line.c_str());
}

constexpr CalendarModule Module = {CalendarModuleVersion, Head, Foot, Component, OfOne, Read};

} // namespace

// C linkage and default visibility keep the symbol findable under the name in CalendarModuleEntry.
// The table is static, so the caller must not free it.
extern "C" __attribute__((visibility("default"))) const CalendarModule*
PaperLanternCalendarModule() {
    return &Module;
}
