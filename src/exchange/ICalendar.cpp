#include "exchange/ICalendar.h"

#include "text/Ascii.h"
#include "text/Utf8.h"

#include <libical/ical.h>

#include <cstdlib>
#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace {

constexpr std::string_view ProductId =
    "-//PaperLantern//paperlantern-data " PAPERLANTERN_VERSION "//EN";
constexpr std::string_view TitleProperty = "X-PAPERLANTERN-TITLE";
constexpr std::string_view CalendarEnd = "END:VCALENDAR\r\n";
constexpr std::size_t ReportedNameLength = 40;     // characters of a summary in a report line
constexpr std::size_t ReportedMessageLength = 100; // characters of libical's word on a line
constexpr char32_t FirstMarker = 0xE000; // private-use characters that stand in for blanks
constexpr char32_t LastMarker = 0xF8FE;
constexpr unsigned char MarkerLeads[] = {0xEE, 0xEF}; // the first byte of each in UTF-8
constexpr unsigned char AsciiDelete = 0x7F;
constexpr unsigned char FirstPrintable = 0x20;
constexpr int TmYearBase = 1900;

struct ComponentFree {
    void operator()(icalcomponent* component) const { icalcomponent_free(component); }
};
using Component = std::unique_ptr<icalcomponent, ComponentFree>;
struct ParserFree {
    void operator()(icalparser* parser) const { icalparser_free(parser); }
};
using Parser = std::unique_ptr<icalparser, ParserFree>;

// libical aborts on some errors unless told otherwise; its state is the process's, so once.
void QuietLibical() {
    static std::once_flag once;
    std::call_once(once, [] {
        icalerror_set_errors_are_fatal(0);
        for (int error = ICAL_BADARG_ERROR; error < ICAL_UNKNOWN_ERROR; ++error)
            icalerror_set_error_state(static_cast<icalerrorenum>(error), ICAL_ERROR_NONFATAL);
    });
}

std::string Serialised(icalcomponent* component) {
    char* text = icalcomponent_as_ical_string_r(component);
    if (text == nullptr) return {};
    std::string result(text);
    std::free(text);
    return result;
}

// RFC 5545 text has no form for control characters other than tab and line end: a CR LF or
// a lone CR is a line end, the rest are dropped (libical would drop some and write others raw).
std::string WritableText(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '\r') {
            result += '\n';
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else if (c == '\t' || c == '\n' || (c >= FirstPrintable && c != AsciiDelete)) {
            result += static_cast<char>(c);
        }
    }
    return result;
}

bool ValidDate(int year, int month, int day) {
    return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 &&
           day <= icaltime_days_in_month(month, year);
}

icaltimetype DateOf(int year, int month, int day) {
    icaltimetype date = icaltime_null_date();
    date.year = year;
    date.month = month;
    date.day = day;
    return date;
}

void AddText(icalcomponent* component, icalproperty* (*make)(const char*), std::string_view text) {
    if (text.empty()) return;
    const std::string writable = WritableText(text);
    if (!writable.empty()) icalcomponent_add_property(component, make(writable.c_str()));
}

Component MakeComponent(const CalendarItem& item, std::string_view stamp) {
    QuietLibical();
    Component component;
    switch (item.Kind) {
    case CalendarKind::Page:
    case CalendarKind::Reminder: component.reset(icalcomponent_new_vevent()); break;
    case CalendarKind::Todo: component.reset(icalcomponent_new_vtodo()); break;
    case CalendarKind::Journal: component.reset(icalcomponent_new_vjournal()); break;
    }
    icalcomponent* c = component.get();
    AddText(c, icalproperty_new_uid, item.Uid);
    const icaltimetype stampTime = icaltime_from_string(std::string(stamp).c_str());
    if (!icaltime_is_null_time(stampTime) && icaltime_is_valid_time(stampTime))
        icalcomponent_add_property(c, icalproperty_new_dtstamp(stampTime));
    const bool dated = ValidDate(item.Year, item.Month, item.Day);
    const icaltimetype date = DateOf(item.Year, item.Month, item.Day);
    if ((item.Kind == CalendarKind::Page || item.Kind == CalendarKind::Reminder) && dated) {
        icalcomponent_add_property(c, icalproperty_new_dtstart(date));
        icaltimetype next = date;
        icaltime_adjust(&next, 1, 0, 0, 0);
        icalcomponent_add_property(c, icalproperty_new_dtend(next));
    }
    if (item.Kind == CalendarKind::Reminder && dated) {
        icalrecurrencetype yearly;
        icalrecurrencetype_clear(&yearly);
        yearly.freq = ICAL_YEARLY_RECURRENCE;
        icalcomponent_add_property(c, icalproperty_new_rrule(yearly));
    }
    if (item.Kind == CalendarKind::Journal && item.Year != 0 && dated)
        icalcomponent_add_property(c, icalproperty_new_dtstart(date));
    AddText(c, icalproperty_new_summary, item.Summary);
    AddText(c, icalproperty_new_description, item.Description);
    if (item.Kind == CalendarKind::Todo)
        icalcomponent_add_property(c, icalproperty_new_status(ICAL_STATUS_NEEDSACTION));
    if (!item.Title.empty()) {
        icalproperty* title = icalproperty_new_x(WritableText(item.Title).c_str());
        icalproperty_set_x_name(title, std::string(TitleProperty).c_str());
        icalcomponent_add_property(c, title);
    }
    return component;
}

Component MakeCalendar() {
    QuietLibical();
    Component calendar(icalcomponent_new_vcalendar());
    icalcomponent_add_property(calendar.get(), icalproperty_new_version("2.0"));
    icalcomponent_add_property(calendar.get(),
                               icalproperty_new_prodid(std::string(ProductId).c_str()));
    return calendar;
}

// ---- Reading ----

// The length of the well-formed UTF-8 sequence at byte at, 0 when there is none there.
std::size_t Utf8Length(std::string_view text, std::size_t at) {
    const Utf8Character character = DecodeUtf8(text, at);
    return character.WellFormed ? character.Length : 0;
}

// Every byte that starts no UTF-8 sequence becomes U+FFFD; true when there was one.
bool MakeUtf8(std::string& text) {
    std::string result;
    bool changed = false;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = Utf8Length(text, i);
        if (length == 0) {
            AppendUtf8(result, ReplacementCharacter);
            changed = true;
            ++i;
        } else {
            result.append(text, i, length);
            i += length;
        }
    }
    if (changed) text = std::move(result);
    return changed;
}

// At most length characters of text, for a report line.
std::string Shortened(std::string text, std::size_t length = ReportedNameLength) {
    MakeUtf8(text);
    std::size_t characters = 0;
    for (std::size_t i = 0; i < text.size(); i += Utf8Length(text, i)) {
        if (characters++ == length) return text.substr(0, i) + "...";
    }
    return text;
}

// libical trims the blanks at both ends of every value; the organiser's texts keep them
// (an indented first note line, a title padded to its field), so they pass the parser as
// two private-use characters the text does not hold, and come back afterwards.
struct BlankMarkers {
    std::string Space, Tab; // empty when the text holds every candidate

    // The markers for the lines fed together: two private-use characters none of them holds.
    explicit BlankMarkers(const std::vector<const std::string*>& lines) {
        std::vector<bool> held(LastMarker - FirstMarker + 2, false);
        for (const std::string* line : lines) {
            const std::string& text = *line;
            for (std::size_t i = 0; i < text.size(); ++i) {
                const auto lead = static_cast<unsigned char>(text[i]);
                if (lead != MarkerLeads[0] && lead != MarkerLeads[1]) continue;
                const Utf8Character character = DecodeUtf8(text, i);
                const char32_t code = character.Point;
                if (character.WellFormed && code >= FirstMarker && code <= LastMarker + 1)
                    held[code - FirstMarker] = true;
            }
        }
        for (char32_t code = FirstMarker; code < LastMarker; code += 2) {
            if (held[code - FirstMarker] || held[code + 1 - FirstMarker]) continue;
            AppendUtf8(Space, code);
            AppendUtf8(Tab, code + 1);
            return;
        }
    }

    std::string Marked(char blank) const {
        if (Space.empty()) return std::string(1, blank);
        return blank == '\t' ? Tab : Space;
    }

    // The line with the blanks at both ends of its value marked.
    std::string Protected(const std::string& line) const {
        bool quoted = false;
        std::size_t colon = std::string::npos;
        for (std::size_t i = 0; i < line.size(); ++i) {
            if (line[i] == '"') quoted = !quoted;
            if (line[i] == ':' && !quoted) {
                colon = i;
                break;
            }
        }
        if (colon == std::string::npos || Space.empty()) return line;
        std::size_t first = colon + 1;
        std::size_t last = line.size();
        std::string result = line.substr(0, first);
        while (first < last && IsBlank(line[first])) result += Marked(line[first++]);
        std::size_t end = last;
        while (end > first && IsBlank(line[end - 1])) --end;
        result.append(line, first, end - first);
        for (std::size_t i = end; i < last; ++i) result += Marked(line[i]);
        return result;
    }

    std::string Restored(const char* value) const {
        std::string text = value == nullptr ? "" : value;
        if (Space.empty()) return text;
        for (const auto& [marker, blank] : {std::pair{Space, ' '}, std::pair{Tab, '\t'}}) {
            for (std::size_t at = text.find(marker); at != std::string::npos;
                 at = text.find(marker, at + 1))
                text.replace(at, marker.size(), 1, blank);
        }
        return text;
    }
};

// The properties read as text, whose blanks are kept.
bool IsTextLine(std::string_view line) {
    for (std::string_view name :
         {std::string_view("SUMMARY"), std::string_view("DESCRIPTION"),
          std::string_view("LOCATION"), std::string_view("UID"), TitleProperty}) {
        if (StartsWithNoCase(line, name) && line.size() > name.size() &&
            (line[name.size()] == ':' || line[name.size()] == ';'))
            return true;
    }
    return false;
}

struct ContentLine {
    std::string Text;
    std::size_t Number = 0; // of its first physical line
};

// A content line made ready for libical, which reads a line as a C string and knows X- names
// in capitals only.
void Prepare(std::string& line) {
    std::erase(line, '\0');
    const std::size_t nameEnd = line.find_first_of(";:");
    if (nameEnd == std::string::npos) return;
    for (std::size_t i = 0; i < nameEnd; ++i) line[i] = AsciiUpper(line[i]);
}

struct DateOnly {
    int Year = 0, Month = 0, Day = 0;
    int Minute = -1; // of a DATE-TIME
};

// A DATE as written, a DATE-TIME with a TZID or floating as written, one in UTC on the day
// it is in the machine's time zone.
std::optional<DateOnly> DateOfTime(icaltimetype time) {
    if (icaltime_is_null_time(time)) return std::nullopt;
    constexpr int MinutesPerHour = 60;
    DateOnly date{time.year, time.month, time.day,
                  time.is_date ? -1 : time.hour * MinutesPerHour + time.minute};
    if (!time.is_date && icaltime_is_utc(time) && ValidDate(date.Year, date.Month, date.Day)) {
        const time_t seconds = icaltime_as_timet(time);
        tzset();
        std::tm local{};
        if (localtime_r(&seconds, &local) == nullptr) return std::nullopt;
        date = {local.tm_year + TmYearBase, local.tm_mon + 1, local.tm_mday,
                local.tm_hour * MinutesPerHour + local.tm_min};
    }
    if (!ValidDate(date.Year, date.Month, date.Day)) return std::nullopt;
    return date;
}

const char* FrequencyName(icalrecurrencetype_frequency frequency, bool plural) {
    switch (frequency) {
    case ICAL_SECONDLY_RECURRENCE: return plural ? "seconds" : "every second";
    case ICAL_MINUTELY_RECURRENCE: return plural ? "minutes" : "every minute";
    case ICAL_HOURLY_RECURRENCE: return plural ? "hours" : "hourly";
    case ICAL_DAILY_RECURRENCE: return plural ? "days" : "daily";
    case ICAL_WEEKLY_RECURRENCE: return plural ? "weeks" : "weekly";
    case ICAL_MONTHLY_RECURRENCE: return plural ? "months" : "monthly";
    case ICAL_YEARLY_RECURRENCE: return plural ? "years" : "yearly";
    default: return plural ? "times" : "by a rule";
    }
}

std::string Repeats(const icalrecurrencetype& rule) {
    if (rule.interval > 1)
        return "repeats every " + std::to_string(rule.interval) + " " +
               FrequencyName(rule.freq, true);
    return std::string("repeats ") + FrequencyName(rule.freq, false);
}

bool HasRuleOfItsOwn(const icalrecurrencetype& rule) {
    return rule.by_day[0] != ICAL_RECURRENCE_ARRAY_MAX ||
           rule.by_year_day[0] != ICAL_RECURRENCE_ARRAY_MAX ||
           rule.by_week_no[0] != ICAL_RECURRENCE_ARRAY_MAX ||
           rule.by_set_pos[0] != ICAL_RECURRENCE_ARRAY_MAX;
}

// The reading of a text in pieces. Each physical line is unfolded into content lines as they
// come; a VCALENDAR is not given to libical whole (it would hold every component until the
// calendar's end) but one component at a time: each VEVENT, VTODO, VJOURNAL (or any other
// component at the calendar's own level) once its END has come, after the calendar's
// properties and VTIMEZONEs so far, as a calendar of its own. The calendar's own lines are
// looked at once more at its end, for what libical says of them. A component at the top that
// is no VCALENDAR is given whole.
class CalendarReader {
  public:
    CalendarReader(std::vector<std::string>& report, CalendarReading::Taker take)
        : Report(report), Take(std::move(take)) {}

    void Read(std::string_view piece);
    void End();

  private:
    void Lines(std::string_view piece);
    void Physical(std::string_view line);
    void Content(ContentLine line);
    // The lines fed to a parser of their own, each root it gives to done; closed tells that
    // the lines end with the END of what they began, else the end of the text cut them off.
    void Parse(const std::vector<const std::string*>& lines, bool closed,
               const std::function<void(icalcomponent*)>& done);
    void FinishUnit(bool closed);
    void ReportCalendar(const std::string* endLine);
    void FinishRoot(bool closed);
    void Walk(icalcomponent* component);
    void TakeItem(icalcomponent* component);
    std::string Text(icalcomponent* component, icalproperty_kind kind) const;
    std::string Title(icalcomponent* component) const;
    void ReportErrors(icalcomponent* component, const std::string& name);

    std::vector<std::string>& Report;
    CalendarReading::Taker Take;
    const BlankMarkers* Markers = nullptr; // of the lines being parsed
    // The text's lines.
    std::string Buffer;     // the physical line under way
    bool BomLooked = false; // a byte order mark is looked for at the start only
    std::size_t Number = 0; // physical lines so far
    bool HavePending = false;
    ContentLine Pending; // the content line that the next physical line may still continue
    // The components begun and not ended, by name; the root at the top.
    std::vector<std::string> Open;
    std::string RootBegin, RootName; // the root's BEGIN line and name
    std::size_t RootLine = 0;
    bool InCalendar = false;
    std::vector<std::string> Head; // a calendar's own lines and VTIMEZONEs so far
    std::vector<std::string> Unit; // the component under way (or the whole root)
    bool UnitIsZone = false;
    std::size_t Outside = 0, FirstOutside = 0;
    int Components = 0; // events, to-dos and journals so far
    int Calendars = 0;
    bool Ended = false;
};

void CalendarReader::Read(std::string_view piece) {
    if (Ended) return;
    if (BomLooked) {
        Lines(piece);
        return;
    }
    Buffer.append(piece);
    if (Buffer.size() < Utf8Bom.size() && Utf8Bom.substr(0, Buffer.size()) == Buffer) return;
    BomLooked = true;
    std::string start = std::move(Buffer);
    Buffer.clear();
    if (std::string_view(start).substr(0, Utf8Bom.size()) == Utf8Bom)
        start.erase(0, Utf8Bom.size());
    Lines(start);
}

void CalendarReader::Lines(std::string_view piece) {
    std::size_t from = 0;
    if (!Buffer.empty()) {
        // The line the last piece began.
        const std::size_t end = piece.find('\n');
        if (end == std::string_view::npos) {
            Buffer.append(piece);
            return;
        }
        Buffer.append(piece.substr(0, end));
        const std::string line = std::move(Buffer);
        Buffer.clear();
        Physical(line);
        from = end + 1;
    }
    for (;;) {
        const std::size_t end = piece.find('\n', from);
        if (end == std::string_view::npos) break;
        Physical(piece.substr(from, end - from));
        from = end + 1;
    }
    Buffer.append(piece.substr(from));
    // A line begun with anything but a blank continues no line: the one before is whole.
    if (HavePending && !Buffer.empty() && !IsBlank(Buffer[0])) {
        HavePending = false;
        Prepare(Pending.Text);
        Content(std::move(Pending));
    }
}

void CalendarReader::Physical(std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    ++Number;
    if (!line.empty() && IsBlank(line[0]) && HavePending) {
        Pending.Text.append(line.substr(1));
        return;
    }
    if (HavePending) {
        Prepare(Pending.Text);
        Content(std::move(Pending));
    }
    Pending = {std::string(line), Number};
    HavePending = true;
}

void CalendarReader::Content(ContentLine line) {
    if (TrimBlanks(line.Text).empty()) return;
    const std::string where = "line " + std::to_string(line.Number) + ": ";
    const bool begin = StartsWithNoCase(line.Text, "BEGIN:");
    const bool end = StartsWithNoCase(line.Text, "END:");
    if (begin || end) {
        const std::size_t colon = line.Text.find(':');
        const std::string name =
            ToUpperAscii(TrimBlanksAtEnd(std::string_view(line.Text).substr(colon + 1)));
        if (name.empty() || (end && Open.empty())) {
            Report.push_back(where + Shortened(line.Text) + " is skipped");
            return;
        }
        if (begin && Open.empty()) {
            // A new root: a calendar's lines wait for its components, any other is read whole.
            RootBegin = line.Text;
            RootName = name;
            RootLine = line.Number;
            InCalendar = name == "VCALENDAR";
            if (InCalendar) ++Calendars;
            Head.clear();
            Unit.clear();
            Open.push_back(name);
            if (!InCalendar) Unit.push_back(std::move(line.Text));
            return;
        }
        if (begin) {
            if (InCalendar && Open.size() == 1) UnitIsZone = name == "VTIMEZONE";
            Open.push_back(name);
        } else {
            if (Open.back() != name)
                Report.push_back(where + "END:" + Shortened(name) +
                                 " where END:" + Shortened(Open.back()) + " was due");
            Open.pop_back();
        }
    } else if (Open.empty()) {
        if (Outside++ == 0) FirstOutside = line.Number;
        return;
    }
    if (!InCalendar) {
        Unit.push_back(std::move(line.Text));
        if (Open.empty()) FinishRoot(true);
        return;
    }
    if (Open.empty()) { // the calendar's own END
        ReportCalendar(&line.Text);
        Head.clear();
        return;
    }
    if (Open.size() == 1 && !begin && !end) {
        Head.push_back(std::move(line.Text));
        return;
    }
    Unit.push_back(std::move(line.Text));
    if (end && Open.size() == 1) FinishUnit(true);
}

void CalendarReader::Parse(const std::vector<const std::string*>& lines, bool closed,
                           const std::function<void(icalcomponent*)>& done) {
    const BlankMarkers markers(lines);
    Markers = &markers;
    Parser parser(icalparser_new());
    bool any = false;
    const auto feed = [&](const std::string& line) {
        std::string fed = IsTextLine(line) ? markers.Protected(line) : line;
        Component root(icalparser_add_line(parser.get(), fed.data()));
        if (root) {
            any = true;
            done(root.get());
        }
    };
    for (const std::string* line : lines) feed(*line);
    if (closed && !any) feed("END:VCALENDAR");
    // The parser owns what it closes at the end of the text and frees it with itself.
    if (!closed || !any) {
        if (icalcomponent* rest = icalparser_clean(parser.get())) done(rest);
    }
    Markers = nullptr;
}

void CalendarReader::FinishUnit(bool closed) {
    std::vector<const std::string*> lines{&RootBegin};
    for (const std::string& line : Head) lines.push_back(&line);
    for (const std::string& line : Unit) lines.push_back(&line);
    // Only the component itself is read: it is the calendar's last.
    Parse(lines, closed, [&](icalcomponent* calendar) {
        icalcomponent* last = nullptr;
        for (icalcomponent* child = icalcomponent_get_first_component(calendar, ICAL_ANY_COMPONENT);
             child != nullptr;
             child = icalcomponent_get_next_component(calendar, ICAL_ANY_COMPONENT))
            last = child;
        if (last != nullptr) Walk(last);
    });
    // A time zone stays for the components after it.
    if (UnitIsZone)
        for (std::string& line : Unit) Head.push_back(std::move(line));
    Unit.clear();
    UnitIsZone = false;
}

void CalendarReader::ReportCalendar(const std::string* endLine) {
    std::vector<const std::string*> lines{&RootBegin};
    for (const std::string& line : Head) lines.push_back(&line);
    // Without its END line the calendar is cut off by the end of the text, as libical says.
    if (endLine != nullptr) lines.push_back(endLine);
    bool first = true;
    Parse(lines, endLine != nullptr, [&](icalcomponent* calendar) {
        if (first) ReportErrors(calendar, "calendar " + std::to_string(Calendars));
        first = false;
    });
}

void CalendarReader::FinishRoot(bool closed) {
    std::vector<const std::string*> lines;
    for (const std::string& line : Unit) lines.push_back(&line);
    Parse(lines, closed, [&](icalcomponent* root) {
        Report.push_back("line " + std::to_string(RootLine) + ": BEGIN:" + Shortened(RootName) +
                         " is outside any VCALENDAR; read all the same");
        Walk(root);
    });
    Unit.clear();
}

void CalendarReader::End() {
    if (Ended) return;
    BomLooked = true; // a text shorter than a byte order mark is no mark
    if (!Buffer.empty()) {
        const std::string line = std::move(Buffer);
        Physical(line);
    }
    Buffer.clear();
    if (HavePending) {
        Prepare(Pending.Text);
        HavePending = false;
        Content(std::move(Pending));
    }
    Ended = true;
    if (!Open.empty()) {
        if (InCalendar) {
            // What libical says of the calendar comes first, as of any calendar.
            ReportCalendar(nullptr);
            if (!Unit.empty()) FinishUnit(false);
            Head.clear();
        } else {
            FinishRoot(false);
        }
        Open.clear();
    }
    if (Outside > 0)
        Report.push_back(std::to_string(Outside) + " line" + (Outside == 1 ? "" : "s") +
                         " outside any calendar skipped, the first line " +
                         std::to_string(FirstOutside));
    if (Calendars == 0 && Components == 0) Report.push_back("the text holds no calendar");
}

void CalendarReader::Walk(icalcomponent* component) {
    const icalcomponent_kind kind = icalcomponent_isa(component);
    if (kind == ICAL_VEVENT_COMPONENT || kind == ICAL_VTODO_COMPONENT ||
        kind == ICAL_VJOURNAL_COMPONENT)
        TakeItem(component);
    // Components a missing END left inside another are read too.
    for (icalcomponent* child = icalcomponent_get_first_component(component, ICAL_ANY_COMPONENT);
         child != nullptr; child = icalcomponent_get_next_component(component, ICAL_ANY_COMPONENT))
        Walk(child);
}

std::string CalendarReader::Text(icalcomponent* component, icalproperty_kind kind) const {
    icalproperty* property = icalcomponent_get_first_property(component, kind);
    if (property == nullptr) return {};
    icalvalue* value = icalproperty_get_value(property);
    if (value == nullptr || icalvalue_isa(value) != ICAL_TEXT_VALUE) return {};
    return Markers->Restored(icalvalue_get_text(value));
}

std::string CalendarReader::Title(icalcomponent* component) const {
    for (icalproperty* property = icalcomponent_get_first_property(component, ICAL_X_PROPERTY);
         property != nullptr;
         property = icalcomponent_get_next_property(component, ICAL_X_PROPERTY)) {
        const char* name = icalproperty_get_x_name(property);
        if (name == nullptr || ToUpperAscii(name) != TitleProperty) continue;
        icalvalue* value = icalproperty_get_value(property);
        if (value != nullptr && icalvalue_isa(value) == ICAL_TEXT_VALUE)
            return Markers->Restored(icalvalue_get_text(value));
        return Markers->Restored(icalproperty_get_x(property));
    }
    return {};
}

void CalendarReader::ReportErrors(icalcomponent* component, const std::string& name) {
    for (icalproperty* property =
             icalcomponent_get_first_property(component, ICAL_XLICERROR_PROPERTY);
         property != nullptr;
         property = icalcomponent_get_next_property(component, ICAL_XLICERROR_PROPERTY)) {
        std::string message = icalproperty_get_xlicerror(property) == nullptr
                                  ? ""
                                  : icalproperty_get_xlicerror(property);
        while (!message.empty() && (message.back() == ' ' || message.back() == ':'))
            message.pop_back();
        // An empty property ("DESCRIPTION:", as some exports write) says nothing.
        if (message.rfind("No value for ", 0) == 0) continue;
        Report.push_back(name + ": a line could not be read (" +
                         Shortened(message, ReportedMessageLength) + ")");
    }
}

void CalendarReader::TakeItem(icalcomponent* component) {
    ++Components;
    const icalcomponent_kind kind = icalcomponent_isa(component);
    CalendarItem item;
    item.Summary = Text(component, ICAL_SUMMARY_PROPERTY);
    item.Description = Text(component, ICAL_DESCRIPTION_PROPERTY);
    item.Uid = Text(component, ICAL_UID_PROPERTY);
    item.Title = Title(component);
    const std::string location = Text(component, ICAL_LOCATION_PROPERTY);
    bool notUtf8 = false;
    for (std::string* text : {&item.Summary, &item.Description, &item.Uid, &item.Title})
        notUtf8 |= MakeUtf8(*text);
    const char* kindName = kind == ICAL_VEVENT_COMPONENT  ? "event"
                           : kind == ICAL_VTODO_COMPONENT ? "to-do"
                                                          : "journal";
    std::string name = std::string(kindName) + " " + std::to_string(Components);
    if (!item.Summary.empty()) name += " \"" + Shortened(item.Summary) + "\"";
    ReportErrors(component, name);

    std::optional<DateOnly> date;
    if (kind == ICAL_VEVENT_COMPONENT) {
        icalproperty* start = icalcomponent_get_first_property(component, ICAL_DTSTART_PROPERTY);
        if (start != nullptr) date = DateOfTime(icalproperty_get_dtstart(start));
        icalproperty* rule = icalcomponent_get_first_property(component, ICAL_RRULE_PROPERTY);
        if (!date) {
            item.Kind = CalendarKind::Journal;
            Report.push_back(
                name +
                (start == nullptr ? ": has no date it starts on" : ": starts on no valid date") +
                "; read as a journal page with no date");
        } else if (rule != nullptr) {
            const icalrecurrencetype recurrence = icalproperty_get_rrule(rule);
            if (recurrence.freq == ICAL_YEARLY_RECURRENCE) {
                item.Kind = CalendarKind::Reminder;
                if (recurrence.interval > 1 || HasRuleOfItsOwn(recurrence))
                    Report.push_back(name + ": " + Repeats(recurrence) +
                                     (HasRuleOfItsOwn(recurrence) ? " by a rule of its own" : "") +
                                     "; read as every year on the day it starts");
            } else {
                item.Kind = CalendarKind::Page;
                Report.push_back(name + ": " + Repeats(recurrence) +
                                 "; only its first day is kept");
            }
        } else {
            item.Kind = CalendarKind::Page;
        }
    } else if (kind == ICAL_VTODO_COMPONENT) {
        item.Kind = CalendarKind::Todo;
        icalproperty* due = icalcomponent_get_first_property(component, ICAL_DUE_PROPERTY);
        if (due != nullptr) date = DateOfTime(icalproperty_get_due(due));
    } else {
        item.Kind = CalendarKind::Journal;
        icalproperty* start = icalcomponent_get_first_property(component, ICAL_DTSTART_PROPERTY);
        if (start != nullptr) date = DateOfTime(icalproperty_get_dtstart(start));
    }
    if (date) {
        item.Year = date->Year;
        item.Month = date->Month;
        item.Day = date->Day;
        if (item.Kind == CalendarKind::Page) item.Minute = date->Minute;
    }
    if (!location.empty()) {
        std::string line = "Location: " + location;
        notUtf8 |= MakeUtf8(line);
        item.Description += (item.Description.empty() ? "" : "\n") + line;
        Report.push_back(name + ": its location is kept as the last line of its description");
    }
    if (notUtf8) Report.push_back(name + ": bytes that are no UTF-8 are read as U+FFFD");
    Take(item);
}

} // namespace

std::string CalendarHead() {
    std::string calendar = Serialised(MakeCalendar().get());
    if (calendar.size() >= CalendarEnd.size() &&
        std::string_view(calendar).substr(calendar.size() - CalendarEnd.size()) == CalendarEnd)
        calendar.resize(calendar.size() - CalendarEnd.size());
    return calendar;
}

std::string CalendarFoot() {
    return std::string(CalendarEnd);
}

std::string CalendarComponent(const CalendarItem& item, std::string_view stamp) {
    return Serialised(MakeComponent(item, stamp).get());
}

std::string CalendarOfOne(const CalendarItem& item, std::string_view stamp) {
    Component calendar = MakeCalendar();
    icalcomponent_add_component(calendar.get(), MakeComponent(item, stamp).release());
    return Serialised(calendar.get());
}

struct CalendarReading::State : CalendarReader {
    using CalendarReader::CalendarReader;
};

CalendarReading::CalendarReading(std::vector<std::string>& report, Taker take)
    : Is(std::make_unique<State>(report, std::move(take))) {
    QuietLibical();
}

CalendarReading::~CalendarReading() = default;

void CalendarReading::Read(std::string_view piece) {
    Is->Read(piece);
}

void CalendarReading::End() {
    Is->End();
}

std::vector<CalendarItem> ReadCalendar(std::string_view text, std::vector<std::string>& report) {
    std::vector<CalendarItem> items;
    CalendarReading reading(report, [&](CalendarItem& item) { items.push_back(std::move(item)); });
    reading.Read(text);
    reading.End();
    return items;
}
