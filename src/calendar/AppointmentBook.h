// The appointment calendar: a month panel and one page of text per date in HAPPOINT.dat.
#pragma once
#include "model/Agenda.h"
#include "storage/Text.h"

#include <cstdint>
#include <functional>
#include <string_view>

void AppointmentCalendar();

// What a pass over the pages shows of each, as the agenda's pass hands it over: its record
// number, the page (nullptr for one that cannot be read whole) and whether it is a page of the
// agenda's day.
using AppointmentLook = std::function<void(const Agenda::Seen& page)>;

// One pass over the named appointment file, the agenda's pass over its pages from the first
// record on: each page read once and handed to look. The days of today's month that have
// pages, found on the way, are kept for the calendar's next opening, which must follow with
// nothing written between, so that it need not read the file again.
void ScanAppointmentPages(std::string_view name, const Agenda& agenda, const AppointmentLook& look);
// The days a pass kept are dropped when no calendar follows it.
void ForgetScannedPages();
