// The journal: an open-ended sequence of pages in HJOURNAL.DAT, with a text search.
#pragma once

void Journal();
