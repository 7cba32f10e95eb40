#!/usr/bin/env python3
"""The organiser and a second real client sharing one CalDAV/CardDAV server.

    second_client_e2e.py PAPERLANTERN-DATA PAPERLANTERN-HEADLESS HELP.DAT [TEST NAME...]

khal and khard, each through its own vdirsyncer pair, make items "elsewhere"; what they
cannot make is PUT over WebDAV as a phone would. The organiser syncs with
paperlantern-data sync and changes its data only through paperlantern-headless keys.
The server's items are read back over WebDAV and compared line by line after
unfolding: whatever the user did not change in the organiser stays byte for byte.

One Radicale serves every case; each case has a user (and so collections) of its own.
Exits 77 when Radicale, vdirsyncer, khal or khard is missing.
"""

import os
import shutil
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import syncharness as h  # noqa: E402
import twoclients as t  # noqa: E402

SKIPPED = 77
check = h.check

# The programs under test (set from the command line) and the one server of this file.
TOOLS = None
SERVER = None
ROOT = None

# The day the khal events of the calendar cases fall on, and its neighbours.
DAY = (2027, 1, 11)
DAY_TEXT = "2027-01-11"
NEXT_DAY = (2027, 1, 12)
NEXT_DAY_TEXT = "2027-01-12"
FREE_DAY = (2027, 1, 13)
FREE_DAY_TEXT = "2027-01-13"
# How far khal looks for the weekly yoga, and how many of its occurrences it must find.
YOGA_SPAN = "80d"
YOGA_OCCURRENCES = 10

# The card of the contact case, as khard's template takes it.
ZOE_NAME = "Zoë Øster-Łódź 🙂"
ZOE_TEMPLATE = """First name : Zoë
Last name : Øster-Łódź 🙂
Organisation : Fjord & Fells Ltd
Birthday : 1988-03-14
Phone :
    cell : +49 170 1234567
    work : +49 30 9876543
    home : +49 30 1112223
Email :
    home : zoe@example.org
Address :
    home :
        Street : Hauptstraße 5
        Code : 10115
        City : Berlin
        Region : BE
        Country : Germany
"""
ZOE_CITY, ZOE_NEW_CITY = "Berlin", "Hamburg"
# The locality is the fourth part of ADR: box; extended; street; locality; region; code.
ADR_LOCALITY = 3

# The two to-dos of the to-do case, PUT as a phone's task list writes them.
OPEN_TODO_UID, DONE_TODO_UID = "todo-open-7f3a", "todo-done-7f3a"
OPEN_TODO_SUMMARY, DONE_TODO_SUMMARY = "File the tax return", "Book the flights"
TODOS = {
    OPEN_TODO_UID:
        "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Phone Maker//Tasks 4.2//EN\r\n"
        "BEGIN:VTODO\r\nUID:%s\r\nDTSTAMP:20270102T090000Z\r\nCREATED:20270102T090000Z\r\n"
        "SUMMARY:%s\r\nDUE;VALUE=DATE:20270131\r\nPRIORITY:1\r\nSTATUS:NEEDS-ACTION\r\n"
        "CATEGORIES:Home\r\nEND:VTODO\r\nEND:VCALENDAR\r\n" % (OPEN_TODO_UID, OPEN_TODO_SUMMARY),
    DONE_TODO_UID:
        "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Phone Maker//Tasks 4.2//EN\r\n"
        "BEGIN:VTODO\r\nUID:%s\r\nDTSTAMP:20270102T100000Z\r\nSUMMARY:%s\r\n"
        "DUE:20270105T170000Z\r\nPRIORITY:5\r\nSTATUS:COMPLETED\r\n"
        "COMPLETED:20270102T100000Z\r\nPERCENT-COMPLETE:100\r\nEND:VTODO\r\n"
        "END:VCALENDAR\r\n" % (DONE_TODO_UID, DONE_TODO_SUMMARY),
}


def event(uid, summary, day="20270115"):
    return ("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Phone Maker//Calendar 4.2//EN\r\n"
            "BEGIN:VEVENT\r\nUID:%s\r\nDTSTAMP:20270102T090000Z\r\nDTSTART;VALUE=DATE:%s\r\n"
            "SUMMARY:%s\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n" % (uid, day, summary))


def card(uid, name, tel):
    family, _, given = name.partition(" ")
    return ("BEGIN:VCARD\r\nVERSION:3.0\r\nUID:%s\r\nFN:%s\r\nN:%s;%s;;;\r\nTEL;TYPE=cell:%s\r\n"
            "END:VCARD\r\n" % (uid, name, given, family, tel))


class ComparingItems(unittest.TestCase):
    """The comparison the cases rest on: a fault here would pass a damaged item."""

    def test_lines_are_unfolded_and_split_as_the_formats_say(self):
        cases = [
            # text, (group, name, params, value) of its one line
            ("NOTE:one\r\n  two\r\n", ("", "NOTE", [], "one two")),
            ("NOTE:one\n\ttwo\n", ("", "NOTE", [], "onetwo")),
            ('ADR;LABEL="a:b;c":;;x\r\n', ("", "ADR", ['LABEL="a:b;c"'], ";;x")),
            ("item1.EMAIL;TYPE=INTERNET:a@b\r\n", ("item1", "EMAIL", ["TYPE=INTERNET"], "a@b")),
            ("tel;type=cell:1:2\r\n", ("", "TEL", ["type=cell"], "1:2")),
        ]
        for text, (group, name, params, value) in cases:
            with self.subTest(text=text):
                [line] = t.content_lines(text)
                self.assertEqual((line.group, line.name, line.params, line.value),
                                 (group, name, params, value))

    def test_a_difference_is_every_line_added_or_lost_and_nothing_else(self):
        base = "BEGIN:VCARD\r\nFN:A\r\nTEL:1\r\nREV:1\r\nEND:VCARD\r\n"
        cases = [
            # after, ignored properties, (names only before, names only after)
            (base.replace("\r\n", "\n"), t.VOLATILE, ([], [])),
            ("BEGIN:VCARD\r\nTEL:1\r\nFN:A\r\nEND:VCARD\r\n", t.VOLATILE, ([], [])),
            ("BEGIN:VCARD\r\nTEL:1\r\nFN:A\r\nEND:VCARD\r\n", (), (["REV"], [])),
            (base.replace("TEL:1", "TEL:1\r\nTEL:1"), t.VOLATILE, ([], ["TEL"])),
            (base.replace("TEL:1", "TEL;TYPE=cell:1"), t.VOLATILE, (["TEL"], ["TEL"])),
            (base.replace("FN:A", "FN:A\r\n "), t.VOLATILE, ([], [])),
        ]
        for after, ignore, (gone, came) in cases:
            with self.subTest(after=after):
                lost, added = t.difference(base, after, ignore)
                self.assertEqual(([x.name for x in lost], [x.name for x in added]),
                                 (gone, came))

    def test_a_property_is_found_in_its_own_component(self):
        text = ("BEGIN:VCALENDAR\r\nBEGIN:VTIMEZONE\r\nBEGIN:STANDARD\r\n"
                "DTSTART:19701025T030000\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n"
                "BEGIN:VEVENT\r\nDTSTART;TZID=X:20270111T233000\r\nEND:VEVENT\r\n"
                "END:VCALENDAR\r\n")
        self.assertEqual([x.text for x in t.properties(text, "DTSTART", "VEVENT")],
                         ["DTSTART;TZID=X:20270111T233000"])
        self.assertEqual(len(t.properties(text, "DTSTART")), 2)
        [adr] = t.content_lines("ADR:;;a\\;b;City;;\r\n")
        self.assertEqual(adr.components(), ["", "", "a\\;b", "City", "", ""])


class Case(unittest.TestCase):
    """A user of the shared server with the organiser and the other client of its own."""

    users = 0

    def setUp(self):
        Case.users += 1
        self.user = "user%d" % Case.users
        self.urls = h.make_collections(SERVER, self.user)
        self.root = tempfile.mkdtemp(prefix=self._testMethodName[:40] + "-", dir=ROOT)
        self.organiser = self.new_organiser("organiser")
        self._other = None

    @property
    def other(self):
        # khal and khard only for the cases that use them: each costs a discover.
        if self._other is None:
            self._other = t.OtherClient(os.path.join(self.root, "other"), SERVER, self.user)
        return self._other

    def new_organiser(self, name, timezone="Europe/Berlin"):
        return t.Organiser(os.path.join(self.root, name), SERVER, self.user, TOOLS, timezone)

    def server(self, collection):
        """{UID: text} of a collection, each text from its own GET."""
        return t.by_uid(h.list_items(self.urls[collection]))

    def server_state(self):
        """Every item's text and ETag, by collection and href: what a replace would change."""
        state = {}
        for collection, url in self.urls.items():
            etags = h.list_etags(url)
            for href, text in h.list_items(url).items():
                state[collection + "/" + href] = (text, etags.get(href))
        return state

    def check_server_unchanged(self, before, when):
        after = self.server_state()
        gone = sorted(set(before) - set(after))
        came = sorted(set(after) - set(before))
        rewritten = sorted(k for k in set(before) & set(after) if before[k] != after[k])
        detail = "deleted: %r\nadded: %r\nrewritten: %r" % (gone, came, rewritten)
        for key in rewritten:
            detail += "\n%s:\n%s" % (key, t.describe(*t.difference(before[key][0],
                                                                  after[key][0], ())))
        check(not gone and not came and not rewritten,
              "the server's items are byte for byte what they were %s" % when, detail)

    def check_no_doubles(self, collection, name):
        values = t.summaries(h.list_items(self.urls[collection]), name)
        doubled = sorted({v for v in values if values.count(v) > 1})
        check(not doubled, "no %s of %s is on the server twice" % (name, collection),
              repr(values))

    def check_nothing_doubled(self, organiser):
        """No item twice on the server, no entry twice in the phone book, no day twice."""
        self.check_no_doubles("contacts", "FN")
        self.check_no_doubles("calendar", "SUMMARY")
        names = [e["name"] for e in organiser.phone_book() if e["name"]]
        check(len(names) == len(set(names)), "no entry is twice in the phone book",
              repr(names))
        titles = [title for title, lines in organiser.pages() if lines]
        check(len(titles) == len(set(titles)), "no day has two pages", repr(titles))

    # 1. A contact made elsewhere, one field changed in the organiser.

    def test_a_card_from_khard_changed_in_its_city_keeps_every_other_property(self):
        uid = self.other.new_contact(ZOE_TEMPLATE)
        self.other.sync()
        made = self.server("contacts")[uid]
        check(t.properties(made, "FN")[0].value == ZOE_NAME, "khard's card is on the server",
              made)
        before = self.server_state()
        self.organiser.sync()
        self.check_server_unchanged(before, "after the organiser took the card in")

        book = self.organiser.phone_book()
        at = [i for i, e in enumerate(book) if e["city"] == ZOE_CITY]
        check(len(at) == 1, "the card is one entry of the phone book, city %s" % ZOE_CITY,
              repr(book))
        self.organiser.keys(DAY_TEXT, t.change_city_keys(at[0], ZOE_CITY, ZOE_NEW_CITY))
        check(self.organiser.phone_book()[at[0]]["city"] == ZOE_NEW_CITY,
              "the organiser's keys changed the city", repr(self.organiser.phone_book()))
        self.organiser.sync()

        changed = self.server("contacts")[uid]
        gone, came = t.difference(made, changed)
        detail = t.describe(gone, came)
        check([line.name for line in gone] == ["ADR"] and [line.name for line in came] ==
              ["ADR"], "on the server only the card's ADR changed", detail)
        old, new = gone[0], came[0]
        check(old.group == new.group and old.params == new.params,
              "the ADR keeps its group and parameters", detail)
        parts_old, parts_new = old.components(), new.components()
        check(len(parts_old) == len(parts_new) and
              [p for i, p in enumerate(parts_old) if i != ADR_LOCALITY] ==
              [p for i, p in enumerate(parts_new) if i != ADR_LOCALITY] and
              parts_new[ADR_LOCALITY] == ZOE_NEW_CITY,
              "and in it only the locality, now %s" % ZOE_NEW_CITY, detail)

        self.other.sync()
        copy = self.other.items("contacts")[uid]
        check(t.difference(changed, copy, ()) == ([], []),
              "khard's copy after its sync is the server's card",
              t.describe(*t.difference(changed, copy, ())))
        shown = self.other.khard("show", "--format", "yaml", "uid:" + uid)
        check(ZOE_NEW_CITY in shown and ZOE_NAME in shown and shown.count("+49") == 3,
              "khard shows the new city, the name and the three phones", shown)

    # 2. Two events of one day from khal: synced, untouched, one deleted, one typed anew.

    def test_two_khal_events_of_one_day_stay_two_items_and_a_sync_changes_neither(self):
        yoga = self.other.new_event("-r", "weekly", DAY_TEXT, "07:00", "08:00", "Yoga")
        concert = self.other.new_event(DAY_TEXT, "19:30", "21:00", "Concert")
        self.other.sync()
        made = self.server_state()
        self.organiser.sync()
        self.check_server_unchanged(made, "after the organiser took both events in")
        self.organiser.sync()
        self.check_server_unchanged(made, "after a second sync with nothing changed")

        self.other.sync()
        listed = self.other.khal("list", DAY_TEXT, YOGA_SPAN)
        check(listed.count("Yoga") >= YOGA_OCCURRENCES and "Concert" in listed,
              "khal still lists the yoga's later occurrences and the concert", listed)

        page = self.organiser.day_pages(*DAY)
        check(len(page) == 1, "the day has one page", repr(self.organiser.pages()))
        lines = [i for i, text in enumerate(page[0]) if "Concert" in text or "19:30" in text]
        check(lines and not any("Yoga" in page[0][i] for i in lines),
              "the concert has lines of its own on the page", repr(page[0]))
        yoga_before = self.server("calendar")[yoga]
        self.organiser.keys(DAY_TEXT, t.delete_page_lines_keys(lines))
        page = self.organiser.day_pages(*DAY)
        check(not any("Concert" in text for lines in page for text in lines),
              "the organiser's keys deleted the concert's lines", repr(page))
        self.organiser.sync()
        events = self.server("calendar")
        check(concert not in events, "the concert is gone from the server", repr(list(events)))
        check(events.get(yoga) == yoga_before, "the yoga is on the server untouched",
              t.describe(*t.difference(yoga_before, events.get(yoga, ""), ())))
        self.other.sync()
        listed = self.other.khal("list", DAY_TEXT, YOGA_SPAN)
        check("Concert" not in listed and listed.count("Yoga") >= YOGA_OCCURRENCES,
              "khal lists the yoga's occurrences and no concert", listed)

        self.organiser.keys(FREE_DAY_TEXT, t.new_page_keys("Dentist at noon"))
        self.organiser.sync()
        events = self.server("calendar")
        new = [text for uid, text in events.items() if uid not in (yoga, concert)]
        check(len(new) == 1 and t.properties(new[0], "SUMMARY")[0].value == "Dentist at noon"
              and "20270113" in t.properties(new[0], "DTSTART")[0].value,
              "the typed line is a new event of the organiser's own on its day", repr(new))
        check(events.get(yoga) == yoga_before, "and the yoga is still untouched",
              t.describe(*t.difference(yoga_before, events.get(yoga, ""), ())))
        self.other.sync()
        check("Dentist at noon" in self.other.khal("list", FREE_DAY_TEXT, "1d"),
              "khal lists the organiser's new event")

    # 3. A zoned event seen from another zone, one line added to its page.

    def test_an_event_in_new_york_shows_at_berlin_time_and_keeps_its_zone(self):
        late = self.other.new_event(DAY_TEXT, "23:30", "America/New_York", "Late call")
        self.other.sync()
        made = self.server("calendar")[late]
        before = self.server_state()
        output = self.organiser.sync()
        self.check_server_unchanged(before, "after the organiser took the event in")

        check(not any("Late call" in text for lines in self.organiser.day_pages(*DAY)
                      for text in lines), "the event is not on the New York day's page",
              repr(self.organiser.pages()))
        page = self.organiser.day_pages(*NEXT_DAY)
        # A page gives a time as one types it there: 5:30.
        check(len(page) == 1 and "5:30" in "\n".join(page[0]) and
              "Late call" in "\n".join(page[0]), "it is on the page of the next day at 5:30",
              repr(self.organiser.pages()))
        check(any("America/New_York" in line and "05:30" in line
                  for line in output.splitlines()),
              "the sync names the conversion from New York's 23:30", output)
        self.organiser.keys(NEXT_DAY_TEXT, t.add_page_line_keys(len(page[0]),
                                                                "Bring the slides"))
        self.organiser.sync()

        changed = self.server("calendar").get(late, "")
        for name in ("DTSTART", "DTEND"):
            check([x.text for x in t.properties(changed, name, "VEVENT")] ==
                  [x.text for x in t.properties(made, name, "VEVENT")],
                  "%s with its TZID is unchanged" % name,
                  t.describe(*t.difference(made, changed)))
        description = t.properties(changed, "DESCRIPTION", "VEVENT")
        check(len(description) == 1 and "Bring the slides" in description[0].value,
              "its DESCRIPTION holds the new line", changed)
        gone, came = t.difference(made, changed)
        check(not gone and all(x.name == "DESCRIPTION" or x.name.startswith("X-PAPERLANTERN-")
                               for x in came),
              "every other property is as khal made it", t.describe(gone, came))

    # 4. To-dos with a due date, a priority and a completion.

    def test_todos_with_due_dates_and_a_completed_one_come_in_and_stay_on_the_server(self):
        for uid, text in TODOS.items():
            h.put_item(self.urls["tasks"] + uid + ".ics", text)
        before = self.server_state()
        output = self.organiser.sync()
        self.check_server_unchanged(before, "after the organiser took the to-dos in")
        self.organiser.sync()
        self.check_server_unchanged(before, "after a second sync")
        titles = [title for title, _lines in self.organiser.pages("HTODO.DAT")]
        check(OPEN_TODO_SUMMARY in titles, "the open to-do is in the to-do list", repr(titles))
        check(DONE_TODO_SUMMARY not in titles,
              "the completed one is not in the to-do list as open", repr(titles))
        check(DONE_TODO_SUMMARY in output or DONE_TODO_UID in output,
              "and the sync says what became of it", output)

    # 5. Identity: exports imported elsewhere and copied files double nothing.

    def synced_data_set(self):
        """A data set synced with the server: items from khal and khard and its own."""
        self.other.new_contact("First name : Ada\nLast name : Lovelace\nPhone :\n"
                               "    cell : +44 20 7946 0001\n    work : +44 20 7946 0002\n")
        self.other.new_event(DAY_TEXT, "10:00", "11:00", "Engine review")
        self.other.sync()
        self.organiser.keys(NEXT_DAY_TEXT, "key p\nkey a\ntype Smith\nkey Enter\n"
                            "type 555-1234\nkey Esc\nkey Esc\n" + t.new_page_keys("Carols"))
        self.organiser.sync()
        self.check_nothing_doubled(self.organiser)
        return self.server_state()

    def exports(self):
        paths = []
        for kind in ("vcf", "ics"):
            path = os.path.join(self.root, "export." + kind)
            code, output = self.organiser.data_command("export", kind, "--output", path)
            check(code == 0, "export %s exits 0" % kind, output)
            paths.append(path)
        return paths

    def import_and_sync(self, elsewhere, paths):
        for path in paths:
            code, output = elsewhere.data_command("import", path)
            check(code == 0, "import %s exits 0" % os.path.basename(path), output)
        return elsewhere.sync()

    def test_an_export_imported_into_an_empty_data_set_and_synced_doubles_nothing(self):
        before = self.synced_data_set()
        elsewhere = self.new_organiser("elsewhere")
        output = self.import_and_sync(elsewhere, self.exports())
        self.check_nothing_doubled(elsewhere)
        self.check_server_unchanged(before, "after the imported copy's first sync\n" + output)

    def test_an_export_imported_into_a_data_set_with_entries_doubles_nothing(self):
        before = self.synced_data_set()
        elsewhere = self.new_organiser("elsewhere")
        elsewhere.keys(DAY_TEXT, "key p\nkey a\ntype Jones\nkey Enter\ntype 777-0000\n"
                       "key Esc\nkey Esc\nkey Esc\n")
        output = self.import_and_sync(elsewhere, self.exports())
        self.check_nothing_doubled(elsewhere)
        after = self.server_state()
        came = sorted(set(after) - set(before))
        check(len(came) == 1 and "FN:Jones" in after[came[0]][0],
              "the one item the server gains is the data set's own entry",
              repr(came) + "\n" + output)
        del after[came[0]]
        check(after == before, "every other item is byte for byte what it was",
              repr(sorted(k for k in before if after.get(k) != before[k])))

    def test_the_data_files_copied_as_the_readme_shows_double_nothing_at_the_first_sync(self):
        before = self.synced_data_set()
        elsewhere = self.new_organiser("new-machine")
        copied = []
        for name in sorted(os.listdir(self.organiser.data)):
            upper = name.upper()
            if (upper.startswith("H") and upper.endswith(".DAT") and upper != "HELP.DAT") or \
                    name in (".paperlantern-id", ".paperlantern-items", ".paperlantern-sync"):
                shutil.copyfile(self.organiser.file(name), elsewhere.file(name))
                copied.append(name)
        check(".paperlantern-id" in copied, "the identity is among the files copied",
              repr(copied))
        output = elsewhere.sync()
        self.check_nothing_doubled(elsewhere)
        self.check_server_unchanged(before, "after the copy's first sync\n" + output)

    # 6. Hostile data on the server.

    def test_hostile_items_on_the_server_are_reported_and_change_nothing_else(self):
        h.put_item(self.urls["contacts"] + "plain.vcf", card("plain-1", "Ruth Plain", "5550101"))
        h.put_item(self.urls["calendar"] + "plain.ics", event("plain-2", "Plain event"))
        self.organiser.sync()
        escape_name = os.path.basename(self.root) + "-escaped"
        outside = os.path.join(tempfile.gettempdir(), escape_name)
        escape_uid = "../../../../../../../../../../../.." + outside
        # Where each goes on the server: its UID, its text and words that name it in a report.
        hostile = {
            "calendar/escape.ics":
                (escape_uid, event(escape_uid, "Escape attempt"), ("Escape attempt",)),
            "calendar/relative.ics": ("../../escaped", event("../../escaped", "Relative escape"),
                                      ("Relative escape",)),
            "calendar/slash.ics": ("nested/folder/uid", event("nested/folder/uid", "Slash in it"),
                                   ("Slash in it",)),
            "calendar/huge.ics": ("huge-summary", event("huge-summary", "Huge " + "x" * 1000000),
                                  ("Huge xxx",)),
            # Radicale keeps bytes that are no UTF-8 in their Latin-1 reading ("Müller ÿþ").
            "contacts/latin1.vcf":
                ("bad-bytes", "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:bad-bytes\r\n"
                 "FN:M\xfcller \xff\xfe\r\nN:M\xfcller;;;;\r\nEND:VCARD\r\n".encode("latin-1"),
                 ("Müller",)),
            # A card with no FN at all Radicale refuses; an empty one it keeps.
            "contacts/noname.vcf":
                ("no-name", "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:no-name\r\nFN:\r\n"
                 "N:;;;;\r\nTEL:5550199\r\nEND:VCARD\r\n", ("5550199",)),
        }
        for where, (_uid, text, _words) in hostile.items():
            collection, name = where.split("/")
            h.request("PUT", self.urls[collection] + name, text,
                      {"Content-Type": "text/vcard; charset=utf-8" if name.endswith(".vcf")
                       else "text/calendar; charset=utf-8"})
        data_before = self.organiser.data_files()
        server_before = self.server_state()
        kept = [self.organiser.data, self.organiser.status] + [
            os.path.join(self.organiser.vdir, c) for c in ("contacts", "calendar", "tasks")]
        tree_before = t.tree_snapshot(self.root, kept)

        code, output = self.organiser.data_command("sync", self.organiser.vdir, "--config",
                                                   self.organiser.config)
        check(code in (0, 1), "the sync ends with a report, not an error", output)
        check(not os.path.exists(outside), "nothing is written where the UID points", outside)
        tree_after = t.tree_snapshot(self.root, kept)
        check(tree_after == tree_before, "nothing outside the vdir or the data directory is "
              "written", repr(sorted(set(tree_after) ^ set(tree_before))))
        files = self.organiser.vdir_files()
        for where, (uid, _text, words) in hostile.items():
            words += (uid,) + tuple(os.path.basename(f) for f, u in files.items() if u == uid)
            check(any(w in line for line in output.splitlines() for w in words),
                  "the sync reports %s" % where, output[:5000])
        self.check_server_unchanged(server_before, "after the sync")
        data_after = self.organiser.data_files()
        for name, bytes_before in data_before.items():
            if name.upper() == "HAPPOINT.DAT":
                # A day's page takes in the day's other events: it keeps every line it had.
                for (title, lines), (title_after, lines_after) in zip(
                        t.note_pages(bytes_before), t.note_pages(data_after[name])):
                    check(title == title_after and
                          all(line in lines_after for line in lines if line),
                          "the page of %s keeps every line it had" % title,
                          repr((lines, lines_after)))
                continue
            check(data_after[name][:len(bytes_before)] == bytes_before,
                  "%s keeps every record it had" % name)
        before = data_after
        self.organiser.sync(expect=code)
        check(self.organiser.data_files() == before, "a second sync changes no data file")
        self.check_server_unchanged(server_before, "after a second sync")


def main():
    global TOOLS, SERVER, ROOT
    missing = h.missing_tools() or t.missing_clients()
    if missing:
        print("skipped: " + missing)
        return SKIPPED
    if len(sys.argv) < 4:
        print(__doc__)
        return 2
    TOOLS = tuple(os.path.abspath(p) for p in sys.argv[1:4])
    with h.temporary_root("paperlantern-two-clients-") as root, \
            h.RadicaleServer(os.path.join(root, "server")) as server:
        ROOT, SERVER = root, server
        program = unittest.main(argv=[sys.argv[0], "-v"] + sys.argv[4:], exit=False)
        result = program.result
        print("%d passed, %d failed" % (result.testsRun - len(result.failures) -
                                        len(result.errors) - len(result.skipped),
                                        len(result.failures) + len(result.errors)))
        return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
