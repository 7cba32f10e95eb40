// One organiser per data directory: an advisory lock on a file of its own there. The kernel
// drops the lock with the last descriptor, so a killed organiser never blocks the next one.
#include "host/Host.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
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

// The lock file, opened without waiting (a named pipe would wait) and never truncated; a
// file this process may only read still takes the lock.
int OpenLockFile() {
    const int flags = O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    int fd = -1;
    do fd = open(DataLockName, O_RDWR | flags, LockFileMode);
    while (fd < 0 && errno == EINTR);
    if (fd < 0 && (errno == EACCES || errno == EROFS)) fd = open(DataLockName, O_RDONLY | flags);
    if (fd < 0) return -1;
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        return -1;
    }
    return fd;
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
    if (fd < 0) return;
    int locked = -1;
    do locked = flock(fd, LOCK_EX | LOCK_NB);
    while (locked != 0 && errno == EINTR);
    if (locked != 0 && errno == EWOULDBLOCK) {
        close(fd);
        const std::string line = std::string(program_invocation_short_name) +
                                 ": another organiser is using " + DataDirectoryName();
        std::fprintf(stderr, "%s\n", line.c_str());
        ShowRefusal(line);
        HostExit(ExitDataDirectoryInUse);
    }
    // A file system without locks (ENOLCK) cannot keep two organisers apart; it still runs.
    if (locked != 0) {
        close(fd);
        return;
    }
    struct stat info {};
    fstat(fd, &info);
    Held = {fd, info.st_dev, info.st_ino};
}
