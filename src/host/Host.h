// What the organiser asks of the machine it runs on. One back end provides the keyboard,
// mouse, display, speaker and clock (backends/sdl for the window, backends/headless for scripted
// runs); backends/posix provides the files, the printer and the serial ports to both. Which back
// end runs is chosen at link time; nothing above this header asks which one it is.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/Files.h"

// The end of the process, after the program's own exit steps: the window and the scripted
// driver exit with the code; a fuzzing harness returns to its loop instead.
[[noreturn]] void HostExit(int exitCode);

// Keyboard: keystrokes as (character, scan code) pairs, as the BIOS keyboard read
// (interrupt 16h function 0) delivers them.

struct Keystroke {
    uint8_t Char; // 0 for extended keys
    uint8_t Scan;
};

// Function 1: is a keystroke waiting? Does not remove it.
bool KeystrokeWaiting();
// Function 0: waits for and removes the next keystroke. While a Ctrl-Break is pending it
// returns at once with character and scan code 0, as the BIOS gives for Ctrl-Break.
Keystroke ReadKeystroke();
void FlushKeyboard();
// Ctrl-Break (or the window's close, or SIGINT, SIGTERM, SIGHUP) has been pressed and not
// yet acted on. The program acts on it at its next wait for an event or console write.
bool CtrlBreakPending();
// A second Ctrl-Break or close came while the first was pending: end at once.
bool CtrlBreakForced();
// Blocks until a key (or, with mouseToo, a mouse button) may be there, with no time limit.
// The screen is shown while waiting.
void WaitForInput(bool mouseToo);

// Mouse driver (interrupt 33h, functions 0-3), in 640x350 pixel coordinates.

bool MouseDriverReset(); // function 0: true when a driver answers
void MouseDriverShow();  // function 1
void MouseDriverHide();  // function 2
// Function 3: button mask (1 left, 2 right, 4 middle) and position.
void MouseDriverRead(uint16_t& buttons, uint16_t& x, uint16_t& y);

// Display: entering and leaving the graphics mode on the host's screen.

// Returns 0, or a graphics error code (negative) with a text for the message.
int OpenDisplay();
void CloseDisplay();
const char* DisplayErrorDetail();

// PC speaker.

constexpr int BeepHertz = 900; // the tone of the organiser's beep
constexpr int BeepMs = 25;     // and how long it sounds

void ToneOn(int hertz);
void ToneOff();

// The host's local date and time, as the back end sees it (real or scripted).

struct HostDateTime {
    int Year, Month, Day;
    int Hour, Minute, Second, Millisecond;
};

HostDateTime HostNow();
// Pauses; the headless back end only records the pause.
void HostDelay(int milliseconds);

// The data directory: each program makes it the current directory at start, so the files
// below are in it. Its absolute path, for messages.
std::string DataDirectoryName();
// The read-only files installed with the program: share/paperlantern beside the bin directory
// the executable really is in, wherever the installation was put; empty when unknown.
std::string InstalledDataDirectory();

// The data directory (the current directory): one organiser at a time.

constexpr int ExitDataDirectoryInUse = 75; // another organiser holds the directory (EX_TEMPFAIL)
constexpr const char* DataLockName = ".paperlantern.lock"; // created there, never written

// Takes the directory's advisory lock, held until the process ends (a crash drops it too).
// When another process holds it, or the lock cannot be taken for sure (the lock file is a
// symbolic link, a named pipe, a folder): one line on standard error, then HostExit with
// ExitDataDirectoryInUse. Where the lock file cannot be made (a read-only directory) the
// organiser runs without it.
void LockDataDirectory();
// For a program that only reads: a change of several files that a killed program left
// unfinished is finished now (see FinishInterruptedCommit) when no other program holds the
// directory, under the lock for that moment only. Returns the DOS error when it cannot be.
[[nodiscard]] int FinishInterruptedCommitIfIdle();
// The line that ends a start refused the directory, shown once more where its user looks:
// the window program in a message box (kept until it is dismissed), the scripted driver not.
void ShowRefusal(const std::string& line);
// From now on, the first change of a data file on each day (the host's date, whatever date
// the calendar shows) first copies the data files into backups/YYYY-MM-DD/ of the data
// directory, keeping the newest SnapshotDays such folders. A snapshot that fails is one line
// on standard error; a backups that is no folder of the data directory (a symbolic link) is
// never written through.
void StartDailySnapshots();
constexpr int SnapshotDays = 14;

// Printer: the device "LPT1", a channel opened once for raw output, and the BIOS status.
//
// PAPERLANTERN_LPT1 names where LPT1's output goes:
//   cups            the CUPS default destination, one job per print command
//   cups:NAME       the CUPS destination NAME, one job per print command
//   /dev/lp0 ...    a printer device (parallel or /dev/usb/lp0): raw code page 437 bytes
//   any other path  a plain file: the bytes are appended as they are written
// Unset: the CUPS default destination when there is one, else /dev/lp0 when it exists;
// otherwise LPT1 is unusable and reads as not ready, as a switched-off printer does.
// CUPS gets the text as UTF-8 (text/plain), so any printer it drives can print it.
// The destination is chosen at the first print, not at start-up, and chosen again at the
// print after one whose status check found it not ready.

enum class PrinterKind : uint8_t { None, Cups, Device, PlainFile };

// When the destination is chosen next.
enum class PrinterChoice : uint8_t {
    Made,        // chosen (or closed): nothing to choose
    AtFirstUse,  // opened: at the first status check or write
    AtNextCheck, // the last check found it not ready: at the next status check
};

struct PrinterChannel {
    PrinterKind Kind = PrinterKind::None;
    int Handle = -1;    // device or file descriptor
    std::string Target; // the path, or the CUPS destination's name
    bool UsbPrinter = false;
    int Job = 0; // the CUPS job being written: 0 none, -1 one that could not be started
    PrinterChoice Choice = PrinterChoice::Made;
};

// The BIOS status byte (interrupt 17h): bit 7 not busy, 6 acknowledge, 5 out of paper,
// 4 selected, 3 I/O error, 0 time-out. Exactly 90h is ready.
constexpr uint8_t PrinterReady = 0x90;
// What an LPT1 that cannot be reached reads as: I/O error and time-out.
constexpr uint8_t PrinterUnusable = 0x09;

// Readies the channel for the destination PAPERLANTERN_LPT1 names; it is looked for at the
// channel's first use.
void PrinterOpen(PrinterChannel& printer);
void PrinterClose(PrinterChannel& printer);
// Returns 0 or a DOS error code (5 access denied or device fault, 101 disk full, 103 not open).
int PrinterWrite(PrinterChannel& printer, std::string_view bytes);
uint8_t PrinterReadStatus(PrinterChannel& printer);
// One print command: CUPS gets one job from the first byte written until the end.
void PrinterBeginJob(PrinterChannel& printer);
void PrinterEndJob(PrinterChannel& printer);

// Serial ports: the asynchronous communications manager, ports 1-4 on the host's serial
// devices.
//
// COM1 and COM2 are /dev/ttyS0 and /dev/ttyS1 unless PAPERLANTERN_COM1 / PAPERLANTERN_COM2
// name another device (a USB modem is typically /dev/ttyACM0); COM3 and COM4 likewise.
// Ports open without becoming the controlling terminal and without waiting for carrier,
// in raw mode with modem control off (CLOCAL) and hang-up on close (HUPCL).
// A plain file may stand in for a port: the bytes written are appended to it.
//
// Each operation is one of the manager's functions and returns its status: 0 success,
// or one of the failures below.

constexpr uint8_t CommManagerVector = 0x66; // the software interrupt it is reached through

constexpr uint8_t CommSuccess = 0;
constexpr uint8_t CommNoSuchPort = 2;
constexpr uint8_t CommPortNotOpen = 3;
constexpr uint8_t CommPortInUse = 4;    // open asked for a port that is open already
constexpr uint8_t CommNoDevice = 5;     // the device cannot be opened (missing, no permission)
constexpr uint8_t CommBadParameter = 6; // a parameter number or value out of range
constexpr uint8_t CommDeviceFault = 7;  // the device refused a setting or a write

// The line parameters of functions 4 and 5, and the values the modem's line uses.
enum CommParameter : uint8_t {
    BaudParameter = 1,
    ParityParameter,
    DataBitsParameter,
    StopBitsParameter
};
constexpr uint8_t Baud1200 = 4; // index in the speed table 110 ... 19200
constexpr uint8_t NoParity = 0;
constexpr uint8_t EightDataBits = 3; // 0-3 for 5-8 bits
constexpr uint8_t OneStopBit = 0;

// Start of the program: the manager takes over; at its end, ports still open are closed.
void StartCommManager();

// Function 9: opens the port with queues of the given sizes in buffer (input queue first).
// The IRQ line and UART base address are taken as given; the host's driver owns the UART.
uint8_t CommOpen(int port, uint16_t inputSize, uint16_t outputSize, uint8_t irq,
                 uint16_t baseAddress, uint8_t* buffer);
// Function 6 with BL = 4: the address of the port's status word (modem status low byte).
uint8_t CommStatusWordAddress(int port, uint16_t*& address);
// Function 6 with BL = 2: empties the input queue.
uint8_t CommDiscardInput(int port);
// Function 4: 1 baud index 0-8 (110 ... 19200), 2 parity (0 none, 1 odd, 2 even, 3 mark,
// 4 space), 3 data bits 0-3 for 5-8, 4 stop bits 0 one, 1 two.
uint8_t CommSetParameter(int port, uint8_t parameter, uint8_t value);
// Function 5: the parameter's current value, read back from the device.
uint8_t CommGetParameter(int port, uint8_t parameter, uint8_t& value);
// Function 2: queues up to count bytes without waiting; taken tells how many went.
uint8_t CommWriteBlock(int port, const uint8_t* bytes, uint16_t count, uint16_t& taken);
// Function 1: lets the output drain (for a bounded time), lowers DTR and RTS, closes.
uint8_t CommClose(int port);
