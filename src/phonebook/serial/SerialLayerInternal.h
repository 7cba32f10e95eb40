// The serial layer's state and its sending steps, for its tests.
#pragma once
#include "phonebook/serial/SerialLayer.h"

#include <cstdint>
#include <string>

extern uint16_t*
    OpenPorts[SerialPorts];   // port n's status-word address at [n - 1]; null while closed
extern uint8_t CommInterrupt; // the manager's software interrupt
extern uint16_t BaudRates[BaudIndexes]; // baud rate by the manager's index 0-8
void CloseOpenPorts();
uint16_t WritePort(int port, uint16_t count, const char* bytes, uint16_t& taken);
uint16_t GetLineParameter(int port, uint8_t parameter, uint8_t& value);
// Sends text[first..last] (1-based) in up to allowed attempts, pausing between them.
uint16_t SendBlock(int port, const std::string& text, int first, int last, int allowed, int& made);
void WaitTicks(uint16_t ticks);
// Ticks between two readings of the timer, across midnight when now is below start.
uint32_t ElapsedTicks(uint32_t start, uint32_t now);
// The pause between two attempts of SendBlock at a speed, in ticks.
uint16_t PacingPause(uint16_t baudRate);
