// The pointer's x at the last poll, for the event tests.
#pragma once
#include <cstdint>

extern uint16_t MouseX; // pointer position at the last poll
