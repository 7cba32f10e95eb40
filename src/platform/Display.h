// Entering and leaving the graphics mode on the host's display.
#pragma once

// Returns 0, or a graphics error code (negative) with a text for the message.
int OpenDisplay();
void CloseDisplay();
const char* DisplayErrorDetail();
