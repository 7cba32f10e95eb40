// The iCalendar reader on any text: it reads the same in pieces as whole, and every component
// it gives is written again and read back, so the writer meets whatever the reader lets through.
#include "exchange/ICalendar.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

bool Same(const CalendarItem& a, const CalendarItem& b) {
    return a.Kind == b.Kind && a.Uid == b.Uid && a.Year == b.Year && a.Month == b.Month &&
           a.Day == b.Day && a.Minute == b.Minute && a.Summary == b.Summary &&
           a.Description == b.Description && a.Title == b.Title;
}

// The text read in pieces of a size its first byte gives, as an import reads a file in blocks.
std::vector<CalendarItem> ReadInPieces(std::string_view text, std::vector<std::string>& report) {
    std::vector<CalendarItem> items;
    CalendarReading reading(report, [&](CalendarItem& item) { items.push_back(std::move(item)); });
    const std::size_t size = text.empty() ? 1 : 1 + static_cast<unsigned char>(text[0]) % 16;
    for (std::size_t at = 0; at < text.size(); at += size) reading.Read(text.substr(at, size));
    reading.End();
    return items;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> report;
    const std::vector<CalendarItem> items = ReadCalendar(text, report);
    std::vector<std::string> piecesReport;
    const std::vector<CalendarItem> pieces = ReadInPieces(text, piecesReport);
    if (piecesReport != report || pieces.size() != items.size()) __builtin_trap();
    for (std::size_t i = 0; i < items.size(); ++i)
        if (!Same(pieces[i], items[i])) __builtin_trap();
    std::string calendar = CalendarHead();
    for (const CalendarItem& item : items) calendar += CalendarComponent(item, "20261220T164000Z");
    calendar += CalendarFoot();
    std::vector<std::string> again;
    if (ReadCalendar(calendar, again).size() != items.size()) __builtin_trap();
    return 0;
}
