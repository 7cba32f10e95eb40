// Characters and scan codes of the keys the program tests, as the BIOS keyboard read gives
// them: an extended key gives character 0 and its scan code.
#pragma once
#include <cstdint>

// Characters.
constexpr uint8_t KeyExtended = 0; // the scan code tells which key it was
constexpr uint8_t KeyCtrlD = 4;
constexpr uint8_t KeyBackspace = 8;
constexpr uint8_t KeyCtrlI = 9; // Tab gives it too, with its own scan code
constexpr uint8_t KeyLineFeed = 10;
constexpr uint8_t KeyEnter = 13;
constexpr uint8_t KeyCtrlY = 25;
constexpr uint8_t KeyEsc = 27;

// Scan codes: of letter keys (with Ctrl held they tell Ctrl-letters from their look-alikes)
// and of the extended keys the screens test.
constexpr uint8_t ScanEsc = 1, ScanY = 21, ScanI = 23, ScanD = 32;
constexpr uint8_t ScanF1 = 59, ScanF2 = 60, ScanF5 = 63, ScanF6 = 64, ScanHome = 71, ScanUp = 72,
                  ScanPgUp = 73, ScanLeft = 75, ScanRight = 77, ScanEnd = 79, ScanDown = 80,
                  ScanPgDn = 81, ScanIns = 82, ScanDel = 83, ScanAltF10 = 113;
