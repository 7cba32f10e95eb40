// The program's spine: the main screen and its loop, the More bar, the time popup and the
// desktop pattern keys.
#pragma once

// The program's entry: start-up, the start-up displays, the main loop; ends the program.
[[noreturn]] void RunOrganiser();
