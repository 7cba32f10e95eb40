// The printer device "LPT1": a channel opened once for raw output, and the BIOS printer status.
//
// PAPERLANTERN_LPT1 names where LPT1's output goes:
//   cups            the CUPS default destination, one job per print command
//   cups:NAME       the CUPS destination NAME, one job per print command
//   /dev/lp0 ...    a printer device (parallel or /dev/usb/lp0): raw code page 437 bytes
//   any other path  a plain file: the bytes are appended as they are written
// Unset: the CUPS default destination when there is one, else /dev/lp0 when it exists;
// otherwise LPT1 is unusable and always reads as not ready, as a switched-off printer does.
// CUPS gets the text as UTF-8 (text/plain), so any printer it drives can print it.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

enum class PrinterKind : uint8_t { None, Cups, Device, PlainFile };

struct PrinterChannel {
    PrinterKind Kind = PrinterKind::None;
    int Handle = -1;    // device or file descriptor
    std::string Target; // the path, or the CUPS destination's name
    bool UsbPrinter = false;
    int Job = 0; // the CUPS job being written: 0 none, -1 one that could not be started
};

// The BIOS status byte (interrupt 17h): bit 7 not busy, 6 acknowledge, 5 out of paper,
// 4 selected, 3 I/O error, 0 time-out. Exactly 90h is ready.
constexpr uint8_t PrinterReady = 0x90;
// What an LPT1 that cannot be reached reads as: I/O error and time-out.
constexpr uint8_t PrinterUnusable = 0x09;

// Opens the destination that PAPERLANTERN_LPT1 names; false leaves the channel unusable.
bool PrinterOpen(PrinterChannel& printer);
void PrinterClose(PrinterChannel& printer);
// Returns 0 or a DOS error code (5 access denied or device fault, 101 disk full, 103 not open).
int PrinterWrite(PrinterChannel& printer, std::string_view bytes);
uint8_t PrinterReadStatus(PrinterChannel& printer);
// One print command: CUPS gets one job from the first byte written until the end.
void PrinterBeginJob(PrinterChannel& printer);
void PrinterEndJob(PrinterChannel& printer);

// The BIOS status for a port status byte as LPGETSTATUS reads it. The parallel port's
// register has busy inverted and acknowledge and error active low, so the BIOS flips
// bits 6 and 3; a USB printer reports only paper-out, select and not-error.
uint8_t BiosPrinterStatus(int lpStatus, bool usbPrinter);
// Whether a CUPS printer-state-reasons list holds nothing but "none", reports and warnings.
bool CupsReasonsReady(std::string_view reasons);
// The text CUPS gets: control codes 1-31 and 127 as they are, every other byte (NUL too)
// through code page 437.
std::string PrinterTextForCups(std::string_view bytes);
