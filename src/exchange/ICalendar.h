// iCalendar (RFC 5545) through libical, for writing and for reading.
#pragma once
#include "model/Items.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Whether the codec can be used: in the data tool it is a module loaded at the first use
// (libical is needed by no other command); why tells what failed when it cannot.
bool CalendarCodecReady(std::string& why);

// A calendar is written as its head, one component per item, and its foot, so that an
// export streams instead of building the whole calendar first.
std::string CalendarHead(); // BEGIN:VCALENDAR, VERSION:2.0, PRODID
std::string CalendarFoot(); // END:VCALENDAR
// One component, CR LF lines folded at 75 octets (by libical, between whole characters):
// Page a VEVENT on its date (all day: DTSTART and DTEND the next day, both VALUE=DATE),
// Reminder the same with RRULE:FREQ=YEARLY, Todo a VTODO with STATUS:NEEDS-ACTION and no
// date, Journal a VJOURNAL (dated only when Year is not 0). UID (when not empty), DTSTAMP
// (stamp, a UTC date-time such as 20261220T164000Z, so that the same item written twice is
// the same text), SUMMARY and DESCRIPTION (when not empty) and, when Title is not empty,
// X-PAPERLANTERN-TITLE. The texts are escaped as RFC 5545 text (the title as libical escapes
// an X- property: backslash and line end, commas and semicolons as they are); control
// characters other than tab and line end have no form there and are left out, a CR LF or
// a lone CR is a line end. A Page or Reminder without a valid date is written undated.
std::string CalendarComponent(const CalendarItem& item, std::string_view stamp);
// A whole calendar of one item, as a vdir keeps each item in a file of its own.
std::string CalendarOfOne(const CalendarItem& item, std::string_view stamp);

// Every VEVENT, VTODO and VJOURNAL of the text (after a UTF-8 byte order mark; CR LF or LF
// line ends; any number of VCALENDARs; one outside any VCALENDAR is read and reported), texts
// always UTF-8 (a byte that is none becomes U+FFFD). A VEVENT that recurs yearly is a
// Reminder, any other VEVENT a Page on the date it starts (another RRULE is reported, the
// first day kept), one without a start date a Journal with no date; a VTODO a Todo on its DUE
// date, if any; a VJOURNAL a Journal on its DTSTART, if any. A DATE-TIME counts by the date
// written, except in UTC, where it is the date in the machine's time zone (TZ). A LOCATION
// becomes the description's last line "Location: X". Blanks at the ends of a text are kept
// (libical alone would trim them). Anything that cannot be read, and anything changed on the
// way, is one line of report, naming the component by its place in the text and its summary:
//     event 2 "Dentist": repeats weekly; only its first day is kept
std::vector<CalendarItem> ReadCalendar(std::string_view text, std::vector<std::string>& report);

// The same reading of a text that comes in pieces of any size, so that a file of any length is
// read in the memory of its largest component: each item is handed over as soon as the END of
// its component has come (with the calendar's properties and VTIMEZONEs before it kept for
// it), numbered in the report as in the whole text, and the report lines of that component are
// in the report before it. What the text says of a calendar itself is reported at the
// calendar's END. Read and then End give the items ReadCalendar gives for the pieces joined.
class CalendarReading {
  public:
    using Taker = std::function<void(CalendarItem& item)>;
    CalendarReading(std::vector<std::string>& report, Taker take);
    ~CalendarReading();
    CalendarReading(const CalendarReading&) = delete;
    CalendarReading& operator=(const CalendarReading&) = delete;

    void Read(std::string_view piece);
    void End(); // the text is whole: what it left open is read

  private:
    struct State;
    std::unique_ptr<State> Is;
};
