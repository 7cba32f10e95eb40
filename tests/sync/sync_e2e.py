#!/usr/bin/env python3
"""paperlantern-data sync against a real server: a private Radicale, vdirsyncer, the
organiser's own files.

    sync_e2e.py PAPERLANTERN-DATA PAPERLANTERN-HEADLESS HELP.DAT

An entry typed into the phone book reaches the server; a contact, an event and a to-do put on
the server arrive in the data files; a deletion on each side arrives on the other; an item
changed on both sides is reported and neither version is lost; a sync right after a sync
changes nothing on either side, nor does one after the sync's state was cut short or lost.
Exits 77 when Radicale or vdirsyncer is missing.
"""

import os
import shutil
import subprocess
import sys
import traceback

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import syncharness as h  # noqa: E402

SKIPPED = 77
USER = "test"
PHONE_SIZE, NOTE_SIZE, FIELD_SIZE, TITLE_SIZE = 912, 1582, 81, 81
PAGE_WIDTH = 49


Failed = h.Failed
check = h.check


def records(data, size):
    return [data[i:i + size] for i in range(0, len(data) - len(data) % size, size)]


def text_of(field):
    return field[1:1 + field[0]].decode("cp437")


def phone_names(path):
    with open(path, "rb") as f:
        return [text_of(r[:FIELD_SIZE]) for r in records(f.read(), PHONE_SIZE)]


def phone_entry(path, n):
    with open(path, "rb") as f:
        r = records(f.read(), PHONE_SIZE)[n]
    return [text_of(r[i * FIELD_SIZE:(i + 1) * FIELD_SIZE]) for i in range(6)]


def pages(path):
    """(title, body text) of every record."""
    with open(path, "rb") as f:
        out = []
        for r in records(f.read(), NOTE_SIZE):
            body = r[TITLE_SIZE + 1:].replace(b"\0", b" ").decode("cp437")
            out.append((text_of(r[:TITLE_SIZE]), body))
        return out


def page_record(title, lines, width):
    r = bytearray(NOTE_SIZE)
    t = title.encode("cp437")
    r[0] = len(t)
    r[1:1 + len(t)] = t
    for i, line in enumerate(lines):
        b = line.encode("cp437")
        at = TITLE_SIZE + 1 + i * width
        r[at:at + len(b)] = b
    return bytes(r)


def vcard(uid, name, tel):
    return ("BEGIN:VCARD\r\nVERSION:3.0\r\nUID:%s\r\nFN:%s\r\nN:%s;;;;\r\nTEL:%s\r\n"
            "END:VCARD\r\n" % (uid, name, name, tel))


def vevent(uid, summary, start):
    return ("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\nBEGIN:VEVENT\r\n"
            "UID:%s\r\nDTSTAMP:20260101T000000Z\r\nDTSTART;VALUE=DATE:%s\r\nSUMMARY:%s\r\n"
            "END:VEVENT\r\nEND:VCALENDAR\r\n" % (uid, start, summary))


def vtodo(uid, summary):
    return ("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\nBEGIN:VTODO\r\n"
            "UID:%s\r\nDTSTAMP:20260101T000000Z\r\nSUMMARY:%s\r\nEND:VTODO\r\n"
            "END:VCALENDAR\r\n" % (uid, summary))


class World:
    def __init__(self, root, server, data_tool, headless, help_dat):
        self.server = server
        self.urls = h.make_collections(server, USER)
        self.vdir = os.path.join(root, "vdir")
        self.data = os.path.join(root, "data")
        os.makedirs(self.data)
        shutil.copy(help_dat, os.path.join(self.data, "HELP.DAT"))
        self.config = h.write_vdirsyncer_config(
            os.path.join(root, "vdirsyncer"), server.url, USER, self.vdir,
            os.path.join(root, "status"))
        self.env = h.private_environment(root)
        self.data_tool = data_tool
        self.headless = headless

    def file(self, name):
        return os.path.join(self.data, name)

    def organiser(self, keys):
        script = os.path.join(self.data, "script.txt")
        with open(script, "w") as f:
            f.write("date 2026-12-20\n" + keys)
        run = subprocess.run([self.headless, script], cwd=self.data, env=self.env,
                             capture_output=True, text=True, timeout=60)
        check(run.returncode == 0, "the organiser ran its keys", run.stdout + run.stderr)

    def sync(self, expect=0):
        run = subprocess.run([self.data_tool, "--data-dir", self.data, "sync", self.vdir,
                              "--config", self.config], env=self.env, capture_output=True,
                             text=True, timeout=120)
        check(run.returncode == expect, "paperlantern-data sync exits %d" % expect,
              run.stdout + run.stderr)
        return run.stdout + run.stderr

    def server_items(self, collection):
        return h.list_items(self.urls[collection])

    def snapshot(self):
        local = {}
        for folder in ("contacts", "calendar", "tasks"):
            path = os.path.join(self.vdir, folder)
            for name in sorted(os.listdir(path)):
                full = os.path.join(path, name)
                with open(full, "rb") as f:
                    local[folder + "/" + name] = (f.read(), os.stat(full).st_mtime_ns)
        data = {}
        for name in ("HPHONE.dat", "HAPPOINT.dat", "HREMIND.DAT", "HTODO.DAT"):
            with open(self.file(name), "rb") as f:
                data[name] = f.read()
        remote = {}
        for collection in self.urls:
            etags = h.list_etags(self.urls[collection])
            for href, text in self.server_items(collection).items():
                remote[collection + "/" + href] = (text, etags.get(href))
        return local, data, remote

    def unchanged_by_another_sync(self, when):
        before = self.snapshot()
        self.sync()
        after = self.snapshot()
        for part, name in zip(range(3), ("the folder", "the data files", "the server")):
            check(before[part] == after[part], "a sync right after %s changes nothing in %s"
                  % (when, name), "before: %r\nafter: %r" % (sorted(before[part]),
                                                             sorted(after[part])))


def main():
    missing = h.missing_tools()
    if missing:
        print("skipped: " + missing)
        return SKIPPED
    data_tool, headless, help_dat = sys.argv[1:4]
    keep = os.environ.get("KEEP_ROOT")
    with h.temporary_root("paperlantern-sync-") as root, \
            h.RadicaleServer(os.path.join(root, "server")) as server:
        w = World(root, server, data_tool, headless, help_dat)
        if keep:
            print("root: " + root)

        # An entry typed into the phone book reaches the server.
        w.organiser("key p\nkey a\ntype Smith\nkey Enter\ntype 555-1234\nkey Esc\nkey Esc\n"
                    "key Esc\n")
        check(phone_names(w.file("HPHONE.dat")) == ["Smith"], "the organiser added Smith")
        with open(w.file("HAPPOINT.dat"), "ab") as f:
            f.write(page_record("12/24/26", ["Carols at the church"], PAGE_WIDTH))
        w.sync()
        cards = w.server_items("contacts")
        check(len(cards) == 1 and "FN:Smith" in list(cards.values())[0] and
              "TEL:555-1234" in list(cards.values())[0], "Smith is on the server", repr(cards))
        events = w.server_items("calendar")
        check(len(events) == 1 and "Carols at the church" in list(events.values())[0],
              "the page of 12/24/26 is on the server", repr(events))
        w.unchanged_by_another_sync("the first sync")

        # A contact, an event and a to-do put on the server arrive in the data files.
        h.put_item(w.urls["contacts"] + "srv-contact-1.vcf",
                   vcard("srv-contact-1", "Zoë Server", "+44 20 7946 0000"))
        h.put_item(w.urls["calendar"] + "srv-event-1.ics",
                   vevent("srv-event-1", "Dentist", "20270105"))
        h.put_item(w.urls["tasks"] + "srv-todo-1.ics", vtodo("srv-todo-1", "Renew passport"))
        w.sync()
        names = phone_names(w.file("HPHONE.dat"))
        check("Zoë Server" in names, "the server's contact is in HPHONE.dat", repr(names))
        check(phone_entry(w.file("HPHONE.dat"), names.index("Zoë Server"))[1] ==
              "+44 20 7946 0000", "with its phone number")
        titles = [p for p in pages(w.file("HAPPOINT.dat")) if p[0] == "1/5/27"]
        check(len(titles) == 1 and titles[0][1].startswith("Dentist"),
              "the server's event is the page of 1/5/27 in HAPPOINT.dat", repr(titles))
        todos = [p[0] for p in pages(w.file("HTODO.DAT"))]
        check("Renew passport" in todos, "the server's to-do is in HTODO.DAT", repr(todos))
        w.unchanged_by_another_sync("items came from the server")

        # A server's UID may hold any character, a tab too; the state keeps it whole.
        h.put_item(w.urls["contacts"] + "odd-uid.vcf", vcard("odd\tuid%41", "Tab Person", "5"))
        w.sync()
        check("Tab Person" in phone_names(w.file("HPHONE.dat")),
              "a contact whose UID holds a tab arrives")
        w.unchanged_by_another_sync("a UID with a tab came")

        # A data file gone after a sync is no reason to delete its items on the server.
        os.rename(w.file("HPHONE.dat"), w.file("HPHONE.away"))
        before = w.server_items("contacts")
        output = w.sync(expect=2)
        check("HPHONE.dat is not there" in output, "a sync without the phone book is refused",
              output)
        check(w.server_items("contacts") == before, "and the server's contacts are untouched")
        os.rename(w.file("HPHONE.away"), w.file("HPHONE.dat"))
        w.unchanged_by_another_sync("the phone book came back")

        # A deletion on the server empties the entry; one in the organiser leaves the server.
        h.delete_item(w.urls["contacts"] + "srv-contact-1.vcf")
        w.sync()
        check("Zoë Server" not in phone_names(w.file("HPHONE.dat")),
              "the contact deleted on the server is emptied in HPHONE.dat",
              repr(phone_names(w.file("HPHONE.dat"))))
        with open(w.file("HPHONE.dat"), "r+b") as f:
            entry = bytearray(f.read(PHONE_SIZE))
            for i in range(12):  # as the phone book's Delete: every text emptied in place
                entry[i * FIELD_SIZE if i < 6 else 6 * FIELD_SIZE + (i - 6) * 71] = 0
            f.seek(0)
            f.write(entry)
        w.sync()
        cards = w.server_items("contacts")
        check(not any("FN:Smith" in c for c in cards.values()),
              "the entry deleted in the organiser is gone from the server", repr(cards))
        # The same for an event deleted on the server and a to-do deleted in the organiser
        # (the list's Delete: a title of thirty blanks, an empty page).
        h.delete_item(w.urls["calendar"] + "srv-event-1.ics")
        w.sync()
        check(not any(t == "1/5/27" and b.strip() for t, b in pages(w.file("HAPPOINT.dat"))),
              "the event deleted on the server empties its page")
        n = [p[0] for p in pages(w.file("HTODO.DAT"))].index("Renew passport")
        with open(w.file("HTODO.DAT"), "r+b") as f:
            f.seek(n * NOTE_SIZE)
            f.write(page_record(" " * 30, [], PAGE_WIDTH))
        w.sync()
        check(w.server_items("tasks") == {}, "the to-do deleted in the organiser is gone from "
              "the server", repr(w.server_items("tasks")))
        w.unchanged_by_another_sync("deletions")

        # Changed on both sides: reported, and neither version lost.
        w.organiser("key p\nkey a\ntype Ann\nkey Enter\ntype 111\nkey Esc\nkey Esc\nkey Esc\n")
        w.sync()
        href = [k for k, v in w.server_items("contacts").items() if "FN:Ann" in v][0]
        server_card = w.server_items("contacts")[href]
        h.put_item(w.urls["contacts"] + href, server_card.replace("TEL:111", "TEL:222"))
        with open(w.file("HPHONE.dat"), "r+b") as f:
            data = bytearray(f.read())
        at = phone_names(w.file("HPHONE.dat")).index("Ann") * PHONE_SIZE + FIELD_SIZE
        data[at:at + 4] = b"\x03333"
        with open(w.file("HPHONE.dat"), "wb") as f:
            f.write(data)
        output = w.sync(expect=1)
        check("organiser's version kept" in output, "the conflict is reported", output)
        entries = [phone_entry(w.file("HPHONE.dat"), i)
                   for i, n in enumerate(phone_names(w.file("HPHONE.dat"))) if n == "Ann"]
        phones = sorted(e[1] for e in entries)
        check(phones == ["222", "333"], "both versions are in the phone book", repr(entries))
        cards = [c for c in w.server_items("contacts").values() if "FN:Ann" in c]
        check(sorted("TEL:222" in c for c in cards) == [False, True] and
              any("TEL:333" in c for c in cards), "both versions are on the server",
              repr(cards) + "\n" + output + repr(w.snapshot()[0]))
        w.unchanged_by_another_sync("a conflict")

        # An event changed on both sides: both texts end up on the day's page, each its own
        # event, and the server keeps both as events of their own.
        href = [k for k, v in w.server_items("calendar").items() if "Carols" in v][0]
        event = w.server_items("calendar")[href]
        h.put_item(w.urls["calendar"] + href,
                   event.replace("Carols at the church", "Carols at the chapel"))
        records = pages(w.file("HAPPOINT.dat"))
        n = [t for t, b in records].index("12/24/26")
        with open(w.file("HAPPOINT.dat"), "r+b") as f:
            f.seek(n * NOTE_SIZE)
            f.write(page_record("12/24/26", ["Carols at the church", "bring candles"],
                                PAGE_WIDTH))
        output = w.sync(expect=1)
        check("organiser's version kept" in output, "the event's conflict is reported", output)
        body = pages(w.file("HAPPOINT.dat"))[n][1]
        check("bring candles" in body and "Carols at the chapel" in body,
              "both versions are on the page", body)
        on_server = sorted(v for v in w.server_items("calendar").values() if "Carols" in v)
        check(len(on_server) == 2 and
              any("bring candles" in v and "chapel" not in v for v in on_server) and
              any("Carols at the chapel" in v and "bring candles" not in v for v in on_server),
              "and on the server as two events, neither merged into the other", repr(on_server))
        w.unchanged_by_another_sync("an event's conflict")

        # The state cut short, then lost: the folder's files, the server's own texts among
        # them, are paired with their records again; nothing is doubled on any side.
        state = w.file(".paperlantern-sync")
        with open(state, "rb") as f:
            text = f.read()
        with open(state, "wb") as f:
            f.write(text[:len(text) // 2])
        w.unchanged_by_another_sync("the state was cut short")
        os.remove(state)
        w.unchanged_by_another_sync("the state was lost")
    print("all checks passed")
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except Failed as failure:
        print("FAILED: %s" % failure)
        sys.exit(1)
    except Exception:
        traceback.print_exc()
        sys.exit(1)
