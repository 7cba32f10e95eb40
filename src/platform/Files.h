// DOS-style files in the current directory: names matched without regard to letter case,
// results as DOS error codes (0 ok, 2 not found, 3 path not found, 4 too many open files,
// 5 access denied, 100 read past end, 101 disk full, 103 not open).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct DosFile {
    int Handle = -1; // -1 while closed
    uint64_t Position = 0;
    // Read-ahead for sequential scans: bytes of the file from BufferStart on.
    std::vector<uint8_t> Buffer;
    uint64_t BufferStart = 0;
};

// The DOS error code for a host error number.
int DosErrorCode(int hostError);

bool IsOpen(const DosFile& file);
int DosOpen(DosFile& file, std::string_view name);           // existing file, read and write
int DosOpenForReading(DosFile& file, std::string_view name); // text and help files
int DosCreate(DosFile& file, std::string_view name);         // creates, or truncates the same file
int DosClose(DosFile& file);
int DosSeek(DosFile& file, uint64_t offset);
// Reads up to count bytes at the position; got tells how many arrived.
int DosRead(DosFile& file, void* data, std::size_t count, std::size_t& got);
// Writes all bytes at the position and flushes them to the disk.
int DosWrite(DosFile& file, const void* data, std::size_t count);
int DosFileSize(DosFile& file, uint64_t& size);
int DosErase(std::string_view name);

// The directory entry that matches name without regard to case, or name itself.
std::string FindFileName(std::string_view name);
int ReadWholeFile(std::string_view name, std::string& contents);
// Replaces the file through a temporary file in the same directory, flushed and renamed,
// so it is never left half written.
int ReplaceFile(std::string_view name, std::string_view contents);

// Test hook for scripted runs: while on, every write fails as a full disk.
void SetDiskFullFault(bool on);
