// One organiser per data directory: an advisory lock on a file of its own there. The kernel
// drops the lock with the last descriptor, so a killed organiser never blocks the next one.
#include "backends/posix/Calls.h"
#include "backends/posix/Posix.h"
#include "host/Host.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr mode_t LockFileMode = 0644; // before the user's umask

// The descriptor that holds the lock, and the file it is open on; -1 while none is held.
struct HeldLock {
    int Handle = -1;
    dev_t Device = 0;
    ino_t Inode = 0;
};
HeldLock Held; // the lock this process holds

bool SameFile(const struct stat& a, dev_t device, ino_t inode) {
    return a.st_dev == device && a.st_ino == inode;
}

// Whether the descriptor still is the one the lock was taken on (a harness that runs the
// organiser again in-process may have closed it, and its number been given to another file).
bool StillHeld() {
    struct stat info {};
    return Held.Handle >= 0 && fstat(Held.Handle, &info) == 0 &&
           SameFile(info, Held.Device, Held.Inode);
}

void Release() {
    if (StillHeld()) close(Held.Handle);
    Held = {};
}

// Why the lock could not be taken for sure; empty when it was, or when the directory takes no
// lock file at all (a read-only one without one).
std::string Refusal;

// The lock file, opened without waiting (a named pipe would wait) and never truncated; a
// file this process may only read still takes the lock. Created only when it is not there.
// -1 with Refusal set for a lock file that is no plain file or cannot be opened; -1 alone
// where the directory takes no new file (read-only, or full) and has none.
int OpenLockFile() {
    Refusal.clear();
    const int flags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    int fd = SysOpenAt(AT_FDCWD, DataLockName, O_RDWR | flags);
    if (fd < 0 && (errno == EACCES || errno == EROFS))
        fd = SysOpenAt(AT_FDCWD, DataLockName, O_RDONLY | flags);
    if (fd < 0 && errno == ENOENT) {
        fd = SysOpenAt(AT_FDCWD, DataLockName, O_RDWR | O_CREAT | O_EXCL | flags, LockFileMode);
        if (fd < 0 && errno == EEXIST) // made by another just now
            fd = SysOpenAt(AT_FDCWD, DataLockName, O_RDWR | flags);
        if (fd < 0 && (errno == EACCES || errno == EROFS || errno == ENOSPC || errno == EDQUOT))
            return -1;
    }
    if (fd < 0) {
        const int failure = errno;
        struct stat there {};
        const bool linkOrOther =
            SysLstatAt(AT_FDCWD, DataLockName, &there) == 0 && !S_ISREG(there.st_mode);
        Refusal = linkOrOther || failure == ELOOP
                      ? std::string(DataLockName) + " is no plain file"
                      : std::string("cannot open ") + DataLockName + ": " + std::strerror(failure);
        return -1;
    }
    struct stat info {};
    if (SysFstat(fd, &info) != 0)
        Refusal = std::string("cannot look at ") + DataLockName + ": " + std::strerror(errno);
    else if (!S_ISREG(info.st_mode))
        Refusal = std::string(DataLockName) + " is no plain file";
    if (!Refusal.empty()) {
        (void)SysClose(fd); // never locked
        return -1;
    }
    return fd;
}

[[noreturn]] void Refuse(const std::string& why) {
    const std::string line = std::string(program_invocation_short_name) + ": " + why;
    std::fprintf(stderr, "%s\n", line.c_str());
    ShowRefusal(line);
    HostExit(ExitDataDirectoryInUse);
}

// Takes the lock on fd without waiting: 0, EWOULDBLOCK when another holds it, or the error.
int TakeLock(int fd, int how) {
    int locked = -1;
    do locked = flock(fd, how | LOCK_NB);
    while (locked != 0 && errno == EINTR);
    return locked == 0 ? 0 : errno;
}

} // namespace

void LockDataDirectory() {
    // Already held on this directory's lock file: by an earlier run in this process, or
    // inherited across a fork.
    struct stat named {};
    if (StillHeld() && lstat(DataLockName, &named) == 0 && SameFile(named, Held.Device, Held.Inode))
        return;
    Release();
    const int fd = OpenLockFile();
    if (fd < 0) {
        if (!Refusal.empty())
            Refuse("the lock of " + DataDirectoryName() + " cannot be taken for sure: " + Refusal);
        return;
    }
    const int locked = TakeLock(fd, LOCK_EX);
    if (locked == EWOULDBLOCK) {
        (void)SysClose(fd); // never locked
        Refuse("another organiser is using " + DataDirectoryName());
    }
    // A file system without locks (ENOLCK) cannot keep two organisers apart; it still runs.
    if (locked != 0) {
        (void)SysClose(fd); // never locked
        return;
    }
    struct stat info {};
    if (SysFstat(fd, &info) != 0) {
        (void)SysClose(fd); // the lock goes with it
        Refuse("the lock of " + DataDirectoryName() + " cannot be taken for sure: cannot look at " +
               DataLockName + ": " + std::strerror(errno));
    }
    Held = {fd, info.st_dev, info.st_ino};
}

int FinishInterruptedCommitIfIdle() {
    if (!CommitJournalLeft()) return DosOk;
    if (StillHeld()) return FinishInterruptedCommit();
    const int fd = OpenLockFile();
    // Without a lock file there is no other program to wait for; with one that cannot be
    // locked, another may be finishing the commit itself.
    if (fd < 0) return Refusal.empty() ? FinishInterruptedCommit() : DosOk;
    int code = DosOk;
    if (TakeLock(fd, LOCK_EX) == 0) code = FinishInterruptedCommit();
    (void)SysClose(fd); // drops the lock taken for the moment
    return code;
}

int HoldLockIn(const Folder& folder, const std::string& name, bool& held) {
    held = false;
    constexpr int Flags = O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    const int fd = SysOpenAt(folder.Handle, name.c_str(), Flags, LockFileMode);
    if (fd < 0) return FailedWith(errno);
    struct stat info {};
    const bool looked = SysFstat(fd, &info) == 0;
    if (!looked || !S_ISREG(info.st_mode)) {
        const int code = FailedWith(looked ? EINVAL : errno); // no plain file: never locked
        (void)SysClose(fd);
        return code;
    }
    const int taken = TakeLock(fd, LOCK_EX);
    if (taken == 0) {
        held = true; // the descriptor stays open: the lock lasts as long as the process
        return DosOk;
    }
    (void)SysClose(fd); // another holds it, or it cannot be taken
    return taken == EWOULDBLOCK ? DosOk : FailedWith(taken);
}
