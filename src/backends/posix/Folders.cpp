// The data tool's folders, and changes of several files committed together through an intent
// journal in the data directory.
#include "backends/posix/Calls.h"
#include "backends/posix/Posix.h"
#include "host/Files.h"
#include "storage/Fields.h"
#include "text/TextHash.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <unistd.h>

namespace {

constexpr mode_t FolderMode = 0700; // a vdir holds a phone book: the user's alone
constexpr mode_t JournalMode = 0600;
constexpr std::size_t MostJournal = 256 * 1024 * 1024;
constexpr const char* JournalHeader = "paperlantern-commit 1";
constexpr const char* EndWord = "end";

std::vector<std::string> Fields(std::string_view line) {
    std::vector<std::string> fields = SplitFields(line);
    for (std::string& field : fields) field = UnescapedField(field);
    return fields;
}

// What a journal says: the folders by number ("" the data directory), the renames of
// temporary files over their files, the files removed.
struct Journal {
    std::vector<std::string> Folders;
    struct Rename {
        std::size_t Folder;
        std::string Temporary, Name;
    };
    struct Removal {
        std::size_t Folder;
        std::string Name;
    };
    std::vector<Rename> Renames;
    std::vector<Removal> Removals;
    bool Whole = false; // its end line is there and its hash agrees
};

std::string JournalText(const Journal& journal) {
    std::string text = std::string(JournalHeader) + "\n";
    for (std::size_t i = 0; i < journal.Folders.size(); ++i)
        text += "folder\t" + std::to_string(i) + "\t" + EscapedField(journal.Folders[i]) + "\n";
    for (const Journal::Rename& r : journal.Renames)
        text += "rename\t" + std::to_string(r.Folder) + "\t" + EscapedField(r.Temporary) + "\t" +
                EscapedField(r.Name) + "\n";
    for (const Journal::Removal& r : journal.Removals)
        text += "remove\t" + std::to_string(r.Folder) + "\t" + EscapedField(r.Name) + "\n";
    return text + EndLineOf(TextHash(text));
}

// The journal's lines as far as they can be read; a line that is not one of ours ends it.
Journal ReadJournal(const std::string& text) {
    Journal journal;
    std::size_t start = 0;
    bool header = true;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        if (end == std::string::npos) break; // a line the kill cut short
        const std::string line = text.substr(start, end - start);
        const std::vector<std::string> f = Fields(line);
        if (header) {
            if (line != JournalHeader) break;
            header = false;
        } else if (f[0] == EndWord && f.size() == 2) {
            journal.Whole = f[1] == HexOf(TextHash(std::string_view(text).substr(0, start))) &&
                            end + 1 == text.size();
            break;
        } else if (f[0] == "folder" && f.size() == 3 &&
                   f[1] == std::to_string(journal.Folders.size())) {
            journal.Folders.push_back(f[2]);
        } else if (f[0] == "rename" && f.size() == 4) {
            const std::size_t folder = std::strtoul(f[1].c_str(), nullptr, 10);
            // Only a temporary file of ours ever goes over a file, in the same folder.
            if (folder >= journal.Folders.size() || !PlainName(f[3]) ||
                !IsTemporaryNameOf(f[2], f[3]))
                break;
            journal.Renames.push_back({folder, f[2], f[3]});
        } else if (f[0] == "remove" && f.size() == 3) {
            const std::size_t folder = std::strtoul(f[1].c_str(), nullptr, 10);
            if (folder >= journal.Folders.size() || !PlainName(f[2])) break;
            journal.Removals.push_back({folder, f[2]});
        } else {
            break;
        }
        start = end + 1;
    }
    return journal;
}

// The journal's folders, opened; -1 stands for the data directory.
struct OpenFolders {
    std::vector<int> Handles;
    ~OpenFolders() {
        for (int handle : Handles)
            if (handle >= 0) (void)SysClose(handle); // folders: nothing of theirs to lose
    }
};

int OpenJournalFolders(const Journal& journal, OpenFolders& open) {
    for (const std::string& path : journal.Folders) {
        if (path.empty()) {
            open.Handles.push_back(-1);
            continue;
        }
        const int fd = SysOpenAt(AT_FDCWD, path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return FailedWith(errno);
        open.Handles.push_back(fd);
        // A folder is named by its real path: one reached otherwise now (a link put in its
        // place since) is not the folder the change was made for.
        if (path[0] == '/') {
            Folder opened;
            opened.Handle = fd;
            std::string real;
            if (int code = FolderRealPath(opened, real); code != DosOk) return code;
            if (real != path) return FailedWith(ELOOP);
        }
    }
    return DosOk;
}

int RemoveJournal() {
    if (SysUnlinkAt(AT_FDCWD, CommitJournalName, 0) != 0 && errno != ENOENT)
        return FailedWith(errno);
    return SyncFolder(-1);
}

// Every change the journal names, each made unless it already was: a rename whose temporary
// file is gone has been made, a file to remove that is gone has been removed.
int CarryOut(const Journal& journal) {
    OpenFolders open;
    if (int code = OpenJournalFolders(journal, open); code != DosOk) return code;
    for (const Journal::Rename& r : journal.Renames) {
        const int at = At(open.Handles[r.Folder]);
        if (SysRenameAt(at, r.Temporary.c_str(), at, r.Name.c_str()) != 0 && errno != ENOENT)
            return FailedWith(errno);
    }
    for (const Journal::Removal& r : journal.Removals)
        if (SysUnlinkAt(At(open.Handles[r.Folder]), r.Name.c_str(), 0) != 0 && errno != ENOENT)
            return FailedWith(errno);
    for (int handle : open.Handles)
        if (int code = SyncFolder(handle); code != DosOk) return code;
    return RemoveJournal();
}

// A journal a kill cut short: nothing was renamed yet, so its temporary files go.
int RollBack(const Journal& journal) {
    OpenFolders open;
    if (int code = OpenJournalFolders(journal, open); code != DosOk) return code;
    for (const Journal::Rename& r : journal.Renames)
        if (SysUnlinkAt(At(open.Handles[r.Folder]), r.Temporary.c_str(), 0) != 0 && errno != ENOENT)
            return FailedWith(errno);
    return RemoveJournal();
}

int ReadJournalFile(std::string& text) {
    Folder here;
    here.Handle = AT_FDCWD;
    here.Path = ".";
    return ReadFileIn(here, CommitJournalName, text, MostJournal);
}

// The number of the folder in the journal, added when it is new.
std::size_t FolderNumber(Journal& journal, const std::string& path) {
    const auto it = std::find(journal.Folders.begin(), journal.Folders.end(), path);
    if (it != journal.Folders.end()) return static_cast<std::size_t>(it - journal.Folders.begin());
    journal.Folders.push_back(path);
    return journal.Folders.size() - 1;
}

// Writes the journal whole and flushed; the DOS error when it is not. created tells whether
// the file is ours: one that was there already (another program's) is never touched.
int WriteJournal(const std::string& text, bool& created) {
    created = false;
    const int fd = SysOpenAt(AT_FDCWD, CommitJournalName,
                             O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, JournalMode);
    if (fd < 0) return FailedWith(errno);
    created = true;
    std::size_t done = 0;
    int code = WriteAll(fd, text.data(), text.size(), 0, done);
    if (code == DosOk && SysFsync(fd) != 0) code = FailedWith(errno);
    if (SysClose(fd) != 0 && code == DosOk) code = FailedWith(errno);
    if (code == DosOk) code = SyncFolder(-1);
    return code;
}

void DiscardAll(const std::vector<StagedFile*>& files) {
    for (StagedFile* file : files) DiscardStaged(*file);
}

} // namespace

bool PlainName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

int OpenFolder(Folder& folder, const std::string& path) {
    CloseFolder(folder);
    const int fd = SysOpenAt(AT_FDCWD, path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return FailedWith(errno);
    folder.Handle = fd;
    folder.Path = path;
    return DosOk;
}

int OpenSubfolder(Folder& folder, const Folder& parent, std::string_view name, bool make) {
    CloseFolder(folder);
    if (!PlainName(name)) return DosAccessDenied;
    const std::string entry(name);
    const int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    int fd = SysOpenAt(parent.Handle, entry.c_str(), flags);
    if (fd < 0 && errno == ENOENT && make) {
        if (SysMkdirAt(parent.Handle, entry.c_str(), FolderMode) != 0 && errno != EEXIST)
            return FailedWith(errno);
        if (int code = SyncFolder(parent.Handle); code != DosOk) return code;
        fd = SysOpenAt(parent.Handle, entry.c_str(), flags);
    }
    // A symbolic link (ELOOP) or a file (ENOTDIR) there is no folder of ours.
    if (fd < 0) return FailedWith(errno);
    folder.Handle = fd;
    folder.Path = parent.Path + "/" + entry;
    return DosOk;
}

void CloseFolder(Folder& folder) {
    if (folder.Handle >= 0) (void)SysClose(folder.Handle); // a folder holds nothing to lose
    folder.Handle = -1;
}

int FolderRealPath(const Folder& folder, std::string& path) {
    path.clear();
    if (folder.Handle < 0) return DosFileNotOpen;
    const std::string link = "/proc/self/fd/" + std::to_string(folder.Handle);
    std::string target(PATH_MAX, '\0');
    const ssize_t n = SysReadLinkAt(AT_FDCWD, link.c_str(), target.data(), target.size());
    if (n <= 0) return FailedWith(n < 0 ? errno : ENOENT);
    target.resize(static_cast<std::size_t>(n));
    path = target;
    return DosOk;
}

int ListFolder(const Folder& folder, std::vector<FolderEntry>& entries) {
    entries.clear();
    int code = DosOk;
    const int failure = EachEntry(folder.Handle, ".", [&](const char* name) {
        struct stat info {};
        if (SysLstatAt(folder.Handle, name, &info) != 0) {
            if (errno == ENOENT) return true; // gone since it was listed
            code = FailedWith(errno);
            return false;
        }
        FolderEntry item;
        item.Name = name;
        item.Kind = S_ISREG(info.st_mode)   ? EntryKind::File
                    : S_ISDIR(info.st_mode) ? EntryKind::Folder
                    : S_ISLNK(info.st_mode) ? EntryKind::Link
                                            : EntryKind::Other;
        item.Size = static_cast<uint64_t>(info.st_size);
        entries.push_back(std::move(item));
        return true;
    });
    if (failure != 0) code = FailedWith(failure);
    if (code != DosOk) entries.clear();
    return code;
}

int ReadFileIn(const Folder& folder, std::string_view name, std::string& contents,
               std::size_t limit) {
    contents.clear();
    if (!PlainName(name)) return DosAccessDenied;
    const std::string entry(name);
    const int fd = OpenRegularFileAt(folder.Handle, entry.c_str(), O_RDONLY | O_NOFOLLOW);
    if (fd < 0) return -fd;
    struct stat info {};
    int code = SysFstat(fd, &info) == 0 ? DosOk : FailedWith(errno);
    if (code == DosOk) {
        contents.resize(static_cast<std::size_t>(
            std::min<uint64_t>(static_cast<uint64_t>(info.st_size), limit + 1ull)));
        std::size_t got = 0;
        code = ReadAll(fd, contents.data(), contents.size(), 0, got);
        contents.resize(code == DosOk ? got : 0);
    }
    (void)SysClose(fd); // only read: its close loses nothing
    return code;
}

int RemoveStaleTemporaries(const Folder& folder) {
    std::vector<FolderEntry> entries;
    if (int code = ListFolder(folder, entries); code != DosOk) return code;
    for (const FolderEntry& entry : entries)
        if (entry.Kind == EntryKind::File && IsTemporaryName(entry.Name) &&
            SysUnlinkAt(folder.Handle, entry.Name.c_str(), 0) != 0 && errno != ENOENT)
            return FailedWith(errno);
    return DosOk;
}

int CommitTogether(const std::vector<StagedFile*>& files,
                   const std::vector<StagedRemoval>& removals) {
    for (StagedFile* file : files) {
        const int code = CloseStaged(*file);
        if (code != DosOk) {
            DiscardAll(files);
            return code;
        }
    }
    if (files.size() + removals.size() == 0) return DosOk;
    // Even one file goes through the journal: once its rename is made the change has landed,
    // and a failure after it (the folder's flush) must not be taken for "nothing changed".
    Journal journal;
    for (const StagedFile* file : files)
        journal.Renames.push_back(
            {FolderNumber(journal, file->Folder), file->Temporary, file->Name});
    for (const StagedRemoval& removal : removals) {
        std::string folder;
        int code = !PlainName(removal.Name) || removal.In == nullptr ? DosAccessDenied : DosOk;
        if (code == DosOk) code = FolderRealPath(*removal.In, folder);
        if (code != DosOk) {
            DiscardAll(files);
            return code;
        }
        journal.Removals.push_back({FolderNumber(journal, folder), removal.Name});
    }
    bool created = false;
    if (int code = WriteJournal(JournalText(journal), created); code != DosOk) {
        // Not whole, or not known to be on the disk: taken back. Should the journal itself
        // stay, the next start rolls forward what it names, so its files stay too.
        if (created && RemoveJournal() != DosOk) {
            for (StagedFile* file : files) file->Temporary.clear();
        }
        DiscardAll(files);
        return code;
    }
    // From here on the journal stands for the change: the temporary files are its.
    for (StagedFile* file : files) file->Temporary.clear();
    DiscardAll(files);
    int code = CarryOut(journal);
    if (code != DosOk) code = CarryOut(journal); // once more, past a passing failure
    return code;
}

bool CommitJournalLeft() {
    struct stat info {};
    return SysLstatAt(AT_FDCWD, CommitJournalName, &info) == 0 || errno != ENOENT;
}

int FinishInterruptedCommit() {
    std::string text;
    const int code = ReadJournalFile(text);
    if (code == DosFileNotFound) return DosOk;
    if (code != DosOk) return code;
    const Journal journal = ReadJournal(text);
    return journal.Whole ? CarryOut(journal) : RollBack(journal);
}
