// The appointment calendar: a month panel and one page of text per date in HAPPOINT.dat.
#pragma once
#include "storage/Text.h"

#include <cstdint>
#include <functional>
#include <string_view>

void AppointmentCalendar();

// What a pass over the pages shows of each: its record number and its Title, or nullptr for
// a page that cannot be read whole.
using AppointmentLook = std::function<void(int64_t record, const LengthText<80>* title)>;

// One pass over the named appointment file, each page read once and handed to look; the pages
// in a hole of a sparse file (empty ones) are passed over unread, the last of them handed to
// look as an empty page. The days
// of today's month that have pages, found on the way, are kept for the calendar's next
// opening, which must follow with nothing written between, so that it need not read the file
// again.
void ScanAppointmentPages(std::string_view name, const AppointmentLook& look);
// The days a pass kept are dropped when no calendar follows it.
void ForgetScannedPages();
// Whether the Title is the text, as a page's Title is compared with a date text.
bool TitleIs(const LengthText<80>& title, std::string_view text);
