// What the note-record and the phone-record files share.
#pragma once
#include "host/Host.h"

#include <cstdint>

// What a read for an update found: the record, no record (at or past the end of the file),
// or a record that could not be read whole (short, or an I/O error).
enum class RecordState { Read, Missing, Unreadable };

// Whether the bytes of the open file from offset from to its size are all zero (or none).
bool TailIsEmpty(DosFile& file, uint64_t from, uint64_t size);
