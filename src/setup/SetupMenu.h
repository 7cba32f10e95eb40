// The setup menu: modem, colours, start-up displays and the mouse switch.
#pragma once

void SetupMenu();
