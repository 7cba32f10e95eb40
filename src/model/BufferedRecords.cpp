/*
 * Reads one note record into the shared buffer, handing failures over as the pass chose.
 */
#include "model/BufferedRecords.h"

#include "storage/IoStatus.h"

const NoteRecord* BufferedNoteRecords::Read(int64_t n) {
    ReadNoteRecord(n);
    if (Unreadable == Unread::LeftInBuffer) return &NoteBuffer; // the error stays pending
    return IoStatus() == 0 ? &NoteBuffer : nullptr;
}
