// The program's serial layer on top of the communications manager: ports 1-4, each call
// returning the manager's status unless said otherwise.
#pragma once
#include <cstdint>
#include <string>

constexpr int SerialPorts = 4; // COM1-COM4
constexpr int BaudIndexes = 9; // the manager's speed table, 110 ... 19200
constexpr uint16_t CommandTooLong = 42;
constexpr uint16_t NothingToSend = 20;

// Start of the program: the manager first, then the layer's own state and its exit step.
void StartSerialSupport();

uint16_t OpenPort(int port, uint16_t inputSize, uint16_t outputSize, uint8_t irq,
                  uint16_t baseAddress, uint8_t* buffer);
uint16_t ClosePort(int port);
uint16_t FlushInput(int port);
uint16_t SetLineParameter(int port, uint8_t parameter, uint8_t value);
// "AT" + command + carriage return; 42 and nothing sent for a command of 40 or more.
uint16_t ModemCommand(int port, const std::string& command);
