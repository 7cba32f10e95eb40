// The module's side: the codec of ICalendar.cpp behind the C types of CalendarModule.h.
#include "exchange/CalendarModule.h"

#include "exchange/ICalendar.h"

namespace {

CalendarItem ItemOf(const CalendarModuleItem& in) {
    CalendarItem item;
    item.Kind = static_cast<CalendarKind>(in.Kind);
    item.Uid = in.Uid;
    item.Year = in.Year;
    item.Month = in.Month;
    item.Day = in.Day;
    item.Minute = in.Minute;
    item.Summary = in.Summary;
    item.Description = in.Description;
    item.Title = in.Title;
    return item;
}

void Head(void* context, CalendarModuleLineSink text) {
    text(context, CalendarHead().c_str());
}

void Foot(void* context, CalendarModuleLineSink text) {
    text(context, CalendarFoot().c_str());
}

void Component(const CalendarModuleItem* item, const char* stamp, void* context,
               CalendarModuleLineSink text) {
    text(context, CalendarComponent(ItemOf(*item), stamp).c_str());
}

void OfOne(const CalendarModuleItem* item, const char* stamp, void* context,
           CalendarModuleLineSink text) {
    text(context, CalendarOfOne(ItemOf(*item), stamp).c_str());
}

void Read(const char* text, std::size_t size, void* context, CalendarModuleItemSink itemSink,
          CalendarModuleLineSink reportSink) {
    std::vector<std::string> report;
    for (const CalendarItem& item : ReadCalendar(std::string_view(text, size), report)) {
        const CalendarModuleItem out{static_cast<int>(item.Kind),
                                     item.Uid.c_str(),
                                     item.Year,
                                     item.Month,
                                     item.Day,
                                     item.Minute,
                                     item.Summary.c_str(),
                                     item.Description.c_str(),
                                     item.Title.c_str()};
        itemSink(context, &out);
    }
    for (const std::string& line : report) reportSink(context, line.c_str());
}

constexpr CalendarModule Module = {CalendarModuleVersion, Head, Foot, Component, OfOne, Read};

} // namespace

extern "C" __attribute__((visibility("default"))) const CalendarModule*
PaperLanternCalendarModule() {
    return &Module;
}
