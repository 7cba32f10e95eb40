// paperlantern-bench: the organiser's speed and memory against the floor of the same work
// (reading the file once, starting a process), each row measured with its limit in the same
// run, interleaved, as medians. Prints the table and fails when a row misses its goal by more
// than the noise margin. Usage: paperlantern-bench [GROUP...] (all groups from `make bench`).
#include "BenchData.h"
#include "BenchRun.h"
#include "BenchWindow.h"

#include "app/MainScreenInternal.h"
#include "backends/headless/Script.h"
#include "pc/Graphics.h"
#include "pc/Screenshot.h"
#include "storage/Settings.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <exception>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#ifndef HEADLESS_BINARY
#define HEADLESS_BINARY "paperlantern-headless"
#endif
#ifndef DATA_BINARY
#define DATA_BINARY "paperlantern-data"
#endif
#ifndef WINDOW_BINARY
#define WINDOW_BINARY "paperlantern"
#endif
#ifndef HELP_DAT
#define HELP_DAT "data/HELP.DAT"
#endif

namespace {

namespace fs = std::filesystem;
using namespace bench;

// The data set sizes: records of the appointment and journal files, entries of the book.
constexpr int SmallSet = 1000;
constexpr int MidSet = 10000;
constexpr int LargeSet = 100000;

// A ratio or figure above its goal by no more than this share is within the noise of
// medians on a shared machine: shown as "noise", not failed.
constexpr double NoiseMargin = 0.10;
// Each row's timed rounds take about this long; the repetitions are held between the two
// bounds, so a slow program still gets several and a fast one is not run needlessly often.
constexpr double RowBudgetSeconds = 4.0;
constexpr int MinRepetitions = 5;
constexpr int MaxRepetitions = 15;
constexpr int RedrawBlocks = 9; // interleaved blocks of redraws and of memsets
constexpr double RedrawBlockSeconds = 0.05;
constexpr int WindowStarts = 5;
constexpr double IdleSeconds = 10;
constexpr int RssRuns = 3;      // traced runs for a peak of memory
constexpr int StartUpBeeps = 3; // the start-up alert of today's page
constexpr double KbPerMb = 1024;

// The goals.
constexpr double StartUpMissingGoal = 1.5; // x the limit
constexpr double StartUpFoundGoal = 2.0;
constexpr double FindGoal = 1.3;
constexpr double SearchGoal = 2.0;
constexpr double PeerGoal = 0.5; // ours at least twice as fast as remind
constexpr double RedrawGoalUs = 25;
constexpr double RssGoalMb = 8;
constexpr double GrowthGoal = 1.2;
constexpr double FirstFrameGoalMs = 150;
constexpr double WindowRssGoalMb = 40;
constexpr double WindowThreadsGoal = 4;
constexpr double ExportGoalSeconds = 1; // export vcf of the 100k book
constexpr double TodayGoal = 1.5;       // x the limit, as start-up without today's page
constexpr double TodayWeekGoal = 1.2;   // today --days 7: x cat of the file
constexpr double DataSearchGoal = 2.0;  // search of every module: x grep -F -i -c of its files
constexpr int AgendaDays = 7;
// A streaming export's peak at 100k within this share and slack over its peak at 10k.
constexpr double RssGrowthShare = 0.1;
constexpr double RssGrowthSlackMb = 1;
constexpr double GoalStepsPerMb = 10; // such a goal is shown to a tenth of a MB

constexpr const char* ScriptName = "bench.txt";
constexpr const char* TraceName = "bench-trace.txt";
// The bottom bar, where find and the journal search put their own lines, is left out when a
// state is compared with the screen of the last record.
constexpr int BottomBarTop = 335;

// ---- The table ----

enum class Goal { Ratio, Absolute, Info };

struct Row {
    std::string Name;
    std::string Ours;
    std::string Limit;
    Goal Kind = Goal::Info;
    double Value = 0; // ours / limit, or for Goal::Absolute the figure compared with Target
    double Target = 0;
    std::string Unit; // of an absolute goal
    std::string Failure;
};

std::vector<Row> Table;
std::vector<std::string> Notes;   // lines printed under the table
std::vector<double> FloorSeconds; // the process floor's medians, one a row that took it

std::string Format(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

std::string Ms(double seconds) {
    return Format("%.1f ms", seconds * 1000);
}

std::string Mb(long kb) {
    return Format("%.1f MB", static_cast<double>(kb) / KbPerMb);
}

// "met", "noise" within the margin above the goal, or "MISSED"; a goal of 0 has no margin.
std::string Verdict(const Row& row, bool& failed) {
    if (!row.Failure.empty()) {
        failed = true;
        return "MISSED (" + row.Failure + ")";
    }
    if (row.Kind == Goal::Info) return "-";
    if (row.Value <= row.Target) return "met";
    if (row.Value <= row.Target * (1 + NoiseMargin)) return "noise";
    failed = true;
    return "MISSED";
}

std::string GoalText(const Row& row) {
    if (row.Kind == Goal::Info) return "-";
    if (row.Kind == Goal::Ratio) return Format("<= %.2gx", row.Target);
    return Format("<= %g", row.Target) + (row.Unit.empty() ? "" : " " + row.Unit);
}

bool PrintTable() {
    std::size_t name = 3, ours = 4, limit = 5;
    for (const Row& r : Table) {
        name = std::max(name, r.Name.size());
        ours = std::max(ours, r.Ours.size());
        limit = std::max(limit, r.Limit.size());
    }
    const int n = static_cast<int>(name), o = static_cast<int>(ours), l = static_cast<int>(limit);
    std::printf("\n%-*s  %*s  %*s  %8s  %-11s  %s\n", n, "row", o, "ours", l, "limit", "ratio",
                "goal", "result");
    bool failed = false;
    for (const Row& r : Table) {
        const bool hasRatio = r.Kind != Goal::Absolute && r.Value > 0 && r.Failure.empty();
        const std::string ratio = hasRatio ? Format("%.2fx", r.Value) : "-";
        const std::string verdict = Verdict(r, failed);
        std::printf("%-*s  %*s  %*s  %8s  %-11s  %s\n", n, r.Name.c_str(), o, r.Ours.c_str(), l,
                    r.Limit.c_str(), ratio.c_str(), GoalText(r).c_str(), verdict.c_str());
    }
    return !failed;
}

void AddRatioRow(const std::string& name, double ours, double limit, double goal,
                 const std::string& failure = "") {
    Table.push_back(
        {name, Ms(ours), Ms(limit), Goal::Ratio, limit > 0 ? ours / limit : 0, goal, "", failure});
}

// ---- Data sets and scripts ----

fs::path Root;

struct Case {
    fs::path Dir;
    std::string Script;
};

fs::path NewDir(const std::string& name) {
    fs::path dir = Root / name;
    fs::create_directories(dir);
    fs::copy_file(HELP_DAT, dir / "HELP.DAT", fs::copy_options::overwrite_existing);
    return dir;
}

std::string Label(int records) {
    return std::to_string(records / 1000) + "k";
}

const std::string DateLine = std::string("date ") + TodayIso + "\n";

// Start-up to the main screen and quit; when today's page is found the calendar opens
// first and one Esc leaves it.
Case StartUpCase(int records, TodayPage today) {
    const bool found = today == TodayPage::Last;
    fs::path dir = NewDir("appointments-" + Label(records) + (found ? "-today" : ""));
    WriteAppointments(dir, records, today);
    return {dir, DateLine + (found ? "key Esc\n" : "") + "key Esc\n"};
}

// Open the phone book, find the last entry by its whole name, leave the book and quit.
std::string FindSteps(int entries) {
    return "key p\nkey f\ntype " + PhoneName(entries - 1) + "\nkey Enter\n";
}

Case FindCase(int entries) {
    fs::path dir = NewDir("phone-" + Label(entries));
    WritePhoneBook(dir, entries);
    return {dir, DateLine + FindSteps(entries) + "key Esc\nkey Esc\n"};
}

// Open the journal and search for the word of its last page; at the match, stop the search,
// leave the journal and quit.
std::string SearchSteps() {
    return std::string("key j\nkey f\ntype ") + JournalWord + "\nkey Enter\n";
}

Case SearchCase(int pages) {
    fs::path dir = NewDir("journal-" + Label(pages));
    WriteJournal(dir, pages);
    return {dir, DateLine + SearchSteps() + "key n\nkey Esc\nkey Esc\n"};
}

ProcessRun RunHeadless(const Case& c, const std::string& script, bool trace = false) {
    std::ofstream(c.Dir / ScriptName) << script;
    std::vector<std::string> argv = {HEADLESS_BINARY};
    if (trace) argv.insert(argv.end(), {"--trace", TraceName});
    argv.push_back(ScriptName);
    return RunProcess(argv, c.Dir);
}

// ---- Checks that a script reaches the state its row claims ----

std::string ExitFailure(const ProcessRun& run) {
    return run.ExitCode == 0 ? "" : "exit " + std::to_string(run.ExitCode);
}

int Beeps(const Case& c) {
    std::istringstream in(ReadFile(c.Dir / TraceName));
    std::string line;
    int beeps = 0;
    while (std::getline(in, line)) beeps += line == "beep" ? 1 : 0;
    return beeps;
}

// Start-up beeps three times when it finds today's page and not at all when it does not.
std::string CheckStartUp(const Case& c, TodayPage today) {
    const ProcessRun run = RunHeadless(c, c.Script, true);
    if (run.ExitCode != 0) return ExitFailure(run);
    const int expected = today == TodayPage::Last ? StartUpBeeps : 0;
    const int beeps = Beeps(c);
    return beeps == expected ? "" : std::to_string(beeps) + " beeps at start";
}

// The pixels of a P6 screenshot, one byte per colour channel, rows from the top.
std::string ShotPixels(const fs::path& file) {
    const std::string bytes = ReadFile(file);
    std::istringstream in(bytes);
    std::string magic;
    int width = 0, height = 0, maximum = 0;
    in >> magic >> width >> height >> maximum;
    if (magic != "P6" || width != ScreenWidth || height != ScreenHeight) return "";
    const std::size_t start = static_cast<std::size_t>(in.tellg()) + 1;
    return bytes.substr(start);
}

// The screen of a script's state, against the screen of the last record reached by End:
// the same above `rows` when the state shows the last record.
std::string CheckShowsLast(const Case& c, const std::string& steps, const std::string& open,
                           int rows) {
    const ProcessRun found = RunHeadless(c, DateLine + steps + "shot found.ppm\n");
    const ProcessRun last = RunHeadless(c, DateLine + open + "key End\nshot last.ppm\n");
    // Both scripts end while the program waits, which the driver reports as such.
    for (const ProcessRun& run : {found, last})
        if (run.ExitCode != ExitScriptEnded)
            return "check run exit " + std::to_string(run.ExitCode);
    const std::string a = ShotPixels(c.Dir / "found.ppm"), b = ShotPixels(c.Dir / "last.ppm");
    const std::size_t bytes = static_cast<std::size_t>(rows) * ScreenWidth * RgbChannels;
    if (a.size() < bytes || b.size() < bytes) return "no screenshot";
    if (a.compare(0, bytes, b, 0, bytes) != 0) return "the match is not the last record";
    const ProcessRun run = RunHeadless(c, c.Script);
    return ExitFailure(run);
}

// ---- Measurements ----

struct Sampled {
    std::vector<double> Medians;
    int BadExit = 0; // an exit status of ours that was not 0
};

// Warms every measure up once, then repeats rounds of all of them within the row's budget.
Sampled Measure(const std::vector<std::function<ProcessRun()>>& measures) {
    Sampled s;
    double round = 0;
    auto take = [&s](std::size_t i, const ProcessRun& run) {
        if (i == 0 && run.ExitCode != 0) s.BadExit = run.ExitCode;
    };
    for (std::size_t i = 0; i < measures.size(); ++i) {
        const ProcessRun run = measures[i]();
        take(i, run);
        round += run.Seconds;
    }
    const int repetitions = std::clamp(static_cast<int>(RowBudgetSeconds / std::max(round, 1e-6)),
                                       MinRepetitions, MaxRepetitions);
    std::vector<std::vector<double>> samples(measures.size());
    for (int r = 0; r < repetitions; ++r)
        for (std::size_t i = 0; i < measures.size(); ++i) {
            const ProcessRun run = measures[i]();
            take(i, run);
            samples[i].push_back(run.Seconds);
        }
    for (auto& v : samples) s.Medians.push_back(Median(v));
    return s;
}

ProcessRun Floor() {
    return RunProcess({"/bin/true"}, Root);
}

ProcessRun Cat(const fs::path& file) {
    return RunProcess({"/bin/cat", file.string()}, file.parent_path());
}

// One read of the whole file into a buffer kept from run to run and one memmem pass over it,
// timed here in the bench: no process start is in it (the row adds the floor).
ProcessRun ReadAndMemmem(const fs::path& file) {
    static std::vector<char> buffer;
    ProcessRun run;
    const double start = Seconds();
    const int fd = ::open(file.c_str(), O_RDONLY);
    struct stat info {};
    ::fstat(fd, &info);
    buffer.resize(static_cast<std::size_t>(info.st_size));
    std::size_t got = 0;
    while (got < buffer.size()) {
        const ssize_t n = ::read(fd, buffer.data() + got, buffer.size() - got);
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    const void* hit = ::memmem(buffer.data(), got, JournalWord, std::strlen(JournalWord));
    run.Seconds = Seconds() - start;
    run.ExitCode = hit != nullptr ? 0 : 1;
    return run;
}

struct ScriptFigures {
    double Ours = 0, Limit = 0;
    std::string Failure;
};

// A run of ours against cat of the file plus the process floor (withFloor), or cat alone.
ScriptFigures AgainstCat(const std::function<ProcessRun()>& ours, const fs::path& file,
                         bool withFloor, std::string failure) {
    Sampled s = Measure({ours, [&] { return Cat(file); }, Floor});
    FloorSeconds.push_back(s.Medians[2]);
    ScriptFigures f{s.Medians[0], s.Medians[1] + (withFloor ? s.Medians[2] : 0), failure};
    if (f.Failure.empty() && s.BadExit != 0) f.Failure = "exit " + std::to_string(s.BadExit);
    return f;
}

ScriptFigures MeasureAgainstCat(const Case& c, const fs::path& file, bool withFloor,
                                std::string failure) {
    return AgainstCat([&] { return RunHeadless(c, c.Script); }, file, withFloor, failure);
}

ScriptFigures MeasureAgainstMemmem(const Case& c, const fs::path& file, std::string failure) {
    Sampled s = Measure(
        {[&] { return RunHeadless(c, c.Script); }, [&] { return ReadAndMemmem(file); }, Floor});
    FloorSeconds.push_back(s.Medians[2]);
    ScriptFigures f{s.Medians[0], s.Medians[1] + s.Medians[2], failure};
    if (f.Failure.empty() && s.BadExit != 0) f.Failure = "exit " + std::to_string(s.BadExit);
    return f;
}

// A peer program on the same appointments, against ours; medians of interleaved runs.
struct PeerFigures {
    double Ours = 0, Peer = 0;
    std::string Failure;
};

// The peer's output must list today's appointment when the file has one, and only then.
PeerFigures MeasurePeer(const Case& ours, const std::vector<std::string>& argv, const fs::path& dir,
                        TodayPage today) {
    const fs::path output = dir / "peer-output.txt";
    const ProcessRun check = RunProcess(argv, dir, output.string());
    if (check.ExitCode != 0) return {0, 0, "peer exit " + std::to_string(check.ExitCode)};
    const bool listed = ReadFile(output).find(PageText) != std::string::npos;
    if (listed != (today == TodayPage::Last))
        return {0, 0, listed ? "peer lists a page" : "peer misses today's page"};
    Sampled s = Measure(
        {[&] { return RunHeadless(ours, ours.Script); }, [&] { return RunProcess(argv, dir); }});
    return {s.Medians[0], s.Medians[1], ""};
}

double RedrawBlock(int calls) {
    const double start = Seconds();
    for (int i = 0; i < calls; ++i) DrawMainScreen();
    return (Seconds() - start) / calls;
}

double MemsetBlock(int calls) {
    static std::vector<unsigned char> page(static_cast<std::size_t>(ScreenWidth) * ScreenHeight);
    const double start = Seconds();
    for (int i = 0; i < calls; ++i) {
        std::memset(page.data(), i & 0xFF, page.size());
        asm volatile("" : : "r"(page.data()) : "memory"); // the page is used: keep the memset
    }
    return (Seconds() - start) / calls;
}

// Calls of f that take about RedrawBlockSeconds.
int CallsPerBlock(double (*f)(int)) {
    const double once = std::max(f(1), 1e-9);
    return std::max(1, static_cast<int>(RedrawBlockSeconds / once));
}

// ---- The rows ----

void AddInfoRow(const std::string& name, const ScriptFigures& f) {
    Table.push_back({name, Ms(f.Ours), Ms(f.Limit), Goal::Info, f.Limit > 0 ? f.Ours / f.Limit : 0,
                     0, "", f.Failure});
}

// The largest peak (kB) of RssRuns traced runs; -1 when one did not exit with 0.
long LargestPeakRss(const std::vector<std::string>& argv, const fs::path& dir) {
    long peak = 0;
    for (int n = 0; n < RssRuns && peak >= 0; ++n) {
        const long kb = PeakRssAtExit(argv, dir);
        peak = kb < 0 ? -1 : std::max(peak, kb);
    }
    return peak;
}

void AddPeakRssRow(const std::string& name, long peak, const std::string& failure) {
    const std::string f = !failure.empty() ? failure : peak < 0 ? "traced run failed" : "";
    Table.push_back({name, Mb(peak), "-", Goal::Absolute, static_cast<double>(peak) / KbPerMb,
                     RssGoalMb, "MB", f});
}

// The largest peak of RssRuns runs of the case's script.
void AddRssRow(const std::string& name, const Case& c, const std::string& failure) {
    std::ofstream(c.Dir / ScriptName) << c.Script;
    AddPeakRssRow(name, LargestPeakRss({HEADLESS_BINARY, ScriptName}, c.Dir), failure);
}

void AddGrowthRow(const std::string& name, const ScriptFigures& mid, const ScriptFigures& large) {
    const double ours = large.Ours - mid.Ours, limit = large.Limit - mid.Limit;
    Table.push_back({name, Ms(ours), Ms(limit), Goal::Ratio, limit > 0 ? ours / limit : 0,
                     GrowthGoal, "", mid.Failure.empty() ? large.Failure : mid.Failure});
}

// remind and calcurse on the appointments of a start-up case: ours against each.
void PeerRows(const Case& ours, TodayPage today, int records, const std::string& what) {
    const bool goal = today == TodayPage::Missing;
    const std::string remind = FindProgram("remind");
    if (remind.empty()) {
        Notes.push_back("remind is not installed: no peer row for " + what);
    } else {
        const fs::path dir = NewDir("remind-" + what);
        WriteRemindFile(dir / "reminders.rem", records, today);
        const PeerFigures p =
            MeasurePeer(ours, {remind, "-q", "reminders.rem", TodayIso}, dir, today);
        Table.push_back({"peer: remind -q, " + what, Ms(p.Ours), Ms(p.Peer),
                         goal ? Goal::Ratio : Goal::Info, p.Peer > 0 ? p.Ours / p.Peer : 0,
                         PeerGoal, "", p.Failure});
    }
    const std::string calcurse = FindProgram("calcurse");
    if (calcurse.empty()) {
        Notes.push_back("calcurse is not installed: no peer row for " + what);
    } else {
        const fs::path dir = NewDir("calcurse-" + what);
        WriteCalcurseDir(dir, records, today);
        char day[16];
        std::snprintf(day, sizeof day, "%02d/%02d/%04d", TodayMonth, TodayDay, TodayYear);
        const PeerFigures p =
            MeasurePeer(ours, {calcurse, "-D", dir.string(), "-d", day}, dir, today);
        Table.push_back({"peer: calcurse -d, " + what, Ms(p.Ours), Ms(p.Peer), Goal::Info,
                         p.Peer > 0 ? p.Ours / p.Peer : 0, 0, "", p.Failure});
    }
}

void StartUpRows() {
    auto file = [](const Case& c) { return c.Dir / "HAPPOINT.dat"; };
    auto measure = [&](int records, TodayPage today) {
        const Case c = StartUpCase(records, today);
        return std::make_pair(c, MeasureAgainstCat(c, file(c), true, CheckStartUp(c, today)));
    };
    const auto [miss10k, a] = measure(MidSet, TodayPage::Missing);
    AddRatioRow("start-up, 10k pages, today's page not found", a.Ours, a.Limit, StartUpMissingGoal,
                a.Failure);
    PeerRows(miss10k, TodayPage::Missing, MidSet, "10k, none today");
    const auto [hit10k, b] = measure(MidSet, TodayPage::Last);
    AddRatioRow("start-up, 10k pages, today's page found", b.Ours, b.Limit, StartUpFoundGoal,
                b.Failure);
    PeerRows(hit10k, TodayPage::Last, MidSet, "10k, last today");
    AddInfoRow("start-up, 1k pages, not found", measure(SmallSet, TodayPage::Missing).second);
    const ScriptFigures large = measure(LargeSet, TodayPage::Missing).second;
    AddInfoRow("start-up, 100k pages, not found", large);
    const auto [hit100k, largeHit] = measure(LargeSet, TodayPage::Last);
    AddInfoRow("start-up, 100k pages, found", largeHit);
    AddRssRow("peak RSS, start-up, 100k pages, found", hit100k, largeHit.Failure);
    AddGrowthRow("growth 10k->100k, start-up not found", a, large);
}

void FindRows() {
    auto measure = [](int entries) {
        const Case c = FindCase(entries);
        const std::string failure = CheckShowsLast(c, FindSteps(entries), "key p\n", BottomBarTop);
        return std::make_pair(c, MeasureAgainstCat(c, c.Dir / "HPHONE.dat", false, failure));
    };
    const auto [find100k, large] = measure(LargeSet);
    AddRatioRow("find by name, 100k entries, last matches", large.Ours, large.Limit, FindGoal,
                large.Failure);
    const ScriptFigures mid = measure(MidSet).second;
    AddInfoRow("find by name, 10k entries", mid);
    AddRssRow("peak RSS, find, 100k entries", find100k, large.Failure);
    AddGrowthRow("growth 10k->100k, find", mid, large);
}

void SearchRows() {
    auto measure = [](int pages) {
        const Case c = SearchCase(pages);
        const std::string failure = CheckShowsLast(c, SearchSteps(), "key j\n", BottomBarTop);
        return MeasureAgainstMemmem(c, c.Dir / "HJOURNAL.DAT", failure);
    };
    const ScriptFigures mid = measure(MidSet);
    AddRatioRow("journal search, 10k pages, last matches", mid.Ours, mid.Limit, SearchGoal,
                mid.Failure);
    const ScriptFigures large = measure(LargeSet);
    AddInfoRow("journal search, 100k pages", large);
    AddGrowthRow("growth 10k->100k, search", mid, large);
}

void RedrawRow() {
    SetDefaultConfig();
    PatternInUse = static_cast<uint8_t>(Config.BackgroundPattern);
    ClearFramebuffer();
    const int redraws = CallsPerBlock(RedrawBlock);
    const int memsets = CallsPerBlock(MemsetBlock);
    std::vector<double> ours, limit;
    for (int b = 0; b < RedrawBlocks; ++b) {
        ours.push_back(RedrawBlock(redraws));
        limit.push_back(MemsetBlock(memsets));
    }
    const double us = Median(ours) * 1e6, memsetUs = Median(limit) * 1e6;
    Table.push_back({"DrawMainScreen() per call", Format("%.2f us", us),
                     Format("%.2f us", memsetUs) + " memset", Goal::Absolute, us, RedrawGoalUs,
                     "us", ""});
}

void WindowRows() {
    const fs::path dir = NewDir("window");
    WriteAppointments(dir, MidSet, TodayPage::Missing);
    const std::time_t now = std::time(nullptr);
    if (std::localtime(&now)->tm_year + 1900 < 2022) // the 10k pages run from 1994 into 2021
        Notes.push_back("the host's date may have a page: the window may open the calendar");
    const WindowReport w = MeasureWindow(WINDOW_BINARY, dir, WindowStarts, IdleSeconds);
    std::vector<double> seconds, rss;
    long threads = 0;
    for (const WindowStart& s : w.Starts) {
        seconds.push_back(s.Seconds);
        rss.push_back(static_cast<double>(s.PeakRssKb));
        threads = std::max(threads, s.Threads);
    }
    std::string each;
    for (double t : seconds) each += Format(" %.1f", t * 1000);
    if (!seconds.empty()) Notes.push_back("window starts to the first frame, ms:" + each);
    const double ms = Median(seconds) * 1000, mb = Median(rss) / KbPerMb;
    const double idle = w.Idle.Seconds > 0 ? w.Idle.Seconds : IdleSeconds;
    const double wakeups = static_cast<double>(w.Idle.Wakeups) / idle;
    const std::string& f = w.Failure;
    Table.push_back({"window idle on the main screen, wake-ups/s", Format("%.1f", wakeups), "0",
                     Goal::Absolute, wakeups, 0, "", f});
    Table.push_back({"window idle, CPU ticks in 10 s", std::to_string(w.Idle.Ticks), "0",
                     Goal::Absolute, static_cast<double>(w.Idle.Ticks), 0, "", f});
    Table.push_back({"window start-up to first frame (software GL)", Format("%.1f ms", ms), "-",
                     Goal::Absolute, ms, FirstFrameGoalMs, "ms", f});
    Table.push_back({"window peak RSS (VmHWM)", Format("%.1f MB", mb), "-", Goal::Absolute, mb,
                     WindowRssGoalMb, "MB", f});
    Table.push_back({"window threads", std::to_string(threads), "-", Goal::Absolute,
                     static_cast<double>(threads), WindowThreadsGoal, "", f});
}

// ---- The data tool ----

// paperlantern-data on one data directory, writing (where it writes a file) into Root.
struct DataCase {
    fs::path Dir;
    fs::path File; // the module's data file, what cat reads
    std::vector<std::string> Argv;
    fs::path Output; // the exported file; empty for a command that prints
};

std::vector<std::string> DataArgv(const fs::path& dir, const std::vector<std::string>& command) {
    std::vector<std::string> argv = {DATA_BINARY, "--data-dir", dir.string()};
    argv.insert(argv.end(), command.begin(), command.end());
    return argv;
}

ProcessRun RunData(const DataCase& c) {
    return RunProcess(c.Argv, c.Dir);
}

std::size_t Occurrences(const std::string& text, const std::string& word) {
    std::size_t n = 0;
    for (std::size_t at = text.find(word); at != std::string::npos;
         at = text.find(word, at + word.size()))
        ++n;
    return n;
}

DataCase VcfExportCase(int entries) {
    const fs::path dir = NewDir("data-phone-" + Label(entries));
    WritePhoneBook(dir, entries);
    const fs::path output = Root / ("export-" + Label(entries) + ".vcf");
    return {dir, dir / "HPHONE.dat",
            DataArgv(dir, {"export", "vcf", "--module", "phone", "--output", output.string()}),
            output};
}

DataCase IcsExportCase(int records) {
    const fs::path dir = NewDir("data-appointments-" + Label(records));
    WriteAppointments(dir, records, TodayPage::Missing);
    const fs::path output = Root / ("export-" + Label(records) + ".ics");
    return {dir, dir / "HAPPOINT.dat",
            DataArgv(dir, {"export", "ics", "--module", "calendar", "--output", output.string()}),
            output};
}

// An import (a dry run, so that every run reads the same) of a file of cards or of events
// into an empty data directory: its memory is that of an item, whatever the file's size.
DataCase ImportCase(const char* kind, int items) {
    const fs::path dir = NewDir(std::string("data-import-") + kind + "-" + Label(items));
    const bool cards = std::string(kind) == "vcf";
    const fs::path input = Root / (std::string("import-") + Label(items) + "." + kind);
    std::string text = cards ? "" : "BEGIN:VCALENDAR\r\nVERSION:2.0\r\n";
    constexpr int Months = 12;
    for (int i = 1; i <= items; ++i) {
        const std::string n = std::to_string(i);
        const int month = i % Months + 1;
        text += cards ? "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Person " + n + "\r\nTEL:" + n +
                            "\r\nEND:VCARD\r\n"
                      : "BEGIN:VEVENT\r\nDTSTART;VALUE=DATE:2026" +
                            std::string(month < 10 ? "0" : "") + std::to_string(month) +
                            "15\r\nSUMMARY:Event " + n + "\r\nEND:VEVENT\r\n";
    }
    if (!cards) text += "END:VCALENDAR\r\n";
    std::ofstream(input, std::ios::binary) << text;
    return {dir, input, DataArgv(dir, {"import", input.string(), "--dry-run"}), ""};
}

// The export ran to its end: one card per entry (every generated entry has a name), the
// last entry's among them.
std::string CheckCards(const DataCase& c, int entries) {
    const ProcessRun run = RunData(c);
    if (run.ExitCode != 0) return ExitFailure(run);
    const std::string text = ReadFile(c.Output);
    const std::size_t cards = Occurrences(text, "BEGIN:VCARD\r\n");
    if (cards != static_cast<std::size_t>(entries) || Occurrences(text, "END:VCARD\r\n") != cards)
        return std::to_string(cards) + " cards";
    return entries > 0 && text.find("FN:" + PhoneName(entries - 1) + "\r\n") == std::string::npos
               ? "no card of the last entry"
               : "";
}

// One event per page (record 0 is the empty one a new file has), the last page's among
// them, and the calendar closed.
std::string CheckEvents(const DataCase& c, int records) {
    const ProcessRun run = RunData(c);
    if (run.ExitCode != 0) return ExitFailure(run);
    const std::string text = ReadFile(c.Output);
    const std::size_t events = Occurrences(text, "BEGIN:VEVENT\r\n");
    if (events != static_cast<std::size_t>(records - 1) ||
        Occurrences(text, "END:VEVENT\r\n") != events)
        return std::to_string(events) + " events";
    const std::string last = "Meeting " + std::to_string(records - 1) + " " + PageText;
    const std::string end = "END:VCALENDAR\r\n";
    if (text.find(last) == std::string::npos) return "no event of the last page";
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0
               ? ""
               : "no end of the calendar";
}

// today prints the page of the day, the last of the file.
std::string CheckToday(const DataCase& c, int records) {
    const fs::path output = Root / "today-output.txt";
    const ProcessRun run = RunProcess(c.Argv, c.Dir, output.string());
    if (run.ExitCode != 0) return ExitFailure(run);
    const std::string last = "Meeting " + std::to_string(records - 1) + " " + PageText;
    return ReadFile(output).find(last) == std::string::npos ? "today's page not printed" : "";
}

// search of every module in a book of 100k entries, 10k appointment pages and 10k journal
// pages for the journal's word, found on the last page alone, against grep of the same files.
void DataSearchRow() {
    const fs::path dir = NewDir("data-search");
    WritePhoneBook(dir, LargeSet);
    WriteAppointments(dir, MidSet, TodayPage::Missing);
    WriteJournal(dir, MidSet);
    const DataCase search{dir, dir / "HJOURNAL.DAT", DataArgv(dir, {"search", JournalWord}), ""};
    const std::vector<std::string> grep = {"/usr/bin/grep",
                                           "-F",
                                           "-i",
                                           "-c",
                                           JournalWord,
                                           (dir / "HPHONE.dat").string(),
                                           (dir / "HAPPOINT.dat").string(),
                                           (dir / "HJOURNAL.DAT").string()};
    const fs::path output = Root / "search-output.txt";
    const ProcessRun check = RunProcess(search.Argv, dir, output.string());
    std::string failure = check.ExitCode != 0 ? ExitFailure(check) : "";
    if (failure.empty() && Occurrences(ReadFile(output), JournalWord) != 1)
        failure = "not one match";
    const Sampled s =
        Measure({[&] { return RunData(search); }, [&] { return RunProcess(grep, dir); }});
    if (failure.empty() && s.BadExit != 0) failure = "exit " + std::to_string(s.BadExit);
    Table.push_back({"data search, 100k entries + 10k pages + 10k journal", Ms(s.Medians[0]),
                     Ms(s.Medians[1]) + " grep", Goal::Ratio,
                     s.Medians[1] > 0 ? s.Medians[0] / s.Medians[1] : 0, DataSearchGoal, "",
                     failure});
}

void AddTimeRow(const std::string& name, const ScriptFigures& f, double goalSeconds) {
    Table.push_back({name, Ms(f.Ours), Ms(f.Limit) + " cat", Goal::Absolute, f.Ours * 1000,
                     goalSeconds * 1000, "ms", f.Failure});
}

// Linear growth of a command whose work per entry is far above cat's: the 100k run's time
// over the 10k run's against the 10k run's cost per entry carried on to 100k, its cost
// being its time over the same command on an empty file (the start and fixed work).
void AddLinearGrowthRow(const std::string& name, const ScriptFigures& empty,
                        const ScriptFigures& mid, const ScriptFigures& large) {
    const double ours = large.Ours - mid.Ours;
    const double limit = (mid.Ours - empty.Ours) * (LargeSet - MidSet) / MidSet;
    std::string failure = empty.Failure;
    for (const ScriptFigures* f : {&mid, &large})
        if (failure.empty()) failure = f->Failure;
    Table.push_back({name, Ms(ours), Ms(limit) + " linear", Goal::Ratio,
                     limit > 0 ? ours / limit : 0, GrowthGoal, "", failure});
}

// A streaming export's peak memory at 100k against its peak at 10k.
void AddRssGrowthRow(const std::string& name, const DataCase& mid, const DataCase& large,
                     const std::string& failure) {
    const long midKb = LargestPeakRss(mid.Argv, mid.Dir);
    const long largeKb = LargestPeakRss(large.Argv, large.Dir);
    const std::string f = !failure.empty()           ? failure
                          : midKb < 0 || largeKb < 0 ? "traced run failed"
                                                     : "";
    const double midMb = static_cast<double>(midKb) / KbPerMb;
    const double goal =
        std::round((midMb * (1 + RssGrowthShare) + RssGrowthSlackMb) * GoalStepsPerMb) /
        GoalStepsPerMb;
    Table.push_back({name, Mb(largeKb), Mb(midKb) + " at 10k", Goal::Absolute,
                     static_cast<double>(largeKb) / KbPerMb, goal, "MB", f});
}

// Ours and cat at every size in the same rounds, so that a growth row sees the machine alike
// at each size (a shared one's speed drifts from second to second); checks are each
// size's failure, if any.
std::vector<ScriptFigures> MeasureSizes(const std::vector<DataCase>& cases,
                                        const std::vector<std::string>& checks) {
    std::vector<int> badExits(cases.size(), 0);
    std::vector<std::function<ProcessRun()>> measures;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        measures.push_back([&, i] {
            const ProcessRun run = RunData(cases[i]);
            if (run.ExitCode != 0) badExits[i] = run.ExitCode;
            return run;
        });
        measures.push_back([&, i] { return Cat(cases[i].File); });
    }
    measures.push_back(Floor);
    const Sampled s = Measure(measures);
    FloorSeconds.push_back(s.Medians.back());
    std::vector<ScriptFigures> figures;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        ScriptFigures f{s.Medians[2 * i], s.Medians[2 * i + 1], checks[i]};
        if (f.Failure.empty() && badExits[i] != 0)
            f.Failure = "exit " + std::to_string(badExits[i]);
        figures.push_back(f);
    }
    return figures;
}

void DataRows() {
    auto firstFailure = [](const ScriptFigures& a, const ScriptFigures& b) {
        return a.Failure.empty() ? b.Failure : a.Failure;
    };
    const DataCase vcfEmpty = VcfExportCase(0);
    const DataCase vcfMid = VcfExportCase(MidSet), vcfLarge = VcfExportCase(LargeSet);
    const std::string emptyCheck = CheckCards(vcfEmpty, 0);
    const std::vector<ScriptFigures> vcf = MeasureSizes(
        {vcfEmpty, vcfMid, vcfLarge}, {emptyCheck.empty() ? "" : "empty book: " + emptyCheck,
                                       CheckCards(vcfMid, MidSet), CheckCards(vcfLarge, LargeSet)});
    const ScriptFigures &empty = vcf[0], &vcf10k = vcf[1], &vcf100k = vcf[2];
    AddTimeRow("export vcf, 100k entries", vcf100k, ExportGoalSeconds);
    AddInfoRow("export vcf, 10k entries", vcf10k);
    AddLinearGrowthRow("growth 10k->100k, export vcf", empty, vcf10k, vcf100k);
    Notes.push_back("export vcf of an empty book: " + Ms(empty.Ours) +
                    "; its growth row's limit is 9 x (ours 10k - that), linear from 10k on");
    const std::string vcfFailure = firstFailure(vcf10k, vcf100k);
    AddPeakRssRow("peak RSS, export vcf, 100k entries", LargestPeakRss(vcfLarge.Argv, vcfLarge.Dir),
                  vcfFailure);
    AddRssGrowthRow("peak RSS 100k vs 10k, export vcf", vcfMid, vcfLarge, vcfFailure);

    const DataCase icsMid = IcsExportCase(MidSet), icsLarge = IcsExportCase(LargeSet);
    const std::vector<ScriptFigures> ics = MeasureSizes(
        {icsMid, icsLarge}, {CheckEvents(icsMid, MidSet), CheckEvents(icsLarge, LargeSet)});
    AddInfoRow("export ics, 10k pages", ics[0]);
    AddInfoRow("export ics, 100k pages", ics[1]);
    AddRssGrowthRow("peak RSS 100k vs 10k, export ics", icsMid, icsLarge,
                    firstFailure(ics[0], ics[1]));

    for (const char* kind : {"vcf", "ics"}) {
        const DataCase mid = ImportCase(kind, MidSet), large = ImportCase(kind, LargeSet);
        const ProcessRun run = RunData(large);
        AddRssGrowthRow(std::string("peak RSS 100k vs 10k, import ") + kind, mid, large,
                        run.ExitCode == 0 ? "" : ExitFailure(run));
    }

    const fs::path dir = NewDir("data-today-" + Label(LargeSet));
    WriteAppointments(dir, LargeSet, TodayPage::Last);
    const DataCase today{dir, dir / "HAPPOINT.dat", DataArgv(dir, {"today", "--date", TodayIso}),
                         ""};
    const ScriptFigures t =
        AgainstCat([&] { return RunData(today); }, today.File, true, CheckToday(today, LargeSet));
    AddRatioRow("data today, 100k pages, the last is today's", t.Ours, t.Limit, TodayGoal,
                t.Failure);

    // The week ahead: a pass to the file's end, as no later day has a page.
    const DataCase week{
        dir, dir / "HAPPOINT.dat",
        DataArgv(dir, {"today", "--date", TodayIso, "--days", std::to_string(AgendaDays)}), ""};
    const ScriptFigures w =
        AgainstCat([&] { return RunData(week); }, week.File, false, CheckToday(week, LargeSet));
    AddRatioRow("data today --days 7, 100k pages", w.Ours, w.Limit, TodayWeekGoal, w.Failure);

    DataSearchRow();
}

// ---- Notifications ----

constexpr int BusReadyMs = 10000;          // dbus-daemon prints its address within this
constexpr double DaemonReadySeconds = 10;  // dunst takes the service's name within this
constexpr double WatchSettleSeconds = 1.0; // notify --watch plans and shows before it idles
constexpr const char* BusConfig =
    "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
    " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
    "<busconfig><type>session</type><listen>unix:tmpdir=/tmp</listen><auth>EXTERNAL</auth>\n"
    "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
    "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n";

void SleepFor(double seconds) {
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

bool Running(pid_t pid) {
    int status = 0;
    return pid > 0 && ::waitpid(pid, &status, WNOHANG) == 0;
}

// A session bus of our own with no service folders, so that nothing is started on demand:
// its address, or empty (failure said).
std::string StartBus(pid_t& pid, std::string& failure) {
    const std::string binary = FindProgram("dbus-daemon");
    int ready[2];
    if (binary.empty() || ::pipe(ready) != 0) {
        failure = "no dbus-daemon (package dbus-daemon)";
        return "";
    }
    const fs::path config = Root / "bus.conf";
    std::ofstream(config) << BusConfig;
    pid = StartProcess({binary, "--config-file=" + config.string(), "--nofork",
                        "--print-address=" + std::to_string(ready[1])},
                       "/");
    ::close(ready[1]);
    pollfd p{ready[0], POLLIN, 0};
    std::string address;
    char c;
    while (::poll(&p, 1, BusReadyMs) == 1 && ::read(ready[0], &c, 1) == 1 && c != '\n')
        address += c;
    ::close(ready[0]);
    if (address.empty()) failure = "dbus-daemon did not start";
    return address;
}

// notify --watch on a private bus with dunst on Xvfb, nothing due until midnight: its
// wake-ups (context switches of every thread, from /proc/PID/task/*/status) and CPU ticks
// over IdleSeconds, after it started and planned.
void NotifyRows() {
    std::string failure;
    const std::string dunst = FindProgram("dunst"), dunstctl = FindProgram("dunstctl");
    if (dunst.empty() || dunstctl.empty()) failure = "dunst is not installed (make deps)";
    pid_t bus = -1, daemon = -1, watch = -1;
    Xvfb server;
    std::string address;
    if (failure.empty()) address = StartBus(bus, failure);
    if (failure.empty()) server = StartXvfb(failure);
    const std::string busVariable = "DBUS_SESSION_BUS_ADDRESS=" + address;
    if (failure.empty()) {
        daemon = StartProcess({dunst, "-config", "/dev/null"}, "/",
                              {"DISPLAY=" + server.Display, busVariable});
        const double deadline = Seconds() + DaemonReadySeconds;
        while (RunProcess({dunstctl, "count", "history"}, "/", "", {busVariable}).ExitCode != 0)
            if (Seconds() > deadline || !Running(daemon)) {
                failure = "dunst did not take the notification service";
                break;
            } else {
                SleepFor(0.1);
            }
    }
    long wakeups = 0, ticks = 0;
    if (failure.empty()) {
        const fs::path dir = NewDir("notify");
        WriteAppointments(dir, MidSet, TodayPage::Missing);
        watch = StartProcess({DATA_BINARY, "--data-dir", dir.string(), "notify", "--watch"}, dir,
                             {busVariable, "XDG_STATE_HOME=" + (Root / "state").string()});
        SleepFor(WatchSettleSeconds);
        const long switches = ContextSwitches(watch), cpu = CpuTicks(watch);
        SleepFor(IdleSeconds);
        wakeups = ContextSwitches(watch) - switches;
        ticks = CpuTicks(watch) - cpu;
        if (!Running(watch)) failure = "notify --watch ended";
    }
    for (pid_t pid : {watch, daemon, server.Pid, bus}) Stop(pid);
    Table.push_back({"notify --watch idle, wake-ups in 10 s", std::to_string(wakeups), "0",
                     Goal::Absolute, static_cast<double>(wakeups), 0, "", failure});
    Table.push_back({"notify --watch idle, CPU ticks in 10 s", std::to_string(ticks), "0",
                     Goal::Absolute, static_cast<double>(ticks), 0, "", failure});
}

void PrintMachine() {
    struct utsname u {};
    ::uname(&u);
    std::string model = "unknown CPU";
    std::istringstream in(ReadFile("/proc/cpuinfo"));
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("model name", 0) == 0) {
            model = line.substr(line.find(':') + 2);
            break;
        }
    std::printf("machine: %ld cores (nproc), %s %s %s, %s\n", ::sysconf(_SC_NPROCESSORS_ONLN),
                u.sysname, u.release, u.machine, model.c_str());
}

void PrintFooter(bool met, double seconds) {
    if (!FloorSeconds.empty())
        Notes.push_back("process floor (spawn and reap /bin/true): " +
                        Format("%.2f ms", Median(FloorSeconds) * 1000));
    std::printf("\n");
    for (const std::string& note : Notes) std::printf("%s\n", note.c_str());
    std::printf("Times are wall-clock medians of interleaved runs (each side run once first, "
                "so the page cache is warm), from spawn to reaped child. Limits: cat of the "
                "file (a process of its own); start-up adds the process floor (/bin/true); the "
                "journal's limit is one read() of the file and one memmem() in the bench plus "
                "the process floor. Growth is (ours 100k - ours 10k) / (limit 100k - limit 10k).\n"
                "A row within %.0f%% above its goal is 'noise' and passes; a goal of 0 has no "
                "margin.\n",
                NoiseMargin * 100);
    std::printf("bench time %.0f s: %s\n", seconds, met ? "every goal met" : "goals MISSED");
}

// The groups of rows, in the order they run; the command line may name some of them.
struct Group {
    const char* Name;
    void (*Run)();
};
constexpr Group Groups[] = {{"startup", StartUpRows}, {"find", FindRows}, {"search", SearchRows},
                            {"redraw", RedrawRow},    {"data", DataRows}, {"window", WindowRows},
                            {"notify", NotifyRows}};

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> chosen(argv + 1, argv + argc);
    for (const std::string& name : chosen)
        if (std::none_of(std::begin(Groups), std::end(Groups),
                         [&](const Group& g) { return name == g.Name; })) {
            std::fprintf(
                stderr,
                "usage: paperlantern-bench [startup|find|search|redraw|data|window|notify]...\n");
            return 2;
        }
    const double start = Seconds();
    Root = fs::temp_directory_path() / ("paperlantern-bench-" + std::to_string(::getpid()));
    fs::create_directories(Root);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    PrintMachine();
    bool met = false;
    try {
        for (const Group& g : Groups)
            if (chosen.empty() || std::find(chosen.begin(), chosen.end(), g.Name) != chosen.end())
                g.Run();
        met = PrintTable();
        PrintFooter(met, Seconds() - start);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "paperlantern-bench: %s\n", e.what());
    }
    std::error_code ignored;
    fs::remove_all(Root, ignored);
    return met ? 0 : 1;
}
