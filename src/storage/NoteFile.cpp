#include "storage/NoteFile.h"
#include "storage/NoteFileInternal.h"

#include "storage/ScreenRecordFile.h"

NoteRecord NoteBuffer{};
DosFile NoteFile;
int64_t RecordCount = 0;

namespace {

// A note page cut short gives what arrived of it: its title is at its front, and the start-up
// reminder check goes by the title alone.
constexpr RecordFileRules NoteRules = {
    .OpenName = "OpenNoteFile",
    .CreateName = "CreateNoteFile",
    .WriteName = "WriteNoteRecord",
    .AppendName = "AppendNoteRecord",
    .CompleteName = "CompleteNoteFile",
    .PartRead = PartRecord::Kept,
    .SizeAfterCreate = false,
};

// The note-record file of every screen, over the three globals above.
constinit ScreenRecordFileOf<NoteRecord> Notes(NoteFile, NoteBuffer, RecordCount, NoteRules);

} // namespace

uint16_t OpenNoteFile(std::string_view name) {
    return Notes.Open(name);
}

void CreateNoteFile(std::string_view name) {
    Notes.Create(name);
}

void CloseNoteFile() {
    Notes.Close();
}

const std::string& OpenNoteFileEntry() {
    return Notes.Entry();
}

void ReadNoteRecord(int64_t n) {
    Notes.Read(n);
}

RecordState ReadNoteRecordForUpdate(int64_t n) {
    return Notes.ReadForUpdate(n);
}

int64_t AppendNoteRecord() {
    return Notes.Append();
}

void WriteNoteRecord(int64_t n) {
    Notes.Write(n);
}

void CountNoteRecords() {
    Notes.Count();
}

void CompleteNoteFile(std::string_view name, int64_t records) {
    Notes.Complete(name, records);
}

int64_t NoteFileRecords(std::string_view name) {
    return Notes.Records(name);
}

void ClearNoteBuffer() {
    Notes.Clear();
}
