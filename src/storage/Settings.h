// The settings: "dezo.cfg", fifteen text lines, and Config, its copy in memory.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

struct ConfigRecord {
    std::string ReservedText1;  // line 1, up to 80 characters, kept unchanged
    uint16_t BackgroundPattern; // line 2, the value last read from or written to the file
    uint8_t ScreenBackground;   // line 3
    uint8_t ScreenForeground;   // line 4
    uint8_t WindowBackground;   // line 5
    uint8_t WindowForeground;   // line 6
    uint8_t BarColour;          // line 7
    uint8_t ComPort;            // line 8
    uint8_t DialType;           // line 9: 0 tone, 1 pulse
    std::string ReservedText2;  // line 10, up to 255 characters
    std::string ReservedText3;  // line 11, up to 80 characters
    uint8_t ReservedNumber;     // line 12
    uint8_t MenuBarColour;      // line 13
    uint16_t MouseOff;          // line 14: 1 = do not use the mouse
    uint8_t DisplayOption;      // line 15: which start-up displays run
};

// Values of the settings that are switches.
constexpr uint8_t ToneDialing = 0, PulseDialing = 1; // DialType
constexpr uint16_t MouseOn = 0, MouseOff = 1;        // MouseOff
// DisplayOption: which of the two start-up checks run.
enum DisplayOptionValue : uint8_t {
    ReminderOn,
    ReminderOff,
    CalendarOn,
    CalendarOff,
    BothOn,
    BothOff
};
// The capacities of the settings' text lines.
constexpr std::size_t ShortLineWidth = 80, LongLineWidth = 255;

extern ConfigRecord Config; // the settings as last read or written
// The desktop pattern in use; only F5 and F6 change it after start-up.
extern uint8_t PatternInUse;

constexpr const char* ConfigFileName = "dezo.cfg";

// Reads the file into Config; a missing file or a bad number leaves 0 and empty fields. A
// file that cannot be read gives the defaults, said once on standard error, and from then on
// WriteConfig leaves the file alone.
void ReadConfig();
// Writes all fields, replacing the file atomically; an error stops the program.
void WriteConfig();
void SetDefaultConfig();
// Start-up: removes what a replacement of the file that a kill interrupted left behind.
void RemoveStaleConfigCopies();
