// The asynchronous communications manager: serial ports 1-4 on the host's serial devices.
//
// COM1 and COM2 are /dev/ttyS0 and /dev/ttyS1 unless PAPERLANTERN_COM1 / PAPERLANTERN_COM2
// name another device (a USB modem is typically /dev/ttyACM0); COM3 and COM4 likewise.
// Ports open without becoming the controlling terminal and without waiting for carrier,
// in raw mode with modem control off (CLOCAL) and hang-up on close (HUPCL).
// A plain file may stand in for a port: the bytes written are appended to it.
//
// Each operation is one of the manager's functions and returns its status: 0 success,
// or one of the failures below.
#pragma once
#include <cstdint>

struct termios;

constexpr uint8_t CommManagerVector = 0x66; // the software interrupt it is reached through

constexpr uint8_t CommSuccess = 0;
constexpr uint8_t CommNoSuchPort = 2;
constexpr uint8_t CommPortNotOpen = 3;
constexpr uint8_t CommPortInUse = 4;    // open asked for a port that is open already
constexpr uint8_t CommNoDevice = 5;     // the device cannot be opened (missing, no permission)
constexpr uint8_t CommBadParameter = 6; // a parameter number or value out of range
constexpr uint8_t CommDeviceFault = 7;  // the device refused a setting or a write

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

// The line settings one function 4 parameter makes; false for a value out of range.
bool ApplyLineParameter(termios& settings, uint8_t parameter, uint8_t value);
// Function 5's reading of the settings; a speed between two table speeds gives the lower.
bool LineParameterOf(const termios& settings, uint8_t parameter, uint8_t& value);
