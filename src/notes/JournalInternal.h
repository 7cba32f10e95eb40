// The journal's text search, for its tests.
#pragma once
#include <string>

// The first position of Body from start (below 1250) where text matches, letters a-z taken
// as their capitals, or -1.
int FindInJournalBody(const char* body, const std::string& text, int start);
