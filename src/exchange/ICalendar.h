// iCalendar (RFC 5545) through libical, for writing and for reading.
#pragma once
#include "exchange/Items.h"

#include <string>
#include <string_view>
#include <vector>

// A calendar is written as its head, one component per item, and its foot, so that an
// export streams instead of building the whole calendar first.
std::string CalendarHead(); // BEGIN:VCALENDAR, VERSION:2.0, PRODID
std::string CalendarFoot(); // END:VCALENDAR
// One component, CR LF lines folded at 75 octets: Page a VEVENT on its date (all day),
// Reminder a VEVENT on its month and day with RRULE:FREQ=YEARLY, Todo a VTODO, Journal a
// VJOURNAL (dated only when it has a date). UID, DTSTAMP (stamp, a UTC date-time such as
// 20261220T164000Z, so that the same item written twice is the same text), SUMMARY,
// DESCRIPTION and, when Title is not empty, X-PAPERLANTERN-TITLE.
std::string CalendarComponent(const CalendarItem& item, std::string_view stamp);
// A whole calendar of one item, as a vdir keeps each item in a file of its own.
std::string CalendarOfOne(const CalendarItem& item, std::string_view stamp);

// Every VEVENT, VTODO and VJOURNAL of the text. A VEVENT that recurs yearly is a Reminder,
// any other VEVENT a Page on the date it starts; a VTODO a Todo; a VJOURNAL a Journal.
// Anything that cannot be read is one line of report.
std::vector<CalendarItem> ReadCalendar(std::string_view text, std::vector<std::string>& report);
