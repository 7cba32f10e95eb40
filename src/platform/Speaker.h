// PC speaker.
#pragma once

void ToneOn(int hertz);
void ToneOff();
