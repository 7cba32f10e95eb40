// The settings file from the input: read at start-up, changed by F5 and F6 and by the setup
// menu's dialogs (each reads the file again), and its colours drawn by the screens.
#include "OrganiserRun.h"

#include <cstddef>
#include <cstdint>

namespace {

// Keys only: the settings may turn the mouse off. Every data file is missing, so start-up
// creates them empty and shows nothing before the main screen.
constexpr const char* SettingsScript = R"(date 1993-01-05
time 14:35
key F5
key F5
key F6
key F2
key Space

# The setup menu: the mouse switch twice, then each dialog (every dialog ends the menu).
key s
key Down
key Down
key Down
key Down
key Enter
key Enter
key Up
key Esc
key s
key m
key y
type 2
key Enter
type p
key Enter
key s
key c
type 15
key Enter
type 1
key Enter
type 14
key Enter
type 4
key Enter
type 2
key Enter
type 3
key Enter
key y
key s
key d
key Backspace
key Backspace
type 2
key Enter
key s
key Down
key Enter
key n

# Screens that draw with the settings' colours, and the phone book, which dials with them.
key n
key Esc
key p
key Down
key Enter
key Space
key Esc
key F1
type 12*3=
key Esc
key m
key F2
key Space
key F6
key Esc
)";

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    RunOrganiserOnce({{"HELP.DAT", ShippedHelp()}, {"dezo.cfg", InputBytes(data, size)}},
                     SettingsScript);
    return 0;
}
