// The organiser's DOS-style files and the replacement of a whole file, on the system calls of
// backends/posix/Calls.h.
#include "host/Files.h"
#include "backends/posix/Calls.h"
#include "backends/posix/Posix.h"
#include "host/Host.h"
#include "host/Trace.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <limits>
#include <strings.h>
#include <sys/random.h>
#include <unistd.h>

namespace {

constexpr std::size_t ReadAheadSize = 64 * 1024;
constexpr mode_t NewFileMode = 0644; // before the user's umask
constexpr mode_t TemporaryMode = 0600;
constexpr mode_t ModeBits = 07777;
constexpr int MostLinks = 40; // as the kernel follows them
constexpr std::string_view TemporaryMark = ".tmp-";
constexpr std::size_t TemporaryLetters = 6;
constexpr int MostTemporaryTries = 100;

int LastHostError = 0; // errno of the last failure, for LastFileError

// The directory entry that matches name without regard to case (the name itself when it is
// there, or when no entry matches). A folder that cannot be listed is a failure: a file it
// may hold under another case must not be taken for missing.
int FindFileName(std::string_view name, std::string& found) {
    found = std::string(name);
    if (found.find('/') != std::string::npos) return DosOk;
    struct stat info {};
    if (SysFstatAt(AT_FDCWD, found.c_str(), &info) == 0) return DosOk;
    if (errno != ENOENT) return FailedWith(errno);
    const std::string wanted = found;
    const int failure = EachEntry(AT_FDCWD, ".", [&](const char* entry) {
        if (strcasecmp(entry, wanted.c_str()) != 0) return true;
        found = entry;
        return false;
    });
    return failure == 0 ? DosOk : FailedWith(failure);
}

// The file a path names after every symbolic link is followed, even one that names a file
// not there yet; the path itself when it is no link.
int LinkTarget(std::string path, std::string& target) {
    for (int links = 0; links < MostLinks; ++links) {
        struct stat info {};
        if (SysLstatAt(AT_FDCWD, path.c_str(), &info) != 0) {
            if (errno != ENOENT) return FailedWith(errno);
            break;
        }
        if (!S_ISLNK(info.st_mode)) break;
        std::string next(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : PATH_MAX),
                         '\0');
        const ssize_t n = SysReadLinkAt(AT_FDCWD, path.c_str(), next.data(), next.size());
        if (n < 0) return FailedWith(errno);
        if (n == 0) break;
        next.resize(static_cast<std::size_t>(n));
        if (next[0] != '/') {
            const std::size_t slash = path.rfind('/');
            if (slash != std::string::npos) next = path.substr(0, slash + 1) + next;
        }
        path = next;
    }
    target = path;
    return DosOk;
}

int OpenRegularFile(const std::string& path, int mode) {
    return OpenRegularFileAt(AT_FDCWD, path.c_str(), mode);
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
    std::size_t more = 0;
    const int code = ReadAll(file.Handle, out + got, count - got, file.Position, more);
    got += more;
    file.Position += more;
    if (code != DosOk) {
        DropBuffer(file);
        return code;
    }
    file.Buffer.clear();
    file.BufferStart = file.Position;
    return DosOk;
}

// Fills the read-ahead from the position: at least count bytes' worth, or the rest of the
// file.
int FillReadAhead(DosFile& file, std::size_t count) {
    file.Buffer.resize(std::max(ReadAheadSize, count));
    const ssize_t n = SysPread(file.Handle, file.Buffer.data(), file.Buffer.size(),
                               static_cast<off_t>(file.Position));
    if (n < 0) {
        DropBuffer(file);
        return FailedWith(errno);
    }
    file.Buffer.resize(static_cast<std::size_t>(n));
    file.BufferStart = file.Position;
    return DosOk;
}

// The bytes of the read-ahead from the position on; 0 when the position is outside it.
std::size_t BufferedFromPosition(const DosFile& file) {
    if (file.BufferStart == NoReadYet || file.Position < file.BufferStart ||
        file.Position >= file.BufferStart + file.Buffer.size())
        return 0;
    return static_cast<std::size_t>(file.BufferStart + file.Buffer.size() - file.Position);
}

// The file variable on a descriptor just opened, at its start, with nothing read yet.
void TakeOpened(DosFile& file, int fd, const std::string& name) {
    file.Handle = fd;
    file.Name = name;
    file.Position = 0;
    file.DataStart = file.DataEnd = 0;
    DropBuffer(file);
}

int OpenExisting(DosFile& file, std::string_view name, int mode) {
    if (IsOpen(file)) (void)DosClose(file); // reopened: whatever it was is done with
    std::string path;
    if (int code = FindFileName(name, path); code != DosOk) return code;
    const int fd = OpenRegularFile(path, mode);
    if (fd < 0) return -fd;
    TakeOpened(file, fd, path);
    return DosOk;
}

// The folder part of a path ("" for none) and the name in it.
void SplitPath(const std::string& path, std::string& folder, std::string& name) {
    const std::size_t slash = path.rfind('/');
    folder = slash == std::string::npos ? std::string() : path.substr(0, slash == 0 ? 1 : slash);
    name = slash == std::string::npos ? path : path.substr(slash + 1);
}

// A folder opened for the file calls that name files in it; -1 for the current directory.
int OpenFolderOf(const std::string& folder, int& handle) {
    handle = -1;
    if (folder.empty()) return DosOk;
    handle = SysOpenAt(AT_FDCWD, folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    return handle < 0 ? FailedWith(errno) : DosOk;
}

// The new contents written over the old from the start, then cut to their length, flushed:
// for a file whose folder takes no new file.
int RewriteInPlace(int folder, const std::string& name, std::string_view contents) {
    const int fd = OpenRegularFileAt(folder, name.c_str(), O_WRONLY);
    if (fd < 0) return -fd;
    std::size_t done = 0;
    int code = WriteAll(fd, contents.data(), contents.size(), 0, done);
    if (code == DosOk && SysFtruncate(fd, static_cast<off_t>(contents.size())) != 0)
        code = FailedWith(errno);
    if (code == DosOk && SysFsync(fd) != 0) code = FailedWith(errno);
    if (SysClose(fd) != 0 && code == DosOk) code = FailedWith(errno);
    return code;
}

// Starts a staged file of the folder: what the file is, then a temporary file beside it.
// creatingFailed tells that the folder took no new file while the file itself is there.
int StageAt(StagedFile& staged, bool copyOld, bool& creatingFailed) {
    creatingFailed = false;
    const int at = At(staged.FolderHandle);
    struct stat old {};
    if (SysLstatAt(at, staged.Name.c_str(), &old) == 0) {
        if (!S_ISREG(old.st_mode)) return DosAccessDenied; // a link, a pipe, a folder
        staged.Existed = true;
        // A file the user made read-only is refused, as rewriting it in place would be.
        if (SysAccessAt(at, staged.Name.c_str(), W_OK) != 0)
            return errno == EACCES || errno == EPERM || errno == EROFS ? DosAccessDenied
                                                                       : FailedWith(errno);
    } else if (errno != ENOENT) {
        return FailedWith(errno);
    }
    staged.Mode = staged.Existed ? old.st_mode & ModeBits : NewFileMode;
    staged.Owner = old.st_uid;
    staged.Group = old.st_gid;
    const int fd = CreateTemporary(at, staged.Name, staged.Temporary);
    if (fd < 0) {
        creatingFailed = staged.Existed && (errno == EACCES || errno == EPERM);
        staged.Temporary.clear();
        return FailedWith(errno);
    }
    staged.Handle = fd;
    if (!copyOld || !staged.Existed) return DosOk;
    const int from = OpenRegularFileAt(at, staged.Name.c_str(), O_RDONLY | O_NOFOLLOW);
    if (from < 0) return -from;
    struct stat info {};
    int code = DosOk;
    if (SysFstat(from, &info) != 0 || !CopyFileContents(from, fd, info.st_size))
        code = FailedWith(errno == 0 ? ENOSPC : errno);
    (void)SysClose(from); // only read
    return code;
}

// A data file of the current directory staged: its name found without regard to case (found),
// followed through its links to the file itself, a temporary file beside that.
int StageNamed(StagedFile& staged, std::string_view name, bool copyOld, std::string& found,
               bool& creatingFailed) {
    DiscardStaged(staged);
    staged = StagedFile{};
    creatingFailed = false;
    SnapshotBeforeWrite();
    std::string path;
    if (int code = FindFileName(name, found); code != DosOk) return code;
    if (int code = LinkTarget(found, path); code != DosOk) return code;
    SplitPath(path, staged.Folder, staged.Name);
    if (int code = OpenFolderOf(staged.Folder, staged.FolderHandle); code != DosOk) return code;
    return StageAt(staged, copyOld, creatingFailed);
}

} // namespace

int OpenRegularFileAt(int folder, const char* path, int mode) {
    const int fd = SysOpenAt(folder, path, mode | O_NONBLOCK | O_CLOEXEC, NewFileMode);
    if (fd < 0) return -FailedWith(errno);
    struct stat info {};
    int code = DosOk;
    if (SysFstat(fd, &info) != 0)
        code = FailedWith(errno);
    else if (!S_ISREG(info.st_mode))
        code = DosAccessDenied;
    if (code != DosOk) {
        (void)SysClose(fd); // nothing was read or written through it
        return -code;
    }
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

int WriteAll(int fd, const void* data, std::size_t count, uint64_t offset, std::size_t& done) {
    const auto* in = static_cast<const uint8_t*>(data);
    done = 0;
    while (done < count) {
        const ssize_t n = SysPwrite(fd, in + done, count - done, static_cast<off_t>(offset + done));
        if (n < 0) return FailedWith(errno);
        if (n == 0) return FailedWith(ENOSPC);
        done += static_cast<std::size_t>(n);
    }
    return DosOk;
}

int ReadAll(int fd, void* data, std::size_t count, uint64_t offset, std::size_t& got) {
    auto* out = static_cast<uint8_t*>(data);
    got = 0;
    while (got < count) {
        const ssize_t n = SysPread(fd, out + got, count - got, static_cast<off_t>(offset + got));
        if (n < 0) return FailedWith(errno);
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    return DosOk;
}

int EachEntry(int folder, const char* path, const std::function<bool(const char* name)>& each) {
    DIR* dir = SysOpenDirAt(folder, path);
    if (dir == nullptr) return errno;
    int failure = 0;
    for (;;) {
        const dirent* entry = SysReadDir(dir);
        if (entry == nullptr) {
            failure = errno;
            break;
        }
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0 &&
            !each(entry->d_name))
            break;
    }
    SysCloseDir(dir);
    return failure;
}

int At(int handle) {
    return handle < 0 ? AT_FDCWD : handle;
}

int SyncFolder(int handle) {
    int fd = handle;
    if (handle < 0) {
        fd = SysOpenAt(AT_FDCWD, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return FailedWith(errno);
    }
    int code = SysFsync(fd) == 0 ? DosOk : FailedWith(errno);
    if (handle < 0) (void)SysClose(fd); // a folder's descriptor holds nothing to lose
    return code;
}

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

int FailedWith(int hostError) {
    LastHostError = hostError;
    return DosErrorCode(hostError);
}

std::string LastFileError() {
    return LastHostError != 0 ? std::strerror(LastHostError) : "no error";
}

std::string TemporaryNameFor(std::string_view name) {
    static const char Letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char random[TemporaryLetters] = {};
    if (getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
        // No randomness: the time and the process make a name that the exclusive create
        // checks all the same.
        const uint64_t seed =
            static_cast<uint64_t>(getpid()) * 2654435761u ^ static_cast<uint64_t>(time(nullptr));
        for (std::size_t i = 0; i < sizeof random; ++i)
            random[i] = static_cast<unsigned char>(seed >> (8 * i));
    }
    std::string temporary = std::string(name) + std::string(TemporaryMark);
    for (unsigned char c : random) temporary += Letters[c % (sizeof Letters - 1)];
    return temporary;
}

bool IsTemporaryName(std::string_view entry) {
    const std::size_t tail = TemporaryMark.size() + TemporaryLetters;
    if (entry.size() <= tail) return false;
    const std::string_view end = entry.substr(entry.size() - tail);
    return end.substr(0, TemporaryMark.size()) == TemporaryMark &&
           std::all_of(end.begin() + TemporaryMark.size(), end.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
}

bool IsTemporaryNameOf(std::string_view entry, std::string_view base) {
    return entry.size() == base.size() + TemporaryMark.size() + TemporaryLetters &&
           entry.substr(0, base.size()) == base && IsTemporaryName(entry);
}

int CreateTemporary(int folder, std::string_view base, std::string& name) {
    for (int tries = 0; tries < MostTemporaryTries; ++tries) {
        name = TemporaryNameFor(base);
        const int fd = SysOpenAt(folder, name.c_str(),
                                 O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, TemporaryMode);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

bool IsOpen(const DosFile& file) {
    return file.Handle >= 0;
}

int DosOpen(DosFile& file, std::string_view name) {
    return OpenExisting(file, name, O_RDWR);
}

// Text files are only read, so a read-only settings or help file still opens.
int DosOpenForReading(DosFile& file, std::string_view name) {
    return OpenExisting(file, name, O_RDONLY);
}

int DosCreate(DosFile& file, std::string_view name) {
    if (IsOpen(file)) (void)DosClose(file); // replaced by the new file
    SnapshotBeforeWrite();
    std::string path;
    if (int code = FindFileName(name, path); code != DosOk) return code;
    const int fd = OpenRegularFile(path, O_RDWR | O_CREAT | O_TRUNC);
    if (fd < 0) return -fd;
    LogFileChange("create", path, 0, {});
    TakeOpened(file, fd, path);
    return DosOk;
}

int DosClose(DosFile& file) {
    if (!IsOpen(file)) return DosFileNotOpen;
    const int code = SysClose(file.Handle) == 0 ? DosOk : FailedWith(errno);
    file.Handle = -1;
    file.Name.clear();
    file.Position = 0;
    DropBuffer(file);
    file.Buffer.shrink_to_fit(); // a closed file holds no read-ahead
    return code;
}

int DosSeek(DosFile& file, uint64_t offset) {
    if (!IsOpen(file)) return DosFileNotOpen;
    file.Position = offset;
    return DosOk;
}

int DosRead(DosFile& file, void* data, std::size_t count, std::size_t& got) {
    got = 0;
    if (!IsOpen(file)) return DosFileNotOpen;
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
        if (int code = FillReadAhead(file, count - got); code != DosOk) return code;
        if (file.Buffer.empty()) break;
    }
    return DosOk;
}

int DosReadInPlace(DosFile& file, std::size_t count, const uint8_t*& data, std::size_t& got) {
    data = nullptr;
    got = 0;
    if (!IsOpen(file)) return DosFileNotOpen;
    // The bytes lent are whole in the read-ahead: one that holds only their start is filled
    // again from the position.
    if (BufferedFromPosition(file) < count) {
        if (int code = FillReadAhead(file, count); code != DosOk) return code;
    }
    const std::size_t from = static_cast<std::size_t>(file.Position - file.BufferStart);
    got = std::min(count, file.Buffer.size() - from);
    data = file.Buffer.data() + from;
    file.Position += got;
    return DosOk;
}

int DosWrite(DosFile& file, const void* data, std::size_t count) {
    if (!IsOpen(file)) return DosFileNotOpen;
    DropBuffer(file);
    file.DataStart = file.DataEnd = 0;
    SnapshotBeforeWrite();
    // A write that fails part way past the end (a full disk) is cut back to the old size,
    // so the file never ends in part of a record: without the old size, nothing is written.
    struct stat before {};
    if (SysFstat(file.Handle, &before) != 0) return FailedWith(errno);
    LogFileChange("write", file.Name, file.Position,
                  std::string_view(static_cast<const char*>(data), count));
    std::size_t done = 0;
    const int code = WriteAll(file.Handle, data, count, file.Position, done);
    if (code != DosOk) {
        const int failure = LastHostError;
        if (file.Position + done > static_cast<uint64_t>(before.st_size))
            (void)SysFtruncate(file.Handle, before.st_size); // the write's failure is the news
        LastHostError = failure;
        file.Position += done;
        return code;
    }
    file.Position += done;
    if (SysFdatasync(file.Handle) != 0) return FailedWith(errno);
    return DosOk;
}

int DosFileSize(DosFile& file, uint64_t& size) {
    size = 0;
    if (!IsOpen(file)) return DosFileNotOpen;
    struct stat info {};
    if (SysFstat(file.Handle, &info) != 0) return FailedWith(errno);
    size = static_cast<uint64_t>(info.st_size);
    return DosOk;
}

int DosNextData(DosFile& file, uint64_t from, uint64_t& data) {
    data = from;
    if (!IsOpen(file)) return DosFileNotOpen;
    if (from >= file.DataStart && from < file.DataEnd) return DosOk;
    const off_t start = SysSeek(file.Handle, static_cast<off_t>(from), SEEK_DATA);
    if (start < 0) {
        // Past the last data there is only a hole; a file system without holes has none.
        if (errno == ENXIO) {
            uint64_t size = 0;
            if (int code = DosFileSize(file, size); code != DosOk) return code;
            data = std::max(from, size);
            return DosOk;
        }
        if (errno == EINVAL || errno == EOPNOTSUPP) {
            file.DataStart = 0;
            file.DataEnd = std::numeric_limits<uint64_t>::max();
            return DosOk;
        }
        return FailedWith(errno);
    }
    const off_t end = SysSeek(file.Handle, start, SEEK_HOLE);
    if (end < 0) return FailedWith(errno);
    file.DataStart = static_cast<uint64_t>(start);
    file.DataEnd = static_cast<uint64_t>(end);
    data = file.DataStart;
    return DosOk;
}

int DosErase(std::string_view name) {
    SnapshotBeforeWrite();
    std::string path;
    if (int code = FindFileName(name, path); code != DosOk) return code;
    if (SysUnlinkAt(AT_FDCWD, path.c_str(), 0) != 0) return FailedWith(errno);
    LogFileChange("erase", path, 0, {});
    return DosOk;
}

int ReadWholeFile(std::string_view name, std::string& contents, std::size_t limit) {
    contents.clear();
    DosFile file;
    if (int code = DosOpenForReading(file, name); code != DosOk) return code;
    uint64_t size = 0;
    int code = DosFileSize(file, size);
    if (code == DosOk) {
        contents.resize(static_cast<std::size_t>(std::min<uint64_t>(size, limit + 1ull)));
        std::size_t got = 0;
        code = DosRead(file, contents.data(), contents.size(), got);
        contents.resize(got);
    }
    (void)DosClose(file); // only read: its close loses nothing
    if (code != DosOk) contents.clear();
    return code;
}

int RemoveStaleReplacements(std::string_view name) {
    std::string found, path;
    if (int code = FindFileName(name, found); code != DosOk) return code;
    if (int code = LinkTarget(found, path); code != DosOk) return code;
    std::string folder, base;
    SplitPath(path, folder, base);
    int handle = -1;
    if (int code = OpenFolderOf(folder, handle); code != DosOk) return code;
    int code = DosOk;
    const int failure = EachEntry(At(handle), ".", [&](const char* entry) {
        if (IsTemporaryNameOf(entry, base) && SysUnlinkAt(At(handle), entry, 0) != 0 &&
            errno != ENOENT)
            code = FailedWith(errno);
        return true;
    });
    if (handle >= 0) (void)SysClose(handle); // a folder: nothing of its own to lose
    return failure != 0 ? FailedWith(failure) : code;
}

int ReplaceFile(std::string_view name, std::string_view contents) {
    StagedFile staged;
    std::string found;
    bool creatingFailed = false;
    int code = StageNamed(staged, name, false, found, creatingFailed);
    if (creatingFailed) {
        code = RewriteInPlace(At(staged.FolderHandle), staged.Name, contents);
    } else {
        if (code == DosOk) code = StagedWrite(staged, 0, contents.data(), contents.size());
        if (code == DosOk) code = CommitStaged(staged);
    }
    if (code == DosOk) LogFileChange("replace", found, 0, contents);
    DiscardStaged(staged);
    return code;
}

int StageFile(StagedFile& staged, std::string_view name, bool copyOld) {
    std::string found;
    bool creatingFailed = false;
    const int code = StageNamed(staged, name, copyOld, found, creatingFailed);
    if (code != DosOk) DiscardStaged(staged);
    return code;
}

int StageFileIn(StagedFile& staged, const Folder& folder, std::string_view name, bool copyOld) {
    DiscardStaged(staged);
    staged = StagedFile{};
    if (!PlainName(name)) return DosAccessDenied;
    // The journal names the folder by its real path, so that the next program finds this one.
    if (int code = FolderRealPath(folder, staged.Folder); code != DosOk) return code;
    staged.Name = std::string(name);
    // A descriptor of its own, so that the staged file outlives the folder's.
    staged.FolderHandle = fcntl(folder.Handle, F_DUPFD_CLOEXEC, 0);
    if (staged.FolderHandle < 0) return FailedWith(errno);
    bool creatingFailed = false;
    const int code = StageAt(staged, copyOld, creatingFailed);
    if (code != DosOk) DiscardStaged(staged);
    return code;
}

int StagedWrite(StagedFile& staged, uint64_t offset, const void* data, std::size_t count) {
    if (staged.Handle < 0) return DosFileNotOpen;
    staged.Flushed = false;
    std::size_t done = 0;
    return WriteAll(staged.Handle, data, count, offset, done);
}

int StagedRead(StagedFile& staged, uint64_t offset, void* data, std::size_t count,
               std::size_t& got) {
    got = 0;
    if (staged.Handle < 0) return DosFileNotOpen;
    return ReadAll(staged.Handle, data, count, offset, got);
}

int StagedSize(StagedFile& staged, uint64_t& size) {
    size = 0;
    if (staged.Handle < 0) return DosFileNotOpen;
    struct stat info {};
    if (SysFstat(staged.Handle, &info) != 0) return FailedWith(errno);
    size = static_cast<uint64_t>(info.st_size);
    return DosOk;
}

int StagedCut(StagedFile& staged, uint64_t size) {
    if (staged.Handle < 0) return DosFileNotOpen;
    staged.Flushed = false;
    if (SysFtruncate(staged.Handle, static_cast<off_t>(size)) != 0) return FailedWith(errno);
    return DosOk;
}

int FlushStaged(StagedFile& staged) {
    if (staged.Handle < 0) return DosFileNotOpen;
    if (staged.Flushed) return DosOk;
    if (SysFchmod(staged.Handle, staged.Mode) != 0) return FailedWith(errno);
    // An ordinary user cannot give a file away; it then stays theirs, as a rewrite would be.
    if (staged.Existed && SysFchown(staged.Handle, staged.Owner, staged.Group) != 0 &&
        errno != EPERM)
        return FailedWith(errno);
    if (SysFsync(staged.Handle) != 0) return FailedWith(errno);
    staged.Flushed = true;
    return DosOk;
}

int CloseStaged(StagedFile& staged) {
    if (staged.Handle < 0)
        return staged.Flushed && !staged.Temporary.empty() ? DosOk : DosFileNotOpen;
    if (int code = FlushStaged(staged); code != DosOk) return code;
    const int closed = SysClose(staged.Handle);
    staged.Handle = -1;
    if (closed != 0) {
        staged.Flushed = false; // what a failed close kept from the disk is not known
        return FailedWith(errno);
    }
    if (staged.FolderHandle >= 0) (void)SysClose(staged.FolderHandle); // a folder: nothing lost
    staged.FolderHandle = -1;
    return DosOk;
}

int CommitStaged(StagedFile& staged) {
    if (staged.Handle < 0) return DosFileNotOpen;
    if (int code = FlushStaged(staged); code != DosOk) return code;
    const int closed = SysClose(staged.Handle);
    staged.Handle = -1;
    if (closed != 0) return FailedWith(errno);
    const int at = At(staged.FolderHandle);
    if (SysRenameAt(at, staged.Temporary.c_str(), at, staged.Name.c_str()) != 0)
        return FailedWith(errno);
    staged.Temporary.clear();
    return SyncFolder(staged.FolderHandle);
}

void DiscardStaged(StagedFile& staged) {
    if (staged.Handle >= 0) (void)SysClose(staged.Handle); // its contents are dropped anyway
    staged.Handle = -1;
    if (!staged.Temporary.empty()) {
        // A file closed early is reached again through its folder's path.
        int folder = staged.FolderHandle;
        if (folder < 0 && !staged.Folder.empty())
            folder = SysOpenAt(AT_FDCWD, staged.Folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        // A temporary that cannot be removed now is stale: the next command removes it.
        if (folder >= 0 || staged.Folder.empty())
            (void)SysUnlinkAt(At(folder), staged.Temporary.c_str(), 0);
        if (folder >= 0 && folder != staged.FolderHandle) (void)SysClose(folder);
    }
    staged.Temporary.clear();
    if (staged.FolderHandle >= 0) (void)SysClose(staged.FolderHandle);
    staged.FolderHandle = -1;
}
