// The process ends: the window program and the scripted driver exit with the code.
#include "host/Host.h"

#include <cstdlib>

void HostExit(int exitCode) {
    std::exit(exitCode);
}
