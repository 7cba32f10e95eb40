// The open note-record file's handle, for the storage tests.
#pragma once
#include "host/Host.h"

extern DosFile NoteFile; // the one note-record file open at a time; closed between operations
