// What the last dial chose, for the dialing tests.
#pragma once
#include <cstdint>
#include <string>

extern std::string DialString; // "DT" or "DP" and the PHONE up to its first blank
extern uint16_t CommPort;      // 1 or 2, from the settings' ComPort
extern uint16_t PortBase;      // UART base address: 3F8h for port 1, 2F8h for port 2
