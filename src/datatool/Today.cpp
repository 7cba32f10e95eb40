// today: the agenda a login shell prints, found as the organiser's start-up finds it.
#include "datatool/Commands.h"
#include "model/Agenda.h"
#include "model/Records.h"
#include "pc/Clock.h"
#include "storage/RecordFile.h"
#include "text/CodePage437.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace {

constexpr const char* Indent = "  ";

// YYYY-MM-DD, a real day.
bool ReadIsoDate(const std::string& text, int& year, int& month, int& day) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
    for (std::size_t i : {0u, 1u, 2u, 3u, 5u, 6u, 8u, 9u})
        if (text[i] < '0' || text[i] > '9') return false;
    year = std::stoi(text.substr(0, 4));
    month = std::stoi(text.substr(5, 2));
    day = std::stoi(text.substr(8, 2));
    return year >= 1 && month >= 1 && day >= 1 && day <= DaysInMonth(year, month);
}

void PrintLines(const std::vector<std::string>& lines, const char* indent) {
    for (const std::string& line : lines)
        std::printf("%s%s\n", line.empty() ? "" : indent, line.c_str());
}

// The day the command looks at: --date, else today. False (said) for a date that is none.
bool DayOf(const ParsedWords& parsed, int& year, int& month, int& day) {
    if (parsed.Has("--date")) {
        if (ReadIsoDate(parsed.Value("--date"), year, month, day)) return true;
        Complain("--date wants a day as YYYY-MM-DD, not " + parsed.Value("--date"));
        return false;
    }
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    year = local.tm_year + 1900;
    month = local.tm_mon + 1;
    day = local.tm_mday;
    return true;
}

// The agenda as it is printed, each part after a blank line when one was printed before it. A
// record that cannot be read is said, and the rest still printed.
class TodayPrint {
  public:
    explicit TodayPrint(const Agenda& agenda) : Due(agenda) {}

    // Each part: false when its file cannot be read (said).
    bool Page();
    bool Reminders();
    bool Todos();

    bool Printed = false, Failed = false;

  private:
    // The pass over the module's file, each record due handed to print after the heading (once,
    // before the first), each that cannot be read said.
    template <class Pass, class Print>
    bool Over(Module module, const std::string& heading, Pass pass, Print print);
    const Agenda& Due;
};

template <class Pass, class Print>
bool TodayPrint::Over(Module module, const std::string& heading, Pass pass, Print print) {
    const ModuleInfo& info = InfoOf(module);
    RecordScanOf<NoteRecord> file(info.FileName, RecordScan::Access::ReadOnly);
    if (!Readable(file, info.FileName)) return false;
    bool headed = false;
    pass(file, [&](const Agenda::Seen& seen) {
        if (seen.Page == nullptr) {
            Complain(std::string("cannot read ") + info.FileName + " record " +
                     std::to_string(seen.Record + 1) + ": " + LastFileError());
            Failed = true;
            return true;
        }
        if (!seen.Due) return true;
        if (!headed) std::printf("%s%s\n", Printed ? "\n" : "", heading.c_str());
        headed = Printed = true;
        return print(*seen.Page);
    });
    return true;
}

// The data tool's page rule, start-up's: the first page of the day from the calendar's first
// record that holds an item on.
bool TodayPrint::Page() {
    const ModuleInfo& calendar = InfoOf(Module::Calendar);
    return Over(
        Module::Calendar, "Appointments " + Due.DateText() + ":",
        [&](RecordScanOf<NoteRecord>& file, const auto& look) {
            Due.Pages(file, calendar.FirstRecord, look);
        },
        [&](const NoteRecord& page) {
            PrintLines(BodyLines(page, calendar.LineWidth), Indent);
            return false; // the first page of the day alone
        });
}

// Every reminder of the day, not only the first the start-up display shows.
bool TodayPrint::Reminders() {
    return Over(
        Module::Reminders, "Reminders:",
        [&](RecordScanOf<NoteRecord>& file, const auto& look) { Due.Reminders(file, look); },
        [&](const NoteRecord& slot) {
            std::printf("%s%s\n", Indent, Cp437ToUtf8(TextOf(slot.Title)).c_str());
            PrintLines(BodyLines(slot, InfoOf(Module::Reminders).LineWidth), "    ");
            return true;
        });
}

bool TodayPrint::Todos() {
    return Over(
        Module::Todo,
        "To do:", [&](RecordScanOf<NoteRecord>& file, const auto& look) { Due.Todos(file, look); },
        [&](const NoteRecord& slot) {
            std::string title = Cp437ToUtf8(TextOf(slot.Title));
            while (!title.empty() && title.back() == ' ') title.pop_back();
            std::printf("%s%s\n", Indent, title.c_str());
            return true;
        });
}

} // namespace

int TodayCommand(const Words& words) {
    ParsedWords parsed;
    if (!ParseWords(words, {{"--date", true}}, parsed) || !NoWordsLeft(parsed, "today"))
        return ExitFailed;
    int year = 0, month = 0, day = 0;
    if (!DayOf(parsed, year, month, day)) return ExitFailed;
    const Agenda agenda(year, month, day);
    TodayPrint print(agenda);
    if (!print.Page() || !print.Reminders() || !print.Todos()) return ExitFailed;
    if (std::fflush(stdout) != 0 || print.Failed) return ExitFailed;
    return print.Printed ? ExitDone : ExitFindings;
}
