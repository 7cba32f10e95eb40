// The note pad: one page of free text, record 0 of Hnote.dat.
#pragma once

void NotePad();
// Reads record 0 into NoteBuffer and draws its page text; nothing when it cannot be read.
void ShowNoteText();
