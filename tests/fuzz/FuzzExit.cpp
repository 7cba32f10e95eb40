// The process end for the fuzzing targets and their replay: the organiser's end returns to
// the harness, which runs the next input in the same process.
#include "OrganiserRun.h"

#include "host/Host.h"

void HostExit(int exitCode) {
    throw OrganiserExit{exitCode};
}
