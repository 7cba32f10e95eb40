// The printer channel and its last status, for the printing tests.
#pragma once
#include "host/Host.h"

#include <cstdint>

extern PrinterChannel PrinterOut; // LPT1, open from start-up to the end
extern uint8_t PrinterStatus;     // LPT1's status from the last CheckPrinter
