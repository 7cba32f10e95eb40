#include "exchange/ICalendar.h"

#include "text/Ascii.h"
#include "text/Utf8.h"

#include <libical/ical.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>

namespace {

constexpr std::string_view ProductId =
    "-//PaperLantern//paperlantern-data " PAPERLANTERN_VERSION "//EN";
constexpr std::string_view TitleProperty = "X-PAPERLANTERN-TITLE";
// Our own page's first line is its SUMMARY, and its DESCRIPTION the lines after it, as other
// programs show the two; the title says so, so that the page comes back whole. (An export
// without it gave the whole page as the DESCRIPTION.)
constexpr const char* LinesParameter = "X-PAPERLANTERN-LINES";
constexpr const char* AfterSummary = "AFTER-SUMMARY";
constexpr std::string_view CalendarEnd = "END:VCALENDAR\r\n";
constexpr std::size_t ReportedNameLength = 40;     // characters of a summary in a report line
constexpr std::size_t ReportedMessageLength = 100; // characters of libical's word on a line
constexpr char32_t FirstMarker = 0xE000; // private-use characters that stand in for blanks
constexpr char32_t LastMarker = 0xF8FE;
constexpr unsigned char MarkerLeads[] = {0xEE, 0xEF}; // the first byte of each in UTF-8
constexpr unsigned char AsciiDelete = 0x7F;
constexpr unsigned char FirstPrintable = 0x20;
// std::tm counts its years from 1900.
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
    // The once flag makes this cheap to call from every entry point and sound when two threads
    // come at the same time.
    static std::once_flag once;
    std::call_once(once, [] {
        icalerror_set_errors_are_fatal(0);
        for (int error = ICAL_BADARG_ERROR; error < ICAL_UNKNOWN_ERROR; ++error)
            icalerror_set_error_state(static_cast<icalerrorenum>(error), ICAL_ERROR_NONFATAL);
    });
}

// The _r call returns memory the caller owns, so it is copied and freed here; a null result
// becomes an empty string.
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
            // The LF of a CR LF is stepped over, so "a\r\nb" becomes "a\nb" and not two line ends.
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else if (c == '\t' || c == '\n' || (c >= FirstPrintable && c != AsciiDelete)) {
            result += static_cast<char>(c);
        }
    }
    return result;
}

// The month is tested before libical is asked for its length, so that call sees months 1 to 12
// only. 29 February passes for 2000 and fails for 2001; a year of 0 always fails.
bool ValidDate(int year, int month, int day) {
    return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 &&
           day <= icaltime_days_in_month(month, year);
}

// The null date is already marked as a DATE without a time, which is what makes the properties
// built from it all-day ones. Nothing is checked here: callers use the result only after
// ValidDate.
icaltimetype DateOf(int year, int month, int day) {
    icaltimetype date = icaltime_null_date();
    date.year = year;
    date.month = month;
    date.day = day;
    return date;
}

// A text that is empty, or has nothing left after WritableText, adds no property at all rather
// than an empty one. The component owns the property once it is added.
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
    const std::size_t firstEnd = item.Description.find('\n');
    const bool summaryLeads = !item.Title.empty() && !item.Summary.empty() &&
                              item.Description.substr(0, firstEnd) == item.Summary;
    AddText(c, icalproperty_new_description,
            !summaryLeads                   ? item.Description
            : firstEnd == std::string::npos ? std::string()
                                            : item.Description.substr(firstEnd + 1));
    if (item.Kind == CalendarKind::Todo)
        icalcomponent_add_property(c, icalproperty_new_status(ICAL_STATUS_NEEDSACTION));
    if (!item.Title.empty()) {
        icalproperty* title = icalproperty_new_x(WritableText(item.Title).c_str());
        icalproperty_set_x_name(title, std::string(TitleProperty).c_str());
        if (summaryLeads) {
            icalparameter* lines = icalparameter_new_x(AfterSummary);
            icalparameter_set_xname(lines, LinesParameter);
            icalproperty_add_parameter(title, lines);
        }
        icalcomponent_add_property(c, title);
    }
    return component;
}

// VERSION and PRODID are the two properties every iCalendar object must have.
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

    // With no free pair the blank stands for itself, and libical trims it as usual.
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
            // Each marker of three bytes shrinks to one blank, so the search goes on one byte
            // further.
            for (std::size_t at = text.find(marker); at != std::string::npos;
                 at = text.find(marker, at + 1))
                text.replace(at, marker.size(), 1, blank);
        }
        return text;
    }
};

// The properties read as text, whose blanks are kept.
bool IsTextLine(std::string_view line) {
    // The name must be followed by ":" or ";", so a longer name that merely begins with SUMMARY
    // does not count. Lines of other properties, such as dates and rules, go to the parser without
    // markers, which would spoil their values.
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
    std::string Raw;        // its physical lines as they came, folds and line ends included
};

// A content line made ready for libical, which reads a line as a C string and knows X- names
// in capitals only.
void Prepare(std::string& line) {
    std::erase(line, '\0');
    const std::size_t nameEnd = line.find_first_of(";:");
    if (nameEnd == std::string::npos) return;
    for (std::size_t i = 0; i < nameEnd; ++i) line[i] = AsciiUpper(line[i]);
}

constexpr int MinutesPerHour = 60;
constexpr long SecondsPerDay = 24L * 60 * 60;
constexpr int Noon = 12;                 // an hour no change of clocks moves a date from
constexpr std::size_t DateTextSize = 16; // room for a date or a clock written out

// A date and, for a DATE-TIME, the minute of its day.
struct When {
    int Year = 0, Month = 0, Day = 0;
    int Minute = -1; // -1 for a DATE

    bool SameDay(const When& other) const {
        return Year == other.Year && Month == other.Month && Day == other.Day;
    }
};

// Days since 1970-01-01.
long DayNumber(const When& when) {
    std::tm date{};
    date.tm_year = when.Year - TmYearBase;
    date.tm_mon = when.Month - 1;
    date.tm_mday = when.Day;
    date.tm_hour = Noon;
    return static_cast<long>(timegm(&date)) / SecondsPerDay;
}

When DayBefore(const When& when) {
    icaltimetype date = DateOf(when.Year, when.Month, when.Day);
    icaltime_adjust(&date, -1, 0, 0, 0);
    return {date.year, date.month, date.day, -1};
}

std::string IsoDate(const When& when) {
    char text[DateTextSize];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", when.Year, when.Month, when.Day);
    return text;
}

std::string Clock(int minute) {
    char text[DateTextSize];
    std::snprintf(text, sizeof text, "%02d:%02d", minute / MinutesPerHour, minute % MinutesPerHour);
    return text;
}

// A time of the text, as written and on the user's clock (TZ, else the system's zone).
struct Moment {
    When Written, Local;
    icaltimetype Time{};      // as libical read it, its zone with it
    std::string Zone;         // what the written clock counts in: a TZID or UTC; empty: floating
    bool UnknownZone = false; // a TZID that names no zone of the text nor of the system
};

std::optional<Moment> MomentOf(icaltimetype time, const std::string& tzid) {
    if (icaltime_is_null_time(time)) return std::nullopt;
    Moment moment;
    moment.Time = time;
    moment.Written = {time.year, time.month, time.day,
                      time.is_date ? -1 : time.hour * MinutesPerHour + time.minute};
    if (!ValidDate(time.year, time.month, time.day)) return std::nullopt;
    moment.Local = moment.Written;
    if (time.is_date) return moment;
    const bool utc = icaltime_is_utc(time);
    if (!utc && time.zone == nullptr) {
        moment.Zone = tzid;
        moment.UnknownZone = !tzid.empty();
        return moment;
    }
    moment.Zone = utc ? "UTC" : tzid;
    const time_t seconds =
        icaltime_as_timet_with_zone(time, utc ? icaltimezone_get_utc_timezone() : time.zone);
    tzset();
    std::tm local{};
    if (localtime_r(&seconds, &local) == nullptr) return std::nullopt;
    moment.Local = {local.tm_year + TmYearBase, local.tm_mon + 1, local.tm_mday,
                    local.tm_hour * MinutesPerHour + local.tm_min};
    if (!ValidDate(moment.Local.Year, moment.Local.Month, moment.Local.Day)) return std::nullopt;
    return moment;
}

std::string TzidOf(icalproperty* property) {
    icalparameter* zone = icalproperty_get_first_parameter(property, ICAL_TZID_PARAMETER);
    const char* tzid = zone == nullptr ? nullptr : icalparameter_get_tzid(zone);
    return tzid == nullptr ? "" : tzid;
}

struct TimeZoneFree {
    void operator()(icaltimezone* zone) const { icaltimezone_free(zone, 1); }
};

// A calendar's VTIMEZONE as it came, and as libical counts in it.
struct Zone {
    std::string Tzid;
    std::string Raw;
    // Made once for the calendar: libical works out a zone's changes of clock anew for each
    // zone it makes, which for every component would cost more than all the rest of its reading.
    std::unique_ptr<icaltimezone, TimeZoneFree> Ical;
};

// A DTSTART, DTEND or DUE: its TZID is the text's VTIMEZONE of that name, else the system's
// zone of that Olson name.
std::optional<Moment> MomentAt(icalproperty* property, icalcomponent* component,
                               const std::vector<Zone>& zones) {
    if (property == nullptr) return std::nullopt;
    const std::string tzid = TzidOf(property);
    icalvalue* value = icalproperty_get_value(property);
    const auto zone = std::find_if(zones.begin(), zones.end(), [&](const Zone& known) {
        return known.Ical != nullptr && known.Tzid == tzid;
    });
    if (!tzid.empty() && zone != zones.end() && value != nullptr &&
        icalvalue_isa(value) == ICAL_DATETIME_VALUE) {
        icaltimetype time = icalvalue_get_datetime(value);
        if (!icaltime_is_utc(time)) time.zone = zone->Ical.get();
        return MomentOf(time, tzid);
    }
    return MomentOf(icalproperty_get_datetime_with_component(property, component), tzid);
}

// The TZIDs a component's properties (and its alarms') count in, each once.
void ZonesReferred(icalcomponent* component, std::vector<std::string>& zones) {
    for (icalproperty* property = icalcomponent_get_first_property(component, ICAL_ANY_PROPERTY);
         property != nullptr;
         property = icalcomponent_get_next_property(component, ICAL_ANY_PROPERTY)) {
        const std::string tzid = TzidOf(property);
        if (!tzid.empty() && std::find(zones.begin(), zones.end(), tzid) == zones.end())
            zones.push_back(tzid);
    }
    for (icalcomponent* child = icalcomponent_get_first_component(component, ICAL_ANY_COMPONENT);
         child != nullptr; child = icalcomponent_get_next_component(component, ICAL_ANY_COMPONENT))
        ZonesReferred(child, zones);
}

int Count(icalcomponent* component, icalproperty_kind kind) {
    int count = 0;
    for (icalproperty* property = icalcomponent_get_first_property(component, kind);
         property != nullptr; property = icalcomponent_get_next_property(component, kind))
        ++count;
    return count;
}

std::string Counted(int count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

// ---- Repetition ----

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

std::string YearlyRepeats(const icalrecurrencetype& rule) {
    if (rule.interval > 1)
        return "repeats every " + std::to_string(rule.interval) + " " +
               FrequencyName(rule.freq, true);
    return std::string("repeats ") + FrequencyName(rule.freq, false);
}

// An unused BY array has ICAL_RECURRENCE_ARRAY_MAX in its first cell, so that cell alone tells
// whether the rule has the part. BYMONTH and BYMONTHDAY are not looked at: a yearly rule with only
// those counts as a plain one.
bool HasRuleOfItsOwn(const icalrecurrencetype& rule) {
    return rule.by_day[0] != ICAL_RECURRENCE_ARRAY_MAX ||
           rule.by_year_day[0] != ICAL_RECURRENCE_ARRAY_MAX ||
           rule.by_week_no[0] != ICAL_RECURRENCE_ARRAY_MAX ||
           rule.by_set_pos[0] != ICAL_RECURRENCE_ARRAY_MAX;
}

template <std::size_t Size> bool Unset(const short (&by)[Size]) {
    return by[0] == ICAL_RECURRENCE_ARRAY_MAX;
}

// What has no short words: "repeats".
constexpr std::string_view RepeatsByARule = "repeats";

// A repetition other than yearly in the words of its page: "every week", "every 2 weeks",
// "every weekday"; "repeats" for what takes more than that.
std::string RepeatWords(const icalrecurrencetype& rule, icaltimetype start) {
    if (!Unset(rule.by_second) || !Unset(rule.by_minute) || !Unset(rule.by_hour) ||
        !Unset(rule.by_year_day) || !Unset(rule.by_week_no) || !Unset(rule.by_month) ||
        !Unset(rule.by_set_pos))
        return std::string(RepeatsByARule);
    const int interval = rule.interval > 1 ? rule.interval : 1;
    std::vector<int> days;
    for (std::size_t i = 0; i < ICAL_BY_DAY_SIZE && rule.by_day[i] != ICAL_RECURRENCE_ARRAY_MAX;
         ++i) {
        if (icalrecurrencetype_day_position(rule.by_day[i]) != 0)
            return std::string(RepeatsByARule);
        days.push_back(static_cast<int>(icalrecurrencetype_day_day_of_week(rule.by_day[i])));
    }
    std::sort(days.begin(), days.end());
    const std::vector<int> weekdays{ICAL_MONDAY_WEEKDAY, ICAL_TUESDAY_WEEKDAY,
                                    ICAL_WEDNESDAY_WEEKDAY, ICAL_THURSDAY_WEEKDAY,
                                    ICAL_FRIDAY_WEEKDAY};
    const bool onItsDay =
        days.empty() || (days.size() == 1 && days[0] == icaltime_day_of_week(start));
    const auto every = [&](const char* one, const char* many) {
        return interval == 1 ? std::string("every ") + one
                             : "every " + std::to_string(interval) + " " + many;
    };
    const bool noMonthDay = Unset(rule.by_month_day);
    switch (rule.freq) {
    case ICAL_DAILY_RECURRENCE:
        if (!noMonthDay) break;
        if (days.empty()) return every("day", "days");
        if (days == weekdays && interval == 1) return "every weekday";
        break;
    case ICAL_WEEKLY_RECURRENCE:
        if (!noMonthDay) break;
        if (days == weekdays && interval == 1) return "every weekday";
        if (onItsDay) return every("week", "weeks");
        break;
    case ICAL_MONTHLY_RECURRENCE:
        if (!days.empty()) break;
        if (noMonthDay || (rule.by_month_day[1] == ICAL_RECURRENCE_ARRAY_MAX &&
                           rule.by_month_day[0] == start.day))
            return every("month", "months");
        break;
    default: break;
    }
    return std::string(RepeatsByARule);
}

std::string RuleText(icalrecurrencetype rule) {
    char* text = icalrecurrencetype_as_string_r(&rule);
    if (text == nullptr) return {};
    std::string result(text);
    std::free(text);
    return result;
}

// ---- What is not kept ----

// X- properties that hold no user data: a writer's bookkeeping.
bool IsBookkeeping(std::string_view name) {
    constexpr std::string_view Prefixes[] = {"X-PAPERLANTERN-",
                                             "X-LIC-",
                                             "X-MOZ-GENERATION",
                                             "X-MOZ-LASTACK",
                                             "X-MOZ-RECEIVED-",
                                             "X-MOZ-SEND-INVITATIONS",
                                             "X-APPLE-TRAVEL-ADVISORY-BEHAVIOR",
                                             "X-WR-ALARMUID",
                                             "X-MICROSOFT-CDO-APPT-SEQUENCE",
                                             "X-MICROSOFT-CDO-OWNERAPPTID",
                                             "X-MICROSOFT-CDO-INSTTYPE"};
    for (std::string_view prefix : Prefixes)
        if (StartsWithNoCase(name, prefix)) return true;
    return false;
}

std::string ValueText(icalproperty* property) {
    char* text = icalproperty_get_value_as_string_r(property);
    if (text == nullptr) return {};
    std::string result(text);
    std::free(text);
    return Shortened(result);
}

std::string PropertyName(icalproperty* property) {
    char* name = icalproperty_get_property_name_r(property);
    if (name == nullptr) return {};
    std::string result = ToUpperAscii(name);
    std::free(name);
    return result;
}

// The names of what the organiser does not keep of a component, in the order of the text:
// "DUE 2027-04-15, PRIORITY 1, 2 attendees, 1 alarm". due is what a to-do's DUE says.
std::vector<std::string> NotKept(icalcomponent* component, bool todo, const std::string& due) {
    std::vector<std::string> named;
    int attendees = 0;
    std::size_t attendeesAt = 0;
    const auto add = [&](std::string what) {
        if (std::find(named.begin(), named.end(), what) == named.end())
            named.push_back(std::move(what));
    };
    for (icalproperty* property = icalcomponent_get_first_property(component, ICAL_ANY_PROPERTY);
         property != nullptr;
         property = icalcomponent_get_next_property(component, ICAL_ANY_PROPERTY)) {
        switch (icalproperty_isa(property)) {
        case ICAL_ATTENDEE_PROPERTY:
            if (attendees++ == 0) attendeesAt = named.size();
            break;
        case ICAL_DUE_PROPERTY:
            if (todo) add(due.empty() ? "DUE" : "DUE " + due);
            break;
        case ICAL_STATUS_PROPERTY:
            // An open to-do is what the organiser's to-do is.
            if (todo && icalproperty_get_status(property) == ICAL_STATUS_NEEDSACTION) break;
            add("STATUS " + ValueText(property));
            break;
        case ICAL_PRIORITY_PROPERTY:
        case ICAL_PERCENTCOMPLETE_PROPERTY:
        case ICAL_CLASS_PROPERTY: add(PropertyName(property) + " " + ValueText(property)); break;
        case ICAL_ORGANIZER_PROPERTY:
        case ICAL_COMPLETED_PROPERTY:
        case ICAL_CATEGORIES_PROPERTY:
        case ICAL_URL_PROPERTY:
        case ICAL_ATTACH_PROPERTY:
        case ICAL_GEO_PROPERTY:
        case ICAL_RESOURCES_PROPERTY:
        case ICAL_COMMENT_PROPERTY:
        case ICAL_CONTACT_PROPERTY:
        case ICAL_RELATEDTO_PROPERTY: add(PropertyName(property)); break;
        case ICAL_X_PROPERTY: {
            const std::string name = PropertyName(property);
            if (!IsBookkeeping(name)) add(name);
            break;
        }
        default: break;
        }
    }
    if (attendees > 0)
        named.insert(named.begin() + static_cast<std::ptrdiff_t>(attendeesAt),
                     Counted(attendees, "attendee", "attendees"));
    int alarms = 0;
    for (icalcomponent* child = icalcomponent_get_first_component(component, ICAL_ANY_COMPONENT);
         child != nullptr;
         child = icalcomponent_get_next_component(component, ICAL_ANY_COMPONENT)) {
        const icalcomponent_kind kind = icalcomponent_isa(child);
        if (kind == ICAL_VALARM_COMPONENT)
            ++alarms;
        else if (kind == ICAL_VEVENT_COMPONENT || kind == ICAL_VTODO_COMPONENT ||
                 kind == ICAL_VJOURNAL_COMPONENT)
            continue; // read as an item of its own
        else if (const char* name = icalcomponent_kind_to_string(icalcomponent_isa(child)))
            add(name);
    }
    if (alarms > 0) named.push_back(Counted(alarms, "alarm", "alarms"));
    return named;
}

std::string Joined(const std::vector<std::string>& parts) {
    std::string text;
    for (const std::string& part : parts) text += (text.empty() ? "" : ", ") + part;
    return text;
}

std::string LineEndOf(std::string_view raw) {
    if (raw.size() >= 2 && raw.substr(raw.size() - 2) == "\r\n") return "\r\n";
    if (!raw.empty() && raw.back() == '\n') return "\n";
    return "\r\n";
}

bool IsItemName(std::string_view name) {
    return name == "VEVENT" || name == "VTODO" || name == "VJOURNAL";
}

// An item read, with the text it came as, waiting for the components that belong to it.
struct Held {
    CalendarItem Item;
    std::string Name; // as the report names it
    std::string Raw;  // the component's lines as they came
    std::vector<std::string> Zones;
    std::vector<std::string> Overrides; // the raw text of each changed occurrence
    bool Loose = false;                 // outside any VCALENDAR
    bool Repeating = false;
    int Excluded = 0, Added = 0; // EXDATEs and RDATEs
    int Place = 0;               // in the text, among its components
};

// A changed occurrence is part of its event's text.
void Absorb(Held& master, Held& change) {
    master.Overrides.push_back(std::move(change.Raw));
    for (std::string& zone : change.Zones)
        if (std::find(master.Zones.begin(), master.Zones.end(), zone) == master.Zones.end())
            master.Zones.push_back(std::move(zone));
}

// The reading of a text in pieces. Each physical line is unfolded into content lines as they
// come; a VCALENDAR is not given to libical whole (it would hold every component until the
// calendar's end) but one component at a time: each VEVENT, VTODO, VJOURNAL (or any other
// component at the calendar's own level) once its END has come, after the calendar's
// properties and VTIMEZONEs so far, as a calendar of its own. The calendar's own lines are
// looked at once more at its end, for what libical says of them. A component at the top that
// is no VCALENDAR is given whole.
//
// An item waits to be handed over until the next item begins (a repeating one until the
// calendar is over, for the changed occurrences that may come anywhere in it), and the first
// until the end of the text, which is its Origin when it holds no other item.
class CalendarReader {
  public:
    CalendarReader(std::vector<std::string>& report, CalendarReading::Taker take)
        : Report(report), Take(std::move(take)) {}

    void Read(std::string_view piece);
    void End();

  private:
    void Lines(std::string_view piece);
    void Physical(std::string_view line, bool ended);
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
    void ReadEvent(icalcomponent* component, Held& held);
    void ReadEnd(icalcomponent* component, const Moment& start, Held& held);
    void ReportClock(const std::string& name, const Moment& moment);
    void Keep(Held held);
    void HandPending();
    Held* MasterOf(const std::string& uid); // the waiting event of that UID
    void FinishCalendar(bool whole);
    void Hand(Held& held, bool whole);
    void StopWhole();
    std::string Text(icalcomponent* component, icalproperty_kind kind) const;
    std::string Title(icalcomponent* component, bool& summaryLeads) const;
    void ReportErrors(icalcomponent* component, const std::string& name);

    std::vector<std::string>& Report;
    CalendarReading::Taker Take;
    const BlankMarkers* Markers = nullptr; // of the lines being parsed
    icalcomponent* Root = nullptr;         // of the component being read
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
    // The text as it came, for the Origins.
    std::string BeginRaw;        // the calendar's BEGIN line
    std::string HeadRaw;         // its own properties
    std::vector<Zone> Zones;     // its VTIMEZONEs
    std::string UnitRaw;         // the component under way
    std::vector<Held> Ready;     // items that wait only for the next to begin
    std::vector<Held> Repeating; // repeating events, waiting for the calendar's end
    std::unordered_map<std::string, std::size_t> RepeatingByUid; // the first of each UID
    std::vector<Held> Orphans; // changed occurrences whose event has not come yet
    int Items = 0;             // the items of the text so far, changed occurrences not counted
    bool KeepWhole = true;     // while the text may hold one item only
    std::string Whole;         // the text so far, while it may
};

void CalendarReader::Read(std::string_view piece) {
    if (Ended) return;
    if (KeepWhole) Whole.append(piece);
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

void CalendarReader::StopWhole() {
    KeepWhole = false;
    Whole.clear();
    Whole.shrink_to_fit();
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
        Physical(line, true);
        from = end + 1;
    }
    for (;;) {
        const std::size_t end = piece.find('\n', from);
        if (end == std::string_view::npos) break;
        Physical(piece.substr(from, end - from), true);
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

void CalendarReader::Physical(std::string_view line, bool ended) {
    std::string raw(line);
    if (ended) raw += '\n';
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    ++Number;
    if (!line.empty() && IsBlank(line[0]) && HavePending) {
        Pending.Text.append(line.substr(1));
        Pending.Raw += raw;
        return;
    }
    if (HavePending) {
        Prepare(Pending.Text);
        Content(std::move(Pending));
    }
    Pending = {std::string(line), Number, std::move(raw)};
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
            FinishCalendar(false);
            RootBegin = line.Text;
            RootName = name;
            RootLine = line.Number;
            InCalendar = name == "VCALENDAR";
            if (InCalendar && ++Calendars > 1) StopWhole();
            if (!InCalendar) StopWhole();
            Head.clear();
            Unit.clear();
            UnitRaw.clear();
            BeginRaw = InCalendar ? line.Raw : "";
            HeadRaw.clear();
            Zones.clear();
            Open.push_back(name);
            if (!InCalendar) {
                Unit.push_back(std::move(line.Text));
                UnitRaw += line.Raw;
            }
            return;
        }
        if (begin) {
            if (InCalendar && Open.size() == 1) {
                UnitIsZone = name == "VTIMEZONE";
                if (IsItemName(name)) HandPending();
            }
            Open.push_back(name);
        } else {
            if (Open.back() != name)
                Report.push_back(where + "END:" + Shortened(name) +
                                 " where END:" + Shortened(Open.back()) + " was due");
            Open.pop_back();
        }
    } else if (Open.empty()) {
        if (Outside++ == 0) FirstOutside = line.Number;
        StopWhole();
        return;
    }
    if (!InCalendar) {
        Unit.push_back(std::move(line.Text));
        UnitRaw += line.Raw;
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
        HeadRaw += line.Raw;
        return;
    }
    Unit.push_back(std::move(line.Text));
    UnitRaw += line.Raw;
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
    // A time zone's TZID is read from its lines: libical keeps no order among a calendar's
    // zones, so the last one it gives need not be the new one.
    std::optional<Zone> zone;
    if (UnitIsZone) {
        constexpr std::string_view TzidLine = "TZID:";
        const auto tzid = std::find_if(Unit.begin(), Unit.end(), [&](const std::string& line) {
            return StartsWithNoCase(line, TzidLine);
        });
        if (tzid != Unit.end())
            zone = Zone{std::string(TrimBlanks(std::string_view(*tzid).substr(TzidLine.size()))),
                        UnitRaw, nullptr};
    }
    // Only the component itself is read: it is the calendar's last.
    Parse(lines, closed, [&](icalcomponent* calendar) {
        icalcomponent* last = nullptr;
        for (icalcomponent* child = icalcomponent_get_first_component(calendar, ICAL_ANY_COMPONENT);
             child != nullptr;
             child = icalcomponent_get_next_component(calendar, ICAL_ANY_COMPONENT)) {
            last = child;
            icalproperty* tzid = icalcomponent_get_first_property(child, ICAL_TZID_PROPERTY);
            const char* name = tzid == nullptr ? nullptr : icalproperty_get_tzid(tzid);
            if (zone && !zone->Ical && icalcomponent_isa(child) == ICAL_VTIMEZONE_COMPONENT &&
                name != nullptr && zone->Tzid == name) {
                zone->Ical.reset(icaltimezone_new());
                if (zone->Ical != nullptr &&
                    icaltimezone_set_component(zone->Ical.get(), icalcomponent_new_clone(child)) ==
                        0)
                    zone->Ical.reset();
            }
        }
        if (last == nullptr) return;
        Root = calendar;
        Walk(last);
        Root = nullptr;
    });
    // A time zone stays for the components after it.
    if (UnitIsZone) {
        if (zone) Zones.push_back(std::move(*zone));
        for (std::string& line : Unit) Head.push_back(std::move(line));
    }
    Unit.clear();
    UnitRaw.clear();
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
        Root = root;
        Walk(root);
        Root = nullptr;
    });
    Unit.clear();
    UnitRaw.clear();
}

void CalendarReader::End() {
    if (Ended) return;
    BomLooked = true; // a text shorter than a byte order mark is no mark
    if (!Buffer.empty()) {
        const std::string line = std::move(Buffer);
        Physical(line, false);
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
    FinishCalendar(KeepWhole && Items == 1 && Ready.size() + Repeating.size() == 1);
    if (Outside > 0)
        Report.push_back(std::to_string(Outside) + " line" + (Outside == 1 ? "" : "s") +
                         " outside any calendar skipped, the first line " +
                         std::to_string(FirstOutside));
    if (Calendars == 0 && Components == 0) Report.push_back("the text holds no calendar");
}

// Takes a component before its children, so items come out in the order in which their components
// begin. libical keeps the position of a walk in the component being walked, so the recursion into
// a child does not disturb the loop of its parent.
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

std::string CalendarReader::Title(icalcomponent* component, bool& summaryLeads) const {
    summaryLeads = false;
    for (icalproperty* property = icalcomponent_get_first_property(component, ICAL_X_PROPERTY);
         property != nullptr;
         property = icalcomponent_get_next_property(component, ICAL_X_PROPERTY)) {
        const char* name = icalproperty_get_x_name(property);
        if (name == nullptr || ToUpperAscii(name) != TitleProperty) continue;
        for (icalparameter* p = icalproperty_get_first_parameter(property, ICAL_X_PARAMETER);
             p != nullptr; p = icalproperty_get_next_parameter(property, ICAL_X_PARAMETER)) {
            const char* xname = icalparameter_get_xname(p);
            const char* xvalue = icalparameter_get_xvalue(p);
            summaryLeads = summaryLeads || (xname != nullptr && xvalue != nullptr &&
                                            EqualsNoCase(xname, LinesParameter) &&
                                            EqualsNoCase(xvalue, AfterSummary));
        }
        icalvalue* value = icalproperty_get_value(property);
        if (value != nullptr && icalvalue_isa(value) == ICAL_TEXT_VALUE)
            return Markers->Restored(icalvalue_get_text(value));
        return Markers->Restored(icalproperty_get_x(property));
    }
    return {};
}

// libical leaves an X-LIC-ERROR property in the component for a line it could not parse; each
// becomes one report line under the given name.
void CalendarReader::ReportErrors(icalcomponent* component, const std::string& name) {
    for (icalproperty* property =
             icalcomponent_get_first_property(component, ICAL_XLICERROR_PROPERTY);
         property != nullptr;
         property = icalcomponent_get_next_property(component, ICAL_XLICERROR_PROPERTY)) {
        // The null test is needed because a std::string cannot be made from a null pointer.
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

// A clock moved to the user's zone is told; so is a zone nobody knows.
void CalendarReader::ReportClock(const std::string& name, const Moment& moment) {
    if (moment.Written.Minute < 0) return;
    if (moment.UnknownZone) {
        Report.push_back(name + ": time zone " + Shortened(moment.Zone) + " is not known; " +
                         Clock(moment.Written.Minute) + " read as written");
        return;
    }
    if (moment.Local.Minute == moment.Written.Minute && moment.Local.SameDay(moment.Written))
        return;
    Report.push_back(name + ": " + Clock(moment.Written.Minute) + " " + Shortened(moment.Zone) +
                     " shown as " + Clock(moment.Local.Minute) +
                     (moment.Local.SameDay(moment.Written) ? "" : " on " + IsoDate(moment.Local)));
}

// When an event ends: the minute on its first day, or a report that it goes on after it.
void CalendarReader::ReadEnd(icalcomponent* component, const Moment& start, Held& held) {
    std::optional<Moment> end;
    if (icalproperty* property = icalcomponent_get_first_property(component, ICAL_DTEND_PROPERTY)) {
        end = MomentAt(property, Root, Zones);
    } else if (icalproperty* length =
                   icalcomponent_get_first_property(component, ICAL_DURATION_PROPERTY)) {
        const icaldurationtype duration = icalproperty_get_duration(length);
        if (!icaldurationtype_is_bad_duration(duration))
            end = MomentOf(icaltime_add(start.Time, duration), start.Zone);
    }
    if (!end) return;
    // An end at midnight, as a DATE always is, is the end of the day before.
    When last = end->Local;
    if (DayNumber(last) > DayNumber(start.Local) && last.Minute <= 0) last = DayBefore(last);
    if (DayNumber(last) > DayNumber(start.Local)) {
        Report.push_back(held.Name + ": lasts until " + IsoDate(last) + "; shown on its first day");
        return;
    }
    if (held.Item.Kind == CalendarKind::Page && start.Local.Minute >= 0 &&
        end->Local.Minute >= start.Local.Minute && end->Local.SameDay(start.Local))
        held.Item.EndMinute = end->Local.Minute;
}

void CalendarReader::ReadEvent(icalcomponent* component, Held& held) {
    CalendarItem& item = held.Item;
    const std::string& name = held.Name;
    icalproperty* startProperty =
        icalcomponent_get_first_property(component, ICAL_DTSTART_PROPERTY);
    const std::optional<Moment> start = MomentAt(startProperty, Root, Zones);
    if (!start) {
        item.Kind = CalendarKind::Journal;
        Report.push_back(name +
                         (startProperty == nullptr ? ": has no date it starts on"
                                                   : ": starts on no valid date") +
                         "; read as a journal page with no date");
        return;
    }
    icalproperty* rule = icalcomponent_get_first_property(component, ICAL_RRULE_PROPERTY);
    const icalrecurrencetype recurrence =
        rule != nullptr ? icalproperty_get_rrule(rule) : icalrecurrencetype{};
    const bool yearly = rule != nullptr && recurrence.freq == ICAL_YEARLY_RECURRENCE;
    held.Excluded = Count(component, ICAL_EXDATE_PROPERTY);
    held.Added = Count(component, ICAL_RDATE_PROPERTY);
    held.Repeating = rule != nullptr || held.Added > 0;
    item.Kind = yearly ? CalendarKind::Reminder : CalendarKind::Page;
    item.Year = start->Local.Year;
    item.Month = start->Local.Month;
    item.Day = start->Local.Day;
    ReportClock(name, *start);
    if (item.Kind == CalendarKind::Page)
        item.Minute = start->Local.Minute;
    else if (start->Local.Minute >= 0)
        Report.push_back(name + ": its time " + Clock(start->Local.Minute) +
                         " is not kept; read as all day");
    ReadEnd(component, *start, held);
    if (yearly) {
        if (recurrence.interval > 1 || HasRuleOfItsOwn(recurrence))
            Report.push_back(name + ": " + YearlyRepeats(recurrence) +
                             (HasRuleOfItsOwn(recurrence) ? " by a rule of its own" : "") +
                             "; read as every year on the day it starts");
    } else if (rule != nullptr) {
        item.Repeats = RepeatWords(recurrence, start->Time);
        Report.push_back(name + ": " +
                         (item.Repeats == RepeatsByARule
                              ? "repeats by the rule " + Shortened(RuleText(recurrence))
                              : "repeats " + item.Repeats) +
                         "; shown on its first day");
    } else if (held.Added > 0) {
        item.Repeats = std::string(RepeatsByARule);
        Report.push_back(name + ": repeats on dates of its own; shown on its first day");
    }
}

void CalendarReader::TakeItem(icalcomponent* component) {
    ++Components;
    const icalcomponent_kind kind = icalcomponent_isa(component);
    Held held;
    held.Loose = !InCalendar;
    held.Raw = UnitRaw;
    ZonesReferred(component, held.Zones);
    CalendarItem& item = held.Item;
    item.Summary = Text(component, ICAL_SUMMARY_PROPERTY);
    item.Description = Text(component, ICAL_DESCRIPTION_PROPERTY);
    item.Uid = Text(component, ICAL_UID_PROPERTY);
    bool summaryLeads = false;
    item.Title = Title(component, summaryLeads);
    if (summaryLeads)
        item.Description = item.Summary + (item.Description.empty() ? "" : "\n" + item.Description);
    const std::string location = Text(component, ICAL_LOCATION_PROPERTY);
    bool notUtf8 = false;
    for (std::string* text : {&item.Summary, &item.Description, &item.Uid, &item.Title})
        notUtf8 |= MakeUtf8(*text);
    const char* kindName = kind == ICAL_VEVENT_COMPONENT  ? "event"
                           : kind == ICAL_VTODO_COMPONENT ? "to-do"
                                                          : "journal";
    held.Name = std::string(kindName) + " " + std::to_string(Components);
    if (!item.Summary.empty()) held.Name += " \"" + Shortened(item.Summary) + "\"";
    const std::string& name = held.Name;
    ReportErrors(component, name);
    if (!held.Loose &&
        icalcomponent_get_first_property(component, ICAL_RECURRENCEID_PROPERTY) != nullptr) {
        // A changed occurrence belongs to its event.
        if (Held* master = MasterOf(item.Uid))
            Absorb(*master, held);
        else
            Orphans.push_back(std::move(held));
        return;
    }

    std::string due;
    if (kind == ICAL_VEVENT_COMPONENT) {
        ReadEvent(component, held);
    } else if (kind == ICAL_VTODO_COMPONENT) {
        item.Kind = CalendarKind::Todo;
        if (const std::optional<Moment> when = MomentAt(
                icalcomponent_get_first_property(component, ICAL_DUE_PROPERTY), Root, Zones)) {
            item.Year = when->Local.Year;
            item.Month = when->Local.Month;
            item.Day = when->Local.Day;
            due = IsoDate(when->Local) +
                  (when->Local.Minute >= 0 ? " " + Clock(when->Local.Minute) : "");
        }
        icalproperty* status = icalcomponent_get_first_property(component, ICAL_STATUS_PROPERTY);
        item.Completed =
            icalcomponent_get_first_property(component, ICAL_COMPLETED_PROPERTY) != nullptr ||
            (status != nullptr && icalproperty_get_status(status) == ICAL_STATUS_COMPLETED);
    } else {
        item.Kind = CalendarKind::Journal;
        if (const std::optional<Moment> when = MomentAt(
                icalcomponent_get_first_property(component, ICAL_DTSTART_PROPERTY), Root, Zones)) {
            item.Year = when->Local.Year;
            item.Month = when->Local.Month;
            item.Day = when->Local.Day;
        }
    }
    if (!location.empty()) {
        std::string line = "Location: " + location;
        notUtf8 |= MakeUtf8(line);
        item.Description += (item.Description.empty() ? "" : "\n") + line;
        Report.push_back(name + ": its location is kept as the last line of its description");
    }
    const std::vector<std::string> lost = NotKept(component, kind == ICAL_VTODO_COMPONENT, due);
    if (!lost.empty()) Report.push_back(name + ": " + Joined(lost) + " not kept");
    if (notUtf8) Report.push_back(name + ": bytes that are no UTF-8 are read as U+FFFD");
    Keep(std::move(held));
}

void CalendarReader::Keep(Held held) {
    if (++Items > 1) StopWhole();
    if (held.Loose) {
        Hand(held, false);
        return;
    }
    held.Place = Components;
    if (held.Repeating) {
        RepeatingByUid.emplace(held.Item.Uid, Repeating.size());
        Repeating.push_back(std::move(held));
    } else {
        Ready.push_back(std::move(held));
    }
}

Held* CalendarReader::MasterOf(const std::string& uid) {
    if (uid.empty()) return nullptr;
    if (const auto found = RepeatingByUid.find(uid); found != RepeatingByUid.end())
        return &Repeating[found->second];
    for (Held& held : Ready)
        if (held.Item.Uid == uid) return &held;
    return nullptr;
}

// The items that wait for nothing more are handed over as the next item begins.
void CalendarReader::HandPending() {
    for (Held& held : Ready) Hand(held, false);
    Ready.clear();
}

void CalendarReader::FinishCalendar(bool whole) {
    for (Held& orphan : Orphans) {
        if (Held* master = MasterOf(orphan.Item.Uid)) {
            Absorb(*master, orphan);
            continue;
        }
        Report.push_back(orphan.Name +
                         ": changes one occurrence of a repeating event not in the text; left out");
    }
    Orphans.clear();
    // In the order of the text.
    std::vector<Held> waiting = std::move(Repeating);
    for (Held& held : Ready) waiting.push_back(std::move(held));
    std::stable_sort(waiting.begin(), waiting.end(),
                     [](const Held& a, const Held& b) { return a.Place < b.Place; });
    Ready.clear();
    Repeating.clear();
    RepeatingByUid.clear();
    for (Held& held : waiting) Hand(held, whole);
}

void CalendarReader::Hand(Held& held, bool whole) {
    CalendarItem& item = held.Item;
    if (whole) {
        item.Origin = std::move(Whole);
        StopWhole();
    } else if (held.Loose) {
        item.Origin = std::move(held.Raw);
    } else {
        item.Origin = BeginRaw + HeadRaw;
        for (const Zone& zone : Zones)
            if (std::find(held.Zones.begin(), held.Zones.end(), zone.Tzid) != held.Zones.end())
                item.Origin += zone.Raw;
        item.Origin += held.Raw;
        for (const std::string& changed : held.Overrides) item.Origin += changed;
        item.Origin += "END:VCALENDAR" + LineEndOf(BeginRaw);
    }
    std::vector<std::string> unseen;
    if (!held.Overrides.empty())
        unseen.push_back(Counted(static_cast<int>(held.Overrides.size()), "changed occurrence",
                                 "changed occurrences"));
    if (held.Excluded > 0)
        unseen.push_back(Counted(held.Excluded, "date left out", "dates left out"));
    if (held.Added > 0) unseen.push_back(Counted(held.Added, "date added", "dates added"));
    if (!unseen.empty()) Report.push_back(held.Name + ": " + Joined(unseen) + " not shown");
    Take(item);
}

// ---- Patching a text that came from elsewhere ----

// A content line of a text being patched: the bytes of its physical lines, and what they say.
struct RawLine {
    std::size_t From = 0, To = 0; // line ends and folds included
    std::string Text;             // unfolded, without its line end
};

std::vector<RawLine> RawLines(std::string_view text) {
    std::vector<RawLine> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t newline = text.find('\n', at);
        const std::size_t end = newline == std::string_view::npos ? text.size() : newline + 1;
        std::string_view content = text.substr(at, end - at);
        if (!content.empty() && content.back() == '\n') content.remove_suffix(1);
        if (!content.empty() && content.back() == '\r') content.remove_suffix(1);
        if (!lines.empty() && !content.empty() && IsBlank(content[0])) {
            lines.back().To = end;
            lines.back().Text.append(content.substr(1));
        } else {
            if (lines.empty() && content.substr(0, Utf8Bom.size()) == Utf8Bom)
                content.remove_prefix(Utf8Bom.size());
            lines.push_back({at, end, std::string(content)});
        }
        at = end;
    }
    return lines;
}

std::string NameOf(std::string_view line) {
    return ToUpperAscii(line.substr(0, line.find_first_of(";:")));
}

// Where the value of a content line starts: after the first colon outside quotes.
std::size_t ValueAt(std::string_view line) {
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '"') quoted = !quoted;
        if (line[i] == ':' && !quoted) return i + 1;
    }
    return line.size();
}

// RFC 5545 text as it reads.
std::string Unescaped(std::string_view value) {
    std::string text;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '\\' || i + 1 == value.size()) {
            text += value[i];
            continue;
        }
        const char next = value[++i];
        text += next == 'n' || next == 'N' ? '\n' : next;
    }
    return text;
}

// A content line folded at 75 octets between whole characters, as libical folds.
std::string Folded(std::string_view line, const std::string& lineEnd) {
    constexpr std::size_t LineOctets = 75;
    std::string out;
    std::size_t used = 0;
    for (std::size_t i = 0; i < line.size();) {
        const std::size_t length = std::max<std::size_t>(Utf8Length(line, i), 1);
        if (used + length > LineOctets) {
            out += lineEnd + " ";
            used = 1;
        }
        out.append(line.substr(i, length));
        used += length;
        i += length;
    }
    return out + lineEnd;
}

std::string WithLineEnd(std::string text, const std::string& lineEnd) {
    if (lineEnd == "\r\n") return text;
    std::string result;
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n') continue;
        result += text[at];
    }
    return result;
}

// A text property written by libical, with the parameters of the line it replaces.
std::string TextLine(const std::string* original, icalproperty_kind kind, const std::string& value,
                     const std::string& lineEnd) {
    QuietLibical();
    icalproperty* property = nullptr;
    if (original != nullptr) {
        std::string line = *original;
        Prepare(line);
        property = icalproperty_new_from_string(line.c_str());
    }
    if (property == nullptr || icalproperty_isa(property) != kind) {
        if (property != nullptr) icalproperty_free(property);
        property = icalproperty_new(kind);
    }
    icalproperty_set_value(property, icalvalue_new_text(WritableText(value).c_str()));
    char* text = icalproperty_as_ical_string_r(property);
    icalproperty_free(property);
    if (text == nullptr) return {};
    std::string result(text);
    std::free(text);
    return WithLineEnd(std::move(result), lineEnd);
}

std::optional<When> DateValue(std::string_view line) {
    const std::string_view value = TrimBlanks(line.substr(ValueAt(line)));
    constexpr std::size_t DateDigits = 8;
    if (value.size() != DateDigits ||
        !std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    const icaltimetype date = icaltime_from_string(std::string(value).c_str());
    if (!date.is_date || !ValidDate(date.year, date.month, date.day)) return std::nullopt;
    return When{date.year, date.month, date.day, -1};
}

std::string DateDigitsOf(const When& when) {
    char text[DateTextSize];
    std::snprintf(text, sizeof text, "%04d%02d%02d", when.Year, when.Month, when.Day);
    return text;
}

// The master component of a text: its first VEVENT, VTODO or VJOURNAL that changes no
// occurrence of another, as the lines from its BEGIN to its END.
struct Master {
    std::size_t Begin = 0, End = 0;
    std::vector<std::size_t> Own; // its own properties, not those of its alarms
    std::size_t FirstChild = 0;   // where a property is added: before its first alarm or END
};

std::optional<Master> MasterOf(const std::vector<RawLine>& lines) {
    std::vector<std::string> open;
    std::optional<Master> candidate;
    std::size_t depth = 0; // of the candidate's own lines
    bool changesAnother = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& text = lines[i].Text;
        const std::string name = NameOf(text);
        const std::string what = ToUpperAscii(TrimBlanksAtEnd(text.substr(ValueAt(text))));
        if (name == "BEGIN") {
            open.push_back(what);
            if (!candidate && IsItemName(what) &&
                (open.size() == 1 || (open.size() == 2 && open[0] == "VCALENDAR"))) {
                candidate = Master{i, i, {}, 0};
                depth = open.size();
                changesAnother = false;
            } else if (candidate && open.size() == depth + 1 && candidate->FirstChild == 0) {
                candidate->FirstChild = i;
            }
            continue;
        }
        if (name == "END") {
            if (candidate && open.size() == depth) {
                candidate->End = i;
                if (candidate->FirstChild == 0) candidate->FirstChild = i;
                if (!changesAnother) return candidate;
                candidate.reset();
            }
            if (!open.empty()) open.pop_back();
            continue;
        }
        if (candidate && open.size() == depth) {
            candidate->Own.push_back(i);
            if (name == "RECURRENCE-ID") changesAnother = true;
        }
    }
    return std::nullopt;
}

} // namespace

std::string PatchCalendar(std::string_view original, const CalendarItem& now, unsigned changed) {
    const std::vector<RawLine> lines = RawLines(original);
    const std::optional<Master> master = MasterOf(lines);
    if (!master) return std::string(original);
    const auto rawOf = [&](std::size_t i) {
        return original.substr(lines[i].From, lines[i].To - lines[i].From);
    };
    const std::string masterEnd = LineEndOf(rawOf(master->Begin));
    const auto lineEnd = [&](std::size_t i) {
        const std::string_view raw = rawOf(i);
        return !raw.empty() && raw.back() == '\n' ? LineEndOf(raw) : masterEnd;
    };
    std::vector<std::optional<std::string>> replaced(lines.size());
    std::string added; // before the master's first alarm or its END
    const auto own = [&](std::string_view name) {
        std::vector<std::size_t> found;
        for (std::size_t i : master->Own)
            if (NameOf(lines[i].Text) == name) found.push_back(i);
        return found;
    };
    const auto replaceText = [&](std::string_view name, icalproperty_kind kind,
                                 const std::string& value) {
        const std::vector<std::size_t> found = own(name);
        if (found.empty()) {
            if (!value.empty()) added += TextLine(nullptr, kind, value, masterEnd);
            return;
        }
        const std::string& first = lines[found[0]].Text;
        const bool same = Unescaped(std::string_view(first).substr(ValueAt(first))) == value;
        if (value.empty())
            replaced[found[0]] = "";
        else if (!same)
            replaced[found[0]] = TextLine(&first, kind, value, lineEnd(found[0]));
        for (std::size_t k = 1; k < found.size(); ++k) replaced[found[k]] = "";
    };
    if (changed & FieldSummary) replaceText("SUMMARY", ICAL_SUMMARY_PROPERTY, now.Summary);
    if (changed & FieldDescription) {
        // The location the reading laid on the description's last line is LOCATION's.
        std::string description = now.Description;
        if (const std::vector<std::size_t> location = own("LOCATION"); !location.empty()) {
            const std::string& line = lines[location[0]].Text;
            const std::string kept =
                "Location: " + Unescaped(std::string_view(line).substr(ValueAt(line)));
            if (description == kept)
                description.clear();
            else if (description.size() > kept.size() &&
                     description.compare(description.size() - kept.size() - 1, std::string::npos,
                                         "\n" + kept) == 0)
                description.resize(description.size() - kept.size() - 1);
        }
        replaceText("DESCRIPTION", ICAL_DESCRIPTION_PROPERTY, description);
    }
    if ((changed & FieldDate) && ValidDate(now.Year, now.Month, now.Day)) {
        const std::vector<std::size_t> start = own("DTSTART");
        const std::optional<When> from =
            start.empty() ? std::nullopt : DateValue(lines[start[0]].Text);
        const When to{now.Year, now.Month, now.Day, -1};
        const long days = from ? DayNumber(to) - DayNumber(*from) : 0;
        const auto move = [&](std::size_t i, const When& date) {
            const std::string& text = lines[i].Text;
            replaced[i] = Folded(text.substr(0, ValueAt(text)) + DateDigitsOf(date), lineEnd(i));
        };
        if (days != 0) {
            move(start[0], to);
            for (std::string_view name : {std::string_view("DTEND"), std::string_view("DUE")}) {
                for (std::size_t i : own(name)) {
                    const std::optional<When> date = DateValue(lines[i].Text);
                    if (!date) continue;
                    icaltimetype moved = DateOf(date->Year, date->Month, date->Day);
                    icaltime_adjust(&moved, static_cast<int>(days), 0, 0, 0);
                    move(i, {moved.year, moved.month, moved.day, -1});
                }
            }
        }
    }
    std::string result;
    result.reserve(original.size() + added.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i == master->FirstChild) result += added;
        if (replaced[i])
            result += *replaced[i];
        else
            result += rawOf(i);
    }
    return result;
}

// Serialises an empty calendar and cuts off its end line, so that components can be written one
// after another without holding the whole calendar in memory. If the text does not end as
// expected, it is returned uncut.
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

// A bare component without its VCALENDAR, to be written between CalendarHead and CalendarFoot.
std::string CalendarComponent(const CalendarItem& item, std::string_view stamp) {
    return Serialised(MakeComponent(item, stamp).get());
}

std::string CalendarOfOne(const CalendarItem& item, std::string_view stamp) {
    Component calendar = MakeCalendar();
    // The release passes ownership to the calendar, which frees its children with itself; without
    // it the component would be freed twice.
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
