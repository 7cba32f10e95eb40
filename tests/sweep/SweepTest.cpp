// The fault-injection sweep. Each scripted run is done once without faults, with its file
// changes logged; then once for each N of each fault form: the Nth write-class operation
// failing with ENOSPC or EIO, a kill there, or the Nth open or read failing with EIO. Every
// faulted run must end cleanly and leave only records the fault-free run passed through; a
// killed run must leave files the next start takes; a run that ends normally must have kept
// everything that was typed.
//
// `make test` runs a sample of the N values; with PAPERLANTERN_SWEEP=full (`make sweep`)
// every N is run.
#include "Headless.h"
#include "TestHelpers.h"
#include "host/Trace.h"
#include "phonebook/PhoneFixture.h"
#include "storage/NoteFile.h"
#include "storage/PhoneFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// ---- The data files ------------------------------------------------------------------------

// File names are compared in lower case, as the organiser matches them without regard to case.
using Files = std::map<std::string, std::string>;

std::string Lower(std::string name) {
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name;
}

constexpr const char* SettingsName = "dezo.cfg";

const std::set<std::string>& DataFileNames() {
    static const std::set<std::string> names = {"hnote.dat",   "happoint.dat", "hjournal.dat",
                                                "hphnote.dat", "hremind.dat",  "htodo.dat",
                                                "hfacts.dat",  "hphone.dat",   SettingsName};
    return names;
}

// The record size of a data file; 0 for the settings, which is text.
std::size_t RecordSizeOf(const std::string& name) {
    if (name == SettingsName) return 0;
    if (name == "hphone.dat") return PhoneRecordSize;
    return NoteRecordSize;
}

// The data files in the directory, by their lower-case names.
Files DataFilesIn(const TempDir& dir) {
    Files files;
    for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
        const std::string name = entry.path().filename().string();
        if (DataFileNames().count(Lower(name)) != 0) files[Lower(name)] = dir.Read(name);
    }
    return files;
}

// ---- Fixtures, built byte for byte ---------------------------------------------------------

std::string Records(const std::vector<std::string>& records) {
    std::string bytes;
    for (const std::string& record : records) bytes += record;
    return bytes;
}

// A list file: sixteen records, the first ones filled.
std::string SlotFile(std::vector<std::string> slots) {
    slots.resize(16, NoteRecordWith(""));
    return Records(slots);
}

// Settings that differ from the ones a first start writes (desktop pattern 3, not 9), so a
// run that falls back to the defaults and saves them shows.
const std::string UserSettings =
    "\r\n3\r\n1\r\n0\r\n7\r\n0\r\n7\r\n1\r\n0\r\n\r\n \r\n0\r\n8\r\n0\r\n4\r\n";

// Every data file, each holding something, with the note pad's page as given. Nothing is due
// on the scripts' day (1993-01-05), so no start-up display shows but the note's.
std::vector<std::pair<std::string, std::string>> Fixture(const std::string& notePage = "") {
    using phonefixture::Entry;
    return {
        {"Hnote.dat", NoteRecordWith("", notePage)},
        {"HAPPOINT.dat", Records({NoteRecordWith(""), NoteRecordWith(""),
                                  NoteRecordWith("1/12/93", "10:00 Dentist"),
                                  NoteRecordWith("1/20/93", "Dinner at eight")})},
        {"HJOURNAL.DAT", Records({NoteRecordWith("", "Monday. Rain all day."),
                                  NoteRecordWith("", "Tuesday. Sun at last.")})},
        {"HPHNOTE.DAT", NoteRecordWith("", "Call the plumber")},
        {"HREMIND.DAT", SlotFile({NoteRecordWith("02/14 - Flowers", "Order early"),
                                  NoteRecordWith("03/17 - Insurance")})},
        {"HTODO.DAT",
         SlotFile({NoteRecordWith("Paint the fence", "Buy primer"),
                   NoteRecordWith("Renew passport", "Photos"), NoteRecordWith("Fix the tap")})},
        {"HFACTS.DAT", SlotFile({NoteRecordWith("Blood group A", "Donor card")})},
        {"HPHONE.dat", phonefixture::BookBytes({Entry("Smith, Anna", "555-0142", "12 Elm Street"),
                                                Entry("Osmond, Lee", "555-0187"),
                                                Entry("Hale, Dr", "555-0199")})},
        {"dezo.cfg", UserSettings},
    };
}

// ---- The scripted runs ---------------------------------------------------------------------

struct ScriptedRun {
    std::string Name;
    std::vector<std::pair<std::string, std::string>> Fixture; // empty: a first start
    std::vector<std::string> Lines;                           // the script, one command a line
    // Where open and read faults are put: before this line. Write-class faults and kills always
    // go first and count from start-up, which writes nothing when every file is there. Opens
    // and reads of start-up are the same in every run; the runs that are about one screen
    // count them from the main screen's first wait (the "move" line marks it), so the sample of
    // the short form lands in the screen's own work.
    std::size_t OpenReadFaultLine = 0;
};

void PrintTo(const ScriptedRun& run, std::ostream* out) {
    *out << run.Name;
}

// Marks the main screen's first wait without doing anything there.
const std::string Settle = "move 320 200";

const std::vector<std::string> ColourAnswers = {
    "key s",  "key c",     "type 15", "key Enter", "type 1", "key Enter", "type 14", "key Enter",
    "type 4", "key Enter", "type 2",  "key Enter", "type 3", "key Enter", "key y"};

std::vector<ScriptedRun> Runs() {
    std::vector<std::string> setup = ColourAnswers;
    setup.insert(setup.end(), {"key F5", "key Esc"});
    return {
        // The page shown at start-up, then edited: text typed in front of the old.
        {"NotePadUpdate",
         Fixture("Buy bread and milk"),
         {"key Space", "key n", "key u", "type Also eggs and butter. ", "key Esc", "key Esc"}},
        // A page for tomorrow, Alt+F10 answered yes, then a page for the day after.
        {"AppointmentAddAndEraseAll",
         Fixture(),
         {Settle, "key c", "key Right", "key a", "type Lunch with Lee", "key Esc", "key Alt+F10",
          "key y", "key Right", "key Right", "key a", "type Call Anna", "key Esc", "key Esc",
          "key Esc"},
         1},
        // A fourth entry added, the third's phone updated, the second deleted, the third
        // moved over the first.
        {"PhoneAddUpdateDeleteMove",
         Fixture(),
         {Settle,      "key p",    "key a",   "type Newman, Ray", "key Enter",    "type 555-0100",
          "key Esc",   "key PgUp", "key u",   "key Down",         "type  ext 12", "key Esc",
          "key PgUp",  "key d",    "key y",   "key PgDn",         "key m",        "type 1",
          "key Enter", "key y",    "key Esc", "key Esc"},
         1},
        // Item 2 moved to slot 5, then item 1's subject and text updated.
        {"TodoMoveAndUpdate",
         Fixture(),
         {Settle, "key t", "key Down", "key m", "type 5", "key Enter", "key y", "key Enter",
          "key u", "type  today", "key Enter", "type Ask at the post office. ", "key Esc",
          "key Esc", "key Esc"},
         1},
        // A third page added, then moved over the first.
        {"JournalAddAndMove",
         Fixture(),
         {Settle, "key j", "key a", "type Wednesday. Long walk.", "key Esc", "key m", "type 1",
          "key Enter", "key y", "key Esc", "key Esc"},
         1},
        // Reminder 1's date, subject and text updated, reminder 2 deleted, the first vital
        // statistic updated.
        {"ReminderAndFactsUpdate",
         Fixture(),
         {Settle,
          "key r",
          "key Enter",
          "key u",
          "type 02",
          "key Enter",
          "type 15",
          "key Enter",
          "type Flowers for Anna",
          "key Enter",
          "key Down",
          "type Roses.",
          "key Esc",
          "key Down",
          "key d",
          "key y",
          "key Esc",
          "key v",
          "key Enter",
          "key u",
          "type , rhesus positive",
          "key Enter",
          "type Card in the wallet. ",
          "key Esc",
          "key Esc",
          "key Esc"},
         1},
        // Six new colours saved, then F5 for the next desktop pattern. Counted from start-up:
        // settings that could not be read must not be saved over.
        {"SetupColoursAndPattern", Fixture(), setup},
        // No files at all: start-up creates every one.
        {"FirstStart", {}, {"key Esc"}},
    };
}

// Ends a program at once whatever start-up shows: Esc answers a start-up display, Esc quits.
const std::string NextStartScript = "key Esc\nkey Esc\n";

// ---- Fault forms ---------------------------------------------------------------------------

// Each kind of file call failing with an error it meets in the world, and the kill before a
// change.
enum class Form {
    WriteEnospc,
    WriteEio,
    Kill,
    OpenEio,
    StatEio,
    ReadEio,
    ListEio,
    LinkEio,
    CloseEio
};
constexpr Form AllForms[] = {Form::WriteEnospc, Form::WriteEio, Form::Kill,
                             Form::OpenEio,     Form::StatEio,  Form::ReadEio,
                             Form::ListEio,     Form::LinkEio,  Form::CloseEio};

// The kind of call a form strikes, as the fault command and the counts name it.
std::string KindOf(Form form) {
    switch (form) {
    case Form::WriteEnospc:
    case Form::WriteEio: return "write";
    case Form::Kill: return "kill";
    case Form::OpenEio: return "open";
    case Form::StatEio: return "stat";
    case Form::ReadEio: return "read";
    case Form::ListEio: return "list";
    case Form::LinkEio: return "link";
    case Form::CloseEio: return "close";
    }
    return "?";
}

std::string FormName(Form form) {
    if (form == Form::Kill) return "kill";
    return KindOf(form) + (form == Form::WriteEnospc ? " enospc" : " eio");
}

std::string FaultLine(Form form, int n) {
    if (form == Form::Kill) return "fault kill " + std::to_string(n);
    const std::string kind = KindOf(form);
    return "fault " + kind + " " + std::to_string(n) +
           (form == Form::WriteEnospc ? " enospc" : " eio");
}

// A failing look at a file the program may pass over, as the organiser passes over a file it
// cannot open (the file counts as missing or empty, and nothing is written for it); a failing
// change never.
bool MayPassOver(Form form) {
    return form != Form::WriteEnospc && form != Form::WriteEio && form != Form::Kill;
}

std::string ScriptOf(const ScriptedRun& run, const std::string& faultLine = "", Form form = {}) {
    const std::size_t at = faultLine.empty() || !MayPassOver(form) ? 0 : run.OpenReadFaultLine;
    std::string script;
    for (std::size_t i = 0; i <= run.Lines.size(); ++i) {
        if (i == at && !faultLine.empty()) script += faultLine + "\n";
        if (i < run.Lines.size()) script += run.Lines[i] + "\n";
    }
    return script;
}

// ---- Running the driver --------------------------------------------------------------------

struct Outcome {
    bool Exited = false;
    int ExitCode = -1;
    int Signal = 0;
    std::string Output; // standard output
    std::string Errors; // standard error
    std::string Trace;
    std::string WriteLog;
    std::map<std::string, int> Counts; // file calls by kind (the fault-free run's)
    Files Data;
};

std::string EndOf(const Outcome& run) {
    return run.Exited ? "exit " + std::to_string(run.ExitCode)
                      : std::string("signal ") + strsignal(run.Signal);
}

// Runs the script in dir, its output kept in files of the directory; the fault-free run logs
// its writes and counts its file calls of each kind.
Outcome RunIn(const TempDir& dir, const std::string& script, bool logWrites = false) {
    dir.Write("script.txt", script);
    std::vector<std::string> args = {HEADLESS_BINARY, "--trace", "trace.txt"};
    if (logWrites) args.insert(args.end(), {"--write-log", "writes.txt"});
    args.push_back("script.txt");
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        if (chdir(dir.Path().c_str()) != 0) _exit(126);
        const int out = open("output.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open("errors.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || err < 0 || dup2(out, STDOUT_FILENO) < 0 || dup2(err, STDERR_FILENO) < 0)
            _exit(126);
        if (logWrites) setenv("PAPERLANTERN_FAULT_COUNTS", "counts.txt", 1);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    Outcome run;
    if (child < 0 || waitpid(child, &status, 0) != child) {
        run.Errors = "cannot run " HEADLESS_BINARY;
        return run;
    }
    run.Exited = WIFEXITED(status);
    run.ExitCode = run.Exited ? WEXITSTATUS(status) : -1;
    run.Signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    run.Output = dir.Read("output.txt");
    run.Errors = dir.Read("errors.txt");
    run.Trace = dir.Read("trace.txt");
    if (logWrites) {
        run.WriteLog = dir.Read("writes.txt");
        std::istringstream counts(dir.Read("counts.txt"));
        std::string kind;
        for (int count = 0; counts >> kind >> count;) run.Counts[kind] = count;
    }
    run.Data = DataFilesIn(dir);
    return run;
}

void WriteFixture(const TempDir& dir, const ScriptedRun& run) {
    for (const auto& [name, bytes] : run.Fixture) dir.Write(name, bytes);
    dir.CopyHelp();
}

Files FixtureFiles(const ScriptedRun& run) {
    Files files;
    for (const auto& [name, bytes] : run.Fixture) files[Lower(name)] = bytes;
    return files;
}

// ---- What the fault-free run passed through ------------------------------------------------

std::string FromHex(const std::string& hex) {
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

// The fixture with the write log applied line by line: every content each record of each file
// had after each change (so also the empty records creation writes), and every content of the
// settings.
class History {
  public:
    explicit History(const Files& fixture) : Now(fixture) {
        for (const auto& [name, bytes] : Now) Remember(name);
    }

    // Applies one line of the write log; false when it cannot be read.
    bool Apply(const std::string& line) {
        std::istringstream in(line);
        std::string change, name, third, fourth;
        in >> change >> name >> third >> fourth;
        name = Lower(name);
        if (change == "create") {
            Now[name].clear();
        } else if (change == "erase") {
            Now.erase(name);
            return true;
        } else if (change == "replace") {
            Now[name] = FromHex(third);
        } else if (change == "write" && !third.empty()) {
            const std::size_t offset = std::stoul(third);
            const std::string bytes = FromHex(fourth);
            std::string& file = Now[name];
            if (file.size() < offset + bytes.size()) file.resize(offset + bytes.size(), '\0');
            file.replace(offset, bytes.size(), bytes);
        } else {
            return false;
        }
        Remember(name);
        return true;
    }

    const Files& Final() const { return Now; }

    bool Passed(const std::string& name, std::size_t record, const std::string& bytes) const {
        const auto states = Records.find({name, record});
        return states != Records.end() && states->second.count(bytes) != 0;
    }

    bool PassedSettings(const std::string& bytes) const { return Settings.count(bytes) != 0; }

    // What a record that never held its content holds instead, for the report.
    std::string Describe(const std::string& name, const std::string& bytes) const {
        if (bytes.find_first_not_of('\0') == std::string::npos) return "an empty record";
        for (const auto& [key, states] : Records)
            if (key.first == name && states.count(bytes) != 0)
                return "what record " + std::to_string(key.second + 1) + " held";
        return "text of its own";
    }

  private:
    void Remember(const std::string& name) {
        const std::string& bytes = Now[name];
        const std::size_t size = RecordSizeOf(name);
        if (size == 0) {
            Settings.insert(bytes);
            return;
        }
        for (std::size_t i = 0; (i + 1) * size <= bytes.size(); ++i)
            Records[{name, i}].insert(bytes.substr(i * size, size));
    }

    Files Now;
    std::map<std::pair<std::string, std::size_t>, std::set<std::string>> Records;
    std::set<std::string> Settings;
};

struct Baseline {
    Outcome Run;
    History States;
    int Changes = 0; // lines of the write log: the changes of data files
};

// ---- Checks --------------------------------------------------------------------------------

// The lock of the directory could not be taken for sure: the program stopped before it
// touched a file, and said why.
constexpr int ExitRefused = 75;

bool AllowedExitCode(int code) {
    return code == 0 || code == 255 || code == 70 || code == ExitRefused ||
           (code >= 2 && code <= 5) || (code >= 100 && code <= 106);
}

bool IsRunTimeError(int code) {
    return (code >= 2 && code <= 5) || (code >= 100 && code <= 106);
}

// "Runtime error NNN at WHERE." on a line of its own.
bool PrintedRunTimeError(const std::string& output, int code) {
    char number[8];
    std::snprintf(number, sizeof number, "%03d", code);
    const std::string start = std::string("Runtime error ") + number + " at ";
    for (std::size_t at = output.find(start); at != std::string::npos;
         at = output.find(start, at + 1)) {
        const std::size_t end = output.find('\n', at);
        const std::string line = output.substr(at, end == std::string::npos ? end : end - at);
        if (line.size() > start.size() + 1 && line.back() == '.') return true;
    }
    return false;
}

bool SanitizerReport(const std::string& errors) {
    return errors.find("Sanitizer") != std::string::npos ||
           errors.find("runtime error:") != std::string::npos;
}

// Whole records, each one a state the fault-free run passed through (with wholeOnly, only
// whole records).
void CheckFiles(const Files& files, const History& states, std::vector<std::string>& problems,
                bool wholeOnly = false) {
    for (const auto& [name, bytes] : files) {
        const std::size_t size = RecordSizeOf(name);
        if (wholeOnly && size == 0) continue;
        if (size == 0) {
            if (!states.PassedSettings(bytes))
                problems.push_back(name + " holds settings the fault-free run never wrote: \"" +
                                   TraceText(bytes) + "\"");
            continue;
        }
        if (bytes.size() % size != 0) {
            problems.push_back(name + " is " + std::to_string(bytes.size()) +
                               " bytes, not a whole number of " + std::to_string(size) +
                               "-byte records");
        }
        for (std::size_t i = 0; !wholeOnly && (i + 1) * size <= bytes.size(); ++i) {
            const std::string record = bytes.substr(i * size, size);
            if (!states.Passed(name, i, record))
                problems.push_back(name + " record " + std::to_string(i + 1) +
                                   " never held its content in the fault-free run; it holds " +
                                   states.Describe(name, record));
        }
    }
}

// Which files and records differ, as "htodo.dat record 1, 5; happoint.dat missing".
std::string Differences(const Files& got, const Files& wanted) {
    std::string text;
    auto add = [&](const std::string& item) { text += (text.empty() ? "" : "; ") + item; };
    std::set<std::string> names;
    for (const auto& [name, bytes] : got) names.insert(name);
    for (const auto& [name, bytes] : wanted) names.insert(name);
    for (const std::string& name : names) {
        const auto g = got.find(name);
        const auto w = wanted.find(name);
        if (g == got.end()) {
            add(name + " missing");
        } else if (w == wanted.end()) {
            add(name + " should not be there");
        } else if (g->second != w->second) {
            const std::size_t size = RecordSizeOf(name);
            if (size == 0) {
                add(name);
                continue;
            }
            std::string list;
            const std::size_t records = std::max(g->second.size(), w->second.size()) / size + 1;
            for (std::size_t i = 0; i < records; ++i) {
                const std::string a =
                    g->second.size() > i * size ? g->second.substr(i * size, size) : std::string();
                const std::string b =
                    w->second.size() > i * size ? w->second.substr(i * size, size) : std::string();
                if (a != b) list += (list.empty() ? "" : ", ") + std::to_string(i + 1);
            }
            add(name + " record " + list);
        }
    }
    return text;
}

std::vector<std::string> LinesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The first line where the faulted run's trace parts from the fault-free run's, when it is the
// program telling the user (a beep or a message); npos otherwise.
std::size_t FirstReport(const std::string& trace, const std::string& faultFree) {
    const std::vector<std::string> got = LinesOf(trace), base = LinesOf(faultFree);
    std::size_t i = 0;
    while (i < got.size() && i < base.size() && got[i] == base[i]) ++i;
    if (i == got.size()) return std::string::npos;
    return got[i] == "beep" || got[i].rfind("message ", 0) == 0 ? i : std::string::npos;
}

std::string Indented(const std::string& text) {
    std::string out;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) out += "        " + line + "\n";
    return out;
}

// ---- The sweep -----------------------------------------------------------------------------

bool FullSweep() {
    const char* mode = std::getenv("PAPERLANTERN_SWEEP");
    return mode != nullptr && std::string(mode) == "full";
}

struct Figures {
    int Runs = 0;
    int NextStarts = 0;
    std::map<std::string, int> CleanStops; // by how the run ended
    int Reported = 0; // refusals the program told the user of, checked as they were told
    int Losses = 0;
    int Crashes = 0;
    std::vector<std::string> Failures;   // a report with a reproducing script each
    std::vector<std::string> PassedOver; // rows of the table of passed-over opens and reads
};

class Sweeper {
  public:
    Sweeper(const ScriptedRun& run, const Baseline& base) : Run(run), Base(base) {}

    // Runs the form with the Nth operation faulted and checks the outcome; true when the run
    // differs from the fault-free one (the fault struck).
    bool Sweep(Form form, int n) {
        const std::string script = ScriptOf(Run, FaultLine(form, n), form);
        TempDir dir;
        WriteFixture(dir, Run);
        const Outcome run = RunIn(dir, script);
        ++Seen.Runs;
        std::vector<std::string> problems;
        bool crash = false;
        const bool killed = run.Signal == SIGKILL && form == Form::Kill;
        if (!run.Exited && !killed) {
            crash = true;
            problems.push_back("ended by " + EndOf(run));
        } else if (run.Exited && !AllowedExitCode(run.ExitCode)) {
            problems.push_back("ended with exit code " + std::to_string(run.ExitCode));
        }
        if (SanitizerReport(run.Errors)) problems.push_back("a sanitizer report on stderr");
        if (run.Exited && IsRunTimeError(run.ExitCode) &&
            !PrintedRunTimeError(run.Output, run.ExitCode))
            problems.push_back("stopped with " + std::to_string(run.ExitCode) +
                               " without a \"Runtime error\" line");
        if (run.Exited && run.ExitCode == ExitRefused) {
            if (run.Errors.find("cannot be taken for sure") == std::string::npos)
                problems.push_back("refused the directory without saying why");
            if (run.Data != FixtureFiles(Run))
                problems.push_back("refused the directory but changed " +
                                   Differences(run.Data, FixtureFiles(Run)));
        }
        // A refusal the program told the user of (an error box, a beep) is checked as the files
        // stood when it showed: the script's later keys no longer do what they did in the
        // fault-free run (the first one answers the message), so what they change is the
        // user's doing. The files at the end must still hold whole records.
        const std::size_t report = FirstReport(run.Trace, Base.Run.Trace);
        const bool reported = run.Exited && run.ExitCode == 0 && report != std::string::npos &&
                              run.Data != Base.Run.Data;
        CheckFiles(run.Data, Base.States, problems, reported);
        if (reported) {
            std::vector<std::string> atReport;
            CheckFiles(FilesAtReport(script, report), Base.States, atReport);
            for (const std::string& problem : atReport)
                problems.push_back("when the program told the user: " + problem);
            if (problems.empty()) ++Seen.Reported;
        }
        std::string passedOver;
        if (!reported && run.Exited && run.ExitCode == 0 && run.Data != Base.Run.Data) {
            const std::string what = Differences(run.Data, Base.Run.Data);
            if (MayPassOver(form))
                passedOver = FormName(form) + " " + std::to_string(n) + ": " + what;
            else
                problems.push_back("ended normally but lost what was typed: " + what);
        }
        if (killed) CheckNextStart(dir, problems);
        if (problems.empty() && !passedOver.empty()) Seen.PassedOver.push_back(passedOver);
        if (problems.empty() && !reported) ++Seen.CleanStops[killed ? "SIGKILL" : EndOf(run)];
        if (crash)
            ++Seen.Crashes;
        else if (!problems.empty())
            ++Seen.Losses;
        if (!problems.empty()) Report(form, n, script, run, problems);
        return !run.Exited || run.ExitCode != Base.Run.ExitCode || run.Data != Base.Run.Data ||
               run.Trace != Base.Run.Trace;
    }

    Figures Seen;

  private:
    // The files as they were when trace line report was written: the script is run again,
    // cut after the shortest number of its lines that gets that far.
    Files FilesAtReport(const std::string& script, std::size_t report) const {
        const std::vector<std::string> lines = LinesOf(script);
        auto runFirst = [&](std::size_t count) {
            std::string part;
            for (std::size_t i = 0; i < count; ++i) part += lines[i] + "\n";
            TempDir dir;
            WriteFixture(dir, Run);
            return RunIn(dir, part);
        };
        std::size_t low = 1, high = lines.size();
        while (low < high) {
            const std::size_t middle = (low + high) / 2;
            if (LinesOf(runFirst(middle).Trace).size() > report)
                high = middle;
            else
                low = middle + 1;
        }
        return runFirst(low).Data;
    }

    // A killed run's files must start the organiser again and stay sound through that start.
    void CheckNextStart(const TempDir& dir, std::vector<std::string>& problems) {
        ++Seen.NextStarts;
        const Outcome next = RunIn(dir, NextStartScript);
        if (!next.Exited || next.ExitCode != 0)
            problems.push_back("the next start ended with " + EndOf(next) + ": " + next.Output +
                               next.Errors);
        if (SanitizerReport(next.Errors))
            problems.push_back("a sanitizer report on stderr at the next start");
        std::vector<std::string> after;
        CheckFiles(next.Data, Base.States, after);
        for (const std::string& problem : after)
            problems.push_back("after the next start: " + problem);
    }

    void Report(Form form, int n, const std::string& script, const Outcome& run,
                const std::vector<std::string>& problems) {
        std::string text = Run.Name + ", " + FaultLine(form, n) + " (" + EndOf(run) + "):\n";
        for (const std::string& problem : problems) text += "    " + problem + "\n";
        if (!run.Output.empty()) text += "    output: " + run.Output;
        if (!run.Errors.empty()) text += "    stderr: " + run.Errors.substr(0, 2000) + "\n";
        if (Beeps(run.Trace) != Beeps(Base.Run.Trace))
            text += "    beeps: " + std::to_string(Beeps(run.Trace)) + ", the fault-free run " +
                    std::to_string(Beeps(Base.Run.Trace)) + "\n";
        text += "    script:\n" + Indented(script);
        text += "    kept in " + Keep(form, n, script) + "\n";
        Seen.Failures.push_back(text);
    }

    // The fixture and the script of a failing run, to run again by hand: in that directory,
    // `paperlantern-headless script.txt`.
    std::string Keep(Form form, int n, const std::string& script) const {
        std::string name = Run.Name + "-" + FormName(form) + "-" + std::to_string(n);
        std::replace(name.begin(), name.end(), ' ', '-');
        const std::filesystem::path kept = std::filesystem::path(SWEEP_FAILURES_DIR) / name;
        std::error_code ignored;
        std::filesystem::remove_all(kept, ignored);
        std::filesystem::create_directories(kept, ignored);
        for (const auto& [file, bytes] : Run.Fixture)
            std::ofstream(kept / file, std::ios::binary) << bytes;
        std::filesystem::copy_file(HELP_DAT, kept / "HELP.DAT", ignored);
        std::ofstream(kept / "script.txt", std::ios::binary) << script;
        return kept.string();
    }

    const ScriptedRun& Run;
    const Baseline& Base;
};

// The N of a write-class form: all of 1 to writes + 1 in the full form (the last must not
// strike); in the short form the first three, the last three and four spread between.
std::vector<int> WriteSample(int writes, bool full) {
    const int last = writes + 1;
    std::set<int> sample;
    if (full || last <= 10) {
        for (int n = 1; n <= last; ++n) sample.insert(n);
    } else {
        for (int n : {1, 2, 3, last - 2, last - 1, last}) sample.insert(n);
        for (int i = 1; i <= 4; ++i) sample.insert(1 + i * (last - 1) / 5);
    }
    return {sample.begin(), sample.end()};
}

// The short form's N of an open or read form, denser where a screen starts its work.
const std::vector<int> OpenReadSample = {1, 2, 3, 4, 5, 6, 8, 11, 15, 20, 27, 36, 48, 64};

// The full form raises N until the fault no longer strikes: some failures change nothing that
// shows (an open of a file about to be created anyway, a read of a list line nobody looks at),
// so the scan goes on to twice the last N that struck plus a margin.
int ScanUntilNoStrike(Sweeper& sweeper, Form form) {
    int last = 0;
    for (int n = 1; n <= 2 * last + 64; ++n)
        if (sweeper.Sweep(form, n)) last = n;
    return last;
}

std::string FiguresText(const std::string& name, const Figures& f) {
    std::ostringstream out;
    out << "[sweep] " << name << ": " << f.Runs << " runs; clean stops:";
    for (const auto& [end, count] : f.CleanStops) out << " " << end << " x" << count << ",";
    out << " refused with a message " << f.Reported << ";";
    out << " next starts after a kill " << f.NextStarts << "; losses " << f.Losses << "; crashes "
        << f.Crashes << "\n";
    if (!f.PassedOver.empty()) {
        out << "[sweep] " << name
            << ": passed over (exit 0, files unlike the fault-free run's) for the owner to "
               "judge:\n";
        for (const std::string& row : f.PassedOver) out << "    " << row << "\n";
    }
    return out.str();
}

// Failing runs an earlier sweep kept, which this one will keep again if they still fail.
void ForgetKeptFailures(const std::string& runName) {
    std::error_code ignored;
    if (!std::filesystem::is_directory(SWEEP_FAILURES_DIR, ignored)) return;
    for (const auto& entry : std::filesystem::directory_iterator(SWEEP_FAILURES_DIR, ignored))
        if (entry.path().filename().string().rfind(runName + "-", 0) == 0)
            std::filesystem::remove_all(entry.path(), ignored);
}

class FaultSweep : public testing::TestWithParam<ScriptedRun> {};

TEST_P(FaultSweep, LosesNothing) {
    const ScriptedRun& run = GetParam();
    const bool full = FullSweep();

    TempDir clean;
    WriteFixture(clean, run);
    Baseline base{RunIn(clean, ScriptOf(run), true), History(FixtureFiles(run))};
    ASSERT_TRUE(base.Run.Exited && base.Run.ExitCode == 0)
        << "the fault-free run ended with " << EndOf(base.Run) << "\n"
        << base.Run.Output << base.Run.Errors;
    ASSERT_FALSE(SanitizerReport(base.Run.Errors)) << base.Run.Errors;
    std::istringstream log(base.Run.WriteLog);
    for (std::string line; std::getline(log, line); ++base.Changes)
        ASSERT_TRUE(base.States.Apply(line)) << "unreadable write log line: " << line;
    ASSERT_GT(base.Changes, 0) << "the run changes no file";
    // The log describes the run: applied to the fixture, it gives the files the run left.
    ASSERT_EQ(base.States.Final(), base.Run.Data)
        << Differences(base.States.Final(), base.Run.Data);
    const int changes = base.Run.Counts["write"];
    ASSERT_GE(changes, base.Changes) << "every logged change is at least one call";

    ForgetKeptFailures(run.Name);
    Sweeper sweeper(run, base);
    std::map<Form, int> struck; // the last N that struck, by form
    for (Form form : AllForms) {
        if (!MayPassOver(form)) {
            for (int n : WriteSample(changes, full)) {
                const bool changed = sweeper.Sweep(form, n);
                if (changed) struck[form] = n;
                if (n > changes) {
                    EXPECT_FALSE(changed) << FaultLine(form, n) << " changed the run: the "
                                          << "fault-free run makes " << changes << " changes";
                }
            }
        } else if (full) {
            struck[form] = ScanUntilNoStrike(sweeper, form);
        } else {
            for (int n : OpenReadSample) sweeper.Sweep(form, n);
        }
    }

    std::cout << "[sweep] " << run.Name << " (" << (full ? "full" : "short") << " form): changes "
              << changes << " (of data files " << base.Changes << ")";
    if (full) {
        std::cout << "; the last N whose fault changed the run, counted from "
                  << (run.OpenReadFaultLine == 0 ? "start-up" : "the main screen") << ":";
        for (Form form : AllForms)
            if (MayPassOver(form)) std::cout << " " << KindOf(form) << " " << struck[form];
    }
    std::cout << "\n" << FiguresText(run.Name, sweeper.Seen) << std::flush;
    std::string failures;
    for (const std::string& failure : sweeper.Seen.Failures) failures += failure;
    EXPECT_EQ(sweeper.Seen.Losses, 0) << failures;
    EXPECT_EQ(sweeper.Seen.Crashes, 0) << (sweeper.Seen.Losses == 0 ? failures : "(as above)");
}

INSTANTIATE_TEST_SUITE_P(Sweep, FaultSweep, testing::ValuesIn(Runs()), CaseName());

std::string Hex(const std::string& bytes) {
    static const char Digits[] = "0123456789abcdef";
    std::string hex;
    for (char c : bytes) {
        hex += Digits[static_cast<uint8_t>(c) >> 4];
        hex += Digits[static_cast<uint8_t>(c) & 15];
    }
    return hex;
}

// The checks themselves, on files made by hand.
TEST(SweepChecks, AcceptOnlyWholeRecordsTheFaultFreeRunHeldWhereItHeldThem) {
    const std::string a = NoteRecordWith("A", "one"), b = NoteRecordWith("B", "two");
    const std::string empty = NoteRecordWith("");
    History states({{"htodo.dat", a + b}, {SettingsName, UserSettings}});
    for (const std::string& line :
         {"write HTODO.DAT 1582 " + Hex(a), std::string("create HAPPOINT.dat"),
          "write HAPPOINT.dat 0 " + Hex(empty), "write HAPPOINT.dat 1582 " + Hex(b.substr(0, 9)),
          std::string("erase HAPPOINT.dat"), "replace dezo.cfg " + Hex("\r\n")})
        ASSERT_TRUE(states.Apply(line)) << line;
    ASSERT_FALSE(states.Apply("rename HTODO.DAT x"));
    EXPECT_EQ(states.Final(), (Files{{"htodo.dat", a + a}, {SettingsName, "\r\n"}}));

    auto problems = [&](const Files& files) {
        std::vector<std::string> found;
        CheckFiles(files, states, found);
        return found.size();
    };
    EXPECT_EQ(problems({{"htodo.dat", a + b}, {SettingsName, "\r\n"}}), 0u);
    EXPECT_EQ(problems({{"htodo.dat", a + a}, {SettingsName, UserSettings}}), 0u);
    EXPECT_EQ(problems({{"htodo.dat", a}, {"happoint.dat", empty}}), 0u);
    EXPECT_EQ(problems({{"htodo.dat", b + a}}), 1u);                // B where only A was
    EXPECT_EQ(problems({{"htodo.dat", a + b.substr(0, 100)}}), 1u); // a torn record
    EXPECT_EQ(problems({{"htodo.dat", empty + b}}), 1u);            // emptied, never by the run
    EXPECT_EQ(problems({{"happoint.dat", empty + b.substr(0, 9)}}), 1u); // the torn write
    EXPECT_EQ(problems({{SettingsName, "\r\n9\r\n"}}), 1u);
}

} // namespace
