// The system calls of the file layer, each through here: an armed fault of its kind (see
// host/Faults.h) makes it fail with its error, or ends the process before a change, and every
// call is counted. Each returns as the call itself does (-1, or nullptr, with errno set).
// EINTR is taken care of here: a signal during a call is no reason to fail it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <dirent.h>
#include <sys/stat.h>
#include <sys/types.h>

// Open: open and openat. With O_CREAT it is a change too.
int SysOpenAt(int folder, const char* path, int flags, mode_t mode = 0);
// Close.
int SysClose(int fd);
// Stat.
int SysFstat(int fd, struct stat* info);
int SysFstatAt(int folder, const char* path, struct stat* info); // follows a last link
int SysAccessAt(int folder, const char* path, int how);
off_t SysSeek(int fd, off_t offset, int whence); // SEEK_DATA and SEEK_HOLE
// Link.
int SysLstatAt(int folder, const char* path, struct stat* info);
ssize_t SysReadLinkAt(int folder, const char* path, char* buffer, std::size_t size);
// Read.
ssize_t SysPread(int fd, void* data, std::size_t count, off_t offset);
// List: a folder's entries. SysOpenDirAt takes over nothing; the stream has a descriptor of
// its own, closed by SysCloseDir.
DIR* SysOpenDirAt(int folder, const char* path);
dirent* SysReadDir(DIR* dir); // nullptr at the end with errno 0, or on a failure with errno
void SysCloseDir(DIR* dir);
// Write: the changes.
ssize_t SysPwrite(int fd, const void* data, std::size_t count, off_t offset);
ssize_t SysWrite(int fd, const void* data, std::size_t count);
int SysFsync(int fd);
int SysFdatasync(int fd);
int SysFtruncate(int fd, off_t size);
int SysRenameAt(int fromFolder, const char* from, int toFolder, const char* to);
int SysUnlinkAt(int folder, const char* path, int flags);
int SysMkdirAt(int folder, const char* path, mode_t mode);
int SysFchmod(int fd, mode_t mode);
int SysFchown(int fd, uid_t owner, gid_t group);
int SysFutimens(int fd, const struct timespec times[2]);
// A reflink of a whole file (FICLONE), and a copy of a range between two files.
int SysClone(int to, int from);
ssize_t SysCopyFileRange(int from, off_t* fromOffset, int to, off_t* toOffset, std::size_t count);
