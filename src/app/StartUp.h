// Start-up: the devices, the graphics mode, the help text, the settings, every missing data
// file created empty, the mouse, then the displays of today's reminder, today's appointment
// page and the note pad.
#pragma once

void StartUp();
// The Calendar entry's alert: three beeps when today has a page, as HAPPOINT.dat shows it.
void CalendarAlert();
