// today: the agenda a login shell prints, found as the organiser's start-up finds it.
#include "app/DataCommands.h"
#include "pc/Clock.h"
#include "pc/CodePage437.h"
#include "storage/DateTexts.h"
#include "storage/RecordFile.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace {

// Agenda entries sit two spaces in. A reminder's body lines are given four, so they hang under its
// title.
constexpr const char* Indent = "  ";

// YYYY-MM-DD, a real day.
bool ReadIsoDate(const std::string& text, int& year, int& month, int& day) {
    // The length is tested first, so every index used below lies inside the text.
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
    // The eight other places must hold digits. That keeps signs and spaces out and means std::stoi
    // cannot throw on the pieces cut out below.
    for (std::size_t i : {0u, 1u, 2u, 3u, 5u, 6u, 8u, 9u})
        if (text[i] < '0' || text[i] > '9') return false;
    // The caller's three numbers are overwritten before the range test, so they hold a usable date
    // only when the result is true.
    year = std::stoi(text.substr(0, 4));
    month = std::stoi(text.substr(5, 2));
    day = std::stoi(text.substr(8, 2));
    // Year 0000 is refused, and so is a day the month does not have: 2023-02-30 has the right
    // shape but fails here.
    return year >= 1 && month >= 1 && day >= 1 && day <= DaysInMonth(year, month);
}

// An empty line is printed without the indent, so the output carries no trailing blanks.
void PrintLines(const std::vector<std::string>& lines, const char* indent) {
    for (const std::string& line : lines)
        std::printf("%s%s\n", line.empty() ? "" : indent, line.c_str());
}

} // namespace

int TodayCommand(const Words& words) {
    ParsedWords parsed;
    if (!ParseWords(words, {{"--date", true}}, parsed)) return ExitFailed;
    // Only the first surplus word is named in the complaint, and nothing has been printed to
    // standard output by then.
    if (!parsed.Rest.empty()) {
        Complain("today takes no " + parsed.Rest[0] + " (see today --help)");
        return ExitFailed;
    }
    int year = 0, month = 0, day = 0;
    if (parsed.Has("--date")) {
        if (!ReadIsoDate(parsed.Value("--date"), year, month, day)) {
            Complain("--date wants a day as YYYY-MM-DD, not " + parsed.Value("--date"));
            return ExitFailed;
        }
    } else {
        // Without --date the day is the local one. tm_year counts from 1900 and tm_mon from 0, so
        // 124 and 0 become January 2024.
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        year = local.tm_year + 1900;
        month = local.tm_mon + 1;
        day = local.tm_mday;
    }
    // printed puts a blank line between sections and picks the exit code at the end; failed
    // overrides it there.
    bool printed = false, failed = false;
    const std::string dateText = DateText(month, day, year);
    // A record that cannot be read is said, and the rest of the agenda still printed.
    const auto unread = [&](const ModuleInfo& module, int64_t n) {
        // Records count from 0 in the code and from 1 in the message, so n = 4 is reported as
        // record 5.
        Complain(std::string("cannot read ") + module.FileName + " record " +
                 std::to_string(n + 1) + ": " + LastFileError());
        failed = true;
    };

    // Today's page: the first whose Title is today's date text, from the second record on.
    // Records in holes of a sparse file are blank: passed over unread.
    {
        const ModuleInfo& calendar = InfoOf(Module::Calendar);
        RecordScanOf<NoteRecord> pages(calendar.FileName, RecordScan::Access::ReadOnly);
        // A file that fails this test ends the command at once, unlike a single bad record, which
        // is only noted.
        if (!Readable(pages, calendar.FileName)) return ExitFailed;
        for (int64_t n = pages.NextWithData(calendar.FirstRecord); n < pages.Records();
             n = pages.NextWithData(n + 1)) {
            const NoteRecord* page = pages.Read(n);
            if (page == nullptr) {
                unread(calendar, n);
                continue;
            }
            if (TextOf(page->Title) != dateText) continue;
            const std::vector<std::string> lines = BodyLines(*page, calendar.LineWidth);
            std::printf("Appointments %s:\n", dateText.c_str());
            PrintLines(lines, Indent);
            printed = true;
            // The first match ends the scan, so a later page with the same title is not printed.
            break;
        }
    }
    // Every reminder of the day, not only the first the start-up display shows.
    {
        const ModuleInfo& reminders = InfoOf(Module::Reminders);
        RecordScanOf<NoteRecord> slots(reminders.FileName, RecordScan::Access::ReadOnly);
        if (!Readable(slots, reminders.FileName)) return ExitFailed;
        bool headed = false;
        // Records past ListSlots are left out even when the file is longer.
        const int64_t last = std::min<int64_t>(slots.Records(), ListSlots);
        for (int64_t n = slots.NextWithData(0); n < last; n = slots.NextWithData(n + 1)) {
            const NoteRecord* slot = slots.Read(n);
            if (slot == nullptr) {
                unread(reminders, n);
                continue;
            }
            // The zeros match no day, since month and day are at least 1 here. The year is not
            // compared, so a reminder comes up on its day in any year.
            int m = 0, d = 0;
            ReminderDate(slot->Title, m, d);
            if (m != month || d != day) continue;
            // The heading waits for the first match, so a day without reminders prints none; the
            // blank line comes only after an earlier section.
            if (!headed) std::printf("%sReminders:\n", printed ? "\n" : "");
            headed = printed = true;
            std::printf("%s%s\n", Indent, Cp437ToUtf8(TextOf(slot->Title)).c_str());
            PrintLines(BodyLines(*slot, reminders.LineWidth), "    ");
        }
    }
    {
        const ModuleInfo& todo = InfoOf(Module::Todo);
        RecordScanOf<NoteRecord> slots(todo.FileName, RecordScan::Access::ReadOnly);
        if (!Readable(slots, todo.FileName)) return ExitFailed;
        bool headed = false;
        const int64_t last = std::min<int64_t>(slots.Records(), ListSlots);
        for (int64_t n = slots.NextWithData(0); n < last; n = slots.NextWithData(n + 1)) {
            const NoteRecord* slot = slots.Read(n);
            if (slot == nullptr) {
                unread(todo, n);
                continue;
            }
            // Trailing spaces are cut before the test for empty, so a title of nothing but spaces
            // counts as an unused slot.
            std::string title = Cp437ToUtf8(TextOf(slot->Title));
            while (!title.empty() && title.back() == ' ') title.pop_back();
            if (title.empty()) continue;
            if (!headed) std::printf("%sTo do:\n", printed ? "\n" : "");
            headed = printed = true;
            std::printf("%s%s\n", Indent, title.c_str());
        }
    }
    // Output may still sit in the buffer, so an error such as a full disk may show only at this
    // flush. Either failure outranks whatever was printed.
    if (std::fflush(stdout) != 0 || failed) return ExitFailed;
    // An empty agenda prints nothing and is told apart by its exit code, ExitFindings.
    return printed ? ExitDone : ExitFindings;
}
