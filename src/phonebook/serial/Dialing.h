// Dialing the entry's PHONE through a Hayes-command modem on COM1 or COM2, for a voice call.
#pragma once

void Dial();
