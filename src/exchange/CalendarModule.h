// The iCalendar codec as a module loaded when a command first needs it: libical (and the
// ICU libraries under it) cost every start of the data tool more than its whole agenda
// takes, and only the calendar formats use it. The module and the program meet through these
// C types alone, so neither depends on the other's C++ run-time.
#pragma once
#include "model/Items.h"

#include <cstddef>

extern "C" {

struct CalendarModuleItem {
    int Kind; // a CalendarKind
    const char* Uid;
    int Year, Month, Day, Minute;
    const char* Summary;
    const char* Description;
    const char* Title;
};

using CalendarModuleItemSink = void (*)(void* context, const CalendarModuleItem* item);
using CalendarModuleLineSink = void (*)(void* context, const char* line);

struct CalendarModule {
    int Version; // CalendarModuleVersion
    // Texts are handed over through the sink, valid only during the call.
    void (*Head)(void* context, CalendarModuleLineSink text);
    void (*Foot)(void* context, CalendarModuleLineSink text);
    void (*Component)(const CalendarModuleItem* item, const char* stamp, void* context,
                      CalendarModuleLineSink text);
    void (*OfOne)(const CalendarModuleItem* item, const char* stamp, void* context,
                  CalendarModuleLineSink text);
    // A reading of a text in pieces (see CalendarReading): started, given each piece, and
    // ended, which hands over what the end of the text leaves and frees the reading; dropped
    // frees it without that. Report lines come through the line sink before the item they
    // belong to.
    void* (*StartReading)();
    void (*ReadPiece)(void* reading, const char* text, std::size_t size, void* context,
                      CalendarModuleItemSink item, CalendarModuleLineSink report);
    void (*EndReading)(void* reading, void* context, CalendarModuleItemSink item,
                       CalendarModuleLineSink report);
    void (*DropReading)(void* reading);
};

// The one symbol the module exports.
const CalendarModule* PaperLanternCalendarModule();
}

constexpr int CalendarModuleVersion = 2; // 2: reading in pieces
constexpr const char* CalendarModuleEntry = "PaperLanternCalendarModule";
constexpr const char* CalendarModuleFile = "paperlantern-ical.so";

// The two sides' views of one item; the module's borrows the item's texts.
inline CalendarItem ItemOfModule(const CalendarModuleItem& in) {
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

inline CalendarModuleItem ModuleItemOf(const CalendarItem& item) {
    return {static_cast<int>(item.Kind),
            item.Uid.c_str(),
            item.Year,
            item.Month,
            item.Day,
            item.Minute,
            item.Summary.c_str(),
            item.Description.c_str(),
            item.Title.c_str()};
}
