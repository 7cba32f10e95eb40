#include "host/Faults.h"
#include "host/Host.h"
#include "host/Trace.h"
#include "host/posix/Posix.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <limits>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool DiskFullFault = false;
constexpr std::size_t ReadAheadSize = 64 * 1024;

// The directory entry that matches name without regard to case, or name itself.
std::string FindFileName(std::string_view name) {
    std::string wanted(name);
    if (wanted.find('/') != std::string::npos) return wanted;
    struct stat info {};
    if (stat(wanted.c_str(), &info) == 0) return wanted;
    DIR* dir = opendir(".");
    if (dir == nullptr) return wanted;
    std::string found = wanted;
    while (dirent* entry = readdir(dir)) {
        if (strcasecmp(entry->d_name, wanted.c_str()) == 0) {
            found = entry->d_name;
            break;
        }
    }
    closedir(dir);
    return found;
}

constexpr mode_t NewFileMode = 0644; // before the user's umask
constexpr mode_t ModeBits = 07777;
constexpr int MostLinks = 40; // as the kernel follows them

// The file a path names after every symbolic link is followed, even one that names a file
// not there yet; the path itself when it is no link.
std::string LinkTarget(std::string path) {
    for (int links = 0; links < MostLinks; ++links) {
        struct stat info {};
        if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
        std::string target(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : PATH_MAX),
                           '\0');
        const ssize_t n = readlink(path.c_str(), target.data(), target.size());
        if (n <= 0) return path;
        target.resize(static_cast<std::size_t>(n));
        if (target[0] != '/') {
            const std::size_t slash = path.rfind('/');
            if (slash != std::string::npos) target = path.substr(0, slash + 1) + target;
        }
        path = target;
    }
    return path;
}

// Opens path as a regular file without ever waiting (a named pipe would wait for its other
// end); the descriptor, or minus the DOS error code. Anything but a regular file is refused.
int OpenRegularFile(const std::string& path, int mode) {
    int fd = -1;
    do fd = open(path.c_str(), mode | O_NONBLOCK | O_CLOEXEC, NewFileMode);
    while (fd < 0 && errno == EINTR); // a signal during the open is no reason to fail it
    if (fd < 0) return -DosErrorCode(errno);
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        return -DosAccessDenied;
    }
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

constexpr const char* TemporarySuffix = ".tmp-XXXXXX"; // mkstemp's six letters at the end

// The new contents written over the old from the start, then cut to their length, flushed.
int RewriteInPlace(const std::string& path, std::string_view contents) {
    const int fd = OpenRegularFile(path, O_WRONLY);
    if (fd < 0) return -fd;
    std::size_t done = 0;
    int code = DosOk;
    while (done < contents.size() && code == DosOk) {
        const ssize_t n =
            pwrite(fd, contents.data() + done, contents.size() - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0)
            code = n < 0 ? DosErrorCode(errno) : DosDiskFull;
        else
            done += static_cast<std::size_t>(n);
    }
    if (code == DosOk && ftruncate(fd, static_cast<off_t>(contents.size())) != 0)
        code = DosErrorCode(errno);
    if (code == DosOk && fsync(fd) != 0) code = DosErrorCode(errno);
    close(fd);
    return code;
}

// A rename is lasting once the directory that holds it is on the disk.
void SyncDirectoryOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::string directory = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

// Where no read has ended yet: the next read is taken as a random one.
constexpr uint64_t NoReadYet = std::numeric_limits<uint64_t>::max();

void DropBuffer(DosFile& file) {
    file.Buffer.clear();
    file.BufferStart = NoReadYet;
}

// A read that starts where the last one ended is part of a sequential scan.
bool ContinuesLastRead(const DosFile& file) {
    return file.BufferStart != NoReadYet && file.Position == file.BufferStart + file.Buffer.size();
}

// Reads count bytes at the position straight into out, as a random read of one record needs;
// the read-ahead is left empty, marking where this read ended.
int ReadDirect(DosFile& file, uint8_t* out, std::size_t count, std::size_t& got) {
    while (got < count) {
        const ssize_t n =
            pread(file.Handle, out + got, count - got, static_cast<off_t>(file.Position));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            DropBuffer(file);
            return DosErrorCode(errno);
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
        file.Position += static_cast<uint64_t>(n);
    }
    file.Buffer.clear();
    file.BufferStart = file.Position;
    return 0;
}

// Fills the read-ahead from the position: at least count bytes' worth, or the rest of the
// file.
int FillReadAhead(DosFile& file, std::size_t count) {
    for (;;) {
        file.Buffer.resize(std::max(ReadAheadSize, count));
        const ssize_t n = pread(file.Handle, file.Buffer.data(), file.Buffer.size(),
                                static_cast<off_t>(file.Position));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            DropBuffer(file);
            return DosErrorCode(errno);
        }
        file.Buffer.resize(static_cast<std::size_t>(n));
        file.BufferStart = file.Position;
        return 0;
    }
}

// The bytes of the read-ahead from the position on; 0 when the position is outside it.
std::size_t BufferedFromPosition(const DosFile& file) {
    if (file.BufferStart == NoReadYet || file.Position < file.BufferStart ||
        file.Position >= file.BufferStart + file.Buffer.size())
        return 0;
    return static_cast<std::size_t>(file.BufferStart + file.Buffer.size() - file.Position);
}

} // namespace

int DosErrorCode(int err) {
    switch (err) {
    case ENOENT: return DosFileNotFound;
    case ENOTDIR: return DosPathNotFound;
    case EMFILE:
    case ENFILE: return DosTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR: return DosAccessDenied;
    case EBADF: return DosFileNotOpen;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return DosDiskFull;
    default: return DosAccessDenied;
    }
}

void SetDiskFullFault(bool on) {
    DiskFullFault = on;
}

namespace {

struct ArmedFault {
    int Countdown = 0; // operations of the kind until the one that fails; 0 disarmed
    int HostError = 0;
};
ArmedFault ArmedFaults[4]; // by FaultKind

// True when this operation of the kind is the one armed to fail; hostError tells with what.
bool FaultStrikes(FaultKind kind, int& hostError) {
    ArmedFault& fault = ArmedFaults[static_cast<int>(kind)];
    if (fault.Countdown == 0 || --fault.Countdown != 0) return false;
    hostError = fault.HostError;
    return true;
}

// Every write-class operation goes through here first: the day's snapshot, the armed kill,
// then the armed error.
int WriteFault() {
    // Past a file-size limit a write fails as a full disk, instead of the signal ending us
    // (the day's snapshot copies come first, so this is where it is set).
    static const bool sizeLimitAnswered = std::signal(SIGXFSZ, SIG_IGN) != SIG_ERR;
    (void)sizeLimitAnswered;
    SnapshotBeforeWrite();
    int hostError = 0;
    if (FaultStrikes(FaultKind::Kill, hostError)) raise(SIGKILL);
    if (FaultStrikes(FaultKind::Write, hostError)) return DosErrorCode(hostError);
    if (DiskFullFault) return DosDiskFull;
    return DosOk;
}

} // namespace

void ArmFault(FaultKind kind, int nth, int hostError) {
    ArmedFaults[static_cast<int>(kind)] = {nth, hostError};
}

void ClearFaults() {
    for (ArmedFault& fault : ArmedFaults) fault = {};
    DiskFullFault = false;
}

bool IsOpen(const DosFile& file) {
    return file.Handle >= 0;
}

namespace {

int OpenExisting(DosFile& file, std::string_view name, int mode) {
    if (IsOpen(file)) DosClose(file);
    if (int hostError = 0; FaultStrikes(FaultKind::Open, hostError)) return DosErrorCode(hostError);
    std::string path = FindFileName(name);
    const int fd = OpenRegularFile(path, mode);
    if (fd < 0) return -fd;
    file.Handle = fd;
    file.Name = path;
    file.Position = 0;
    DropBuffer(file);
    return 0;
}

} // namespace

int DosOpen(DosFile& file, std::string_view name) {
    return OpenExisting(file, name, O_RDWR);
}

// Text files are only read, so a read-only settings or help file still opens.
int DosOpenForReading(DosFile& file, std::string_view name) {
    return OpenExisting(file, name, O_RDONLY);
}

int DosCreate(DosFile& file, std::string_view name) {
    if (IsOpen(file)) DosClose(file);
    if (int code = WriteFault(); code != DosOk) return code;
    std::string path = FindFileName(name);
    const int fd = OpenRegularFile(path, O_RDWR | O_CREAT | O_TRUNC);
    if (fd < 0) return -fd;
    LogFileChange("create", path, 0, {});
    file.Handle = fd;
    file.Name = path;
    file.Position = 0;
    DropBuffer(file);
    return 0;
}

int DosClose(DosFile& file) {
    if (!IsOpen(file)) return DosFileNotOpen;
    close(file.Handle);
    file.Handle = -1;
    file.Name.clear();
    file.Position = 0;
    DropBuffer(file);
    file.Buffer.shrink_to_fit(); // a closed file holds no read-ahead
    return 0;
}

int DosSeek(DosFile& file, uint64_t offset) {
    if (!IsOpen(file)) return DosFileNotOpen;
    file.Position = offset;
    return 0;
}

int DosRead(DosFile& file, void* data, std::size_t count, std::size_t& got) {
    got = 0;
    if (!IsOpen(file)) return DosFileNotOpen;
    if (int hostError = 0; FaultStrikes(FaultKind::Read, hostError)) {
        DropBuffer(file);
        return DosErrorCode(hostError);
    }
    auto* out = static_cast<uint8_t*>(data);
    while (got < count) {
        if (const std::size_t held = BufferedFromPosition(file); held > 0) {
            const std::size_t n = std::min(count - got, held);
            std::memcpy(out + got, file.Buffer.data() + (file.Position - file.BufferStart), n);
            got += n;
            file.Position += n;
            continue;
        }
        if (!ContinuesLastRead(file)) return ReadDirect(file, out, count, got);
        if (int code = FillReadAhead(file, count - got); code != 0) return code;
        if (file.Buffer.empty()) break;
    }
    return 0;
}

int DosReadInPlace(DosFile& file, std::size_t count, const uint8_t*& data, std::size_t& got) {
    data = nullptr;
    got = 0;
    if (!IsOpen(file)) return DosFileNotOpen;
    if (int hostError = 0; FaultStrikes(FaultKind::Read, hostError)) {
        DropBuffer(file);
        return DosErrorCode(hostError);
    }
    // The bytes lent are whole in the read-ahead: one that holds only their start is filled
    // again from the position.
    if (BufferedFromPosition(file) < count) {
        if (int code = FillReadAhead(file, count); code != 0) return code;
    }
    const std::size_t from = static_cast<std::size_t>(file.Position - file.BufferStart);
    got = std::min(count, file.Buffer.size() - from);
    data = file.Buffer.data() + from;
    file.Position += got;
    return 0;
}

int DosWrite(DosFile& file, const void* data, std::size_t count) {
    if (!IsOpen(file)) return DosFileNotOpen;
    DropBuffer(file);
    if (int code = WriteFault(); code != DosOk) return code;
    LogFileChange("write", file.Name, file.Position,
                  std::string_view(static_cast<const char*>(data), count));
    // A write that fails part way past the end (a full disk) is cut back to the old size,
    // so the file never ends in part of a record.
    struct stat before {};
    const bool sized = fstat(file.Handle, &before) == 0;
    const auto failed = [&](std::size_t done, int code) {
        if (sized && file.Position + done > static_cast<uint64_t>(before.st_size))
            (void)!ftruncate(file.Handle, before.st_size);
        file.Position += done;
        return code;
    };
    const auto* in = static_cast<const uint8_t*>(data);
    std::size_t done = 0;
    while (done < count) {
        ssize_t n =
            pwrite(file.Handle, in + done, count - done, static_cast<off_t>(file.Position + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return failed(done, DosErrorCode(errno));
        }
        if (n == 0) return failed(done, DosDiskFull);
        done += static_cast<std::size_t>(n);
    }
    file.Position += done;
    if (fdatasync(file.Handle) != 0 && errno != EINVAL) return DosErrorCode(errno);
    return 0;
}

int DosFileSize(DosFile& file, uint64_t& size) {
    size = 0;
    if (!IsOpen(file)) return DosFileNotOpen;
    struct stat info {};
    if (fstat(file.Handle, &info) != 0) return DosErrorCode(errno);
    size = static_cast<uint64_t>(info.st_size);
    return 0;
}

int DosErase(std::string_view name) {
    if (int code = WriteFault(); code != DosOk) return code;
    std::string path = FindFileName(name);
    if (unlink(path.c_str()) != 0) return DosErrorCode(errno);
    LogFileChange("erase", path, 0, {});
    return 0;
}

int ReadWholeFile(std::string_view name, std::string& contents, std::size_t limit) {
    contents.clear();
    DosFile file;
    if (int code = DosOpenForReading(file, name); code != 0) return code;
    uint64_t size = 0;
    DosFileSize(file, size);
    contents.resize(static_cast<std::size_t>(std::min<uint64_t>(size, limit)));
    std::size_t got = 0;
    int code = DosRead(file, contents.data(), contents.size(), got);
    contents.resize(got);
    DosClose(file);
    return code;
}

void RemoveStaleReplacements(std::string_view name) {
    const std::string path = LinkTarget(FindFileName(name));
    const std::size_t slash = path.rfind('/');
    const std::string directory = slash == std::string::npos ? "." : path.substr(0, slash);
    const std::string prefix = (slash == std::string::npos ? path : path.substr(slash + 1)) +
                               std::string(TemporarySuffix).substr(0, 5);
    const std::size_t suffixLetters = 6;
    DIR* dir = opendir(directory.c_str());
    if (dir == nullptr) return;
    while (dirent* entry = readdir(dir)) {
        const std::string entryName = entry->d_name;
        if (entryName.size() == prefix.size() + suffixLetters && entryName.rfind(prefix, 0) == 0)
            unlinkat(dirfd(dir), entryName.c_str(), 0);
    }
    closedir(dir);
}

int ReplaceFile(std::string_view name, std::string_view contents) {
    if (int code = WriteFault(); code != DosOk) return code;
    // Through a symbolic link the file it names is replaced; the link stays a link.
    const std::string path = LinkTarget(FindFileName(name));
    struct stat old {};
    const bool existed = stat(path.c_str(), &old) == 0;
    if (existed && !S_ISREG(old.st_mode)) return DosAccessDenied;
    // A file the user made read-only is refused, as rewriting it in place would be.
    if (existed && access(path.c_str(), W_OK) != 0) return DosAccessDenied;
    std::string temporary = path + TemporarySuffix;
    int fd = mkstemp(temporary.data());
    if (fd < 0 && existed && (errno == EACCES || errno == EPERM))
        return RewriteInPlace(path, contents);
    if (fd < 0) return DosErrorCode(errno);
    std::size_t done = 0;
    int code = 0;
    while (done < contents.size() && code == 0) {
        ssize_t n = write(fd, contents.data() + done, contents.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0)
            code = n < 0 ? DosErrorCode(errno) : DosDiskFull;
        else
            done += static_cast<std::size_t>(n);
    }
    // The new file keeps the old one's mode and, where the user may give it, its owner.
    fchmod(fd, existed ? old.st_mode & ModeBits : NewFileMode);
    // An ordinary user cannot give a file away; it then stays theirs, as a rewrite would be.
    [[maybe_unused]] const int owned = existed ? fchown(fd, old.st_uid, old.st_gid) : 0;
    if (code == 0 && fsync(fd) != 0) code = DosErrorCode(errno);
    close(fd);
    if (code == 0 && rename(temporary.c_str(), path.c_str()) != 0) code = DosErrorCode(errno);
    if (code != 0) unlink(temporary.c_str());
    if (code == 0) SyncDirectoryOf(path);
    if (code == 0) LogFileChange("replace", FindFileName(name), 0, contents);
    return code;
}

int StageFile(StagedFile& staged, std::string_view name, bool copyOld) {
    DiscardStaged(staged);
    staged = StagedFile{};
    if (int code = WriteFault(); code != DosOk) return code;
    staged.Path = LinkTarget(FindFileName(name));
    struct stat old {};
    staged.Existed = stat(staged.Path.c_str(), &old) == 0;
    if (staged.Existed && !S_ISREG(old.st_mode)) return DosAccessDenied;
    if (staged.Existed && access(staged.Path.c_str(), W_OK) != 0) return DosAccessDenied;
    staged.Mode = staged.Existed ? old.st_mode & ModeBits : NewFileMode;
    staged.Owner = old.st_uid;
    staged.Group = old.st_gid;
    std::string temporary = staged.Path + TemporarySuffix;
    const int fd = mkstemp(temporary.data());
    if (fd < 0) return DosErrorCode(errno);
    staged.Temporary = temporary;
    staged.Handle = fd;
    if (!copyOld || !staged.Existed) return DosOk;
    const int from = OpenRegularFile(staged.Path, O_RDONLY);
    if (from < 0) {
        DiscardStaged(staged);
        return -from;
    }
    struct stat info {};
    const bool copied = fstat(from, &info) == 0 && CopyFileContents(from, fd, info.st_size);
    const int copyError = errno;
    close(from);
    if (copied) return DosOk;
    DiscardStaged(staged);
    return copyError == 0 ? DosDiskFull : DosErrorCode(copyError);
}

int StagedWrite(StagedFile& staged, uint64_t offset, const void* data, std::size_t count) {
    if (staged.Handle < 0) return DosFileNotOpen;
    if (int code = WriteFault(); code != DosOk) return code;
    const auto* in = static_cast<const uint8_t*>(data);
    std::size_t done = 0;
    while (done < count) {
        const ssize_t n =
            pwrite(staged.Handle, in + done, count - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return DosErrorCode(errno);
        if (n == 0) return DosDiskFull;
        done += static_cast<std::size_t>(n);
    }
    return DosOk;
}

int StagedRead(StagedFile& staged, uint64_t offset, void* data, std::size_t count,
               std::size_t& got) {
    got = 0;
    if (staged.Handle < 0) return DosFileNotOpen;
    auto* out = static_cast<uint8_t*>(data);
    while (got < count) {
        const ssize_t n =
            pread(staged.Handle, out + got, count - got, static_cast<off_t>(offset + got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return DosErrorCode(errno);
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    return DosOk;
}

int StagedSize(StagedFile& staged, uint64_t& size) {
    size = 0;
    if (staged.Handle < 0) return DosFileNotOpen;
    struct stat info {};
    if (fstat(staged.Handle, &info) != 0) return DosErrorCode(errno);
    size = static_cast<uint64_t>(info.st_size);
    return DosOk;
}

int StagedCut(StagedFile& staged, uint64_t size) {
    if (staged.Handle < 0) return DosFileNotOpen;
    if (int code = WriteFault(); code != DosOk) return code;
    if (ftruncate(staged.Handle, static_cast<off_t>(size)) != 0) return DosErrorCode(errno);
    return DosOk;
}

int FlushStaged(StagedFile& staged) {
    if (staged.Handle < 0) return DosFileNotOpen;
    fchmod(staged.Handle, staged.Mode);
    [[maybe_unused]] const int owned =
        staged.Existed ? fchown(staged.Handle, staged.Owner, staged.Group) : 0;
    if (fsync(staged.Handle) != 0) return DosErrorCode(errno);
    return DosOk;
}

int CommitStaged(StagedFile& staged) {
    if (staged.Handle < 0) return DosFileNotOpen;
    close(staged.Handle);
    staged.Handle = -1;
    if (rename(staged.Temporary.c_str(), staged.Path.c_str()) != 0) {
        const int code = DosErrorCode(errno);
        DiscardStaged(staged);
        return code;
    }
    staged.Temporary.clear();
    SyncDirectoryOf(staged.Path);
    LogFileChange("replace", staged.Path, 0, {});
    return DosOk;
}

void DiscardStaged(StagedFile& staged) {
    if (staged.Handle >= 0) close(staged.Handle);
    staged.Handle = -1;
    if (!staged.Temporary.empty()) unlink(staged.Temporary.c_str());
    staged.Temporary.clear();
}
