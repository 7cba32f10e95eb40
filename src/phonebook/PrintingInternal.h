// The printer channel and its last status, for the printing tests.
#pragma once
#include "host/Host.h"

#include <cstdint>

extern PrinterChannel PrinterOut; // LPT1: marked open at start-up, the printer chosen at a print
extern uint8_t PrinterStatus;     // LPT1's status from the last CheckPrinter
