// notify: what is due today as desktop notifications, each shown once; with --watch for the
// whole session, asleep until the next due moment.
#include "datatool/Commands.h"
#include "datatool/LoadedModule.h"
#include "exchange/NotifyModule.h"
#include "host/Files.h"
#include "model/Agenda.h"
#include "model/Records.h"
#include "pc/Clock.h"
#include "storage/RecordFile.h"
#include "text/Ascii.h"
#include "text/CodePage437.h"
#include "text/TextHash.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <poll.h>
#include <set>
#include <sys/inotify.h>
#include <sys/timerfd.h>
#include <unistd.h>

namespace {

constexpr int DefaultBefore = 10;      // minutes a timed line is shown before its time
constexpr int MostBefore = 24 * 60;    // minutes: a longer lead would reach into another day
constexpr int ServiceTimeoutMs = 3000; // the longest wait for the notification service
constexpr const char* Application = "PaperLantern"; // as the notifications name their sender
constexpr const char* StateFolderName = "paperlantern";
constexpr const char* ShownFileName = "notified";
constexpr const char* WatchLockName = "watch.lock"; // held by the one watch of the user
constexpr std::size_t MostShownBytes = 1 << 20;     // a shown file bigger than this is not ours
constexpr int SecondsPerMinute = 60;
constexpr int MinutesPerHour = 60;
constexpr int HoursPerDay = 24;
constexpr int HalfDayHours = 12;
constexpr int IsoDateSize = 10; // YYYY-MM-DD
constexpr std::size_t MostBeforeDigits = 4;
constexpr std::size_t ChangeBufferSize = 4096; // inotify events read at once
// Tests only: the local time the clock reads at the start, as YYYY-MM-DDTHH:MM:SS. It moves on
// with the real clock, so that the sleeps stay real.
constexpr const char* TestClockVariable = "PAPERLANTERN_NOTIFY_NOW";
// What the data directory's watch wakes for: a data file written in place, closed, renamed
// over or removed.
constexpr uint32_t DataChanges =
    IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE;

// Loaded at the first use.
const LoadedModule<NotifyModule>& Load() {
    static const LoadedModule<NotifyModule> loaded = LoadModuleOf<NotifyModule>(
        NotifyModuleFile, NotifyModuleEntry, NotifyModuleVersion, "notification module");
    return loaded;
}

void Keep(void* context, const char* line) {
    *static_cast<std::string*>(context) = line;
}

// The service, asked whether it is there; false (said) when it is not.
bool ServiceReady(const NotifyModule& module) {
    std::string why;
    if (module.Ready(Application, ServiceTimeoutMs, &why, Keep)) return true;
    Complain("cannot show notifications: " + why);
    return false;
}

constexpr int64_t NanosecondsPerSecond = 1000000000;

// The clock's distance from the real one in nanoseconds: 0 but under the tests' clock, which
// starts at its second exactly.
int64_t ClockShift = 0;

int64_t RealNanoseconds() {
    timespec now{};
    (void)clock_gettime(CLOCK_REALTIME, &now); // cannot fail for CLOCK_REALTIME
    return static_cast<int64_t>(now.tv_sec) * NanosecondsPerSecond + now.tv_nsec;
}

std::time_t Now() {
    return static_cast<std::time_t>((RealNanoseconds() + ClockShift) / NanosecondsPerSecond);
}

// A local time from its fields; -1 when there is none.
std::time_t LocalTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
    std::tm local{};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    local.tm_isdst = -1;
    return std::mktime(&local);
}

bool SetTestClock() {
    const char* value = std::getenv(TestClockVariable);
    if (value == nullptr) return true;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    std::time_t set = -1;
    if (std::sscanf(value, "%4d-%2d-%2dT%2d:%2d:%2d", &year, &month, &day, &hour, &minute,
                    &second) == 6)
        set = LocalTime(year, month, day, hour, minute, second);
    if (set == -1) {
        Complain(std::string(TestClockVariable) + " wants YYYY-MM-DDTHH:MM:SS, not " + value);
        return false;
    }
    ClockShift = static_cast<int64_t>(set) * NanosecondsPerSecond - RealNanoseconds();
    return true;
}

// One day of the local calendar.
struct Day {
    int Year = 0, Month = 0, Day = 0;
    std::time_t Start = 0, End = 0; // its first second, and the next day's
    std::string Iso;                // YYYY-MM-DD, as the shown items' keys begin
};

Day MakeDay(int year, int month, int day) {
    Day result{year, month, day, LocalTime(year, month, day), LocalTime(year, month, day + 1), ""};
    char iso[IsoDateSize * 2]; // room for any int, though a day's fields fit in ten
    std::snprintf(iso, sizeof iso, "%04d-%02d-%02d", year, month, day);
    result.Iso = iso;
    return result;
}

Day DayAt(std::time_t moment) {
    std::tm local{};
    localtime_r(&moment, &local);
    return MakeDay(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

bool IsAlnum(char c) {
    return IsAsciiDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The minute of the day a page line starts with, or -1. After any blanks: H:MM or H.MM (H 0-23),
// or H:MM, H.MM or H with "am" or "pm" (H 1-12), a blank allowed before it; the time ends the
// line or comes before a character that is no letter or digit.
int LineMinute(std::string_view line) {
    std::size_t at = line.find_first_not_of(' ');
    if (at == std::string_view::npos) return -1;
    const auto digit = [&](std::size_t i) { return i < line.size() && IsAsciiDigit(line[i]); };
    if (!digit(at)) return -1;
    int hour = line[at++] - '0';
    if (digit(at)) hour = hour * 10 + (line[at++] - '0');
    int minute = -1;
    if (at < line.size() && (line[at] == ':' || line[at] == '.') && digit(at + 1) &&
        digit(at + 2)) {
        minute = (line[at + 1] - '0') * 10 + (line[at + 2] - '0');
        at += 3;
    }
    std::size_t half = at < line.size() && line[at] == ' ' ? at + 1 : at;
    int pm = -1; // -1: no am or pm
    if (half + 1 < line.size() && (line[half + 1] == 'm' || line[half + 1] == 'M') &&
        (half + 2 == line.size() || !IsAlnum(line[half + 2]))) {
        const char c = line[half];
        if (c == 'a' || c == 'A') pm = 0;
        if (c == 'p' || c == 'P') pm = 1;
    }
    if (pm >= 0) {
        if (hour < 1 || hour > HalfDayHours) return -1;
        hour = hour % HalfDayHours + (pm == 1 ? HalfDayHours : 0);
        at = half + 2;
        if (minute < 0) minute = 0;
    } else if (minute < 0 || hour >= HoursPerDay) {
        return -1;
    }
    if (minute >= MinutesPerHour || (at < line.size() && IsAlnum(line[at]))) return -1;
    return hour * MinutesPerHour + minute;
}

// A short stable name of a text, for the keys of what was shown.
std::string HexOfText(std::string_view text) {
    return HexOf(TextHash(text));
}

std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += (text.empty() ? "" : "\n") + line;
    return text;
}

// One notification of the plan: shown once, from At to Until.
struct Due {
    std::string Key; // as the shown file keeps it: the day, the kind, a hash of the text
    std::time_t At, Until;
    std::string Summary, Body;
};

// What is due on the day, read as the organiser's start-up reads it: the first page of the day
// (and each of its timed lines before their time), and every reminder of the day. False when a
// file or record cannot be read (said); what could be read is planned still.
bool Plan(const Day& day, int before, std::vector<Due>& plan) {
    plan.clear();
    const Agenda agenda(day.Year, day.Month, day.Day);
    bool whole = true;
    const auto over = [&](Module module, auto pass, auto take) {
        const ModuleInfo& info = InfoOf(module);
        RecordScanOf<NoteRecord> file(info.FileName, RecordScan::Access::ReadOnly);
        if (!Readable(file, info.FileName)) {
            whole = false;
            return;
        }
        pass(agenda, file, [&](const Agenda::Seen& seen) {
            if (seen.Page == nullptr) {
                Complain(std::string("cannot read ") + info.FileName + " record " +
                         std::to_string(seen.Record + 1) + ": " + LastFileError());
                whole = false;
                return true;
            }
            return !seen.Due || take(*seen.Page);
        });
    };
    const ModuleInfo& calendar = InfoOf(Module::Calendar);
    over(
        Module::Calendar,
        [&](const Agenda& a, auto& file, const auto& look) {
            a.Pages(file, calendar.FirstRecord, look);
        },
        [&](const NoteRecord& page) {
            std::vector<std::string> lines = BodyLines(page, calendar.LineWidth);
            while (!lines.empty() && lines.back().empty()) lines.pop_back();
            const std::string body = Joined(lines);
            const std::string summary = "Appointments " + agenda.DateText();
            plan.push_back({day.Iso + " page " + HexOfText(body), 0, day.End, summary, body});
            for (const std::string& line : lines) {
                const int minute = LineMinute(line);
                if (minute < 0) continue;
                const std::time_t at = LocalTime(day.Year, day.Month, day.Day,
                                                 minute / MinutesPerHour, minute % MinutesPerHour);
                const std::size_t text = line.find_first_not_of(' ');
                plan.push_back({day.Iso + " at " + std::to_string(minute) + " " + HexOfText(line),
                                at - static_cast<std::time_t>(before) * SecondsPerMinute, at,
                                line.substr(text), summary});
            }
            return false; // the first page of the day alone
        });
    over(
        Module::Reminders,
        [](const Agenda& a, auto& file, const auto& look) { a.Reminders(file, look); },
        [&](const NoteRecord& slot) {
            std::string title = Cp437ToUtf8(TextOf(slot.Title));
            while (!title.empty() && title.back() == ' ') title.pop_back();
            std::vector<std::string> lines = BodyLines(slot, InfoOf(Module::Reminders).LineWidth);
            while (!lines.empty() && lines.back().empty()) lines.pop_back();
            const std::string body = Joined(lines);
            plan.push_back({day.Iso + " reminder " + HexOfText(title + "\n" + body), 0, day.End,
                            "Reminder " + title, body});
            return true;
        });
    return whole;
}

// The keys of what was shown, kept in $XDG_STATE_HOME/paperlantern/notified, one a line, so
// that a restart shows nothing twice. Days before yesterday are dropped as it is written.
class ShownFile {
  public:
    ~ShownFile() { CloseFolder(Here); }
    bool Open(); // false (said) when the file is there but cannot be read
    bool Has(const std::string& key) const { return Keys.count(key) != 0; }
    bool Add(const std::string& key, const std::string& keepFrom); // written at once
    // Whether this is the user's one watch: a second (the session's unit and its autostart
    // entry both started, say) would show each item as the other does. False (said) when
    // another watches or the lock cannot be taken.
    bool OnlyWatch(bool& another);

  private:
    bool Write(const std::string& keepFrom);
    Folder Here;
    std::set<std::string> Keys;
};

// The folder at path, made (with the folders it is in) when it is not there.
int OpenMade(Folder& folder, const std::string& path) {
    int code = OpenFolder(folder, path);
    if (code != DosFileNotFound) return code;
    const std::filesystem::path made(path);
    if (!made.has_relative_path() || made.parent_path() == made) return code;
    Folder parent;
    code = OpenMade(parent, made.parent_path().string());
    if (code == DosOk) code = OpenSubfolder(folder, parent, made.filename().string(), true);
    CloseFolder(parent);
    return code;
}

bool ShownFile::OnlyWatch(bool& another) {
    bool held = false;
    if (HoldLockIn(Here, WatchLockName, held) != DosOk) {
        Complain("cannot lock " + Here.Path + "/" + WatchLockName + ": " + LastFileError());
        return false;
    }
    another = !held;
    if (another) Complain("another notify --watch runs for this user; this one ends");
    return held;
}

bool ShownFile::Open() {
    std::string home;
    if (const char* state = std::getenv("XDG_STATE_HOME"); state != nullptr && state[0] == '/')
        home = state;
    else if (const char* user = std::getenv("HOME"); user != nullptr && user[0] == '/')
        home = std::string(user) + "/.local/state";
    else {
        Complain("cannot keep what was shown: neither XDG_STATE_HOME nor HOME is set");
        return false;
    }
    Folder state;
    int code = OpenMade(state, home);
    if (code == DosOk) code = OpenSubfolder(Here, state, StateFolderName, true);
    CloseFolder(state);
    if (code != DosOk) {
        Complain("cannot use " + home + "/" + StateFolderName + ": " + LastFileError());
        return false;
    }
    // The copy a killed run left while it replaced the file.
    if (RemoveStaleTemporaries(Here) != DosOk) {
        Complain("cannot clear " + Here.Path + ": " + LastFileError());
        return false;
    }
    std::string text;
    code = ReadFileIn(Here, ShownFileName, text, MostShownBytes);
    if (code == DosFileNotFound) return true;
    if (code != DosOk || text.size() > MostShownBytes) {
        Complain("cannot read " + Here.Path + "/" + ShownFileName + ": " +
                 (code != DosOk ? LastFileError() : std::string("too big")));
        return false;
    }
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        if (end > at) Keys.insert(text.substr(at, end - at));
        at = end + 1;
    }
    return true;
}

bool ShownFile::Add(const std::string& key, const std::string& keepFrom) {
    Keys.insert(key);
    return Write(keepFrom);
}

bool ShownFile::Write(const std::string& keepFrom) {
    std::string text;
    for (const std::string& key : Keys)
        if (key.compare(0, IsoDateSize, keepFrom) >= 0) text += key + "\n";
    StagedFile staged;
    int code = StageFileIn(staged, Here, ShownFileName, false);
    if (code == DosOk) code = StagedWrite(staged, 0, text.data(), text.size());
    if (code == DosOk) code = FlushStaged(staged);
    if (code == DosOk) code = CommitStaged(staged);
    if (code != DosOk) {
        const std::string why = LastFileError();
        DiscardStaged(staged);
        Complain("cannot write " + Here.Path + "/" + ShownFileName + ": " + why);
        return false;
    }
    return true;
}

// Shows what the plan has due at now that was not shown; false (said) when the service or the
// shown file fails. shown counts what was shown.
bool ShowDue(const NotifyModule& module, const std::vector<Due>& plan, std::time_t now,
             const Day& day, ShownFile& file, int& shown) {
    const std::string keepFrom = DayAt(day.Start - 1).Iso; // yesterday's keys stay
    bool asked = false;
    for (const Due& due : plan) {
        if (due.At > now || now > due.Until || file.Has(due.Key)) continue;
        if (!asked && !ServiceReady(module)) return false;
        asked = true;
        std::string why;
        if (!module.Show(due.Summary.c_str(), due.Body.c_str(), &why, Keep)) {
            Complain("cannot show \"" + due.Summary + "\": " + why);
            return false;
        }
        ++shown;
        if (!file.Add(due.Key, keepFrom)) return false;
    }
    if (asked) module.Rest();
    return true;
}

// The next moment after now that something of the plan falls due, or the next day begins.
std::time_t NextDue(const std::vector<Due>& plan, std::time_t now, const Day& day,
                    const ShownFile& file) {
    std::time_t next = day.End;
    for (const Due& due : plan)
        if (due.At > now && due.At < next && !file.Has(due.Key)) next = due.At;
    return next;
}

// Closes a descriptor it owns when it goes.
struct Descriptor {
    int Fd;
    ~Descriptor() {
        if (Fd >= 0) (void)close(Fd); // a watch or a timer: nothing to lose
    }
};

// Asleep in poll with no timeout: the timer wakes it at the next due moment (on the real
// clock, and when the clock is set), the watch when a data file changes.
int Watch(const NotifyModule& module, int before, ShownFile& file) {
    const Descriptor changes{inotify_init1(IN_NONBLOCK | IN_CLOEXEC)};
    const Descriptor timer{timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC)};
    if (changes.Fd < 0 || timer.Fd < 0 || inotify_add_watch(changes.Fd, ".", DataChanges) < 0) {
        Complain(std::string("cannot watch the data directory: ") + std::strerror(errno));
        return ExitFailed;
    }
    std::vector<Due> plan;
    for (;;) {
        const std::time_t now = Now();
        const Day day = DayAt(now);
        (void)Plan(day, before, plan); // a file that cannot be read is said; its change wakes us
        int shown = 0;
        if (!ShowDue(module, plan, now, day, file, shown)) return ExitFailed;
        const int64_t next =
            static_cast<int64_t>(NextDue(plan, now, day, file)) * NanosecondsPerSecond - ClockShift;
        itimerspec wake{};
        wake.it_value.tv_sec = static_cast<std::time_t>(next / NanosecondsPerSecond);
        wake.it_value.tv_nsec = static_cast<long>(next % NanosecondsPerSecond);
        if (timerfd_settime(timer.Fd, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &wake,
                            nullptr) != 0) {
            Complain(std::string("cannot set the timer: ") + std::strerror(errno));
            return ExitFailed;
        }
        pollfd waits[] = {{timer.Fd, POLLIN, 0}, {changes.Fd, POLLIN, 0}};
        if (poll(waits, 2, -1) < 0 && errno != EINTR) {
            Complain(std::string("cannot wait: ") + std::strerror(errno));
            return ExitFailed;
        }
        // Drained, so that the next poll sleeps: a timer read fails with ECANCELED when the
        // clock was set, which is a reason to plan again as good as its expiry.
        uint64_t expiries = 0;
        (void)!read(timer.Fd, &expiries, sizeof expiries);
        alignas(inotify_event) char events[ChangeBufferSize];
        while (read(changes.Fd, events, sizeof events) > 0) {}
    }
}

} // namespace

int NotifyCommand(const Words& words) {
    ParsedWords parsed;
    if (!ParseWords(words, {{"--date", true}, {"--before", true}, {"--watch", false}}, parsed) ||
        !NoWordsLeft(parsed, "notify"))
        return ExitFailed;
    int before = DefaultBefore;
    if (parsed.Has("--before")) {
        const std::string value = parsed.Value("--before");
        if (value.empty() || value.size() > MostBeforeDigits ||
            !std::all_of(value.begin(), value.end(), IsAsciiDigit) ||
            std::stoi(value) > MostBefore) {
            Complain("--before wants minutes from 0 to " + std::to_string(MostBefore) + ", not " +
                     value);
            return ExitFailed;
        }
        before = std::stoi(value);
    }
    if (parsed.Has("--watch") && parsed.Has("--date")) {
        Complain("--watch follows the clock: it takes no --date");
        return ExitFailed;
    }
    if (!SetTestClock()) return ExitFailed;
    if (NoDataDirectory) { // before the organiser's first start: nothing due, nothing to watch
        if (parsed.Has("--watch")) Complain("no data directory yet: nothing to watch");
        return ExitFindings;
    }
    Day day = DayAt(Now());
    if (parsed.Has("--date")) {
        int year = 0, month = 0, dayOfMonth = 0;
        if (!ReadIsoDate(parsed.Value("--date"), year, month, dayOfMonth)) {
            Complain("--date wants a day as YYYY-MM-DD, not " + parsed.Value("--date"));
            return ExitFailed;
        }
        day = MakeDay(year, month, dayOfMonth);
    }
    const NotifyModule* module = Load().Module;
    if (module == nullptr) {
        Complain("cannot show notifications: " + Load().Failure);
        return ExitFailed;
    }
    if (!ServiceReady(*module)) return ExitFailed;
    ShownFile file;
    if (!file.Open()) return ExitFailed;
    if (parsed.Has("--watch")) {
        bool another = false;
        if (!file.OnlyWatch(another)) return another ? ExitDone : ExitFailed;
        return Watch(*module, before, file);
    }
    std::vector<Due> plan;
    const bool whole = Plan(day, before, plan);
    int shown = 0;
    if (!ShowDue(*module, plan, Now(), day, file, shown) || !whole) return ExitFailed;
    return shown > 0 ? ExitDone : ExitFindings;
}
