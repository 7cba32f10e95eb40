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
// Reminder, any other VEVENT a Page on the date it starts, one without a start date a Journal
// with no date; a VTODO a Todo on its DUE date, if any (Completed when STATUS:COMPLETED or a
// COMPLETED date says it is done); a VJOURNAL a Journal on its DTSTART, if any.
// A DATE counts as written; a DATE-TIME in UTC or with a TZID (the text's VTIMEZONE of that
// name, else the system's zone of that Olson name) on the user's clock (TZ, else the system's
// zone), a floating one as written. A Page's Minute is when it starts, EndMinute when it ends
// (DTEND or DURATION) on that day. Another RRULE than yearly sets Repeats in words ("every
// week", "every 2 weeks", "every weekday", "every month", "every day"; "repeats" for any other
// rule); the components that change one of its occurrences (the same UID, a RECURRENCE-ID) are
// no items of their own but part of its Origin. Origin: a VCALENDAR of the item alone, made of
// the text's own bytes (the calendar's BEGIN line and properties, the VTIMEZONEs the item
// counts in, the component and its changed occurrences, END:VCALENDAR), or the whole text when
// it holds that item alone. A LOCATION becomes the description's last line "Location: X".
// Blanks at the ends of a text are kept (libical alone would trim them). Anything that cannot
// be read, anything changed on the way and every property the organiser does not keep is one
// line of report, naming the component by its place in the text and its summary:
//     event 1 "Concert": 23:30 America/New_York shown as 05:30 on 2027-01-06
//     event 2 "Trip": lasts until 2027-01-08; shown on its first day
//     event 3 "Yoga": repeats every week; shown on its first day
//     event 3 "Yoga": 2 changed occurrences, 1 date left out not shown
//     to-do 4 "Taxes": DUE 2027-04-15, PRIORITY 1 not kept
std::vector<CalendarItem> ReadCalendar(std::string_view text, std::vector<std::string>& report);

// The same reading of a text that comes in pieces of any size, so that a file of any length is
// read in the memory of its largest component (and of the repeating events of a calendar):
// each component is read as soon as its END has come (with the calendar's properties and
// VTIMEZONEs before it kept for it), numbered in the report as in the whole text, and the
// report lines of that component are in the report before its item. The item is handed over
// once the next item begins, a repeating one once its calendar is over (its changed
// occurrences may come anywhere in it), the last at the end of the text. What the text says of
// a calendar itself is reported at the calendar's END. Read and then End give the items
// ReadCalendar gives for the pieces joined.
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

// The text of an item from elsewhere (its Origin) with only what the user changed replaced, in
// its master component (the first VEVENT, VTODO or VJOURNAL that changes no occurrence of
// another): FieldSummary the SUMMARY (added or removed as needed), FieldDescription the
// DESCRIPTION (without the "Location: X" line the reading added for LOCATION), FieldDate an
// all-day DTSTART to now's date, its DTEND or DUE moved by as many days. Every other line stays
// byte for byte, folding included; a line written anew is escaped and folded as libical writes
// (75 octets, between whole characters) with the line end of the line it replaces.
std::string PatchCalendar(std::string_view original, const CalendarItem& now, unsigned changed);
