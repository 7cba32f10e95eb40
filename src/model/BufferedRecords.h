// The organiser's one note file handle and record buffer, as the agenda's passes read them.
#pragma once
#include "storage/NoteFile.h"

#include <cstdint>

// The note file open in the organiser's handle (storage/NoteFile.h) as a pass reads it: every
// record of the count, each read into NoteBuffer, so that a look sees what each read leaves
// there. A record that cannot be read (or lies past the end) is handed over as none,
// or, with Unread::LeftInBuffer, as what the buffer then holds: what the reads before it left,
// or what arrived of a record cut short.
class BufferedNoteRecords {
  public:
    enum class Unread { None, LeftInBuffer };
    BufferedNoteRecords(int64_t count, Unread unread) : Count(count), Unreadable(unread) {}

    int64_t Records() const { return Count; }
    int64_t NextWithData(int64_t n) const { return n; } // every record is read
    const NoteRecord* Read(int64_t n);

  private:
    int64_t Count;
    Unread Unreadable;
};
