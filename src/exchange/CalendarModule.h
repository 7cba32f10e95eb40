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
    int Year, Month, Day, Minute, EndMinute;
    const char* Summary;
    const char* Description;
    const char* Title;
    const char* Repeats;
    int Completed;
    const char* Origin; // OriginSize bytes, NUL bytes and all
    std::size_t OriginSize;
};

using CalendarModuleItemSink = void (*)(void* context, const CalendarModuleItem* item);
using CalendarModuleLineSink = void (*)(void* context, const char* line);
using CalendarModuleTextSink = void (*)(void* context, const char* text, std::size_t size);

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
    // PatchCalendar: the original text patched with now's changed fields.
    void (*Patch)(const char* original, std::size_t size, const CalendarModuleItem* now,
                  unsigned changed, void* context, CalendarModuleTextSink text);
};

// The one symbol the module exports.
const CalendarModule* PaperLanternCalendarModule();
}

constexpr int CalendarModuleVersion = 3; // 2: reading in pieces; 3: Origin, Patch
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
    item.EndMinute = in.EndMinute;
    item.Summary = in.Summary;
    item.Description = in.Description;
    item.Title = in.Title;
    item.Repeats = in.Repeats;
    item.Completed = in.Completed != 0;
    item.Origin.assign(in.Origin, in.OriginSize);
    return item;
}

inline CalendarModuleItem ModuleItemOf(const CalendarItem& item) {
    return {static_cast<int>(item.Kind),
            item.Uid.c_str(),
            item.Year,
            item.Month,
            item.Day,
            item.Minute,
            item.EndMinute,
            item.Summary.c_str(),
            item.Description.c_str(),
            item.Title.c_str(),
            item.Repeats.c_str(),
            item.Completed ? 1 : 0,
            item.Origin.data(),
            item.Origin.size()};
}
