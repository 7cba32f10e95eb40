// Several files changed together: every staged file renamed over its file and every removal
// made, or none, whatever call fails and wherever the program is killed; what a killed one
// left is finished, or taken back, by the next.
#include "InTempDir.h"
#include "host/Faults.h"
#include "host/Files.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

using Tree = std::map<std::string, std::string>; // path below the directory -> bytes

class CommitTest : public InTempDir {
  protected:
    void SetUp() override {
        InTempDir::SetUp();
        fs::create_directory(Dir.File("vdir"));
        for (const auto& [path, bytes] : Before) Dir.Write(path, bytes);
        ASSERT_EQ(chmod(Dir.File("HPHONE.dat").c_str(), 0640), 0);
    }
    void TearDown() override {
        ClearFaults();
        CloseFolder(Vdir);
        InTempDir::TearDown();
    }

    // Every file below the directory, by its path.
    Tree Now() const {
        Tree tree;
        for (const auto& entry : fs::recursive_directory_iterator(Dir.Path()))
            if (entry.is_regular_file())
                tree[fs::relative(entry.path(), Dir.Path()).string()] =
                    Dir.Read(fs::relative(entry.path(), Dir.Path()).string());
        return tree;
    }

    // The change: two data files of the directory, a file of another folder written and one
    // removed there; or the first data file alone. DosOk when it landed.
    int Change(bool alone = false) {
        StagedFile phone, pages, card;
        int code = OpenFolder(Vdir, Dir.File("vdir"));
        if (code == DosOk) code = StageFile(phone, "hphone.dat", true); // found in any case
        if (code == DosOk) code = StagedWrite(phone, 3, "new", 3);
        if (alone) {
            if (code == DosOk) code = CommitTogether({&phone}, {});
            DiscardStaged(phone);
            return code;
        }
        if (code == DosOk) code = StageFile(pages, "HAPPOINT.dat", false);
        if (code == DosOk) code = StagedWrite(pages, 0, "pages", 5);
        if (code == DosOk) code = StageFileIn(card, Vdir, "b.vcf", false);
        if (code == DosOk) code = StagedWrite(card, 0, "card b", 6);
        if (code == DosOk) code = CommitTogether({&phone, &pages, &card}, {{&Vdir, "a.vcf"}});
        for (StagedFile* file : {&phone, &pages, &card}) DiscardStaged(*file);
        return code;
    }

    // What the next program does first: finish a commit left, remove the copies left.
    void NextProgram(const std::string& what) {
        ASSERT_EQ(FinishInterruptedCommit(), DosOk) << what;
        Folder vdir;
        ASSERT_EQ(OpenFolder(vdir, Dir.File("vdir")), DosOk);
        EXPECT_EQ(RemoveStaleTemporaries(vdir), DosOk);
        CloseFolder(vdir);
        for (const char* name : {"HPHONE.dat", "HAPPOINT.dat"})
            EXPECT_EQ(RemoveStaleReplacements(name), DosOk) << what;
    }

    const Tree Before = {
        {"HPHONE.dat", "old phone"}, {"HAPPOINT.dat", "old pages"}, {"vdir/a.vcf", "card a"}};
    const Tree After = {
        {"HPHONE.dat", "oldnewone"}, {"HAPPOINT.dat", "pages"}, {"vdir/b.vcf", "card b"}};
    Folder Vdir;
};

// Without the temporary files and the journal: what the files say.
Tree Files(Tree tree) {
    for (auto it = tree.begin(); it != tree.end();)
        it = it->first.find(".tmp-") != std::string::npos || it->first == CommitJournalName
                 ? tree.erase(it)
                 : std::next(it);
    return tree;
}

TEST_F(CommitTest, EveryChangeLandsAndTheFilesKeepTheirModes) {
    ASSERT_EQ(Change(), DosOk);
    EXPECT_EQ(Now(), After);
    struct stat info {};
    ASSERT_EQ(stat(Dir.File("HPHONE.dat").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    EXPECT_FALSE(CommitJournalLeft());
}

// Whichever call of the commit fails, and with whatever error, the files are all as before or
// all as after, and once the next program has looked, no temporary file or journal is left. A
// failure is never "nothing changed" when something did: without a journal left, the files
// are as before. One file alone holds to the same.
TEST_F(CommitTest, AFailureAnywhereLeavesAllBeforeOrAllAfter) {
    const std::pair<FaultKind, int> forms[] = {{FaultKind::Write, ENOSPC}, {FaultKind::Write, EIO},
                                               {FaultKind::Open, EIO},     {FaultKind::Stat, EIO},
                                               {FaultKind::Read, EIO},     {FaultKind::Link, EIO},
                                               {FaultKind::Close, EIO},    {FaultKind::List, EIO}};
    const Tree afterAlone = {
        {"HPHONE.dat", "oldnewone"}, {"HAPPOINT.dat", "old pages"}, {"vdir/a.vcf", "card a"}};
    int befores = 0, afters = 0;
    for (const bool alone : {false, true}) {
        const Tree& after = alone ? afterAlone : After;
        for (const auto& [kind, error] : forms) {
            for (int n = 1; n <= 60; ++n) {
                for (const auto& entry : fs::directory_iterator(Dir.Path())) fs::remove_all(entry);
                fs::create_directory(Dir.File("vdir"));
                for (const auto& [path, bytes] : Before) Dir.Write(path, bytes);
                ArmFault(kind, n, error);
                const int code = Change(alone);
                ClearFaults();
                const std::string what = std::string(alone ? "alone, " : "") + FaultKindName(kind) +
                                         " " + std::to_string(n);
                if (code == DosOk) {
                    EXPECT_EQ(Now(), after) << what;
                } else if (!CommitJournalLeft()) {
                    EXPECT_EQ(Files(Now()), Before) << what << ": failed, but changed";
                }
                const Tree files = Files(Now());
                EXPECT_TRUE(files == Before || files == after) << what;
                NextProgram(what);
                EXPECT_EQ(Now(), Files(Now())) << what << ": a temporary file or journal was left";
                const Tree finished = Now();
                EXPECT_TRUE(finished == Before || finished == after) << what;
                ++(finished == after ? afters : befores);
                CloseFolder(Vdir);
            }
        }
    }
    EXPECT_GT(befores, 0);
    EXPECT_GT(afters, 0);
}

// A kill before any change of the commit: the files the next program sees are all as before
// or all as after, never a mix.
TEST_F(CommitTest, AKillAnywhereLeavesAllBeforeOrAllAfterForTheNextProgram) {
    int killed = 0, befores = 0, afters = 0;
    for (int n = 1;; ++n) {
        for (const auto& entry : fs::directory_iterator(Dir.Path())) fs::remove_all(entry);
        fs::create_directory(Dir.File("vdir"));
        for (const auto& [path, bytes] : Before) Dir.Write(path, bytes);
        const pid_t child = fork();
        if (child == 0) {
            ArmFault(FaultKind::Kill, n, 0);
            _exit(Change() == DosOk ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        if (!WIFSIGNALED(status)) {
            EXPECT_EQ(Now(), After) << "kill " << n << " never struck";
            break;
        }
        ++killed;
        NextProgram("kill " + std::to_string(n));
        const Tree next = Now();
        EXPECT_TRUE(next == Before || next == After) << "kill " << n;
        ++(next == After ? afters : befores);
    }
    EXPECT_GT(killed, 5);
    EXPECT_GT(befores, 0);
    EXPECT_GT(afters, 0);
}

// A journal the kill cut short means no rename was made yet: its temporary files go and the
// files stay. One that names a file not of ours as the new contents renames nothing.
TEST_F(CommitTest, AJournalCutShortOrNotOursIsTakenBack) {
    Dir.Write("HPHONE.dat.tmp-Ab3dEf", "new phone");
    Dir.Write(CommitJournalName, "paperlantern-commit 1\nfolder\t0\t\n"
                                 "rename\t0\tHPHONE.dat.tmp-Ab3dEf\tHPHONE.dat\nrena");
    ASSERT_EQ(FinishInterruptedCommit(), DosOk);
    EXPECT_EQ(Now(), Before);

    Dir.Write("notes.txt", "the user's own");
    Dir.Write(CommitJournalName, "paperlantern-commit 1\nfolder\t0\t\n"
                                 "rename\t0\tnotes.txt\tHPHONE.dat\nend\t0000000000000000\n");
    ASSERT_EQ(FinishInterruptedCommit(), DosOk);
    EXPECT_EQ(Dir.Read("HPHONE.dat"), "old phone");
    EXPECT_EQ(Dir.Read("notes.txt"), "the user's own");
    EXPECT_FALSE(CommitJournalLeft());
}

// A journal that is there already is another program's change under way: a commit fails
// without touching it, and every file stays as it was.
TEST_F(CommitTest, AnotherProgramsJournalIsNeverTouched) {
    Dir.Write(CommitJournalName, "paperlantern-commit 1\n");
    EXPECT_NE(Change(), DosOk);
    EXPECT_EQ(Dir.Read(CommitJournalName), "paperlantern-commit 1\n");
    fs::remove(Dir.File(CommitJournalName));
    EXPECT_EQ(Files(Now()), Before);
}

// The journal names other folders by their real paths: one that a link has taken the place
// of since is not finished through the link.
TEST_F(CommitTest, AFolderReachedOtherwiseNowIsNotFinishedThroughALink) {
    fs::create_directory(Dir.File("real"));
    Dir.Write("real/b.vcf.tmp-Ab3dEf", "card b");
    Dir.Write("vdir/b.vcf.tmp-Ab3dEf", "card b");
    const std::string real = fs::canonical(Dir.File("real")).string();
    const std::string vdir = fs::canonical(Dir.File("vdir")).string();
    std::string text =
        "paperlantern-commit 1\nfolder\t0\t" + vdir + "\nrename\t0\tb.vcf.tmp-Ab3dEf\tb.vcf\n";
    uint64_t hash = 14695981039346656037ull; // FNV-1a, as the journal's end line carries it
    for (char c : text) hash = (hash ^ static_cast<uint8_t>(c)) * 1099511628211ull;
    char end[32];
    std::snprintf(end, sizeof end, "end\t%016llx\n", static_cast<unsigned long long>(hash));
    Dir.Write(CommitJournalName, text + end);
    fs::rename(Dir.File("vdir"), Dir.File("vdir-moved"));
    fs::create_directory_symlink(real, Dir.File("vdir"));
    EXPECT_NE(FinishInterruptedCommit(), DosOk);
    EXPECT_FALSE(Dir.Exists("real/b.vcf"));
    fs::remove(Dir.File("vdir"));
    fs::rename(Dir.File("vdir-moved"), Dir.File("vdir"));
    ASSERT_EQ(FinishInterruptedCommit(), DosOk);
    EXPECT_EQ(Dir.Read("vdir/b.vcf"), "card b");
    EXPECT_FALSE(CommitJournalLeft());
}

// Nothing is staged or read through a symbolic link planted in a folder.
TEST_F(CommitTest, ALinkInAFolderIsNeverWrittenOrReadThrough) {
    Dir.Write("outside.txt", "not the vdir's");
    ASSERT_EQ(symlink(Dir.File("outside.txt").c_str(), Dir.File("vdir/b.vcf").c_str()), 0);
    ASSERT_EQ(OpenFolder(Vdir, Dir.File("vdir")), DosOk);
    StagedFile card;
    EXPECT_NE(StageFileIn(card, Vdir, "b.vcf", false), DosOk);
    std::string text;
    EXPECT_NE(ReadFileIn(Vdir, "b.vcf", text, 1024), DosOk);
    EXPECT_EQ(text, "");
    EXPECT_NE(StageFileIn(card, Vdir, "../outside.txt", false), DosOk);
    Folder sub;
    ASSERT_EQ(symlink(Dir.Path().c_str(), Dir.File("vdir/contacts").c_str()), 0);
    EXPECT_NE(OpenSubfolder(sub, Vdir, "contacts", true), DosOk);
    EXPECT_EQ(Dir.Read("outside.txt"), "not the vdir's");
}

} // namespace
