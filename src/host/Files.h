// Files, as backends/posix provides them: the organiser's DOS-style files in the data directory,
// the folders the data tool reads and writes, and changes of several files that land together.
// Every operation that can fail says so in its result, and none may be passed over: a size,
// a stat or a read that fails is a failure, never "empty" or "missing" (only a file that is
// not there is missing).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Results as DOS error codes (0 ok, 2 not found, 3 path not found, 4 too many open files,
// 5 access denied, 100 read past end, 101 disk full, 103 not open).
enum DosError : uint16_t {
    DosOk = 0,
    DosFileNotFound = 2,
    DosPathNotFound = 3,
    DosTooManyOpenFiles = 4,
    DosAccessDenied = 5,
    DosReadPastEnd = 100,
    DosDiskFull = 101,
    DosFileNotOpen = 103,
};

// The system's own words for the last failure of a file operation (as strerror gives them),
// for messages: "Input/output error", "No space left on device".
std::string LastFileError();

// ---- The organiser's files: DOS-style files in the current directory (the data directory),
// names matched without regard to letter case.

struct DosFile {
    int Handle = -1;  // -1 while closed
    std::string Name; // the directory entry it was opened as
    uint64_t Position = 0;
    // Read-ahead for sequential scans: bytes of the file from BufferStart on. A read that
    // does not start where the last one ended reads only its own bytes.
    std::vector<uint8_t> Buffer;
    uint64_t BufferStart = 0;
    // A stretch of the file known to hold data, from the last look for holes: [DataStart,
    // DataEnd). Empty before the first look.
    uint64_t DataStart = 0, DataEnd = 0;
};

bool IsOpen(const DosFile& file);
[[nodiscard]] int DosOpen(DosFile& file, std::string_view name); // existing file, read and write
[[nodiscard]] int DosOpenForReading(DosFile& file, std::string_view name); // text and help files
[[nodiscard]] int DosCreate(DosFile& file, std::string_view name); // creates, or truncates it
[[nodiscard]] int DosClose(DosFile& file);
[[nodiscard]] int DosSeek(DosFile& file, uint64_t offset);
// Reads up to count bytes at the position; got tells how many arrived.
[[nodiscard]] int DosRead(DosFile& file, void* data, std::size_t count, std::size_t& got);
// A read of a sequential scan that lends the bytes in the read-ahead instead of copying them:
// data points at got bytes, valid until the next operation on the file.
[[nodiscard]] int DosReadInPlace(DosFile& file, std::size_t count, const uint8_t*& data,
                                 std::size_t& got);
// Writes all bytes at the position and flushes them to the disk.
[[nodiscard]] int DosWrite(DosFile& file, const void* data, std::size_t count);
[[nodiscard]] int DosFileSize(DosFile& file, uint64_t& size);
// Where the next bytes that may differ from zero lie at or after offset from: a hole of a
// sparse file reads as zeros and is passed over. data is the file's size when only holes
// follow; a file system that cannot tell gives from.
[[nodiscard]] int DosNextData(DosFile& file, uint64_t from, uint64_t& data);
[[nodiscard]] int DosErase(std::string_view name);
// Reads the whole file, or its first limit + 1 bytes when it is longer than limit (so a
// caller tells a file too big by the size it got). Anything but a regular file fails to open.
[[nodiscard]] int ReadWholeFile(std::string_view name, std::string& contents, std::size_t limit);
// Replaces the file through a temporary file in the same directory, flushed and renamed,
// so it is never left half written. When the directory takes no new file but the file itself
// may be written, the file is rewritten in place and flushed instead. Through a symbolic link
// the file it names is replaced and the link stays; the file keeps its mode and owner.
[[nodiscard]] int ReplaceFile(std::string_view name, std::string_view contents);
// Removes the temporary files that a replacement of the file left when the program was
// killed between writing one and renaming it.
[[nodiscard]] int RemoveStaleReplacements(std::string_view name);

// ---- Folders of the data tool: a vdir, the folders an import reads. A folder is opened
// once and its files are reached by name from it: a name with a slash, "." or ".." is refused,
// and nothing inside is read or written through a symbolic link.

struct Folder {
    int Handle = -1;  // -1 while closed
    std::string Path; // as opened, for messages and the commit journal
};

// The folder at path; the path itself may pass through symbolic links (it is the user's).
[[nodiscard]] int OpenFolder(Folder& folder, const std::string& path);
// The folder name inside parent, never through a symbolic link; with make, made (mode 0700)
// when it is not there.
[[nodiscard]] int OpenSubfolder(Folder& folder, const Folder& parent, std::string_view name,
                                bool make);
void CloseFolder(Folder& folder);
// The folder's absolute path with every symbolic link resolved: the same folder reached by
// another path has the same one.
[[nodiscard]] int FolderRealPath(const Folder& folder, std::string& path);
// A name a folder may hold for us: not empty, no slash, no NUL, not "." or "..".
bool PlainName(std::string_view name);

// An advisory lock on the file name of the folder (made, never written, never through a
// link), held until the process ends: DosOk with held true when this process took it, held
// false when another process holds it; any other code when it cannot be taken for sure.
[[nodiscard]] int HoldLockIn(const Folder& folder, const std::string& name, bool& held);

enum class EntryKind : uint8_t { File, Folder, Link, Other };
struct FolderEntry {
    std::string Name;
    EntryKind Kind = EntryKind::Other;
    uint64_t Size = 0;
};
// Every entry of the folder but "." and "..", in no particular order, as each is (a symbolic
// link is a Link, wherever it points).
[[nodiscard]] int ListFolder(const Folder& folder, std::vector<FolderEntry>& entries);
// The file's text, as ReadWholeFile reads it; a symbolic link is refused (DosAccessDenied).
[[nodiscard]] int ReadFileIn(const Folder& folder, std::string_view name, std::string& contents,
                             std::size_t limit);
// Removes the temporary files of staged changes of the folder that a killed program left
// (names ending in ".tmp-" and six letters), and nothing else.
[[nodiscard]] int RemoveStaleTemporaries(const Folder& folder);

// ---- Changes of several files that land together: the new contents are built in a
// temporary file beside each file (from a copy of the old contents, or from nothing) and
// every one is flushed; CommitTogether then renames them over their files, and removes the
// files to be removed, so that either every change lands or none does. A failure before the
// renames leaves every file as it was. A file keeps its mode, its owner and its symbolic link.

struct StagedFile {
    std::string Folder;    // the folder of the file replaced ("" for the current directory)
    std::string Name;      // the file replaced, in that folder: the target of its links
    std::string Temporary; // the new contents until the rename, in the same folder
    int FolderHandle = -1; // the folder, open while staged; -1 for the current directory
    int Handle = -1;       // the temporary file, open while staged
    bool Existed = false;
    bool Flushed = false;
    uint32_t Mode = 0; // the old file's permission bits
    uint32_t Owner = 0, Group = 0;
};

// A data file of the current directory, its name matched without regard to case; with copyOld
// the new contents start as a copy of the file (which may be missing: then empty).
[[nodiscard]] int StageFile(StagedFile& staged, std::string_view name, bool copyOld);
// A file of the folder; a symbolic link or anything but a regular file there is refused.
[[nodiscard]] int StageFileIn(StagedFile& staged, const Folder& folder, std::string_view name,
                              bool copyOld);
[[nodiscard]] int StagedWrite(StagedFile& staged, uint64_t offset, const void* data,
                              std::size_t count);
[[nodiscard]] int StagedRead(StagedFile& staged, uint64_t offset, void* data, std::size_t count,
                             std::size_t& got);
[[nodiscard]] int StagedSize(StagedFile& staged, uint64_t& size);
[[nodiscard]] int StagedCut(StagedFile& staged, uint64_t size); // shortens, or adds zeros
// Flushes the new contents to the disk with the old file's mode and owner; the rename waits.
[[nodiscard]] int FlushStaged(StagedFile& staged);
// Flushes the new contents and closes the temporary file and its folder, so that a change of
// thousands of files holds no descriptor per file; the rename still waits for the commit, and
// the file takes no more writes.
[[nodiscard]] int CloseStaged(StagedFile& staged);
// One file alone: renames the flushed temporary file over it and makes the rename lasting.
[[nodiscard]] int CommitStaged(StagedFile& staged);
// Removes the temporary file, leaving the file as it was.
void DiscardStaged(StagedFile& staged);

// A file of a folder that a commit removes.
struct StagedRemoval {
    const Folder* In = nullptr;
    std::string Name;
};

// The name of the intent journal of a commit, in the data directory.
constexpr const char* CommitJournalName = ".paperlantern-commit";

// Every staged file renamed over its file and every removal made, together: once all the new
// contents are flushed, a journal of the changes is written and flushed in the data directory
// before the first rename, and removed after the last. A failure or a kill before the journal
// is whole changes nothing; after it, the changes are finished at once, or else by the next
// program that opens the directory (FinishInterruptedCommit). The staged files are closed
// either way. Returns the DOS error of what failed; DosOk when everything landed.
[[nodiscard]] int CommitTogether(const std::vector<StagedFile*>& files,
                                 const std::vector<StagedRemoval>& removals);
// Whether a commit's journal is in the data directory: a commit that failed after its journal
// was whole is finished by the next program that opens the directory, so "nothing was
// changed" would not be true.
bool CommitJournalLeft();
// The changes of a commit that a killed program left: finished when its journal is whole,
// else rolled back (the temporary files it names removed); called by every program that
// takes the data directory, under its lock, before it reads anything. DosOk when there was
// nothing to do.
[[nodiscard]] int FinishInterruptedCommit();
