// The daily snapshot of the data files, made before the first change of a data file on each
// of the host's days. Its copies are no changes of data files, so a scripted run's write log
// leaves them out; its calls are faultable as any other. backups/ is reached only as a folder
// of the data directory: a symbolic link there is never followed, neither to write a snapshot
// nor to prune one.
#include "backends/posix/Calls.h"
#include "backends/posix/Posix.h"
#include "host/Host.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <strings.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr const char* BackupsName = "backups";
// The data files a snapshot keeps, matched without regard to letter case.
constexpr const char* SnapshotFiles[] = {"HAPPOINT.dat", "HPHONE.dat", "HPHNOTE.DAT",
                                         "HJOURNAL.DAT", "Hnote.dat",  "HFACTS.DAT",
                                         "HREMIND.DAT",  "HTODO.DAT",  "dezo.cfg"};
constexpr mode_t BackupsMode = 0700;              // copies of private data stay private
constexpr const char* PartialMark = "-partial-";  // then six random letters
constexpr std::size_t DayNameLength = 10;         // YYYY-MM-DD
constexpr std::size_t MonthDash = 4, DayDash = 7; // where its dashes stand
constexpr std::size_t CopyChunk = 1 << 20;
constexpr std::size_t PartialLetters = 6;
constexpr int MostPartialTries = 100;

bool Started = false; // the organiser has started: its writes are snapshotted

// The day last snapshotted (or tried) and the directory it was for.
struct SnapshotDay {
    int Year = 0, Month = 0, Day = 0;
    dev_t Device = 0;
    ino_t Inode = 0;
    bool Done = false;
};
SnapshotDay LastDay; // the day and directory already dealt with

std::string DayName(const HostDateTime& now) {
    char name[DayNameLength + 16]; // room for what the compiler fears the fields may take
    std::snprintf(name, sizeof name, "%04d-%02d-%02d", now.Year, now.Month, now.Day);
    return name;
}

bool IsDayName(const std::string& name) {
    if (name.size() != DayNameLength) return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const bool dash = i == MonthDash || i == DayDash;
        if (dash ? name[i] != '-' : name[i] < '0' || name[i] > '9') return false;
    }
    return true;
}

// A folder an interrupted snapshot left: ".", the day's name, the partial mark, a temporary's
// letters.
bool IsPartialName(const std::string& name) {
    const std::size_t mark = std::strlen(PartialMark);
    return name.size() > 1 + DayNameLength + mark && name[0] == '.' &&
           IsDayName(name.substr(1, DayNameLength)) &&
           name.compare(1 + DayNameLength, mark, PartialMark) == 0 &&
           name.size() == 1 + DayNameLength + mark + PartialLetters &&
           std::all_of(name.begin() + static_cast<long>(1 + DayNameLength + mark), name.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
}

bool IsSnapshotFile(const char* name) {
    return std::any_of(std::begin(SnapshotFiles), std::end(SnapshotFiles),
                       [name](const char* file) { return strcasecmp(name, file) == 0; });
}

// Closes a descriptor whose work is done and whose failure changes nothing of it (a folder,
// a file only read), keeping errno for the caller's report.
void CloseQuietly(int fd) {
    const int saved = errno;
    (void)SysClose(fd);
    errno = saved;
}

bool SyncFolderFd(int fd) {
    return SysFsync(fd) == 0;
}

// Bytes [start, end) of one file into the same place of the other with pread and pwrite,
// where the kernel offers no copy between them.
bool CopyRangeByReading(int from, int to, off_t start, off_t end) {
    std::vector<char> chunk(CopyChunk);
    while (start < end) {
        const auto want = static_cast<std::size_t>(std::min<off_t>(end - start, CopyChunk));
        const ssize_t n = SysPread(from, chunk.data(), want, start);
        if (n < 0) return false;
        if (n == 0) return true; // the file got shorter while it was copied
        std::size_t done = 0;
        if (WriteAll(to, chunk.data(), static_cast<std::size_t>(n), static_cast<uint64_t>(start),
                     done) != 0)
            return false;
        start += n;
    }
    return true;
}

bool CopyRange(int from, int to, off_t start, off_t end) {
    off_t in = start, out = start;
    while (in < end) {
        const ssize_t n = SysCopyFileRange(
            from, &in, to, &out, static_cast<std::size_t>(std::min<off_t>(end - in, CopyChunk)));
        if (n > 0) continue;
        if (n == 0) return true;
        if (errno == EINTR) continue;
        if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
            return false;
        return CopyRangeByReading(from, to, in, end);
    }
    return true;
}

// A reflink where the file system shares blocks; else only the parts that hold data are
// copied, so a sparse file stays sparse (a huge empty one costs nothing).
bool CopyContents(int from, int to, off_t size) {
    if (SysClone(to, from) == 0) return true;
    for (off_t at = 0; at < size;) {
        off_t data = SysSeek(from, at, SEEK_DATA);
        off_t hole = size;
        if (data < 0 && errno == ENXIO) break; // a hole to the end
        if (data < 0 && errno != EINVAL && errno != EOPNOTSUPP) return false;
        if (data < 0) {
            data = at; // no data and hole finding here: every byte is copied
        } else {
            hole = SysSeek(from, data, SEEK_HOLE);
            if (hole < 0) return false;
            hole = std::min<off_t>(hole, size);
        }
        if (data >= size) break;
        if (!CopyRange(from, to, data, hole)) return false;
        at = hole;
    }
    return SysFtruncate(to, size) == 0;
}

// Copies the data file into the folder, flushed, with its mode and times. A file that is not
// there or no regular file is left out; false with errno set on a failure.
bool CopyFile(const std::string& name, int folder) {
    const int from = SysOpenAt(AT_FDCWD, name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (from < 0) return errno == ENOENT;
    struct stat info {};
    if (SysFstat(from, &info) != 0) {
        CloseQuietly(from);
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        CloseQuietly(from);
        return true;
    }
    const int to =
        SysOpenAt(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                  info.st_mode & (S_IRWXU | S_IRWXG | S_IRWXO));
    if (to < 0) {
        CloseQuietly(from);
        return false;
    }
    const timespec times[2] = {info.st_atim, info.st_mtim};
    bool ok =
        CopyContents(from, to, info.st_size) && SysFutimens(to, times) == 0 && SysFsync(to) == 0;
    const int error = errno;
    ok = SysClose(to) == 0 && ok;
    CloseQuietly(from);
    if (!ok && errno == 0) errno = error;
    return ok;
}

// Removes a folder and everything in it, never through a symbolic link: a link inside is
// removed as the link it is.
bool RemoveTree(int parent, const std::string& name) {
    const int fd = SysOpenAt(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT;
    bool ok = true;
    const int failure = EachEntry(fd, ".", [&](const char* child) {
        struct stat info {};
        if (SysLstatAt(fd, child, &info) != 0) {
            ok = errno == ENOENT;
        } else {
            ok = S_ISDIR(info.st_mode) ? RemoveTree(fd, child)
                                       : SysUnlinkAt(fd, child, 0) == 0 || errno == ENOENT;
        }
        return ok;
    });
    if (failure != 0) {
        ok = false;
        errno = failure;
    }
    CloseQuietly(fd);
    return ok && (SysUnlinkAt(parent, name.c_str(), AT_REMOVEDIR) == 0 || errno == ENOENT);
}

// Removes day folders past the newest SnapshotDays (never the one just made) and folders
// that an interrupted snapshot left; nothing else in backups/ is touched. False with errno
// set when something could not be.
bool PruneSnapshots(int backups, const std::string& today) {
    std::vector<std::string> days, partial;
    const int failure = EachEntry(backups, ".", [&](const char* entry) {
        const std::string name = entry;
        struct stat info {};
        if ((IsDayName(name) || IsPartialName(name)) && SysLstatAt(backups, entry, &info) == 0 &&
            S_ISDIR(info.st_mode))
            (IsDayName(name) ? days : partial).push_back(name);
        return true;
    });
    bool ok = failure == 0;
    if (!ok) errno = failure;
    if (!ok) return false; // a folder read only in part says nothing of which days are oldest
    std::sort(days.begin(), days.end(), std::greater<>());
    for (std::size_t i = SnapshotDays; i < days.size(); ++i)
        if (days[i] != today) ok = RemoveTree(backups, days[i]) && ok;
    for (const std::string& name : partial) ok = RemoveTree(backups, name) && ok;
    return ok;
}

// backups/ of the data directory, made when it is not there; never a symbolic link. The
// descriptor, or -1 with errno set (ELOOP or ENOTDIR for one that is no folder).
int OpenBackups() {
    const int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    int fd = SysOpenAt(AT_FDCWD, BackupsName, flags);
    if (fd < 0 && errno == ENOENT) {
        if (SysMkdirAt(AT_FDCWD, BackupsName, BackupsMode) != 0 && errno != EEXIST) return -1;
        if (SyncFolder(-1) != 0) return -1;
        fd = SysOpenAt(AT_FDCWD, BackupsName, flags);
    }
    return fd;
}

// The data files there are; false with errno set when the directory cannot be listed.
bool ListDataFiles(std::vector<std::string>& names) {
    const int failure = EachEntry(AT_FDCWD, ".", [&](const char* entry) {
        if (IsSnapshotFile(entry)) names.push_back(entry);
        return true;
    });
    errno = failure;
    return failure == 0;
}

// Copies the files into backups/DAY/, through a folder of another name that is renamed only
// once every copy is on the disk. False with errno set on a failure.
bool MakeSnapshot(int backups, const std::string& day, const std::vector<std::string>& names) {
    std::string partial;
    for (int tries = 0; tries < MostPartialTries; ++tries) {
        // TemporaryNameFor gives NAME.tmp-LETTERS: the letters end the partial folder's name.
        const std::string name = TemporaryNameFor("");
        partial = "." + day + PartialMark + name.substr(name.size() - PartialLetters);
        if (SysMkdirAt(backups, partial.c_str(), BackupsMode) == 0) break;
        if (errno != EEXIST) return false;
        partial.clear();
    }
    if (partial.empty()) return false;
    const int folder =
        SysOpenAt(backups, partial.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    bool ok = folder >= 0;
    for (const std::string& name : names) {
        if (!ok) break;
        ok = CopyFile(name, folder);
    }
    ok = ok && SyncFolderFd(folder);
    if (folder >= 0) CloseQuietly(folder);
    ok = ok && SysRenameAt(backups, partial.c_str(), backups, day.c_str()) == 0;
    if (!ok) {
        const int error = errno;
        RemoveTree(backups, partial);
        errno = error;
        return false;
    }
    return SyncFolderFd(backups) && PruneSnapshots(backups, day);
}

// The snapshot of the day, unless it is there already or there is nothing yet to keep: false
// with errno set on a failure.
bool SnapshotOfDay(const std::string& day) {
    std::vector<std::string> names;
    if (!ListDataFiles(names)) return false;
    if (names.empty()) return true;
    const int backups = OpenBackups();
    if (backups < 0) return false;
    struct stat made {};
    bool ok = true;
    if (SysLstatAt(backups, day.c_str(), &made) != 0) {
        ok = errno == ENOENT && MakeSnapshot(backups, day, names);
    } else if (!S_ISDIR(made.st_mode)) {
        errno = EEXIST; // the day's name taken by something else: no snapshot goes there
        ok = false;
    }
    CloseQuietly(backups);
    return ok;
}

} // namespace

bool CopyFileContents(int from, int to, int64_t size) {
    return CopyContents(from, to, static_cast<off_t>(size));
}

void StartDailySnapshots() {
    Started = true;
}

void SnapshotBeforeWrite() {
    if (!Started) return;
    const int saved = errno;
    const HostDateTime now = HostNow();
    struct stat here {};
    const bool knownHere = SysFstatAt(AT_FDCWD, ".", &here) == 0;
    if (LastDay.Done && LastDay.Year == now.Year && LastDay.Month == now.Month &&
        LastDay.Day == now.Day && knownHere && LastDay.Device == here.st_dev &&
        LastDay.Inode == here.st_ino) {
        errno = saved;
        return;
    }
    // Tried once a day: a snapshot that cannot be made is reported once, not at every write.
    LastDay = {now.Year, now.Month, now.Day, here.st_dev, here.st_ino, knownHere};
    const std::string day = DayName(now);
    if (!knownHere || !SnapshotOfDay(day)) {
        const int error = errno;
        const char* why = error == ELOOP || error == ENOTDIR
                              ? "it is no folder of the data directory (a symbolic link?)"
                              : std::strerror(error);
        std::fprintf(stderr, "%s: no snapshot of the data files in %s/%s/%s: %s\n",
                     program_invocation_short_name, DataDirectoryName().c_str(), BackupsName,
                     day.c_str(), why);
    }
    errno = saved;
}
