// The program's serial layer on top of the communications manager: ports 1-4, each call
// returning the manager's status unless said otherwise.
#pragma once
#include <cstdint>
#include <string>

extern uint16_t* OpenPorts[4]; // port n's status-word address at [n - 1]; null while closed
extern uint8_t CommInterrupt;  // the manager's software interrupt
extern uint16_t BaudRates[9];  // baud rate by the manager's index 0-8

constexpr uint32_t TicksPerDay = 1573040; // timer ticks from midnight to midnight
constexpr uint16_t CommandTooLong = 42;
constexpr uint16_t NothingToSend = 20;

// Start of the program: the manager first, then the layer's own state and its exit step.
void StartSerialSupport();
void CloseOpenPorts();

uint16_t OpenPort(int port, uint16_t inputSize, uint16_t outputSize, uint8_t irq,
                  uint16_t baseAddress, uint8_t* buffer);
uint16_t ClosePort(int port);
uint16_t WritePort(int port, uint16_t count, const char* bytes, uint16_t& taken);
uint16_t FlushInput(int port);
uint16_t SetLineParameter(int port, uint8_t parameter, uint8_t value);
uint16_t GetLineParameter(int port, uint8_t parameter, uint8_t& value);
// Sends text[first..last] (1-based) in up to allowed attempts, pausing between them.
uint16_t SendBlock(int port, const std::string& text, int first, int last, int allowed, int& made);
// "AT" + command + carriage return; 42 and nothing sent for a command of 40 or more.
uint16_t ModemCommand(int port, const std::string& command);
void WaitTicks(uint16_t ticks);

// Ticks between two readings of the timer, across midnight when now is below start.
uint32_t ElapsedTicks(uint32_t start, uint32_t now);
// The pause between two attempts of SendBlock at a speed, in ticks.
uint16_t PacingPause(uint16_t baudRate);
