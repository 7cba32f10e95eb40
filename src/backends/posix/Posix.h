// What the POSIX services share among themselves and with their tests; nothing else includes
// it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

struct termios;

// The DOS error code for a host error number.
int DosErrorCode(int hostError);
// The DOS error code for a failed call, its errno kept for LastFileError.
int FailedWith(int hostError);

// Opens path in the folder as a regular file without ever waiting (a named pipe would wait for
// its other end); the descriptor, or minus the DOS error code. Anything but a regular file is
// refused.
int OpenRegularFileAt(int folder, const char* path, int mode);
// All of the bytes written at offset, or the DOS error of the first failure (done tells how
// far it got).
int WriteAll(int fd, const void* data, std::size_t count, uint64_t offset, std::size_t& done);
// Calls each with the name of every entry of the folder path in the folder (but "." and
// ".."), until it answers false; the host error number of a listing that failed, else 0.
int EachEntry(int folder, const char* path, const std::function<bool(const char* name)>& each);
// Up to count bytes read at offset, until the end of the file: got tells how many; the DOS
// error of a read that failed.
int ReadAll(int fd, void* data, std::size_t count, uint64_t offset, std::size_t& got);
// The folder handle for the calls: AT_FDCWD for -1, the current directory.
int At(int handle);
// The folder's renames and removals on the disk (-1: the current directory).
int SyncFolder(int handle);

// Called before every change of a data file: the first of a day, once the organiser has
// started, snapshots the data files. It changes nothing the operation does.
void SnapshotBeforeWrite();
// Copies the first size bytes of one open file into another: a reflink where the file system
// shares blocks, else only the parts that hold data, so a sparse file stays sparse. False with
// errno set on a failure.
bool CopyFileContents(int from, int to, int64_t size);

// A file name of our own beside name: name, ".tmp-" and six random letters, as a killed
// program may leave it; and whether an entry is such a name (of any file, or of base).
std::string TemporaryNameFor(std::string_view name);
bool IsTemporaryName(std::string_view entry);
bool IsTemporaryNameOf(std::string_view entry, std::string_view base);
// A new file of our own (mode 0600 until its contents are whole), created exclusively beside
// name in the folder; the descriptor, or -1 with errno set. name gets the temporary's name.
int CreateTemporary(int folder, std::string_view base, std::string& name);

// The BIOS status for a port status byte as LPGETSTATUS reads it. The parallel port's
// register has busy inverted and acknowledge and error active low, so the BIOS flips
// bits 6 and 3; a USB printer reports only paper-out, select and not-error.
uint8_t BiosPrinterStatus(int lpStatus, bool usbPrinter);
// Whether a CUPS printer-state-reasons list holds nothing but "none", reports and warnings.
bool CupsReasonsReady(std::string_view reasons);
// The text CUPS gets: control codes 1-31 and 127 as they are, every other byte (NUL too)
// through code page 437.
std::string PrinterTextForCups(std::string_view bytes);

// The line settings one function 4 parameter makes; false for a value out of range.
bool ApplyLineParameter(termios& settings, uint8_t parameter, uint8_t value);
// Function 5's reading of the settings; a speed between two table speeds gives the lower.
bool LineParameterOf(const termios& settings, uint8_t parameter, uint8_t& value);
