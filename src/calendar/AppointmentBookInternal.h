// The calendar's opening and its month's days, for the tests of the pass that hands them over.
#pragma once
#include "calendar/Dates.h"

// What the calendar's opening does with the days: counts the file, drops the month it
// showed and takes what a pass just before kept.
void OpenCalendarPages();
// The days of the month shown that have pages, as the grid draws them.
PageDays ShownPageDays();
