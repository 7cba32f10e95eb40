// The speaker of the window program: silent, no audio device is opened.
#include "host/Host.h"

void ToneOn(int /*hertz*/) {}
void ToneOff() {}
