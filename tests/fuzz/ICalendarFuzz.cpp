// The iCalendar reader on any text: every component it gives is written again and read back,
// so the writer meets whatever the reader lets through.
#include "exchange/ICalendar.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> report;
    const std::vector<CalendarItem> items = ReadCalendar(text, report);
    std::string calendar = CalendarHead();
    for (const CalendarItem& item : items) calendar += CalendarComponent(item, "20261220T164000Z");
    calendar += CalendarFoot();
    std::vector<std::string> again;
    if (ReadCalendar(calendar, again).size() != items.size()) __builtin_trap();
    return 0;
}
