// The open phone-record file's handle, for the storage tests.
#pragma once
#include "host/Host.h"

extern DosFile PhoneFile; // the one phone-record file open at a time; closed between operations
