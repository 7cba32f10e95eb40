// today: the agenda a login shell prints for a day or the days ahead, found as the organiser's
// start-up finds it, in one pass over each file whatever the number of days.
#include "datatool/Commands.h"
#include "model/Agenda.h"
#include "model/Records.h"
#include "pc/Clock.h"
#include "storage/RecordFile.h"
#include "text/CodePage437.h"

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <ctime>

namespace {

constexpr const char* Indent = "  ";
constexpr const char* NoteIndent = "    ";
// A day as the heading names it in the user's LC_TIME, with its weekday: "Mon 4 Jan 2027".
constexpr const char* DayFormat = "%a %-d %b %Y";
constexpr std::size_t LongestHeading = 256;

// A whole number of days from 1 to the agenda's most.
bool ReadDays(const std::string& text, int& days) {
    if (text.empty() || text.size() > 3 || text.find_first_not_of("0123456789") != text.npos)
        return false;
    days = std::stoi(text);
    return days >= 1 && days <= AgendaMostDays;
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

// The day's heading through strftime, its weekday worked out by mktime.
std::string Heading(const Agenda::Date& date, const std::string& format) {
    std::tm day{};
    day.tm_year = date.Year - 1900;
    day.tm_mon = date.Month - 1;
    day.tm_mday = date.Day;
    day.tm_hour = 12; // noon: no change of summer time moves it to another day
    day.tm_isdst = -1;
    (void)std::mktime(&day); // only fills in the weekday; the fields given are valid
    char text[LongestHeading];
    const std::size_t length = std::strftime(text, sizeof text, format.c_str(), &day);
    return std::string(text, length);
}

// What each day holds, as it will be printed: lines in UTF-8, indented.
struct DayLines {
    bool HasPage = false;
    std::vector<std::string> Page, Reminders;
};

// The agenda's passes, each record due kept for its day, each that cannot be read said.
class TodayPasses {
  public:
    explicit TodayPasses(const Agenda& agenda)
        : Due(agenda), Days(static_cast<std::size_t>(agenda.Days())) {}

    // Each part: false when its file cannot be read (said).
    bool Pages();
    bool Reminders();
    bool Todos();

    const Agenda& Due;
    std::vector<DayLines> Days;
    std::vector<std::string> TodoLines;
    bool Failed = false;

  private:
    template <class Pass, class Keep> bool Over(Module module, Pass pass, Keep keep);
};

template <class Pass, class Keep> bool TodayPasses::Over(Module module, Pass pass, Keep keep) {
    const ModuleInfo& info = InfoOf(module);
    RecordScanOf<NoteRecord> file(info.FileName, RecordScan::Access::ReadOnly);
    if (!Readable(file, info.FileName)) return false;
    pass(file, [&](const Agenda::Seen& seen) {
        if (seen.Page == nullptr) {
            Complain(std::string("cannot read ") + info.FileName + " record " +
                     std::to_string(seen.Record + 1) + ": " + LastFileError());
            Failed = true;
            return true;
        }
        return !seen.Due || keep(*seen.Page, Days[static_cast<std::size_t>(seen.Day)]);
    });
    return true;
}

void Indented(const std::vector<std::string>& lines, const char* indent,
              std::vector<std::string>& into) {
    for (const std::string& line : lines) into.push_back(line.empty() ? "" : indent + line);
}

// The data tool's page rule, start-up's: the first page of each day from the calendar's first
// record that holds an item on. The pass ends once every day has its page.
bool TodayPasses::Pages() {
    const ModuleInfo& calendar = InfoOf(Module::Calendar);
    std::size_t found = 0;
    return Over(
        Module::Calendar,
        [&](RecordScanOf<NoteRecord>& file, const auto& look) {
            Due.Pages(file, calendar.FirstRecord, look);
        },
        [&](const NoteRecord& page, DayLines& day) {
            if (day.HasPage) return true;
            day.HasPage = true;
            Indented(BodyLines(page, calendar.LineWidth), Indent, day.Page);
            return ++found < Days.size();
        });
}

// Every reminder of each day, not only the first the start-up display shows.
bool TodayPasses::Reminders() {
    return Over(
        Module::Reminders,
        [&](RecordScanOf<NoteRecord>& file, const auto& look) { Due.Reminders(file, look); },
        [&](const NoteRecord& slot, DayLines& day) {
            day.Reminders.push_back(Indent + Cp437ToUtf8(TextOf(slot.Title)));
            Indented(BodyLines(slot, InfoOf(Module::Reminders).LineWidth), NoteIndent,
                     day.Reminders);
            return true;
        });
}

bool TodayPasses::Todos() {
    return Over(
        Module::Todo,
        [&](RecordScanOf<NoteRecord>& file, const auto& look) { Due.Todos(file, look); },
        [&](const NoteRecord& slot, DayLines&) {
            std::string title = Cp437ToUtf8(TextOf(slot.Title));
            while (!title.empty() && title.back() == ' ') title.pop_back();
            TodoLines.push_back(Indent + title);
            return true;
        });
}

// Each day that holds anything, under its heading, each part after a blank line; the to-do
// list on the first day. Whether anything was printed.
bool PrintDays(const TodayPasses& passes, const std::string& format) {
    bool printed = false;
    for (std::size_t n = 0; n < passes.Days.size(); ++n) {
        const DayLines& day = passes.Days[n];
        const std::vector<std::string> none;
        const std::vector<std::string>& todos = n == 0 ? passes.TodoLines : none;
        if (!day.HasPage && day.Reminders.empty() && todos.empty()) continue;
        std::printf("%s%s\n", printed ? "\n" : "",
                    Heading(passes.Due.DateOf(static_cast<int>(n)), format).c_str());
        bool parted = false;
        const auto part = [&](bool shown, const char* heading,
                              const std::vector<std::string>& lines) {
            if (!shown) return;
            std::printf("%s%s\n", parted ? "\n" : "", heading);
            for (const std::string& line : lines) std::printf("%s\n", line.c_str());
            parted = true;
        };
        part(day.HasPage, "Appointments:", day.Page);
        part(!day.Reminders.empty(), "Reminders:", day.Reminders);
        part(!todos.empty(), "To do:", todos);
        printed = true;
    }
    return printed;
}

} // namespace

int TodayCommand(const Words& words) {
    ParsedWords parsed;
    if (!ParseWords(words, {{"--date", true}, {"--days", true}, {"--format", true}}, parsed) ||
        !NoWordsLeft(parsed, "today"))
        return ExitFailed;
    int year = 0, month = 0, day = 0, days = 1;
    if (!DayOf(parsed, year, month, day)) return ExitFailed;
    if (parsed.Has("--days") && !ReadDays(parsed.Value("--days"), days)) {
        Complain("--days wants a number of days from 1 to " + std::to_string(AgendaMostDays) +
                 ", not " + parsed.Value("--days"));
        return ExitFailed;
    }
    if (NoDataDirectory) return ExitFindings; // a data directory not made yet: nothing is due
    (void)std::setlocale(LC_TIME, ""); // the user's dates; the C locale's when theirs is none
    const Agenda agenda(year, month, day, days);
    TodayPasses passes(agenda);
    if (!passes.Pages() || !passes.Reminders() || !passes.Todos()) return ExitFailed;
    const bool printed =
        PrintDays(passes, parsed.Has("--format") ? parsed.Value("--format") : DayFormat);
    if (std::fflush(stdout) != 0 || passes.Failed) return ExitFailed;
    return printed ? ExitDone : ExitFindings;
}
