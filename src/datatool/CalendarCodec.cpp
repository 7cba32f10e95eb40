// The data tool's iCalendar: the codec module loaded at the first use, through the C types
// of CalendarModule.h. (The tool reads through CalendarReading alone: ReadCalendar, the
// reading of a whole text, is the linked codec's, for the tests.)
#include "datatool/LoadedModule.h"
#include "exchange/CalendarModule.h"
#include "exchange/ICalendar.h"

namespace {

// Loaded at the first use.
const LoadedModule<CalendarModule>& Load() {
    static const LoadedModule<CalendarModule> loaded = LoadModuleOf<CalendarModule>(
        CalendarModuleFile, CalendarModuleEntry, CalendarModuleVersion, "iCalendar module");
    return loaded;
}

void Append(void* context, const char* text) {
    static_cast<std::string*>(context)->append(text);
}

// The text the module writes through its sink; empty without the module.
template <class Write> std::string Written(Write write) {
    std::string text;
    if (const CalendarModule* module = Load().Module) write(*module, &text);
    return text;
}

// What a reading's sinks reach.
struct ReadContext {
    std::vector<std::string>* Report;
    CalendarReading::Taker* Take;
};

void TakeItem(void* context, const CalendarModuleItem* in) {
    CalendarItem item = ItemOfModule(*in);
    (*static_cast<ReadContext*>(context)->Take)(item);
}

void TakeLine(void* context, const char* line) {
    static_cast<ReadContext*>(context)->Report->push_back(line);
}

} // namespace

bool CalendarCodecReady(std::string& why) {
    why = Load().Failure;
    return Load().Module != nullptr;
}

std::string CalendarHead() {
    return Written(
        [](const CalendarModule& module, std::string* text) { module.Head(text, Append); });
}

std::string CalendarFoot() {
    return Written(
        [](const CalendarModule& module, std::string* text) { module.Foot(text, Append); });
}

std::string CalendarComponent(const CalendarItem& item, std::string_view stamp) {
    const std::string stampText(stamp);
    const CalendarModuleItem in = ModuleItemOf(item);
    return Written([&](const CalendarModule& module, std::string* text) {
        module.Component(&in, stampText.c_str(), text, Append);
    });
}

std::string CalendarOfOne(const CalendarItem& item, std::string_view stamp) {
    const std::string stampText(stamp);
    const CalendarModuleItem in = ModuleItemOf(item);
    return Written([&](const CalendarModule& module, std::string* text) {
        module.OfOne(&in, stampText.c_str(), text, Append);
    });
}

std::string PatchCalendar(std::string_view original, const CalendarItem& now, unsigned changed) {
    const CalendarModule* module = Load().Module;
    if (module == nullptr) return std::string(original); // nothing to patch it with
    const CalendarModuleItem in = ModuleItemOf(now);
    std::string text;
    module->Patch(original.data(), original.size(), &in, changed, &text,
                  [](void* context, const char* bytes, std::size_t size) {
                      static_cast<std::string*>(context)->assign(bytes, size);
                  });
    return text;
}

struct CalendarReading::State {
    std::vector<std::string>& Report;
    Taker Take;
    void* Reading = nullptr; // the module's; null without the module, or once ended
    bool Ended = false;
};

CalendarReading::CalendarReading(std::vector<std::string>& report, Taker take)
    : Is(std::make_unique<State>(State{report, std::move(take)})) {
    if (const CalendarModule* module = Load().Module) Is->Reading = module->StartReading();
}

CalendarReading::~CalendarReading() {
    if (Is->Reading != nullptr) Load().Module->DropReading(Is->Reading);
}

void CalendarReading::Read(std::string_view piece) {
    if (Is->Reading == nullptr) return;
    ReadContext context{&Is->Report, &Is->Take};
    Load().Module->ReadPiece(Is->Reading, piece.data(), piece.size(), &context, TakeItem, TakeLine);
}

void CalendarReading::End() {
    if (Is->Ended) return;
    Is->Ended = true;
    if (Is->Reading == nullptr) {
        Is->Report.push_back("cannot read iCalendar: " + Load().Failure);
        return;
    }
    ReadContext context{&Is->Report, &Is->Take};
    void* reading = Is->Reading;
    Is->Reading = nullptr; // the module frees it
    Load().Module->EndReading(reading, &context, TakeItem, TakeLine);
}
