// What the POSIX services share among themselves and with their tests; nothing else includes
// it.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

struct termios;

// The DOS error code for a host error number.
int DosErrorCode(int hostError);

// Called before every write-class file operation: the first of a day, once the organiser has
// started, snapshots the data files. It changes nothing the operation does.
void SnapshotBeforeWrite();
// Copies the first size bytes of one open file into another: a reflink where the file system
// shares blocks, else only the parts that hold data, so a sparse file stays sparse.
bool CopyFileContents(int from, int to, int64_t size);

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
