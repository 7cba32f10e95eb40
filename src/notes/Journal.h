// The journal: an open-ended sequence of pages in HJOURNAL.DAT.
#pragma once
#include <cstdint>
#include <string>

// Record number of the page shown; as wide as the file's record numbers, so that paging and
// the search reach every page of a long journal.
extern int32_t JournalIndex;
extern std::string FindText; // the search text, up to 255 characters
extern uint8_t FindStop;     // set when the user ends a search

void Journal();
void DrawJournalScreen();
void DrawJournalWindow();
// Reads record JournalIndex into NoteBuffer and draws it; a failed read draws nothing.
void ShowJournalRecord();
void ShowJournalStatus();
// Searches the Body in NoteBuffer for FindText, asking at each match whether to go on.
void SearchJournalRecord();
// The first position of Body from start (below 1250) where FindText matches, or -1.
int FindInJournalBody(const char* body, const std::string& text, int start);
