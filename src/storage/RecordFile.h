// What the note-record and the phone-record files share.
#pragma once
#include "host/Host.h"

#include <cstdint>

// Whether the bytes of the open file from offset from to its size are all zero (or none).
bool TailIsEmpty(DosFile& file, uint64_t from, uint64_t size);
