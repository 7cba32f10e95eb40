// sync-out, sync-in and sync end to end on a vdir, without a server: what a failed call, a
// kill, a lost state, a link or an emptied folder in the vdir leaves of the data files, the
// vdir's files and the state.
#include "DataTool.h"
#include "TestHelpers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <sys/stat.h>
#include <sys/wait.h>

namespace fs = std::filesystem;

namespace {

constexpr int PageWidth = 49, ListWidth = 54; // the lines of a page and of a list slot
constexpr std::size_t PhoneSize = 912;
constexpr int ListRecords = 16;                    // a list file's records
constexpr int DamagedStateByte = 40;               // into the state's first entry
constexpr uintmax_t TooBigItem = 17 * 1024 * 1024; // past the 16 MB an item file may be
constexpr int KilledStatus = 128 + 9;              // the shell's status of a program SIGKILL ended
constexpr mode_t FolderMode = 0700, PipeMode = 0600;
// FNV-1a, the hash a state's last line carries.
constexpr uint64_t FnvBasis = 14695981039346656037ull, FnvPrime = 1099511628211ull;

// Every file under data/ and vdir/ by its path, a link as "-> target"; the lock, the day's
// snapshots and, unless asked for, the temporary files of a write left out.
using Tree = std::map<std::string, std::string>;

bool IsTemporary(const std::string& path) {
    return path.find(".tmp-") != std::string::npos;
}

Tree TreeOf(const TempDir& dir, bool temporaries = false) {
    Tree tree;
    for (const char* top : {"data", "vdir"}) {
        const fs::path root = dir.File(top);
        if (!fs::exists(fs::symlink_status(root))) continue;
        for (auto it = fs::recursive_directory_iterator(root); it != fs::end(it); ++it) {
            const std::string path = fs::relative(it->path(), dir.Path()).string();
            if (path == "data/.paperlantern.lock" || path.rfind("data/backups", 0) == 0 ||
                (!temporaries && IsTemporary(path)))
                continue;
            if (it->is_symlink())
                tree[path] = "-> " + fs::read_symlink(it->path()).string();
            else if (it->is_regular_file())
                tree[path] = dir.Read(path);
            else if (!it->is_directory())
                tree[path] = "(other)";
        }
    }
    return tree;
}

Tree WithoutTemporaries(Tree tree) {
    for (auto it = tree.begin(); it != tree.end();)
        it = IsTemporary(it->first) ? tree.erase(it) : std::next(it);
    return tree;
}

// The paths where two trees differ, for a failure's message.
std::string Changes(const Tree& from, const Tree& to) {
    std::string text;
    for (const auto& [path, bytes] : to)
        if (from.count(path) == 0 || from.at(path) != bytes) text += "  " + path + "\n";
    for (const auto& [path, bytes] : from)
        if (to.count(path) == 0) text += "  gone: " + path + "\n";
    return text;
}

// Two trees alike; where not, the paths where they differ.
::testing::AssertionResult Same(const Tree& got, const Tree& wanted) {
    if (got == wanted) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "differs from what was wanted in:\n"
                                         << Changes(wanted, got);
}

// The state's hash line, as a state written whole ends.
std::string WithEndLine(const std::string& body) {
    uint64_t hash = FnvBasis;
    for (char c : body) {
        hash ^= static_cast<uint8_t>(c);
        hash *= FnvPrime;
    }
    char line[32];
    std::snprintf(line, sizeof line, "end\t%016llx\n", static_cast<unsigned long long>(hash));
    return body + line;
}

std::string WithoutEndLine(const std::string& state) {
    return state.substr(0, state.rfind("end\t"));
}

std::string ListWith(const std::vector<std::string>& slots) {
    std::string file;
    for (const std::string& slot : slots) file += slot;
    return file + EmptyRecords(ListRecords - static_cast<int>(slots.size()));
}

std::string ServerCard(const std::string& uid, const std::string& name, const std::string& tel) {
    return "BEGIN:VCARD\nVERSION:3.0\nUID:" + uid + "\nFN:" + name + "\nN:" + name +
           ";;;;\nTEL:" + tel + "\nEMAIL:" + uid + "@example.org\nEND:VCARD\n";
}

std::string ServerEvent(const std::string& uid, const std::string& summary,
                        const std::string& date) {
    return "BEGIN:VCALENDAR\nVERSION:2.0\nPRODID:-//server//EN\nBEGIN:VEVENT\nUID:" + uid +
           "\nDTSTAMP:20260101T000000Z\nDTSTART;VALUE=DATE:" + date + "\nSUMMARY:" + summary +
           "\nEND:VEVENT\nEND:VCALENDAR\n";
}

std::string ServerTodo(const std::string& uid, const std::string& summary) {
    return "BEGIN:VCALENDAR\nVERSION:2.0\nPRODID:-//server//EN\nBEGIN:VTODO\nUID:" + uid +
           "\nDTSTAMP:20260101T000000Z\nSUMMARY:" + summary + "\nEND:VTODO\nEND:VCALENDAR\n";
}

// The name of the nth record's entry in the phone book.
std::string NameOf(const std::string& book, int n) {
    const std::string entry = RecordOf(book, PhoneSize, n);
    return entry.substr(1, static_cast<unsigned char>(entry[0]));
}

std::vector<std::string> Names(const std::string& book) {
    std::vector<std::string> names;
    for (std::size_t n = 0; n < book.size() / PhoneSize; ++n)
        names.push_back(NameOf(book, static_cast<int>(n)));
    return names;
}

// A data set of five contacts, two dated pages, a reminder and a to-do, synced with a vdir
// that also holds a contact, an event and a to-do from a server in the server's own text
// (line order, LF line ends, a field the phone book has no place for): after two rounds of
// sync-out and sync-in, nothing is left to exchange.
class SyncSafety : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(mkdir(Dir.File("data").c_str(), FolderMode), 0);
        std::string book;
        for (const char* name : {"Ann", "Bob", "Cid", "Dee", "Eve"})
            book += PhoneRecordWith({name, std::string("555-") + name});
        Dir.Write("data/HPHONE.dat", book);
        Dir.Write("data/HAPPOINT.dat",
                  EmptyRecords(1) + PageWith("12/24/26", {"Carols"}, PageWidth) +
                      PageWith("12/31/26", {"Party", "bring wine"}, PageWidth));
        Dir.Write("data/HREMIND.DAT",
                  ListWith({PageWith("03/04 - Mum's birthday", {}, ListWidth)}));
        Dir.Write("data/HTODO.DAT", ListWith({PageWith("Buy milk", {}, ListWidth)}));
        for (const char* folder : {"vdir", "vdir/contacts", "vdir/calendar", "vdir/tasks"})
            ASSERT_EQ(mkdir(Dir.File(folder).c_str(), FolderMode), 0);
        Dir.Write("vdir/contacts/srv-1.vcf", ServerCard("srv-1", "Zoe Server", "+44 20 7946"));
        Dir.Write("vdir/calendar/0b8c.ics", ServerEvent("dentist@server", "Dentist", "20270105"));
        Dir.Write("vdir/tasks/srv-todo.ics", ServerTodo("srv-todo", "Renew passport"));
        for (const char* command : {"sync-out vdir", "sync-in vdir", "sync-out vdir"})
            ASSERT_EQ(Run(command).ExitCode, 0) << command;
        const DataRun last = Run("sync-in vdir");
        ASSERT_EQ(last.Out, "sync-in: 0 added, 0 updated, 0 left out, 0 conflicts\n") << last.Err;
        Steady = TreeOf(Dir);
        ASSERT_EQ(Names(Steady.at("data/HPHONE.dat")),
                  (std::vector<std::string>{"Ann", "Bob", "Cid", "Dee", "Eve", "Zoe Server"}));
        for (const auto& [path, bytes] : Steady)
            if (path.rfind("vdir/contacts/", 0) == 0 &&
                bytes.find("FN:" + std::string("Ann")) != std::string::npos)
                AnnFile = path;
        ASSERT_NE(AnnFile, "");
    }

    DataRun Run(const std::string& words, const std::string& prefix = "") const {
        return RunData(Dir, words, prefix);
    }

    // Makes data/ and vdir/ hold the tree and nothing else.
    void Restore(const Tree& tree) const {
        fs::remove_all(Dir.File("vdir"));
        for (const auto& entry : fs::directory_iterator(Dir.File("data")))
            if (entry.path().filename() != ".paperlantern.lock") fs::remove_all(entry.path());
        for (const auto& [path, bytes] : tree) {
            fs::create_directories(fs::path(Dir.File(path)).parent_path());
            if (bytes.rfind("-> ", 0) == 0)
                fs::create_symlink(bytes.substr(3), Dir.File(path));
            else
                Dir.Write(path, bytes);
        }
        for (const char* folder : {"vdir/contacts", "vdir/calendar", "vdir/tasks"})
            fs::create_directories(Dir.File(folder));
    }

    // Phone entry n with another number, as the organiser's Edit leaves it.
    void ChangePhone(int n, const std::string& phone) const {
        std::string book = Dir.Read("data/HPHONE.dat");
        book.replace(static_cast<std::size_t>(n) * PhoneSize, PhoneSize,
                     PhoneRecordWith({NameOf(book, n), phone}));
        Dir.Write("data/HPHONE.dat", book);
    }

    // Phone entry n emptied, as the organiser's Delete leaves it.
    void FreeEntry(int n) const {
        std::string book = Dir.Read("data/HPHONE.dat");
        book.replace(static_cast<std::size_t>(n) * PhoneSize, PhoneSize, PhoneRecordWith({}));
        Dir.Write("data/HPHONE.dat", book);
    }

    // A file of the vdir as a server would change it: a line changed.
    void ChangeFile(const std::string& path, const std::string& from, const std::string& to) const {
        std::string text = Dir.Read(path);
        ASSERT_NE(text.find(from), std::string::npos) << path;
        text.replace(text.find(from), from.size(), to);
        Dir.Write(path, text);
    }

    TempDir Dir;
    Tree Steady;
    std::string AnnFile; // vdir/contacts/<Ann's UID>.vcf
};

// ---- Faults: a data file or a folder that cannot be read never looks empty ----

struct FaultCase {
    std::string Name;
    const char* Command;
    const char* Kind;
};

class SyncFaults : public SyncSafety, public ::testing::WithParamInterface<FaultCase> {
  protected:
    // Changes for the command to carry over: deleted, changed, and changed on both sides.
    void Pending(const std::string& command) {
        Restore(Steady);
        if (command == "sync-out") {
            ChangePhone(0, "555-0000");
            ChangeFile(AnnFile, "555-Ann", "555-1111");
            ChangePhone(1, "555-2222");
            FreeEntry(3);
        } else {
            ChangePhone(5, "555-3333");
            ChangeFile("vdir/contacts/srv-1.vcf", "+44 20 7946", "+44 20 0000");
            std::string cid;
            for (const auto& [path, bytes] : Steady)
                if (bytes.find("FN:Cid") != std::string::npos) cid = path;
            ASSERT_TRUE(fs::remove(Dir.File(cid)));
            // An event of a day that has its page: taken into the page, its file removed.
            Dir.Write("vdir/calendar/carols.ics",
                      ServerEvent("carols@server", "Candles too", "20261224"));
        }
    }
};

// Each call of the kind made to fail once, in turn (or the program killed before each change):
// the command either does all it does without the fault, or fails with no counts printed and
// leaves everything as it was, or as it would have been, once the next program that opens
// the data directory has finished a commit whose journal is whole. Run again, it then does
// the rest, never anything twice, and leaves no temporary file.
TEST_P(SyncFaults, EitherAllOfItOrNothing) {
    const FaultCase& c = GetParam();
    const std::string command = std::string(c.Command) + " vdir";
    Pending(c.Command);
    const Tree before = TreeOf(Dir);
    const DataRun clean = Run(command, "PAPERLANTERN_FAULT_COUNTS=counts.txt");
    ASSERT_NE(clean.ExitCode, 2) << clean.Err;
    const Tree after = TreeOf(Dir, true);
    ASSERT_FALSE(before == after) << "the command has something to do";
    EXPECT_EQ(Run(command).ExitCode, 0) << "a second run right after changes nothing";
    EXPECT_TRUE(Same(TreeOf(Dir, true), after));
    const std::string counts = Dir.Read("counts.txt");
    const std::size_t at = counts.find(std::string(c.Kind) + " ");
    ASSERT_NE(at, std::string::npos) << counts;
    const int calls = std::atoi(counts.c_str() + at + std::strlen(c.Kind) + 1);
    ASSERT_GT(calls, 0);
    for (int n = 1; n <= calls + 1; ++n) {
        SCOPED_TRACE(c.Name + " " + std::to_string(n));
        Pending(c.Command);
        const DataRun run = Run(command, "PAPERLANTERN_FAULT='" + std::string(c.Kind) + " " +
                                             std::to_string(n) + "'");
        if (run.ExitCode == 0 || run.ExitCode == 1) {
            EXPECT_EQ(run.ExitCode, clean.ExitCode) << run.Out << run.Err;
            EXPECT_TRUE(Same(TreeOf(Dir, true), after)) << run.Err;
            continue;
        }
        // A kill ends the program with its signal; anything else says it failed.
        EXPECT_TRUE(c.Kind == std::string("kill") ? run.ExitCode == KilledStatus
                                                  : run.ExitCode == 2 || run.ExitCode == 75)
            << run.ExitCode << run.Out << run.Err;
        EXPECT_EQ(run.Out.find(std::string(c.Command) + ":"), std::string::npos) << run.Out;
        (void)Run("today"); // finishes a commit whose journal is whole
        const Tree landed = TreeOf(Dir);
        EXPECT_TRUE(landed == before || landed == WithoutTemporaries(after))
            << "neither before nor after:\nfrom before:\n"
            << Changes(before, landed) << "from after:\n"
            << Changes(WithoutTemporaries(after), landed) << run.Err;
        // Run again: the change made once, never twice, and nothing of the killed run left.
        const DataRun again = Run(command);
        EXPECT_EQ(again.ExitCode, landed == before ? clean.ExitCode : 0) << again.Err;
        EXPECT_TRUE(Same(TreeOf(Dir, true), after)) << again.Err;
    }
}

std::vector<FaultCase> FaultCases() {
    std::vector<FaultCase> cases;
    for (const char* command : {"sync-out", "sync-in"})
        for (const char* kind : {"open", "stat", "read", "list", "link", "write", "kill"}) {
            std::string name = std::string(command) + "_" + kind;
            name.erase(std::remove(name.begin(), name.end(), '-'), name.end());
            cases.push_back({name, command, kind});
        }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(EveryCall, SyncFaults, ::testing::ValuesIn(FaultCases()), CaseName());

// ---- A state lost, damaged or of another vdir: the files paired again, never doubled ----

struct StateCase {
    std::string Name;
    void (*Damage)(const TempDir& dir);
    const char* Vdir; // the path the commands are given
    const char* Says; // in the first report; empty for nothing to say
};

void Rehashed(const TempDir& dir, const std::string& from, const std::string& to) {
    std::string body = WithoutEndLine(dir.Read("data/.paperlantern-sync"));
    const std::size_t at = body.find(from);
    ASSERT_NE(at, std::string::npos) << body;
    body.replace(at, from.size(), to);
    dir.Write("data/.paperlantern-sync", WithEndLine(body));
}

const StateCase StateCases[] = {
    {"Deleted", [](const TempDir& dir) { fs::remove(dir.File("data/.paperlantern-sync")); }, "vdir",
     ""},
    {"CutShort",
     [](const TempDir& dir) {
         const std::string state = dir.Read("data/.paperlantern-sync");
         dir.Write("data/.paperlantern-sync", state.substr(0, state.size() / 2));
     },
     "vdir", "is damaged or cut short"},
    {"OneByteChanged",
     [](const TempDir& dir) {
         std::string state = dir.Read("data/.paperlantern-sync");
         state[state.find('\n') + DamagedStateByte] ^= 1;
         dir.Write("data/.paperlantern-sync", state);
     },
     "vdir", "is damaged or cut short"},
    {"WithoutItsEndLine",
     [](const TempDir& dir) {
         dir.Write("data/.paperlantern-sync", WithoutEndLine(dir.Read("data/.paperlantern-sync")));
     },
     "vdir", "is damaged or cut short"},
    {"OfAnotherVdir",
     [](const TempDir& dir) { Rehashed(dir, "\t" + dir.Path() + "/vdir\n", "\t/elsewhere\n"); },
     "vdir", "is the state of another vdir, /elsewhere"},
    {"OfAnOlderVersion",
     [](const TempDir& dir) {
         std::string state = WithoutEndLine(dir.Read("data/.paperlantern-sync"));
         state.replace(0, state.find('\t'), "paperlantern-sync 1");
         dir.Write("data/.paperlantern-sync", state);
     },
     "vdir", "was written by an older version"},
    {"AFileNameOutOfItsFolder",
     [](const TempDir& dir) {
         Rehashed(dir, "\tcontacts/srv-1.vcf", "\tcontacts/../../srv-1.vcf");
     },
     "vdir", "1 damaged entries dropped"},
    {"ReachedThroughALink",
     [](const TempDir& dir) { fs::create_directory_symlink("vdir", dir.File("link")); }, "link",
     ""},
};

class SyncState : public SyncSafety, public ::testing::WithParamInterface<StateCase> {};

// A round of sync-in and sync-out changes nothing but the state, and a second round nothing
// at all: every file is paired with the record it came from, the server's text too.
TEST_P(SyncState, PairsTheFilesAgainInsteadOfDoublingThem) {
    const StateCase& c = GetParam();
    c.Damage(Dir);
    const std::string in = std::string("sync-in ") + c.Vdir,
                      out = std::string("sync-out ") + c.Vdir;
    const DataRun first = Run(in);
    EXPECT_EQ(first.ExitCode, 0) << first.Out << first.Err;
    if (*c.Says != '\0') {
        EXPECT_NE(first.Out.find(c.Says), std::string::npos) << first.Out;
    }
    EXPECT_NE(first.Out.find("0 added, 0 updated, 0 left out, 0 conflicts"), std::string::npos)
        << first.Out;
    const DataRun second = Run(out);
    EXPECT_EQ(second.Out.substr(second.Out.find("sync-out:")),
              "sync-out: 0 written, 0 removed, 0 conflicts, 0 left alone\n")
        << second.Out << second.Err;
    Tree now = TreeOf(Dir), steady = Steady;
    now.erase("data/.paperlantern-sync");
    steady.erase("data/.paperlantern-sync");
    EXPECT_TRUE(Same(now, steady));
    const Tree round = TreeOf(Dir);
    EXPECT_EQ(Run(in).Out, "sync-in: 0 added, 0 updated, 0 left out, 0 conflicts\n");
    EXPECT_EQ(Run(out).Out, "sync-out: 0 written, 0 removed, 0 conflicts, 0 left alone\n");
    EXPECT_TRUE(Same(TreeOf(Dir), round));
    EXPECT_FALSE(fs::exists(Dir.File("srv-1.vcf")));
}

INSTANTIATE_TEST_SUITE_P(Lost, SyncState, ::testing::ValuesIn(StateCases), CaseName());

// With the state lost, a file of ours whose record changed since is a change on both sides:
// the organiser's version kept, the file's added beside it, and every other item left single.
TEST_F(SyncSafety, APairWhoseSidesDifferIsAConflict) {
    fs::remove(Dir.File("data/.paperlantern-sync"));
    ChangeFile(AnnFile, "555-Ann", "555-1111");
    const DataRun run = Run("sync-in vdir");
    EXPECT_EQ(run.ExitCode, 1) << run.Err;
    EXPECT_NE(run.Out.find("changed on the server and in the organiser"), std::string::npos)
        << run.Out;
    EXPECT_EQ(Names(Dir.Read("data/HPHONE.dat")),
              (std::vector<std::string>{"Ann", "Bob", "Cid", "Dee", "Eve", "Zoe Server", "Ann"}));
    EXPECT_EQ(RecordOf(Dir.Read("data/HPHONE.dat"), PhoneSize, 0),
              PhoneRecordWith({"Ann", "555-Ann"}));
    EXPECT_EQ(Run("sync-out vdir").ExitCode, 0);
    const Tree round = TreeOf(Dir);
    EXPECT_EQ(Run("sync-in vdir").Out, "sync-in: 0 added, 0 updated, 0 left out, 0 conflicts\n");
    EXPECT_TRUE(Same(TreeOf(Dir), round));
}

// ---- Nothing outside the vdir's folders ----

struct EntryCase {
    std::string Name;
    void (*Make)(const std::string& path, const TempDir& dir);
    const char* Says;
};

const EntryCase EntryCases[] = {
    {"ALinkToAFileElsewhere",
     [](const std::string& path, const TempDir& dir) {
         fs::create_symlink(dir.File("outside.vcf"), path);
     },
     "is a symbolic link; left alone"},
    {"ALinkThatLeadsNowhere",
     [](const std::string& path, const TempDir&) { fs::create_symlink("/nowhere", path); },
     "is a symbolic link; left alone"},
    {"ANamedPipe",
     [](const std::string& path, const TempDir&) { ASSERT_EQ(mkfifo(path.c_str(), PipeMode), 0); },
     "is not a regular file; left alone"},
    {"AFolder", [](const std::string& path, const TempDir&) { fs::create_directory(path); },
     "is not a regular file; left alone"},
    {"TooBig",
     [](const std::string& path, const TempDir& dir) {
         dir.Write(fs::relative(path, dir.Path()).string(), "");
         fs::resize_file(path, TooBigItem); // a hole: no disk taken
     },
     "is too big for an item"},
    {"NoItemInIt",
     [](const std::string& path, const TempDir& dir) {
         dir.Write(fs::relative(path, dir.Path()).string(), "BEGIN:VCARD\nEND:");
     },
     "holds no vCard; left alone"},
};

class SyncEntry : public SyncSafety, public ::testing::WithParamInterface<EntryCase> {};

// Ann's file replaced by something that is no item file of ours, and Ann changed in the
// organiser: sync-out never writes it or through it, sync-in never reads it, and Ann is never
// taken for deleted; both say so and exit 1.
TEST_P(SyncEntry, IsLeftAloneAndNeverTakenForDeleted) {
    const EntryCase& c = GetParam();
    const std::string outside = ServerCard("outside", "Mallory", "666");
    Dir.Write("outside.vcf", outside);
    ASSERT_TRUE(fs::remove(Dir.File(AnnFile)));
    c.Make(Dir.File(AnnFile), Dir);
    // A new entry of the same kind beside it: never read either.
    c.Make(Dir.File("vdir/contacts/new.vcf"), Dir);
    ChangePhone(0, "555-0000");
    const std::string book = Dir.Read("data/HPHONE.dat");
    const Tree before = TreeOf(Dir);
    for (const char* command : {"sync-out vdir", "sync-in vdir"}) {
        SCOPED_TRACE(command);
        const DataRun run = Run(command);
        EXPECT_EQ(run.ExitCode, 1) << run.Out << run.Err;
        EXPECT_NE(run.Out.find(AnnFile.substr(5) + " " + c.Says), std::string::npos) << run.Out;
        EXPECT_NE(run.Out.find("contacts/new.vcf " + std::string(c.Says)), std::string::npos);
        EXPECT_EQ(Dir.Read("outside.vcf"), outside);
        EXPECT_EQ(Dir.Read("data/HPHONE.dat"), book);
        Tree now = TreeOf(Dir);
        now.erase("data/.paperlantern-sync");
        Tree was = before;
        was.erase("data/.paperlantern-sync");
        EXPECT_TRUE(Same(now, was));
    }
    EXPECT_NE(Run("sync-in vdir").Out.find("2 left out"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(InTheVdir, SyncEntry, ::testing::ValuesIn(EntryCases), CaseName());

// A collection that is a link to a folder elsewhere is never read or written through.
TEST_F(SyncSafety, ACollectionThatIsALinkIsRefused) {
    fs::rename(Dir.File("vdir/contacts"), Dir.File("elsewhere"));
    fs::create_directory_symlink(Dir.File("elsewhere"), Dir.File("vdir/contacts"));
    ChangePhone(0, "555-0000");
    const Tree before = TreeOf(Dir);
    std::map<std::string, std::string> elsewhere;
    for (const auto& entry : fs::directory_iterator(Dir.File("elsewhere")))
        elsewhere[entry.path().filename()] =
            Dir.Read("elsewhere/" + entry.path().filename().string());
    for (const char* command : {"sync-out vdir", "sync-in vdir"}) {
        const DataRun run = Run(command);
        EXPECT_EQ(run.ExitCode, 2) << command;
        EXPECT_NE(run.Err.find("/vdir/contacts is a symbolic link"), std::string::npos) << run.Err;
        EXPECT_EQ(run.Out, "");
        EXPECT_TRUE(Same(TreeOf(Dir), before));
    }
    for (const auto& [name, bytes] : elsewhere) EXPECT_EQ(Dir.Read("elsewhere/" + name), bytes);
}

// The state names a file out of its folder, where the organiser's version of an item the
// server removed would go back: it is never written there.
TEST_F(SyncSafety, AStateNeverWritesOutOfTheVdir) {
    const std::string ann = AnnFile.substr(5);
    Rehashed(Dir, "\t" + ann + "\n", "\tcontacts/../../outside.vcf\n");
    ASSERT_TRUE(fs::remove(Dir.File(AnnFile)));
    ChangePhone(0, "555-0000");
    for (const char* command : {"sync-in vdir", "sync-out vdir"})
        EXPECT_EQ(Run(command).ExitCode, 0) << command;
    EXPECT_FALSE(fs::exists(Dir.File("outside.vcf")));
    EXPECT_NE(Dir.Read(AnnFile).find("TEL:555-0000"), std::string::npos);
    EXPECT_EQ(Names(Dir.Read("data/HPHONE.dat")).size(), 6u);
}

// ---- An emptied collection empties the organiser only when the user says so ----

struct EmptiedCase {
    std::string Name;
    void (*Empty)(const TempDir& dir);
    const char* Says;
    const char* Forced; // the options that empty what it held in the organiser
};

const EmptiedCase EmptiedCases[] = {
    {"Missing", [](const TempDir& dir) { fs::remove_all(dir.File("vdir/contacts")); },
     "/vdir/contacts is not there", "--force-delete contacts"},
    {"Emptied",
     [](const TempDir& dir) {
         for (const auto& entry : fs::directory_iterator(dir.File("vdir/contacts")))
             fs::remove(entry.path());
     },
     "/vdir/contacts holds none of the 6 items the last sync left there",
     "--force-delete contacts"},
    {"EmptiedButForANewOne",
     [](const TempDir& dir) {
         for (const auto& entry : fs::directory_iterator(dir.File("vdir/contacts")))
             fs::remove(entry.path());
         dir.Write("vdir/contacts/new.vcf", ServerCard("new", "New", "1"));
     },
     "/vdir/contacts holds none of the 6 items the last sync left there",
     "--force-delete contacts"},
    {"TheWholeVdirMissing", [](const TempDir& dir) { fs::remove_all(dir.File("vdir")); },
     "/vdir/contacts is not there",
     "--force-delete contacts --force-delete calendar --force-delete tasks"},
};

class SyncEmptied : public SyncSafety, public ::testing::WithParamInterface<EmptiedCase> {};

TEST_P(SyncEmptied, IsRefusedUnlessForceDeleteNamesIt) {
    const EmptiedCase& c = GetParam();
    c.Empty(Dir);
    const Tree before = TreeOf(Dir);
    DataRun run = Run("sync-in vdir");
    EXPECT_EQ(run.ExitCode, 2);
    EXPECT_NE(run.Err.find(std::string(c.Says) +
                           ": nothing was changed; sync-in --force-delete contacts"),
              std::string::npos)
        << run.Err;
    EXPECT_TRUE(Same(TreeOf(Dir), before));
    // Another collection named is not this one.
    EXPECT_EQ(Run("sync-in vdir --force-delete calendar --force-delete tasks").ExitCode, 2);
    EXPECT_TRUE(Same(TreeOf(Dir), before));
    EXPECT_EQ(Run("sync-in vdir --force-delete contact").ExitCode, 2);
    run = Run(std::string("sync-in vdir ") + c.Forced);
    EXPECT_NE(run.ExitCode, 2) << run.Err;
    for (const std::string& name : Names(Dir.Read("data/HPHONE.dat")))
        EXPECT_TRUE(name.empty() || name == "New") << name;
}

INSTANTIATE_TEST_SUITE_P(Contacts, SyncEmptied, ::testing::ValuesIn(EmptiedCases), CaseName());

// sync passes --force-delete to vdirsyncer, for the pair, and to sync-in.
TEST_F(SyncSafety, SyncPassesForceDeleteOnToVdirsyncerAndSyncIn) {
    ASSERT_EQ(mkdir(Dir.File("bin").c_str(), FolderMode), 0);
    // A vdirsyncer that writes down how it was run, and whose sync with --force-delete
    // contacts empties the folder, as a server emptied on purpose does.
    Dir.Write("bin/vdirsyncer", "#!/bin/sh\necho \"$*\" >> \"$(dirname \"$0\")/runs\"\n"
                                "case \"$*\" in *'sync --force-delete contacts'*) rm -f " +
                                    Dir.File("vdir/contacts") + "/*.vcf;; esac\n");
    fs::permissions(Dir.File("bin/vdirsyncer"), fs::perms::owner_all);
    Dir.Write("vdirsyncer.conf", "");
    const std::string path = "PATH='" + Dir.File("bin") + ":'\"$PATH\"";
    EXPECT_EQ(Run("sync vdir --config vdirsyncer.conf --force-delete bogus", path).ExitCode, 2);
    const DataRun run = Run("sync vdir --config vdirsyncer.conf --force-delete contacts", path);
    EXPECT_EQ(run.ExitCode, 0) << run.Out << run.Err;
    EXPECT_EQ(Dir.Read("bin/runs"), "-c " + Dir.File("vdirsyncer.conf") +
                                        " discover --no-list\n-c " + Dir.File("vdirsyncer.conf") +
                                        " sync --force-delete contacts\n-c " +
                                        Dir.File("vdirsyncer.conf") + " sync\n");
    for (const std::string& name : Names(Dir.Read("data/HPHONE.dat"))) EXPECT_EQ(name, "");
}

// A collection whose one file left is a conflict's other version is not emptied on the
// server, however the vdir is reached: here through a link, by another path than its own.
TEST_F(SyncSafety, AConflictsVersionKeepsItsCollectionThroughALinkedPath) {
    ASSERT_EQ(mkdir(Dir.File("bin").c_str(), FolderMode), 0);
    Dir.Write("bin/vdirsyncer", "#!/bin/sh\necho \"$*\" >> \"$(dirname \"$0\")/runs\"\n");
    fs::permissions(Dir.File("bin/vdirsyncer"), fs::perms::owner_all);
    Dir.Write("vdirsyncer.conf", "");
    fs::create_directory_symlink(Dir.File("vdir"), Dir.File("via"));
    Dir.Write("data/HTODO.DAT", ListWith({})); // both to-dos deleted in the organiser
    ChangeFile("vdir/tasks/srv-todo.ics", "Renew passport", "Renew passport at the town hall");
    const DataRun run =
        Run("sync via --config vdirsyncer.conf", "PATH='" + Dir.File("bin") + ":'\"$PATH\"");
    EXPECT_NE(run.Out.find("changed in the folder and in the organiser"), std::string::npos)
        << run.Out << run.Err;
    EXPECT_EQ(Dir.Read("bin/runs").find("--force-delete"), std::string::npos)
        << Dir.Read("bin/runs");
}

// ---- Reports, codes and what a killed sync left ----

// A report that cannot be written is no change anyone knows of: nothing changes.
TEST_F(SyncSafety, AReportThatCannotBeWrittenChangesNothing) {
    ChangePhone(0, "555-0000");
    ChangeFile("vdir/contacts/srv-1.vcf", "+44 20 7946", "+44 20 0000");
    const Tree before = TreeOf(Dir);
    for (const char* command : {"sync-out", "sync-in"}) {
        const int status =
            std::system(("cd '" + Dir.Path() + "' && '" DATA_BINARY "' --data-dir data " + command +
                         " vdir > /dev/full 2> err.txt")
                            .c_str());
        EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 2) << command;
        EXPECT_TRUE(Same(TreeOf(Dir, true), before)) << command;
    }
}

// Temporary files a killed write left go at the next sync-out or sync-in, and nothing else.
TEST_F(SyncSafety, TemporaryFilesOfAKilledSyncGo) {
    for (const char* command : {"sync-out vdir", "sync-in vdir"}) {
        SCOPED_TRACE(command);
        const char* left[] = {"data/.paperlantern-sync.tmp-Ab12Cd",
                              "vdir/contacts/x.vcf.tmp-0a1B2c", "vdir/calendar/y.ics.tmp-zzzzzz",
                              "vdir/tasks/t.ics.tmp-123456"};
        for (const char* path : left) Dir.Write(path, "half");
        Dir.Write("vdir/contacts/notes.txt.tmp-kept", "not one of ours");
        EXPECT_EQ(Run(command).ExitCode, 0);
        for (const char* path : left) EXPECT_FALSE(Dir.Exists(path)) << path;
        EXPECT_TRUE(Dir.Exists("vdir/contacts/notes.txt.tmp-kept"));
    }
}

// The first sync-out of a book holds no file open per contact while its one commit waits:
// hundreds of contacts go out under a limit of 64 open files.
TEST_F(SyncSafety, AFirstSyncOutOfABigBookNeedsNoOpenFilePerContact) {
    std::string book;
    constexpr int Contacts = 300;
    for (int n = 0; n < Contacts; ++n)
        book += PhoneRecordWith({"Person " + std::to_string(n), "555-" + std::to_string(n)});
    Dir.Write("data/HPHONE.dat", book);
    fs::remove_all(Dir.File("vdir"));
    fs::remove(Dir.File("data/.paperlantern-sync"));
    const DataRun run = Run("sync-out vdir", "prlimit --nofile=64");
    ASSERT_EQ(run.ExitCode, 0) << run.Err;
    std::size_t files = 0;
    for (const auto& entry : fs::directory_iterator(Dir.File("vdir/contacts")))
        files += entry.path().extension() == ".vcf" ? 1 : 0;
    EXPECT_EQ(files, static_cast<std::size_t>(Contacts));
}

// ---- export vdir ----

// A link where an item's file goes is left alone and said; the files of items gone from the
// data are removed, a link named like one never.
TEST_F(SyncSafety, ExportVdirNeverWritesThroughALink) {
    ASSERT_EQ(Run("export vdir --module phone --output out").ExitCode, 0);
    const std::string identity = Dir.Read("data/.paperlantern-id").substr(0, 32);
    const std::string first = "out/phone/" + identity + "-phone-0.vcf";
    ASSERT_TRUE(Dir.Exists(first));
    Dir.Write("outside.vcf", "outside");
    fs::remove(Dir.File(first));
    fs::create_symlink(Dir.File("outside.vcf"), Dir.File(first));
    const std::string gone = "out/phone/" + identity + "-phone-40.vcf";
    const std::string goneLink = "out/phone/" + identity + "-phone-41.vcf";
    Dir.Write(gone, "an entry deleted since");
    fs::create_symlink(Dir.File("outside.vcf"), Dir.File(goneLink));
    const DataRun run = Run("export vdir --module phone --output out");
    EXPECT_EQ(run.ExitCode, 2);
    EXPECT_NE(run.Err.find(identity + "-phone-0.vcf is a symbolic link; left alone"),
              std::string::npos)
        << run.Err;
    EXPECT_EQ(Dir.Read("outside.vcf"), "outside");
    EXPECT_TRUE(fs::is_symlink(Dir.File(first)));
    EXPECT_FALSE(Dir.Exists(gone));
    EXPECT_TRUE(fs::is_symlink(Dir.File(goneLink)));
    EXPECT_TRUE(Dir.Exists("out/phone/" + identity + "-phone-1.vcf"));
    // The folder of a module that is a link is never written through.
    fs::rename(Dir.File("out/phone"), Dir.File("elsewhere"));
    fs::create_directory_symlink(Dir.File("elsewhere"), Dir.File("out/phone"));
    fs::remove(Dir.File("elsewhere/" + identity + "-phone-1.vcf"));
    EXPECT_EQ(Run("export vdir --module phone --output out").ExitCode, 2);
    EXPECT_FALSE(Dir.Exists("elsewhere/" + identity + "-phone-1.vcf"));
}

} // namespace
