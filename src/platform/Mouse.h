// Mouse driver service (interrupt 33h, functions 0-3), in 640x350 pixel coordinates.
#pragma once
#include <cstdint>

bool MouseDriverReset(); // function 0: true when a driver answers
void MouseDriverShow();  // function 1
void MouseDriverHide();  // function 2
// Function 3: button mask (1 left, 2 right, 4 middle) and position.
void MouseDriverRead(uint16_t& buttons, uint16_t& x, uint16_t& y);
