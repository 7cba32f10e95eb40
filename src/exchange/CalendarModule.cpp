// The module's side: the codec of ICalendar.cpp behind the C types of CalendarModule.h.
#include "exchange/CalendarModule.h"

#include "exchange/ICalendar.h"

#include <string>
#include <vector>

namespace {

void Head(void* context, CalendarModuleLineSink text) {
    // The temporary string lives until the sink returns, no longer: a sink that keeps the text
    // must copy it.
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

// A reading and the sinks of the call under way.
struct ModuleReading {
    // The callback captures this, so a ModuleReading must stay at the address it was built at;
    // StartReading makes it on the heap and hands out only the pointer.
    ModuleReading()
        : Reading(Report, [this](CalendarItem& item) {
              // Lines gathered while this item was read go out first, so the receiver can tell
              // which item they belong to.
              PassReport();
              const CalendarModuleItem out = ModuleItemOf(item);
              ItemSink(Context, &out);
          }) {}

    void PassReport() {
        for (const std::string& line : Report) LineSink(Context, line.c_str());
        Report.clear();
    }
    // Must run before each Read or End: the sinks start null, and those of an earlier call may no
    // longer be valid.
    void Use(void* context, CalendarModuleItemSink item, CalendarModuleLineSink report) {
        Context = context;
        ItemSink = item;
        LineSink = report;
    }

    // Declared before Reading because members are built in this order and Reading's constructor is
    // given Report.
    std::vector<std::string> Report;
    CalendarReading Reading;
    void* Context = nullptr;
    CalendarModuleItemSink ItemSink = nullptr;
    CalendarModuleLineSink LineSink = nullptr;
};

void* StartReading() {
    return new ModuleReading;
}

void ReadPiece(void* reading, const char* text, std::size_t size, void* context,
               CalendarModuleItemSink item, CalendarModuleLineSink report) {
    auto* r = static_cast<ModuleReading*>(reading);
    r->Use(context, item, report);
    r->Reading.Read(std::string_view(text, size));
    // Lines that no item followed would otherwise wait for a later call.
    r->PassReport();
}

void EndReading(void* reading, void* context, CalendarModuleItemSink item,
                CalendarModuleLineSink report) {
    auto* r = static_cast<ModuleReading*>(reading);
    r->Use(context, item, report);
    r->Reading.End();
    r->PassReport();
    // The handle is dead from here on: a reading gets either EndReading or DropReading, never
    // both.
    delete r;
}

void DropReading(void* reading) {
    delete static_cast<ModuleReading*>(reading);
}

void Patch(const char* original, std::size_t size, const CalendarModuleItem* now, unsigned changed,
           void* context, CalendarModuleTextSink text) {
    const std::string patched =
        PatchCalendar(std::string_view(original, size), ItemOfModule(*now), changed);
    text(context, patched.data(), patched.size());
}

// Filled by position, so the order must follow the members of CalendarModule.
constexpr CalendarModule Module = {
    CalendarModuleVersion, Head,      Foot,       Component,   OfOne,
    StartReading,          ReadPiece, EndReading, DropReading, Patch};

} // namespace

// The name must match CalendarModuleEntry, and C linkage keeps it unmangled. The table is static,
// so the caller frees nothing.
extern "C" __attribute__((visibility("default"))) const CalendarModule*
PaperLanternCalendarModule() {
    return &Module;
}
