// Dialing the entry's PHONE through a Hayes-command modem on COM1 or COM2, for a voice call.
#pragma once
#include <cstdint>
#include <string>

extern std::string DialString;         // "DT" or "DP" and the PHONE up to its first blank
extern uint16_t CommPort;              // 1 or 2, from the settings' ComPort
extern uint16_t PortBase;              // UART base address: 3F8h for port 1, 2F8h for port 2
constexpr uint16_t InputQueueSize = 2000;
constexpr uint16_t OutputQueueSize = 128;
constexpr std::size_t PortBufferSize = InputQueueSize + OutputQueueSize;
extern uint8_t PortBuffer[PortBufferSize]; // the manager's input queue, then its output queue

void Dial();
