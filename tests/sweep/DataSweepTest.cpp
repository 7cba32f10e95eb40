// The fault-injection sweep of paperlantern-data. Each scenario (a fixture of data files,
// maybe a vdir and a sync state made by a fault-free sync beforehand, input files and a
// command line) is run once without faults, counting its file calls of each kind: its files
// before are the "before" state, its files after the "after" state. Then it is run once for
// each N of each fault form (the Nth open, stat, read, list, link or close failing with EIO,
// the Nth change failing with ENOSPC or EIO, a kill before the Nth change), and each end is
// judged: a run that ends as the fault-free one did must leave "after" exactly; any other end
// is an honest error (exit 1, 2 or 75 and a line on standard error) or the kill; the files
// are then all "before" or all "after", never a mix (a journal left is first finished by the
// next program); and the command retried without faults leaves "after" exactly.
//
// `make test` runs a sample of the N values; with PAPERLANTERN_SWEEP=full (`make sweep`)
// every N is run.
#include "TestHelpers.h"
#include "datatool/DataTool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <csignal>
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
#include <vector>

namespace {

namespace fs = std::filesystem;

// The widths of an appointment page's lines and of a list's or journal page's lines.
constexpr int PageWidth = 49, ListWidth = 54;
constexpr int ListSlots = 16;              // records of a list file, the last never a slot
constexpr std::size_t PhoneSize = 912;     // a phone record
constexpr std::size_t PhoneFieldSize = 81; // a length byte and 80 places
// What check --repair mends: a length byte past its field, a part record at the end.
constexpr char LengthPastField = static_cast<char>(200), TitleLengthPastField = 93;
constexpr std::size_t FragmentSize = 10;
// The data set's identity in every fixture, so that the UIDs of a scenario are its own.
constexpr const char* Identity = "5eed5eed00000000000000000000c0de";
// A run that takes longer than this has hung: the alarm ends it, and it counts as a crash.
constexpr unsigned MostRunSeconds = 120;
// Exit statuses of the data tool (and the lock's), as its --help gives them.
constexpr int ExitDone = 0, ExitFindings = 1, ExitFailed = 2, ExitInUse = 75;

// ---- States --------------------------------------------------------------------------------

// Files by their paths from the run's folder ("data/HPHONE.dat", "vdir/contacts/X.vcf",
// "cards.vcf"): a folder is its path and a slash, with no bytes; a symbolic link its path and
// " ->", holding its target.
using State = std::map<std::string, std::string>;

constexpr const char* DataFolder = "data"; // the data directory, in the run's folder
constexpr const char* JournalPath = "data/.paperlantern-commit"; // a commit's intent journal
constexpr std::string_view LinkMark = " ->"; // after the path of a symbolic link

std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Everything under root.
State TreeOf(const std::string& root) {
    State tree;
    std::error_code failed;
    fs::recursive_directory_iterator it(root, failed), end;
    for (; !failed && it != end; it.increment(failed)) {
        const std::string path = fs::relative(it->path(), root).generic_string();
        if (it->is_symlink())
            tree[path + std::string(LinkMark)] = fs::read_symlink(it->path()).string();
        else if (it->is_directory())
            tree[path + "/"];
        else
            tree[path] = ReadBytes(it->path());
    }
    if (failed) ADD_FAILURE() << "cannot look through " << root << ": " << failed.message();
    return tree;
}

// The state of a tree: its data directory but the backups and the lock, and its vdir.
State StateOf(const State& tree) {
    State state;
    for (const auto& [path, bytes] : tree)
        if ((path.starts_with("data/") || path.starts_with("vdir/")) &&
            !path.starts_with("data/backups/") && path != "data/.paperlantern.lock")
            state[path] = bytes;
    return state;
}

// The state of the files under root.
State StateIn(const std::string& root) {
    return StateOf(TreeOf(root));
}

// The tree written afresh at root, byte for byte.
void PlantTree(const std::string& root, const State& tree) {
    std::error_code ignored;
    fs::remove_all(root, ignored);
    fs::create_directories(root);
    for (const auto& [path, bytes] : tree) {
        const fs::path at = fs::path(root) / path;
        if (path.ends_with('/')) {
            fs::create_directories(at);
        } else if (path.ends_with(LinkMark)) {
            const fs::path link = fs::path(root) / path.substr(0, path.size() - LinkMark.size());
            fs::create_directories(link.parent_path());
            fs::create_symlink(bytes, link);
        } else {
            fs::create_directories(at.parent_path());
            std::ofstream(at, std::ios::binary) << bytes;
        }
    }
}

// A staged copy the file layer makes beside a file: NAME.tmp- and six letters or digits.
bool IsTemporary(const std::string& path) {
    constexpr std::string_view Mark = ".tmp-";
    constexpr std::size_t Letters = 6;
    const std::string name = path.substr(path.rfind('/') + 1);
    if (name.size() <= Mark.size() + Letters) return false;
    const std::string tail = name.substr(name.size() - Letters - Mark.size());
    return tail.compare(0, Mark.size(), Mark) == 0 &&
           std::all_of(tail.begin() + Mark.size(), tail.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
}

// What stays of a state when its temporary files and a commit's journal are set aside.
State Settled(const State& state) {
    State settled;
    for (const auto& [path, bytes] : state)
        if (!IsTemporary(path) && path != JournalPath) settled[path] = bytes;
    return settled;
}

enum class Standing { Before, After, Mix };

// Where a state stands, its temporary files and journal set aside.
Standing StandingOf(const State& now, const State& before, const State& after) {
    const State settled = Settled(now);
    if (settled == Settled(after)) return Standing::After;
    if (settled == Settled(before)) return Standing::Before;
    return Standing::Mix;
}

// Which paths differ, as "data/HPHONE.dat (sizes 4560 and 5472, ...); vdir/x.vcf missing".
std::string Differences(const State& got, const State& wanted) {
    std::string text;
    const auto add = [&](const std::string& item) { text += (text.empty() ? "" : "; ") + item; };
    std::set<std::string> paths;
    for (const auto& [path, bytes] : got) paths.insert(path);
    for (const auto& [path, bytes] : wanted) paths.insert(path);
    for (const std::string& path : paths) {
        const auto g = got.find(path), w = wanted.find(path);
        if (g == got.end())
            add(path + " missing");
        else if (w == wanted.end())
            add(path + " should not be there");
        else if (g->second != w->second)
            add(path + " (" + Difference(g->second, w->second) + ")");
    }
    return text;
}

// Which paths of the state differ from before and which from after, for a mix.
std::string MixText(const State& now, const State& before, const State& after) {
    const State settled = Settled(now);
    return "unlike before: " + Differences(settled, Settled(before)) +
           "\n        unlike after: " + Differences(settled, Settled(after));
}

// ---- Running the data tool -----------------------------------------------------------------

struct End {
    bool Exited = false;
    int ExitCode = -1;
    int Signal = 0;
    std::string Out, Err;
};

std::string EndText(const End& end) {
    return end.Exited ? "exit " + std::to_string(end.ExitCode)
                      : std::string("signal ") + strsignal(end.Signal);
}

bool SanitizerReport(const std::string& errors) {
    return errors.find("Sanitizer") != std::string::npos ||
           errors.find("runtime error:") != std::string::npos;
}

std::vector<std::string> WordsOf(const std::string& line) {
    std::vector<std::string> words;
    std::istringstream in(line);
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

// A scenario's folder: run/ holds the fixture and is where the tool starts (so a path of the
// command line is taken from there); the tool's output and counts are kept beside it.
class Workspace {
  public:
    std::string Run() const { return Base.File("run"); }

    // paperlantern-data --data-dir data COMMAND, with the faults of PAPERLANTERN_FAULT (none
    // when empty), and with counts its file calls by kind.
    End Tool(const std::string& command, const std::string& faults = "",
             std::map<std::string, int>* counts = nullptr) const {
        std::vector<std::string> args = {DATA_BINARY, "--data-dir", DataFolder};
        for (const std::string& word : WordsOf(command)) args.push_back(word);
        std::vector<char*> argv;
        for (std::string& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        const std::string out = Base.File("out.txt"), err = Base.File("err.txt"),
                          countsFile = Base.File("counts.txt");
        std::error_code ignored;
        fs::remove(countsFile, ignored);
        const pid_t child = fork();
        if (child == 0) {
            if (chdir(Run().c_str()) != 0) _exit(126);
            const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (o < 0 || e < 0 || dup2(o, STDOUT_FILENO) < 0 || dup2(e, STDERR_FILENO) < 0)
                _exit(126);
            unsetenv("PAPERLANTERN_DATA");
            if (faults.empty())
                unsetenv("PAPERLANTERN_FAULT");
            else
                setenv("PAPERLANTERN_FAULT", faults.c_str(), 1);
            if (counts != nullptr)
                setenv("PAPERLANTERN_FAULT_COUNTS", countsFile.c_str(), 1);
            else
                unsetenv("PAPERLANTERN_FAULT_COUNTS");
            alarm(MostRunSeconds); // kept through exec: a hung run ends by SIGALRM
            execv(argv[0], argv.data());
            _exit(127);
        }
        End end;
        int status = 0;
        if (child < 0 || waitpid(child, &status, 0) != child) {
            end.Err = "cannot run " DATA_BINARY;
            return end;
        }
        end.Exited = WIFEXITED(status);
        end.ExitCode = end.Exited ? WEXITSTATUS(status) : -1;
        end.Signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
        end.Out = Base.Read("out.txt");
        end.Err = Base.Read("err.txt");
        if (counts != nullptr) {
            counts->clear();
            std::istringstream lines(Base.Read("counts.txt"));
            std::string kind;
            for (int count = 0; lines >> kind >> count;) (*counts)[kind] = count;
        }
        return end;
    }

    void Write(const std::string& path, const std::string& bytes) const {
        const fs::path file = fs::path(Run()) / path;
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << bytes;
    }
    std::string Read(const std::string& path) const { return ReadBytes(fs::path(Run()) / path); }

  private:
    TempDir Base;
};

// ---- The fixtures --------------------------------------------------------------------------

std::string ListOf(const std::vector<std::string>& filled) {
    std::string file;
    for (const std::string& record : filled) file += record;
    return file + EmptyRecords(ListSlots - static_cast<int>(filled.size()));
}

std::string PhoneBook() {
    return PhoneRecordWith({"Smith, Ann", "555-0101", "1 Main St", "Springfield", "IL", "62701"},
                           {"likes tea"}) +
           PhoneRecordWith({"Osmond, Lee", "555-0187"}) +
           PhoneRecordWith({"Hale, Dr", "555-0199", "4 Surgery Lane"}) +
           PhoneRecordWith({"Brown, Bo", "555-0111"}) + PhoneRecordWith({"Cole, Cy", "555-0122"});
}

// Every data file, each holding something, and the data set's identity.
void WriteDataSet(const Workspace& w) {
    w.Write("data/HPHONE.dat", PhoneBook());
    w.Write("data/HAPPOINT.dat", EmptyRecords(2) +
                                     PageWith("1/12/27", {"10:00 Dentist"}, PageWidth) +
                                     PageWith("1/20/27", {"Dinner at eight"}, PageWidth));
    w.Write("data/HREMIND.DAT", ListOf({PageWith("02/14 - Flowers", {"Order early"}, ListWidth),
                                        PageWith("03/17 - Insurance", {}, ListWidth)}));
    w.Write("data/HTODO.DAT", ListOf({PageWith("Paint the fence", {"Buy primer"}, ListWidth),
                                      PageWith("Renew passport", {"Photos"}, ListWidth)}));
    w.Write("data/HJOURNAL.DAT", PageWith("", {"Monday. Rain all day."}, ListWidth) +
                                     PageWith("", {"Tuesday. Sun at last."}, ListWidth));
    w.Write("data/HFACTS.DAT", ListOf({PageWith("Blood group A", {"Donor card"}, ListWidth)}));
    w.Write("data/Hnote.dat", NoteRecordWith("", "Buy bread and milk"));
    w.Write("data/HPHNOTE.DAT", NoteRecordWith("", "Call the plumber"));
    w.Write("data/dezo.cfg", ConfigWithDisplayOption(4));
    w.Write("data/.paperlantern-id", std::string(Identity) + "\n");
}

std::string Calendar(const std::string& components) {
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//sweep//EN\r\n" + components +
           "END:VCALENDAR\r\n";
}

// A fault-free command of a fixture's making; false (with a failure) when it did not end well.
bool Prepared(const Workspace& w, const std::string& command) {
    const End end = w.Tool(command);
    if (end.Exited && end.ExitCode == ExitDone) return true;
    ADD_FAILURE() << "preparing the fixture: " << command << " ended with " << EndText(end) << "\n"
                  << end.Out << end.Err;
    return false;
}

// The data set and a vdir synced once: sync-out, then sync-in of the same folder, as after a
// sync with nothing changed on the server.
bool SyncedOnce(const Workspace& w) {
    WriteDataSet(w);
    return Prepared(w, "sync-out vdir") && Prepared(w, "sync-in vdir");
}

std::string ContactFile(int record) {
    return std::string("vdir/contacts/") + Identity + "-phone-" + std::to_string(record) + ".vcf";
}

// One text of a file replaced by another; a failure when it is not there.
void Replace(const Workspace& w, const std::string& path, const std::string& from,
             const std::string& to) {
    std::string bytes = w.Read(path);
    const std::size_t at = bytes.find(from);
    if (at == std::string::npos) {
        ADD_FAILURE() << "preparing the fixture: no \"" << from << "\" in " << path;
        return;
    }
    w.Write(path, bytes.replace(at, from.size(), to));
}

// Three cards: two new people, and a card of one of our own entries with a new number.
void ImportVCardFixture(const Workspace& w) {
    WriteDataSet(w);
    w.Write("cards.vcf", "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Carl Jones\r\nTEL:555-0133\r\n"
                         "END:VCARD\r\n"
                         "BEGIN:VCARD\r\nVERSION:4.0\r\nUID:" +
                             std::string(Identity) +
                             "-phone-1\r\nFN:Osmond\\, Lee\r\nTEL:555-0190\r\nEND:VCARD\r\n"
                             "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Dora Lane\r\nTEL:555-0144\r\n"
                             "ADR:;;2 Oak Road;Dover;;;\r\nEND:VCARD\r\n");
}

// An event on a day without a page, a yearly event, a to-do and a journal entry: four files.
void ImportICalendarFixture(const Workspace& w) {
    WriteDataSet(w);
    w.Write("events.ics",
            Calendar("BEGIN:VEVENT\r\nUID:lunch@sweep\r\nDTSTART;VALUE=DATE:20270203\r\n"
                     "SUMMARY:Lunch with Bea\r\nEND:VEVENT\r\n"
                     "BEGIN:VEVENT\r\nUID:birthday@sweep\r\nDTSTART;VALUE=DATE:20000611\r\n"
                     "RRULE:FREQ=YEARLY\r\nSUMMARY:Lee's birthday\r\nEND:VEVENT\r\n"
                     "BEGIN:VTODO\r\nUID:tap@sweep\r\nSUMMARY:Fix the tap\r\nEND:VTODO\r\n"
                     "BEGIN:VJOURNAL\r\nUID:snow@sweep\r\nDTSTART;VALUE=DATE:20270104\r\n"
                     "SUMMARY:Snow\r\nDESCRIPTION:Snow all day.\r\nEND:VJOURNAL\r\n"));
}

// An address book as Google exports it.
void ImportCsvFixture(const Workspace& w) {
    WriteDataSet(w);
    w.Write("contacts.csv",
            "Name,Given Name,Family Name,Phone 1 - Type,Phone 1 - Value,Address 1 - Type,"
            "Address 1 - Street,Address 1 - City,Address 1 - Postal Code\r\n"
            "Eve Park,Eve,Park,Mobile,555-0155,Home,3 Pine Way,Leeds,LS1 4AP\r\n"
            "Finn Gray,Finn,Gray,Work,555-0166,,,,\r\n"
            "Gail Moss,Gail,Moss,Home,555-0177,Home,9 Quay St,York,YO1 7EP\r\n");
}

// Two events on the days of the two pages there are: each taken into its page.
void ImportOntoPagesFixture(const Workspace& w) {
    WriteDataSet(w);
    w.Write("more.ics", Calendar("BEGIN:VEVENT\r\nUID:xray@sweep\r\nDTSTART;VALUE=DATE:20270112\r\n"
                                 "SUMMARY:Bring the X-rays\r\nEND:VEVENT\r\n"
                                 "BEGIN:VEVENT\r\nUID:table@sweep\r\nDTSTART:20270120T193000\r\n"
                                 "SUMMARY:Book a table\r\nEND:VEVENT\r\n"));
}

// A phone book ending in a fragment, with a PHONE length past its field, and an appointment
// file whose first Title length is past 80.
void CheckRepairFixture(const Workspace& w) {
    WriteDataSet(w);
    std::string phone = PhoneBook();
    phone[2 * PhoneSize + PhoneFieldSize] = LengthPastField; // Hale's PHONE
    w.Write("data/HPHONE.dat", phone + std::string(FragmentSize, 'x'));
    std::string pages = w.Read("data/HAPPOINT.dat");
    pages[0] = TitleLengthPastField;
    w.Write("data/HAPPOINT.dat", pages);
}

// Synced once; then in the organiser an entry added, one changed, one deleted.
void SyncOutFixture(const Workspace& w) {
    if (!SyncedOnce(w)) return;
    std::string phone = w.Read("data/HPHONE.dat");
    phone.replace(2 * PhoneSize, PhoneSize,
                  PhoneRecordWith({"Hale, Dr", "555-0200", "4 Surgery Lane"}));
    phone.replace(3 * PhoneSize, PhoneSize, std::string(PhoneSize, '\0')); // Brown deleted
    w.Write("data/HPHONE.dat", phone + PhoneRecordWith({"Newman, Ray", "555-0100"}));
}

// Synced once; then in the vdir a card added, one changed, one removed.
void SyncInFixture(const Workspace& w) {
    if (!SyncedOnce(w)) return;
    w.Write("vdir/contacts/ivy@sweep.vcf", "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:ivy@sweep\r\n"
                                           "FN:Ivy Stone\r\nTEL:555-0188\r\nEND:VCARD\r\n");
    Replace(w, ContactFile(1), "555-0187", "555-0189");
    std::error_code failed;
    if (!fs::remove(fs::path(w.Run()) / ContactFile(4), failed))
        ADD_FAILURE() << "preparing the fixture: no " << ContactFile(4);
}

// What a fixture's making leaves that no user's directory needs: the day's snapshot (each run
// makes its own, so a run does the same on any day) and the lock.
State FixtureOf(const State& tree) {
    State fixture;
    for (const auto& [path, bytes] : tree)
        if (!path.starts_with("data/backups/") && path != "data/.paperlantern.lock")
            fixture[path] = bytes;
    return fixture;
}

struct Scenario {
    std::string Name;
    void (*Prepare)(const Workspace&); // the fixture, written in the run's folder
    std::string Command;               // after --data-dir data
    std::string Says;                  // what the fault-free run's report holds
    int Status = ExitDone;             // the fault-free run's exit status
    // A second run adds its items again: a retry after a run whose import landed is the
    // user's own new import, so it is not made (and is counted).
    bool Imports = false;
};

void PrintTo(const Scenario& scenario, std::ostream* out) {
    *out << scenario.Name;
}

const std::vector<Scenario>& Scenarios() {
    static const std::vector<Scenario> scenarios = {
        {.Name = "ImportVCard",
         .Prepare = ImportVCardFixture,
         .Command = "import cards.vcf",
         .Says = "2 added, 1 updated, 0 left out",
         .Imports = true},
        {.Name = "ImportICalendar",
         .Prepare = ImportICalendarFixture,
         .Command = "import events.ics",
         .Says = "4 added, 0 updated, 0 left out",
         .Imports = true},
        {.Name = "ImportCsv",
         .Prepare = ImportCsvFixture,
         .Command = "import contacts.csv",
         .Says = "3 added, 0 updated, 0 left out",
         .Imports = true},
        {.Name = "ImportOntoPages",
         .Prepare = ImportOntoPagesFixture,
         .Command = "import more.ics",
         .Says = "2 added, 0 updated, 0 left out",
         .Imports = true},
        {.Name = "CheckRepair",
         .Prepare = CheckRepairFixture,
         .Command = "check --repair",
         .Says = "backups of the repaired files"},
        {.Name = "SyncOut",
         .Prepare = SyncOutFixture,
         .Command = "sync-out vdir",
         .Says = "sync-out: 2 written, 1 removed, 0 conflicts"},
        {.Name = "SyncIn",
         .Prepare = SyncInFixture,
         .Command = "sync-in vdir",
         .Says = "sync-in: 1 added, 1 updated, 0 left out, 0 conflicts"},
    };
    return scenarios;
}

// The program a user runs next, which finishes or rolls back a commit a stopped run left.
const std::string NextProgram = "check";

// ---- Fault forms ---------------------------------------------------------------------------

struct Form {
    const char* Kind;  // as PAPERLANTERN_FAULT and the counts name it
    const char* Error; // "" for the kill
};
// Every kind with the error it meets in the world, a change with both, and the kill.
constexpr Form Forms[] = {{"open", "eio"},  {"stat", "eio"},     {"read", "eio"},
                          {"list", "eio"},  {"link", "eio"},     {"close", "eio"},
                          {"write", "eio"}, {"write", "enospc"}, {"kill", ""}};

bool IsKill(const Form& form) {
    return std::string(form.Kind) == "kill";
}

std::string FaultOf(const Form& form, int n) {
    std::string fault = std::string(form.Kind) + " " + std::to_string(n);
    if (*form.Error != '\0') fault += std::string(" ") + form.Error;
    return fault;
}

// The N of a form whose kind the fault-free run called count times: all of 1 to count + 1 in
// the full form (the last must not strike); in the short form the first three, the last three
// and four spread between.
std::vector<int> Sample(int count, bool full) {
    constexpr int AtEachEnd = 3, Between = 4;
    const int last = count + 1;
    std::set<int> sample;
    if (full || last <= 2 * AtEachEnd + Between) {
        for (int n = 1; n <= last; ++n) sample.insert(n);
    } else {
        for (int i = 0; i < AtEachEnd; ++i) sample.insert({1 + i, last - i});
        for (int i = 1; i <= Between; ++i) sample.insert(1 + i * (last - 1) / (Between + 1));
    }
    return {sample.begin(), sample.end()};
}

bool FullSweep() {
    const char* mode = std::getenv("PAPERLANTERN_SWEEP");
    return mode != nullptr && std::string(mode) == "full";
}

// The text with each line indented under a report's line.
std::string Indented(const std::string& text) {
    std::string out;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) out += "        " + line + "\n";
    return out;
}

// ---- The rules -----------------------------------------------------------------------------

// How a faulted run ended, by the rules: as the fault-free run (its files must then be "after"
// exactly), by the kill, by an honest error, or otherwise (a crash or a dishonest end).
enum class Ending { AsFaultFree, Killed, HonestError, Dishonest, Crash };

Ending EndingOf(const End& end, bool killForm, int faultFreeStatus) {
    if (SanitizerReport(end.Err)) return Ending::Crash;
    if (!end.Exited) return killForm && end.Signal == SIGKILL ? Ending::Killed : Ending::Crash;
    if (end.ExitCode == ExitDone || end.ExitCode == faultFreeStatus) return Ending::AsFaultFree;
    const bool errorStatus =
        end.ExitCode == ExitFindings || end.ExitCode == ExitFailed || end.ExitCode == ExitInUse;
    const bool saidWhy = end.Err.find('\n') != std::string::npos;
    return errorStatus && saidWhy ? Ending::HonestError : Ending::Dishonest;
}

// What the files right after a run break of the rules of its ending; a mix is judged later,
// after the next program.
std::vector<std::string> EndProblems(const End& end, Ending ending, const State& now,
                                     const State& before, const State& after) {
    std::vector<std::string> problems;
    switch (ending) {
    case Ending::AsFaultFree:
        if (now != after)
            problems.push_back("ended with " + EndText(end) +
                               " as the fault-free run did, but its files are not that run's: " +
                               Differences(now, after));
        break;
    case Ending::Crash:
        problems.push_back(SanitizerReport(end.Err) ? "a sanitizer report on standard error"
                                                    : "ended by " + EndText(end));
        break;
    case Ending::Dishonest:
        problems.push_back(
            "ended with " + EndText(end) +
            (end.Err.empty() ? " and said nothing on standard error" : ", no status of an error"));
        break;
    case Ending::HonestError:
        // Said, so the user takes it at its word.
        if (end.Err.find("nothing was changed") != std::string::npos &&
            (now.count(JournalPath) != 0 || Settled(now) != Settled(before)))
            problems.push_back(
                "said nothing was changed, but: " + Differences(Settled(now), Settled(before)) +
                (now.count(JournalPath) != 0 ? " (a commit's journal is left)" : ""));
        break;
    case Ending::Killed: break;
    }
    return problems;
}

// A retry without faults must leave "after" exactly, no temporary file or journal with it,
// and end as the fault-free run did.
std::vector<std::string> RetryProblems(const End& end, const State& now, const State& after,
                                       int faultFreeStatus) {
    std::vector<std::string> problems;
    if (!end.Exited || end.ExitCode != faultFreeStatus || SanitizerReport(end.Err))
        problems.push_back("the retry ended with " + EndText(end) + ", the fault-free run with " +
                           std::to_string(faultFreeStatus) + ":\n" + Indented(end.Out + end.Err));
    if (now != after) problems.push_back("after the retry: " + Differences(now, after));
    return problems;
}

// ---- The sweep -----------------------------------------------------------------------------

struct Baseline {
    State Tree;   // the fixture: everything in the run's folder
    State Before; // its state
    State After;  // the fault-free run's
    End Run;
    std::map<std::string, int> Counts;
};

struct Figures {
    int Runs = 0;
    std::map<std::string, int> Ends; // by how the run ended
    int HonestErrors = 0;
    int Kills = 0;
    int NextStarts = 0; // the next program, after a kill or a journal left
    int Retries = 0;
    int Doubles = 0; // an import that landed though its run did not end well: no retry
    int Mixes = 0, Losses = 0, Crashes = 0;
    std::vector<std::string> Failures; // a report each, with where the run is kept
    std::vector<std::string> Summary;  // a line each: the fault, the end, the first problem
};

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

std::string ShellQuoted(const std::string& text) {
    return "'" + Replaced(text, "'", "'\\''") + "'";
}

// Failing runs an earlier sweep kept for the scenario, which this one keeps again if they
// still fail.
std::string KeptPrefix(const Scenario& scenario) {
    return "data-" + scenario.Name + "-";
}

void ForgetKeptFailures(const Scenario& scenario) {
    std::error_code ignored;
    if (!fs::is_directory(SWEEP_FAILURES_DIR, ignored)) return;
    for (const auto& entry : fs::directory_iterator(SWEEP_FAILURES_DIR, ignored))
        if (entry.path().filename().string().rfind(KeptPrefix(scenario), 0) == 0)
            fs::remove_all(entry.path(), ignored);
}

class Sweeper {
  public:
    Sweeper(const Scenario& scenario, const Workspace& w, const Baseline& base)
        : Row(scenario), Space(w), Base(base) {}

    // The scenario with the fault, judged; true when it ended as the fault-free run did with
    // its files.
    bool Sweep(const Form& form, int n) {
        const std::string fault = FaultOf(form, n);
        PlantTree(Space.Run(), Base.Tree);
        const End run = Space.Tool(Row.Command, fault);
        const State now = StateIn(Space.Run());
        ++Seen.Runs;
        ++Seen.Ends[EndText(run)];
        const Ending ending = EndingOf(run, IsKill(form), Base.Run.ExitCode);
        std::vector<std::string> problems = EndProblems(run, ending, now, Base.Before, Base.After);
        bool mixed = false;
        std::string steps;
        if (ending == Ending::Killed) ++Seen.Kills;
        if (ending == Ending::HonestError && problems.empty()) ++Seen.HonestErrors;
        if (ending != Ending::AsFaultFree) {
            State settled = now;
            // What a stopped run left is finished, or taken back, by the next program.
            if (!run.Exited || now.count(JournalPath) != 0) {
                ++Seen.NextStarts;
                const End next = Space.Tool(NextProgram);
                steps += NextProgram + " (the next program): " + EndText(next) + "\n";
                if (!next.Exited || next.ExitCode > ExitFindings || SanitizerReport(next.Err))
                    problems.push_back("the next program (" + NextProgram + ") ended with " +
                                       EndText(next) + ": " + next.Err);
                settled = StateIn(Space.Run());
            }
            const Standing standing = StandingOf(settled, Base.Before, Base.After);
            if (standing == Standing::Mix) {
                mixed = true;
                problems.push_back("neither before nor after: " +
                                   MixText(settled, Base.Before, Base.After));
            }
            if (Row.Imports && standing == Standing::After) {
                ++Seen.Doubles;
                steps += "the import landed: no retry\n";
            } else {
                ++Seen.Retries;
                const End retry = Space.Tool(Row.Command);
                steps += "the retry: " + EndText(retry) + "\n";
                for (const std::string& problem :
                     RetryProblems(retry, StateIn(Space.Run()), Base.After, Base.Run.ExitCode))
                    problems.push_back(problem);
            }
        }
        if (!problems.empty()) {
            if (ending == Ending::Crash)
                ++Seen.Crashes;
            else if (mixed)
                ++Seen.Mixes;
            else
                ++Seen.Losses;
            Report(fault, run, problems, steps);
        }
        return ending == Ending::AsFaultFree && run.ExitCode == Base.Run.ExitCode &&
               now == Base.After;
    }

    Figures Seen;

  private:
    void Report(const std::string& fault, const End& run, const std::vector<std::string>& problems,
                const std::string& steps) {
        std::string text =
            Row.Name + ", PAPERLANTERN_FAULT=\"" + fault + "\" (" + EndText(run) + "):\n";
        for (const std::string& problem : problems) text += "    " + problem + "\n";
        if (!run.Out.empty()) text += "    stdout:\n" + Indented(run.Out);
        if (!run.Err.empty()) text += "    stderr:\n" + Indented(run.Err.substr(0, 2000));
        if (!steps.empty()) text += "    then:\n" + Indented(steps);
        const std::string kept = Keep(fault, text);
        text += "    kept in " + kept + "\n";
        Seen.Failures.push_back(text);
        constexpr std::size_t Shown = 120;
        std::string first = problems.front().substr(0, problems.front().find('\n'));
        if (first.size() > Shown) first = first.substr(0, Shown) + "...";
        Seen.Summary.push_back(fault + " (" + EndText(run) + "): " + first);
    }

    // The fixture and the command of a failing run, to run again by hand: `sh run.sh` copies
    // the fixture to work/ and runs the command with the fault there, then `sh run.sh next`
    // and `sh run.sh retry` run the next program and the retry in work/.
    std::string Keep(const std::string& fault, const std::string& report) const {
        std::string name = KeptPrefix(Row) + fault;
        std::replace(name.begin(), name.end(), ' ', '-');
        const fs::path kept = fs::path(SWEEP_FAILURES_DIR) / name;
        std::error_code ignored;
        fs::remove_all(kept, ignored);
        fs::create_directories(kept, ignored);
        // A sync state names its vdir by the path it was made at.
        State tree;
        for (const auto& [path, bytes] : Base.Tree)
            tree[path] = Replaced(bytes, Space.Run() + "/", (kept / "work").string() + "/");
        PlantTree((kept / "fixture").string(), tree);
        const std::string tool = ShellQuoted(DATA_BINARY) + " --data-dir data ";
        std::ofstream(kept / "run.sh", std::ios::binary)
            << "#!/bin/sh\n# " << Row.Name << " with PAPERLANTERN_FAULT=\"" << fault
            << "\"; then `sh run.sh next` (" << NextProgram << ") and `sh run.sh retry` in work/.\n"
            << "cd \"$(dirname \"$0\")\" || exit 2\n"
            << "case \"$1\" in\n"
            << "next) cd work && " << tool << NextProgram << " ;;\n"
            << "retry) cd work && " << tool << Row.Command << " ;;\n"
            << "*) rm -rf work && cp -a fixture work && cd work &&\n"
            << "   PAPERLANTERN_FAULT=" << ShellQuoted(fault) << " " << tool << Row.Command
            << " ;;\n"
            << "esac\n";
        std::ofstream(kept / "report.txt", std::ios::binary) << report;
        return kept.string();
    }

    const Scenario& Row;
    const Workspace& Space;
    const Baseline& Base;
};

std::string FiguresText(const Scenario& scenario, const Figures& f) {
    std::ostringstream out;
    out << "[data sweep] " << scenario.Name << ": " << f.Runs << " runs; ends:";
    for (const auto& [end, count] : f.Ends) out << " " << end << " x" << count << ",";
    out << " honest errors " << f.HonestErrors << "; kills " << f.Kills << ", next starts "
        << f.NextStarts << "; retries " << f.Retries << "; doubles " << f.Doubles << "; mixes "
        << f.Mixes << ", losses " << f.Losses << ", crashes " << f.Crashes << "\n";
    return out.str();
}

class DataFaultSweep : public testing::TestWithParam<Scenario> {};

TEST_P(DataFaultSweep, LeavesBeforeOrAfter) {
    const Scenario& row = GetParam();
    const bool full = FullSweep();
    Workspace space;
    row.Prepare(space);
    ASSERT_FALSE(HasFailure()) << "the fixture could not be made";

    Baseline base;
    base.Tree = FixtureOf(TreeOf(space.Run()));
    base.Before = StateOf(base.Tree);
    PlantTree(space.Run(), base.Tree);
    base.Run = space.Tool(row.Command, "", &base.Counts);
    base.After = StateIn(space.Run());
    ASSERT_TRUE(base.Run.Exited && base.Run.ExitCode == row.Status)
        << "the fault-free run ended with " << EndText(base.Run) << "\n"
        << base.Run.Out << base.Run.Err;
    ASSERT_FALSE(SanitizerReport(base.Run.Err)) << base.Run.Err;
    ASSERT_NE(base.Run.Out.find(row.Says), std::string::npos) << base.Run.Out << base.Run.Err;
    ASSERT_NE(base.Before, base.After) << "the command changes nothing";
    ASSERT_EQ(Settled(base.After), base.After)
        << "the fault-free run leaves a temporary file or a journal";
    ASSERT_GT(base.Counts["write"], 0) << "no counts were written";
    // The rule "after exactly" needs a command that does the same each time.
    PlantTree(space.Run(), base.Tree);
    std::map<std::string, int> again;
    const End second = space.Tool(row.Command, "", &again);
    ASSERT_EQ(second.ExitCode, base.Run.ExitCode);
    ASSERT_EQ(StateIn(space.Run()), base.After) << Differences(StateIn(space.Run()), base.After);
    ASSERT_EQ(again, base.Counts) << "the counts of the fault-free run differ between two runs";

    ForgetKeptFailures(row);
    Sweeper sweeper(row, space, base);
    for (const Form& form : Forms) {
        const int count = base.Counts[form.Kind];
        for (int n : Sample(count, full)) {
            const bool asFaultFree = sweeper.Sweep(form, n);
            if (n > count) {
                EXPECT_TRUE(asFaultFree) << FaultOf(form, n) << " changed the run: the "
                                         << "fault-free run makes " << count << " such calls";
            }
        }
    }
    std::ostringstream counts;
    for (const auto& [kind, count] : base.Counts) counts << " " << kind << " " << count;
    std::cout << "[data sweep] " << row.Name << " (" << (full ? "full" : "short")
              << " form): the fault-free run's calls:" << counts.str() << "\n"
              << FiguresText(row, sweeper.Seen) << std::flush;
    const int failing = sweeper.Seen.Mixes + sweeper.Seen.Losses + sweeper.Seen.Crashes;
    if (failing > 0)
        std::cout << "[data sweep] " << row.Name << ": " << failing << " failing runs"
                  << ", each kept in " SWEEP_FAILURES_DIR "/" << KeptPrefix(row) << "FAULT/:\n";
    for (const std::string& line : sweeper.Seen.Summary) std::cout << "    " << line << "\n";
    std::cout << std::flush;
    std::string failures;
    for (const std::string& failure : sweeper.Seen.Failures) failures += failure;
    EXPECT_EQ(failing, 0) << failures;
}

INSTANTIATE_TEST_SUITE_P(DataSweep, DataFaultSweep, testing::ValuesIn(Scenarios()), CaseName());

// ---- The rules themselves, on states made by hand ----------------------------------------

TEST(DataSweepChecks, AStateIsTheDataDirectoryButItsBackupsAndLockAndTheVdir) {
    Workspace w;
    w.Write("data/HPHONE.dat", "phone");
    w.Write("data/.paperlantern-sync", "state");
    w.Write("data/.paperlantern.lock", "");
    w.Write("data/backups/2027-01-04/HPHONE.dat", "old phone");
    w.Write("vdir/contacts/a.vcf", "card");
    w.Write("cards.vcf", "input");
    fs::create_directories(fs::path(w.Run()) / "vdir/tasks");
    fs::create_symlink("../elsewhere", fs::path(w.Run()) / "vdir/calendar");
    const State tree = TreeOf(w.Run());
    const State state = {{"data/", ""},
                         {"data/HPHONE.dat", "phone"},
                         {"data/.paperlantern-sync", "state"},
                         {"vdir/", ""},
                         {"vdir/contacts/", ""},
                         {"vdir/contacts/a.vcf", "card"},
                         {"vdir/tasks/", ""},
                         {"vdir/calendar ->", "../elsewhere"}};
    EXPECT_EQ(StateIn(w.Run()), state);
    EXPECT_EQ(StateOf(tree), state);
    EXPECT_EQ(tree.at("cards.vcf"), "input");
    EXPECT_EQ(tree.at("data/backups/2027-01-04/HPHONE.dat"), "old phone");
    EXPECT_EQ(FixtureOf(tree).count("data/backups/2027-01-04/HPHONE.dat"), 0u);
    EXPECT_EQ(FixtureOf(tree).count("data/.paperlantern.lock"), 0u);
    // Planted again, the tree is the same, byte for byte, link and empty folder included.
    PlantTree(w.Run(), tree);
    EXPECT_EQ(TreeOf(w.Run()), tree);
}

TEST(DataSweepChecks, OnlyTheFileLayersStagedCopiesAreTemporary) {
    const std::pair<const char*, bool> cases[] = {
        {"data/HPHONE.dat.tmp-Ab3dE9", true},
        {"vdir/contacts/x.vcf.tmp-abcdef", true},
        {"data/.paperlantern-sync.tmp-000000", true},
        {"data/HPHONE.dat.tmp-abcde", false},   // five letters
        {"data/HPHONE.dat.tmp-abc_ef", false},  // not a letter
        {"data/HPHONE.dat.tmp-abcdefg", false}, // seven
        {"data/.tmp-abcdef", false},            // no file's name before it
        {"data/HPHONE.dat", false},
        {"data/tmp-abcdef", false},
    };
    for (const auto& [path, temporary] : cases) EXPECT_EQ(IsTemporary(path), temporary) << path;
}

TEST(DataSweepChecks, AStateStandsBeforeOrAfterOnlyWhenEveryFileDoes) {
    const State before = {{"data/HPHONE.dat", "old"}, {"vdir/contacts/a.vcf", "a"}};
    const State after = {{"data/HPHONE.dat", "new"},
                         {"vdir/contacts/a.vcf", "a2"},
                         {"data/.paperlantern-sync", "s"}};
    const auto with = [](State state, const std::string& path, const std::string& bytes) {
        state[path] = bytes;
        return state;
    };
    const auto without = [](State state, const std::string& path) {
        state.erase(path);
        return state;
    };
    const std::pair<State, Standing> cases[] = {
        {before, Standing::Before},
        {after, Standing::After},
        {with(after, "data/HPHONE.dat.tmp-AbCdEf", "half"), Standing::After},
        {with(before, "vdir/contacts/b.vcf.tmp-AbCdEf", "half"), Standing::Before},
        {with(after, JournalPath, "journal"), Standing::After},
        {with(before, "data/HPHONE.dat", "new"), Standing::Mix},    // the data, not the vdir
        {without(after, "data/.paperlantern-sync"), Standing::Mix}, // all but the state
        {with(before, "vdir/contacts/b.vcf", "b"), Standing::Mix},  // a file of its own
        {without(before, "vdir/contacts/a.vcf"), Standing::Mix},    // a file lost
        {with(after, "data/HPHONE.dat", "newer"), Standing::Mix},   // bytes of its own
    };
    for (const auto& [state, standing] : cases)
        EXPECT_EQ(StandingOf(state, before, after), standing) << Differences(state, after);
}

TEST(DataSweepChecks, AnEndIsAsTheFaultFreeRunsOrTheKillOrAnHonestError) {
    const auto exited = [](int code, const std::string& err = "") {
        End end;
        end.Exited = true;
        end.ExitCode = code;
        end.Err = err;
        return end;
    };
    const auto signalled = [](int signal) {
        End end;
        end.Signal = signal;
        return end;
    };
    const std::string said = "paperlantern-data: cannot write the data files\n";
    struct Case {
        End Run;
        bool KillForm;
        int FaultFreeStatus;
        Ending Expected;
    };
    const Case cases[] = {
        {exited(0), false, 0, Ending::AsFaultFree},
        {exited(1), false, 1, Ending::AsFaultFree}, // the fault-free run found problems too
        {exited(1, said), false, 0, Ending::HonestError},
        {exited(2, said), false, 0, Ending::HonestError},
        {exited(75, said), false, 0, Ending::HonestError},
        {exited(2), false, 0, Ending::Dishonest}, // said nothing
        {exited(2, "half a line"), false, 0, Ending::Dishonest},
        {exited(3, said), false, 0, Ending::Dishonest}, // no status of ours
        {exited(127, said), false, 0, Ending::Dishonest},
        {exited(2, "==1==ERROR: AddressSanitizer: heap-use-after-free\n"), false, 0, Ending::Crash},
        {exited(0, "DataSync.cpp:10: runtime error: signed integer overflow\n"), false, 0,
         Ending::Crash},
        {signalled(SIGKILL), true, 0, Ending::Killed},
        {signalled(SIGKILL), false, 0, Ending::Crash}, // no kill was asked for
        {signalled(SIGSEGV), true, 0, Ending::Crash},
        {signalled(SIGALRM), false, 0, Ending::Crash}, // hung
    };
    for (const Case& c : cases)
        EXPECT_EQ(EndingOf(c.Run, c.KillForm, c.FaultFreeStatus), c.Expected)
            << EndText(c.Run) << " " << c.Run.Err;
}

TEST(DataSweepChecks, AnEndAsTheFaultFreeRunsWantsItsFilesAndNothingChangedMeansSo) {
    const State before = {{"data/HPHONE.dat", "old"}};
    const State after = {{"data/HPHONE.dat", "new"}};
    const State temporary = {{"data/HPHONE.dat", "old"}, {"data/HPHONE.dat.tmp-AbCdEf", "new"}};
    const State journal = {{"data/HPHONE.dat", "old"}, {JournalPath, "journal"}};
    End ok;
    ok.Exited = true;
    ok.ExitCode = 0;
    End refused = ok;
    refused.ExitCode = 2;
    refused.Err = "paperlantern-data: cannot write HPHONE.dat: nothing was changed\n";
    End failed = refused;
    failed.Err = "paperlantern-data: cannot write the data files; the change is finished by "
                 "the next program\n";
    struct Case {
        const End& Run;
        Ending As;
        State Now;
        std::size_t Problems;
    };
    const Case cases[] = {
        {ok, Ending::AsFaultFree, after, 0},
        {ok, Ending::AsFaultFree, before, 1},
        {ok, Ending::AsFaultFree, {{"data/HPHONE.dat", "new"}, {JournalPath, "j"}}, 1},
        {ok, Ending::AsFaultFree, {{"data/HPHONE.dat", "new"}, {"data/x.tmp-AbCdEf", ""}}, 1},
        {refused, Ending::HonestError, before, 0},
        {refused, Ending::HonestError, temporary, 0}, // a copy left is no change
        {refused, Ending::HonestError, after, 1},
        {refused, Ending::HonestError, journal, 1}, // the next program finishes it
        {failed, Ending::HonestError, journal, 0},
        {failed, Ending::HonestError, after, 0}, // judged by the before-or-after rule
    };
    for (const Case& c : cases)
        EXPECT_EQ(EndProblems(c.Run, c.As, c.Now, before, after).size(), c.Problems)
            << c.Run.Err << Differences(c.Now, after);
}

TEST(DataSweepChecks, ARetryLeavesTheFaultFreeRunsFilesAloneAndEndsAsItDid) {
    const State after = {{"data/HPHONE.dat", "new"}, {"vdir/contacts/a.vcf", "a"}};
    End done;
    done.Exited = true;
    done.ExitCode = 0;
    End conflicts = done;
    conflicts.ExitCode = 1;
    const auto with = [&](const std::string& path) {
        State state = after;
        state[path] = "x";
        return state;
    };
    EXPECT_EQ(RetryProblems(done, after, after, 0).size(), 0u);
    EXPECT_EQ(RetryProblems(done, with("vdir/contacts/a.vcf.tmp-AbCdEf"), after, 0).size(), 1u);
    EXPECT_EQ(RetryProblems(done, with(JournalPath), after, 0).size(), 1u);
    EXPECT_EQ(RetryProblems(done, with("vdir/contacts/a-1234abcd.vcf"), after, 0).size(), 1u);
    EXPECT_EQ(RetryProblems(conflicts, after, after, 0).size(), 1u);
    EXPECT_EQ(RetryProblems(conflicts, after, after, 1).size(), 0u);
}

} // namespace
