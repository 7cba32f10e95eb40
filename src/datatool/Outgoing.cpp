/*
 * Turns an item back into vCard or iCalendar text while keeping as much as it can of the text it
 * came from. The origin is read again and fitted as an import fits it, and that result, not the
 * raw origin, is compared with the item as it stands, so what fitting cuts off does not count as a
 * change. No difference returns the origin itself, a difference patches the fields in the changed
 * mask, and an origin that cannot be used has ItemFileText write the item anew.
 */
#include "datatool/Outgoing.h"

#include "datatool/ItemFiles.h"
#include "exchange/ICalendar.h"
#include "exchange/VCard.h"
#include "model/Placing.h"
#include "model/Records.h"
#include "text/Ascii.h"
#include "text/CodePage437.h"

#include <algorithm>
#include <cstring>

namespace {

bool ReadOrigin(Module module, std::string_view origin, ImportItem& item) {
    return ReadItemFile(FormatOf(InfoOf(module).Format), origin, "", item);
}

std::string JoinedUtf8(std::vector<std::string>::const_iterator from,
                       std::vector<std::string>::const_iterator to) {
    std::string text;
    for (auto it = from; it != to; ++it) text += (it == from ? "" : "\n") + Cp437ToUtf8(*it);
    return text;
}

// The note lines a card's own NOTE holds: the entry's lines less the ones the import made of
// the card's other properties.
std::vector<std::string> OwnNoteLines(const ContactItem& before, std::vector<std::string> notes) {
    // Fitting the card with its notes emptied leaves in NoteLines just what the import makes of
    // the other properties.
    ContactItem keptOnly = before;
    keptOnly.Notes.clear();
    std::vector<std::string> scratch;
    FitReport fit(scratch);
    const PhoneRecord kept = EntryOf(keptOnly, fit, "");
    for (const auto& line : kept.NoteLines) {
        const std::string text = Cp437ToUtf8(TextOf(line));
        if (text.empty()) continue;
        // One equal line goes for each generated one, so a second copy the user typed stays.
        if (auto it = std::find(notes.begin(), notes.end(), text); it != notes.end())
            notes.erase(it);
    }
    while (!notes.empty() && notes.back().empty()) notes.pop_back();
    return notes;
}

// The event's summary and description from its lines on the page: the first line less the
// time the import put before it, then the rest.
CalendarItem EventOfLines(const CalendarItem& before, const std::vector<std::string>& was,
                          const std::vector<std::string>& lines) {
    CalendarItem now = before;
    std::string first = lines.empty() ? std::string() : lines[0];
    if (!was.empty()) {
        std::vector<std::string> scratch;
        FitReport fit(scratch);
        const std::string summary = fit.Fit(before.Summary, BodySize, "");
        // What stands before the summary in the imported row is the time: with "09:00 Dentist" and
        // the summary "Dentist", at is 6 and time is "09:00 ". An empty summary is found at 0, so
        // nothing is taken off.
        const std::size_t at = was[0].find(summary);
        const std::string time = at == std::string::npos ? std::string() : was[0].substr(0, at);
        // A time the user rewrote no longer matches and stays in the summary.
        if (!time.empty() && first.rfind(time, 0) == 0) first.erase(0, time.size());
        const std::string repeats = before.Repeats.empty() ? "" : " (" + before.Repeats + ")";
        const std::string mark = fit.Fit(repeats, BodySize, "");
        if (!mark.empty() && first.size() >= mark.size() &&
            first.compare(first.size() - mark.size(), mark.size(), mark) == 0)
            first.erase(first.size() - mark.size());
    }
    now.Summary = Cp437ToUtf8(first);
    now.Description = lines.size() > 1 ? JoinedUtf8(lines.begin() + 1, lines.end()) : "";
    return now;
}

// The first line stands for the summary and the rest for the description: {"A", "b"} against {"A",
// "c"} gives FieldDescription alone. The min keeps the start of the rest inside an empty list.
unsigned LinesChanged(const std::vector<std::string>& was, const std::vector<std::string>& now) {
    unsigned changed = 0;
    if ((was.empty() ? "" : was[0]) != (now.empty() ? "" : now[0])) changed |= FieldSummary;
    if (!std::equal(was.begin() + std::min<std::size_t>(1, was.size()), was.end(),
                    now.begin() + std::min<std::size_t>(1, now.size()), now.end()))
        changed |= FieldDescription;
    return changed;
}

} // namespace

// The event of the text, and the rows an import gives it on a day's page; false for a text that
// holds no event.
bool EventOf(std::string_view origin, ImportItem& event, std::vector<std::string>& rows) {
    if (!ReadOrigin(Module::Calendar, origin, event) || event.IsContact) return false;
    std::vector<std::string> scratch;
    FitReport fit(scratch);
    rows = EventRows(event.Calendar, fit, "");
    return true;
}

bool EventLinesOf(std::string_view origin, std::vector<std::string>& lines) {
    ImportItem event;
    return EventOf(origin, event, lines);
}

std::string OutgoingEventText(const std::vector<std::string>& lines, std::string_view origin,
                              std::string_view stamp, const Item& now) {
    ImportItem before;
    std::vector<std::string> was;
    if (!EventOf(origin, before, was)) return ItemFileText(now, stamp);
    const unsigned changed = LinesChanged(was, lines);
    // Equal lines give back the origin byte for byte, so an untouched event is not reformatted.
    if (changed == 0) return std::string(origin);
    return PatchCalendar(origin, EventOfLines(before.Calendar, was, lines), changed);
}

std::string OutgoingText(Module module, const Item& now, std::string_view origin,
                         std::string_view stamp) {
    ImportItem before;
    if (origin.empty() || !ReadOrigin(module, origin, before) || before.IsContact != now.IsContact)
        return ItemFileText(now, stamp);
    std::vector<std::string> scratch;
    FitReport fit(scratch);
    if (now.IsContact) {
        // Both sides go through EntryOf, so a value too long for the record is cut alike in each
        // and does not show as changed.
        const PhoneRecord fitted = EntryOf(before.Contact, fit, "");
        const PhoneRecord record = EntryOf(now.Contact, fit, "");
        const unsigned changed = DifferingFields(module, &fitted, &record);
        if (changed == 0) return std::string(origin);
        // Another name and another number: an entry deleted and another added in its free
        // place, not the card it was, which gives it nothing of its own.
        const unsigned replaced = FieldName | FieldPhone;
        if ((changed & replaced) == replaced && !before.Contact.Phone.empty())
            return ItemFileText(now, stamp);
        ContactItem patched = now.Contact;
        // The item's notes still carry the lines made of the other properties; patched into NOTE,
        // they would be there twice.
        patched.Notes = OwnNoteLines(before.Contact, now.Contact.Notes);
        return PatchVCard(origin, patched, changed);
    }
    const int width = InfoOf(module).LineWidth;
    NoteRecord page;
    std::memset(&page, 0, sizeof page);
    SetText(page.Title, fit.Fit(now.Calendar.Title, sizeof page.Title.Chars, ""));
    SetBodyLines(page, FittedLines(now.Calendar.Description, fit, ""), width, fit, "");
    // A day's page that is the event alone: its lines are the event's.
    if (module == Module::Calendar)
        return OutgoingEventText(BodyRows(page, width), origin, stamp, now);
    const NoteRecord fitted = NoteRecordOf(module, before.Calendar, fit, "");
    const unsigned changed = DifferingFields(module, &fitted, &page);
    if (changed == 0) return std::string(origin);
    return PatchCalendar(origin, now.Calendar, changed);
}
std::string OutgoingFileText(Module module, const Item& item, const std::vector<std::string>* lines,
                             std::string_view stamp) {
    const std::string& origin = item.IsContact ? item.Contact.Origin : item.Calendar.Origin;
    // Lines without an origin are an event of the organiser's own; where there are no lines,
    // OutgoingText checks for an empty origin itself.
    if (lines != nullptr && origin.empty()) return ItemFileText(item, stamp);
    if (lines != nullptr) return OutgoingEventText(*lines, origin, stamp, item);
    return OutgoingText(module, item, origin, stamp);
}

// Depth 1 is the calendar's own wrapper, whose lines are dropped. A component opens at depth 2,
// and what is nested in it, such as a VALARM at depth 3, is collected with it.
std::string ComponentsOf(std::string_view calendar, std::vector<std::string>& given) {
    std::string out, component;
    int depth = 0;
    bool skip = false;
    for (std::string_view line : SplitLines(calendar)) {
        // A folded line continues the one before, so a BEGIN: or END: inside it must not move the
        // depth.
        const bool folded = !line.empty() && (line[0] == ' ' || line[0] == '\t');
        if (!folded && StartsWithNoCase(line, "BEGIN:")) {
            if (++depth == 2) {
                component.clear();
                skip = false;
            }
        }
        if (depth >= 2) {
            component += std::string(line) + "\r\n";
            if (depth == 2 && !folded && StartsWithNoCase(line, "TZID:") &&
                StartsWithNoCase(component, "BEGIN:VTIMEZONE")) {
                const std::string tzid(TrimBlanks(line.substr(5)));
                skip = std::find(given.begin(), given.end(), tzid) != given.end();
                // Noted at once, so a later zone with this TZID is skipped, in this text or in the
                // next one given the same list.
                if (!skip) given.push_back(tzid);
            }
        }
        // Tested after the line was added, so the component keeps its own END line; a depth of 2
        // before the decrement means the component itself has ended.
        if (!folded && StartsWithNoCase(line, "END:") && depth > 0) {
            if (depth-- == 2 && !skip) out += component;
        }
    }
    return out;
}
