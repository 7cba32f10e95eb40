// The text an item goes out as, to a vdir, an export or a server: an item that came from
// elsewhere goes back as the text it came as, with only the fields the user changed in the
// organiser replaced; the organiser's own as its own text.
#pragma once
#include "model/Items.h"
#include "model/Modules.h"

#include <string>
#include <string_view>
#include <vector>

// The item of a record of the module as it goes out; origin the text it came as (empty for the
// organiser's own).
std::string OutgoingText(Module module, const Item& now, std::string_view origin,
                         std::string_view stamp);
// An event from elsewhere that shares a day's page with others, by its lines there now; now
// is the event the lines make, written as it is when origin holds no event.
std::string OutgoingEventText(const std::vector<std::string>& lines, std::string_view origin,
                              std::string_view stamp, const Item& now);
// The lines the event of the text has on a day's page, as an import writes them; false for a
// text that holds no event.
bool EventLinesOf(std::string_view origin, std::vector<std::string>& lines);

// The text of an item (from a visit of the stored items: lines for an event sharing a page) as
// it goes out as a file of its own.
std::string OutgoingFileText(Module module, const Item& item, const std::vector<std::string>* lines,
                             std::string_view stamp);
// The components of a calendar's text (its VTIMEZONEs, events, to-dos, journals), for a
// calendar that holds several items: a VTIMEZONE whose TZID is in given is left out, and its
// TZID added there.
std::string ComponentsOf(std::string_view calendar, std::vector<std::string>& given);
