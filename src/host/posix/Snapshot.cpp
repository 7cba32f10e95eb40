// The daily snapshot of the data files, made before the first write of each of the
// organiser's days. Its files are copied with plain system calls: they are no data-file
// operations, so neither the injected faults nor the write log of a scripted run count them.
#include "host/Host.h"
#include "host/posix/Posix.h"
#include "pc/Clock.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <linux/fs.h>
#include <string>
#include <strings.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr const char* BackupsName = "backups";
// The data files a snapshot keeps, matched without regard to letter case.
constexpr const char* SnapshotFiles[] = {"HAPPOINT.dat", "HPHONE.dat", "HPHNOTE.DAT",
                                         "HJOURNAL.DAT", "Hnote.dat",  "HFACTS.DAT",
                                         "HREMIND.DAT",  "HTODO.DAT",  "dezo.cfg"};
constexpr mode_t BackupsMode = 0700;                   // copies of private data stay private
constexpr const char* PartialMark = "-partial-XXXXXX"; // mkdtemp's letters at the end
constexpr std::size_t RandomLetters = 6;               // the X's mkdtemp replaces
constexpr std::size_t DayNameLength = 10;              // YYYY-MM-DD
constexpr std::size_t MonthDash = 4, DayDash = 7;      // where its dashes stand
constexpr std::size_t CopyChunk = 1 << 20;

bool Started = false; // the organiser has started: its writes are snapshotted

// The day last snapshotted (or tried) and the directory it was for.
struct SnapshotDay {
    DosDate Date{};
    dev_t Device = 0;
    ino_t Inode = 0;
    bool Done = false;
};
SnapshotDay LastDay; // the day and directory already dealt with

std::string DayName(const DosDate& date) {
    char name[DayNameLength + 8]; // room for what the compiler fears the fields may take
    std::snprintf(name, sizeof name, "%04u-%02u-%02u", unsigned{date.Year}, unsigned{date.Month},
                  unsigned{date.Day});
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

// A folder an interrupted snapshot left: the day's name, then the partial mark.
bool IsPartialName(const std::string& name) {
    const std::size_t markLength = std::strlen(PartialMark);
    return name.size() == 1 + DayNameLength + markLength && name[0] == '.' &&
           IsDayName(name.substr(1, DayNameLength)) &&
           name.compare(1 + DayNameLength, markLength - RandomLetters, PartialMark,
                        markLength - RandomLetters) == 0;
}

bool IsSnapshotFile(const char* name) {
    return std::any_of(std::begin(SnapshotFiles), std::end(SnapshotFiles),
                       [name](const char* file) { return strcasecmp(name, file) == 0; });
}

void SyncPath(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

// Bytes [start, end) of one file into the same place of the other with pread and pwrite,
// where the kernel offers no copy between them.
bool CopyRangeByReading(int from, int to, off_t start, off_t end) {
    std::vector<char> chunk(CopyChunk);
    while (start < end) {
        const auto want = static_cast<std::size_t>(std::min<off_t>(end - start, CopyChunk));
        const ssize_t n = pread(from, chunk.data(), want, start);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true; // the file got shorter while it was copied
        for (ssize_t done = 0; done < n;) {
            const ssize_t m =
                pwrite(to, chunk.data() + done, static_cast<std::size_t>(n - done), start + done);
            if (m < 0 && errno == EINTR) continue;
            if (m <= 0) {
                if (m == 0) errno = ENOSPC;
                return false;
            }
            done += m;
        }
        start += n;
    }
    return true;
}

bool CopyRange(int from, int to, off_t start, off_t end) {
    off_t in = start, out = start;
    while (in < end) {
        const ssize_t n = copy_file_range(
            from, &in, to, &out, static_cast<std::size_t>(std::min<off_t>(end - in, CopyChunk)), 0);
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
    if (ioctl(to, FICLONE, from) == 0) return true;
    for (off_t at = 0; at < size;) {
        off_t data = lseek(from, at, SEEK_DATA);
        off_t hole = size;
        if (data < 0 && errno == ENXIO) break; // a hole to the end
        if (data < 0) {
            data = at; // no data and hole finding here: every byte is copied
        } else {
            hole = lseek(from, data, SEEK_HOLE);
            if (hole < 0 || hole > size) hole = size;
        }
        if (data >= size) break;
        if (!CopyRange(from, to, data, hole)) return false;
        at = hole;
    }
    return ftruncate(to, size) == 0;
}

// Copies the data file into the folder, flushed, with its mode and times. A file that is not
// there or no regular file is left out; false with errno set on a failure.
bool CopyFile(const std::string& name, const std::string& folder) {
    const int from = open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (from < 0) return errno == ENOENT;
    struct stat info {};
    if (fstat(from, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(from);
        return true;
    }
    const std::string target = folder + "/" + name;
    const int to = open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                        info.st_mode & (S_IRWXU | S_IRWXG | S_IRWXO));
    if (to < 0) {
        const int error = errno;
        close(from);
        errno = error;
        return false;
    }
    bool ok = CopyContents(from, to, info.st_size);
    const timespec times[2] = {info.st_atim, info.st_mtim};
    if (ok) futimens(to, times);
    if (ok && fsync(to) != 0) ok = false;
    const int error = errno;
    close(to);
    close(from);
    errno = error;
    return ok;
}

// Removes day folders past the newest SnapshotDays (never the one just made) and folders
// that an interrupted snapshot left; nothing else in backups/ is touched.
void PruneSnapshots(const std::string& today) {
    std::vector<std::string> days;
    std::vector<std::string> partial;
    DIR* dir = opendir(BackupsName);
    if (dir == nullptr) return;
    while (dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        struct stat info {};
        if (fstatat(dirfd(dir), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISDIR(info.st_mode))
            continue;
        if (IsDayName(name)) days.push_back(name);
        if (IsPartialName(name)) partial.push_back(name);
    }
    closedir(dir);
    std::sort(days.begin(), days.end(), std::greater<>());
    std::error_code ignored;
    for (std::size_t i = SnapshotDays; i < days.size(); ++i)
        if (days[i] != today)
            std::filesystem::remove_all(std::filesystem::path(BackupsName) / days[i], ignored);
    for (const std::string& name : partial)
        std::filesystem::remove_all(std::filesystem::path(BackupsName) / name, ignored);
}

// Copies the data files there are into backups/DAY/, through a folder of another name that
// is renamed only once every copy is on the disk. False with errno set on a failure.
bool MakeSnapshot(const std::string& day) {
    std::vector<std::string> names;
    if (DIR* dir = opendir(".")) {
        while (dirent* entry = readdir(dir))
            if (IsSnapshotFile(entry->d_name)) names.push_back(entry->d_name);
        closedir(dir);
    } else {
        return false;
    }
    if (names.empty()) return true; // nothing yet to keep
    if (mkdir(BackupsName, BackupsMode) != 0 && errno != EEXIST) return false;
    std::string folder = std::string(BackupsName) + "/." + day + PartialMark;
    if (mkdtemp(folder.data()) == nullptr) return false;
    bool ok = true;
    for (const std::string& name : names) {
        if (!CopyFile(name, folder)) {
            ok = false;
            break;
        }
    }
    if (ok) {
        SyncPath(folder);
        ok = rename(folder.c_str(), (std::string(BackupsName) + "/" + day).c_str()) == 0;
    }
    if (!ok) {
        const int error = errno;
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
        errno = error;
        return false;
    }
    SyncPath(BackupsName);
    PruneSnapshots(day);
    return true;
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
    const DosDate today = GetDate();
    struct stat here {};
    if (stat(".", &here) != 0) return;
    if (LastDay.Done && LastDay.Date.Year == today.Year && LastDay.Date.Month == today.Month &&
        LastDay.Date.Day == today.Day && LastDay.Device == here.st_dev &&
        LastDay.Inode == here.st_ino)
        return;
    // Tried once a day: a snapshot that cannot be made is reported once, not at every write.
    LastDay = {today, here.st_dev, here.st_ino, true};
    const std::string day = DayName(today);
    struct stat made {};
    if (stat((std::string(BackupsName) + "/" + day).c_str(), &made) == 0 && S_ISDIR(made.st_mode))
        return;
    const int saved = errno;
    if (!MakeSnapshot(day))
        std::fprintf(stderr, "%s: no snapshot of the data files in %s/%s/%s: %s\n",
                     program_invocation_short_name, DataDirectoryName().c_str(), BackupsName,
                     day.c_str(), std::strerror(errno));
    errno = saved;
}
