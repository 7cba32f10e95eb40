#!/usr/bin/python3
"""Reads an iCalendar file with python3-icalendar and prints what it holds, to check our
exports with a reader that is not libical.

    check_ical.py FILE.ics

Prints one JSON object per line for every VEVENT, VTODO and VJOURNAL, in the order of the
file, its keys always in this order:

    {"type": "VEVENT", "UID": ..., "DTSTART": ..., "DTEND": ..., "RRULE": ...,
     "SUMMARY": ..., "DESCRIPTION": ..., "X-PAPERLANTERN-TITLE": ...}

A property the component does not have is null. DTSTART and DTEND are "YYYY-MM-DD" for a
DATE and the ISO form ("YYYY-MM-DDTHH:MM:SS", with "+00:00" in UTC) for a DATE-TIME; RRULE
is the rule as written ("FREQ=YEARLY"); the texts are unescaped. The line is
json.dumps(object, ensure_ascii=False): ", " and ": " between items, characters beyond ASCII
as themselves. Exits 1 with a message on standard error when the file cannot be read.
"""
import json
import sys

import icalendar

KINDS = ("VEVENT", "VTODO", "VJOURNAL")
TEXTS = ("SUMMARY", "DESCRIPTION", "X-PAPERLANTERN-TITLE")


def when(component, name):
    if name not in component:
        return None
    return component.decoded(name).isoformat()


def text(component, name):
    if name not in component:
        return None
    return str(component[name])


def main():
    if len(sys.argv) != 2:
        sys.stderr.write("usage: check_ical.py FILE.ics\n")
        return 1
    try:
        with open(sys.argv[1], "rb") as file:
            calendar = icalendar.Calendar.from_ical(file.read())
    except (OSError, ValueError) as error:
        sys.stderr.write("check_ical.py: %s\n" % error)
        return 1
    for component in calendar.walk():
        if component.name not in KINDS:
            continue
        rule = component.get("RRULE")
        line = {
            "type": component.name,
            "UID": text(component, "UID"),
            "DTSTART": when(component, "DTSTART"),
            "DTEND": when(component, "DTEND"),
            "RRULE": rule.to_ical().decode("utf-8") if rule is not None else None,
        }
        for name in TEXTS:
            line[name] = text(component, name)
        print(json.dumps(line, ensure_ascii=False))
    return 0


if __name__ == "__main__":
    sys.exit(main())
