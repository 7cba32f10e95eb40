/*
 * Puts a fault check in front of the file layer's system calls. Calls that change nothing ask
 * Strikes, which counts the call and may set errno; changes ask ChangeFails, which passes through
 * Strikes for the kill and the write kind and then looks at the full-disk switch. When neither
 * reports a failure, the real call runs. Counters and faults are plain globals without a lock, so
 * arming and calling belong on one thread. ArmFaultsFromEnvironment fills them from the
 * environment and has to run before the working directory changes.
 */
#include "backends/posix/Calls.h"

#include "host/Faults.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <string>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

// Strikes once and then disarms itself: armed with 3, the countdown goes to 2 and 1 on calls that
// pass, and reaches 0 on the third, which fails. At 0 later calls pass again.
struct ArmedFault {
    int Countdown = 0; // calls of the kind until the one that fails; 0 disarmed
    int HostError = 0;
};
std::array<ArmedFault, FaultKinds> Armed;  // by FaultKind
std::array<uint64_t, FaultKinds> Counts{}; // calls of each kind since the start
bool DiskFull = false;                     // every change fails as a full disk

struct KindName {
    FaultKind Kind;
    const char* Name;
};
// FaultKindName indexes this table by the enum's value, so the entries must stand in the order of
// FaultKind.
constexpr KindName KindNames[FaultKinds] = {
    {FaultKind::Open, "open"},   {FaultKind::Stat, "stat"}, {FaultKind::Read, "read"},
    {FaultKind::List, "list"},   {FaultKind::Link, "link"}, {FaultKind::Close, "close"},
    {FaultKind::Write, "write"}, {FaultKind::Kill, "kill"},
};

struct ErrorName {
    const char* Name;
    int Error;
};
constexpr ErrorName ErrorNames[] = {{"eio", EIO},       {"enospc", ENOSPC}, {"eacces", EACCES},
                                    {"emfile", EMFILE}, {"eintr", EINTR},   {"enomem", ENOMEM},
                                    {"eagain", EAGAIN}, {"erofs", EROFS}};

std::size_t Index(FaultKind kind) {
    return static_cast<std::size_t>(kind);
}

// Counts the call; true (errno set) when it is the one armed to fail.
bool Strikes(FaultKind kind) {
    // Counted before the fault test, so a call that is made to fail is in the count too.
    ++Counts[Index(kind)];
    ArmedFault& fault = Armed[Index(kind)];
    // The test for 0 comes first: a disarmed countdown must not be decremented, or it would go
    // negative and no longer read as disarmed.
    if (fault.Countdown == 0 || --fault.Countdown != 0) return false;
    errno = fault.HostError;
    return true;
}

// Every change comes here first: the armed kill, then the armed error, then the full disk.
bool ChangeFails() {
    // Past a file-size limit a write fails as a full disk instead of the signal ending us.
    static const bool sizeLimitAnswered = std::signal(SIGXFSZ, SIG_IGN) != SIG_ERR;
    (void)sizeLimitAnswered;
    // SIGKILL cannot be caught and runs no exit handlers, so the process ends with the change not
    // made and WriteCounts not run.
    if (Strikes(FaultKind::Kill)) raise(SIGKILL);
    // Asked before the full-disk switch, so an armed write countdown keeps moving while the disk
    // counts as full.
    if (Strikes(FaultKind::Write)) return true;
    if (DiskFull) {
        errno = ENOSPC;
        return true;
    }
    return false;
}

// O_TRUNC counts as well as O_CREAT, because emptying an existing file changes the disk just as
// making one does.
bool Creates(int flags) {
    return (flags & (O_CREAT | O_TRUNC)) != 0;
}

// The counts file named at the start, written when the program ends normally.
std::string CountsPath;

// Runs as an exit handler and writes one line for each kind, its name and its count, such as "read
// 12". A file that cannot be opened is passed over silently, as nobody is left to tell.
void WriteCounts() {
    std::string text;
    for (const KindName& kind : KindNames)
        text += std::string(kind.Name) + " " + std::to_string(Counts[Index(kind.Kind)]) + "\n";
    // Plain calls: writing the counts is no call of the program's own.
    const int fd = open(CountsPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return;
    [[maybe_unused]] const ssize_t written = write(fd, text.data(), text.size());
    close(fd);
}

// One form: KIND N [ERROR], diskfull or clear.
bool ArmForm(const std::string& form, std::string& error) {
    // The %15s limits below leave the sixteenth byte for the terminating zero; the two sizes must
    // change together.
    char kindText[16] = {}, errorText[16] = {};
    int nth = 0;
    char extra = 0;
    // The field count tells the forms apart: "diskfull" gives 1, "read 3" gives 2, "read 3 eio"
    // gives 3. The last %c catches anything left over, so "read 3 eio x" gives 4 and is refused.
    const int fields =
        std::sscanf(form.c_str(), " %15s %d %15s %c", kindText, &nth, errorText, &extra);
    const std::string kindName = kindText;
    if (fields == 1 && kindName == "diskfull") {
        SetDiskFullFault(true);
        return true;
    }
    if (fields == 1 && kindName == "clear") {
        ClearFaults();
        return true;
    }
    for (const KindName& kind : KindNames) {
        if (kindName != kind.Name) continue;
        int hostError = DefaultFaultError(kind.Kind);
        // 0 stands for no such error and leads to the refusal below. A kill takes no error name,
        // so "kill 2 eio" is refused while "kill 2" keeps the default.
        if (fields == 3) hostError = kind.Kind == FaultKind::Kill ? 0 : FaultErrorNamed(errorText);
        if (fields < 2 || fields > 3 || nth < 1 || hostError == 0) break;
        ArmFault(kind.Kind, nth, hostError);
        return true;
    }
    error = "no fault form \"" + form + "\"";
    return false;
}

} // namespace

const char* FaultKindName(FaultKind kind) {
    return KindNames[Index(kind)].Name;
}

// The kill's value is never seen by a caller, but it must not be 0, which ArmForm takes as a bad
// form.
int DefaultFaultError(FaultKind kind) {
    return kind == FaultKind::Write || kind == FaultKind::Kill ? ENOSPC : EIO;
}

int FaultErrorNamed(std::string_view name) {
    for (const ErrorName& error : ErrorNames)
        if (name == error.Name) return error.Error;
    return 0;
}

// Replaces what was armed for this kind; nth counts from the next call, so 1 fails the very next
// one.
void ArmFault(FaultKind kind, int nth, int hostError) {
    Armed[Index(kind)] = {nth, hostError};
}

void SetDiskFullFault(bool on) {
    DiskFull = on;
}

// Leaves Counts alone: they run from the start of the program whatever is armed or cleared.
void ClearFaults() {
    Armed = {};
    DiskFull = false;
}

uint64_t FaultCount(FaultKind kind) {
    return Counts[Index(kind)];
}

bool ArmFaultsFromEnvironment(std::string& error) {
    if (const char* path = std::getenv("PAPERLANTERN_FAULT_COUNTS"); path != nullptr && *path) {
        // Named from where the program started, before it enters its data directory.
        CountsPath = path;
        if (CountsPath[0] != '/') {
            char* here = getcwd(nullptr, 0);
            if (here != nullptr) CountsPath = std::string(here) + "/" + CountsPath;
            std::free(here);
        }
        // Registered only when a path was given, so CountsPath is never empty in WriteCounts.
        std::atexit(WriteCounts);
    }
    const char* forms = std::getenv("PAPERLANTERN_FAULT");
    if (forms == nullptr) return true;
    const std::string text = forms;
    // Forms are parted by semicolons. For "read 2;write 1" the first ends at 6, the second runs
    // from 7 to 14, and start becomes 15, past the size. Blank forms are skipped, so a trailing
    // semicolon does no harm. Forms before a bad one stay armed.
    for (std::size_t start = 0; start <= text.size();) {
        std::size_t end = text.find(';', start);
        if (end == std::string::npos) end = text.size();
        const std::string form = text.substr(start, end - start);
        if (form.find_first_not_of(' ') != std::string::npos && !ArmForm(form, error)) return false;
        start = end + 1;
    }
    return true;
}

int SysOpenAt(int folder, const char* path, int flags, mode_t mode) {
    if (Strikes(FaultKind::Open)) return -1;
    // Reached only when the open fault did not strike, so an open that fails there adds nothing to
    // the kill and write counts.
    if (Creates(flags) && ChangeFails()) return -1;
    int fd = -1;
    do fd = openat(folder, path, flags, mode);
    while (fd < 0 && errno == EINTR);
    return fd;
}

int SysClose(int fd) {
    if (Strikes(FaultKind::Close)) {
        close(fd); // the descriptor is gone all the same, as after a real failure
        return -1;
    }
    // Not repeated on EINTR: Linux has released the descriptor by then, and a second close could
    // hit a file that has since been given the same number.
    return close(fd);
}

int SysFstat(int fd, struct stat* info) {
    if (Strikes(FaultKind::Stat)) return -1;
    return fstat(fd, info);
}

int SysFstatAt(int folder, const char* path, struct stat* info) {
    if (Strikes(FaultKind::Stat)) return -1;
    return fstatat(folder, path, info, 0);
}

int SysAccessAt(int folder, const char* path, int how) {
    if (Strikes(FaultKind::Stat)) return -1;
    // With flags 0 the check uses the real user and group, not the effective ones.
    return faccessat(folder, path, how, 0);
}

// Moves the descriptor's file position. SysPread and SysPwrite bring their own offset and do not
// depend on it, but SysWrite does.
off_t SysSeek(int fd, off_t offset, int whence) {
    if (Strikes(FaultKind::Stat)) return -1;
    return lseek(fd, offset, whence);
}

int SysLstatAt(int folder, const char* path, struct stat* info) {
    if (Strikes(FaultKind::Link)) return -1;
    return fstatat(folder, path, info, AT_SYMLINK_NOFOLLOW);
}

ssize_t SysReadLinkAt(int folder, const char* path, char* buffer, std::size_t size) {
    if (Strikes(FaultKind::Link)) return -1;
    // The buffer gets no terminating zero; the caller must use the returned length, and a length
    // equal to size may mean a cut-off target.
    return readlinkat(folder, path, buffer, size);
}

ssize_t SysPread(int fd, void* data, std::size_t count, off_t offset) {
    if (Strikes(FaultKind::Read)) return -1;
    ssize_t n = -1;
    // May return fewer bytes than asked for, and 0 at the end of the file; only EINTR is repeated
    // here.
    do n = pread(fd, data, count, offset);
    while (n < 0 && errno == EINTR);
    return n;
}

DIR* SysOpenDirAt(int folder, const char* path) {
    if (Strikes(FaultKind::List)) return nullptr;
    const int fd = openat(folder, path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    DIR* dir = fdopendir(fd);
    if (dir == nullptr) {
        // close may overwrite errno, and the caller needs the one from fdopendir. The descriptor
        // is closed here because no stream took it over.
        const int failure = errno;
        close(fd);
        errno = failure;
    }
    return dir;
}

dirent* SysReadDir(DIR* dir) {
    if (Strikes(FaultKind::List)) return nullptr;
    // readdir leaves errno alone at the end of the folder, so it has to be cleared first or an old
    // error would look like a failed read.
    errno = 0;
    return readdir(dir);
}

void SysCloseDir(DIR* dir) {
    closedir(dir);
}

ssize_t SysPwrite(int fd, const void* data, std::size_t count, off_t offset) {
    // Asked once, outside the loop, so repeats after EINTR neither count again nor move an armed
    // countdown.
    if (ChangeFails()) return -1;
    ssize_t n = -1;
    do n = pwrite(fd, data, count, offset);
    while (n < 0 && errno == EINTR);
    return n;
}

ssize_t SysWrite(int fd, const void* data, std::size_t count) {
    if (ChangeFails()) return -1;
    ssize_t n = -1;
    do n = write(fd, data, count);
    while (n < 0 && errno == EINTR);
    return n;
}

int SysFsync(int fd) {
    if (ChangeFails()) return -1;
    return fsync(fd);
}

int SysFdatasync(int fd) {
    if (ChangeFails()) return -1;
    return fdatasync(fd);
}

int SysFtruncate(int fd, off_t size) {
    if (ChangeFails()) return -1;
    int result = -1;
    do result = ftruncate(fd, size);
    while (result < 0 && errno == EINTR);
    return result;
}

int SysRenameAt(int fromFolder, const char* from, int toFolder, const char* to) {
    if (ChangeFails()) return -1;
    return renameat(fromFolder, from, toFolder, to);
}

int SysUnlinkAt(int folder, const char* path, int flags) {
    if (ChangeFails()) return -1;
    return unlinkat(folder, path, flags);
}

int SysMkdirAt(int folder, const char* path, mode_t mode) {
    if (ChangeFails()) return -1;
    return mkdirat(folder, path, mode);
}

int SysFchmod(int fd, mode_t mode) {
    if (ChangeFails()) return -1;
    return fchmod(fd, mode);
}

int SysFchown(int fd, uid_t owner, gid_t group) {
    if (ChangeFails()) return -1;
    return fchown(fd, owner, group);
}

int SysFutimens(int fd, const struct timespec times[2]) {
    if (ChangeFails()) return -1;
    return futimens(fd, times);
}

int SysClone(int to, int from) {
    if (ChangeFails()) return -1;
    // The ioctl goes to the target's descriptor and takes the source as its argument, hence the
    // order of the parameters.
    return ioctl(to, FICLONE, from);
}

ssize_t SysCopyFileRange(int from, off_t* fromOffset, int to, off_t* toOffset, std::size_t count) {
    if (ChangeFails()) return -1;
    // May copy fewer bytes than count. A given offset is advanced by the amount copied; with a
    // null one the descriptor's own position is used and moved.
    return copy_file_range(from, fromOffset, to, toOffset, count, 0);
}
