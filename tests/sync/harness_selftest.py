#!/usr/bin/env python3
"""The sync harness on its own: a private Radicale, a vdir and vdirsyncer between them.

Proves the set-up docs/sync.md and the README describe before any program of ours takes part:
items go both ways, deletions go both ways, "b wins" settles conflicts for the
server without deleting anything there, and a sync after a sync changes nothing.
Exits 77 when Radicale or vdirsyncer is missing.
"""

import os
import re
import signal
import sys
import traceback

# Nothing written into the source tree, not even a compiled module.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import syncharness as h  # noqa: E402

SKIPPED = 77
USER = "test"


Failed = h.Failed
check = h.check


def vcard(uid, name, extra=""):
    return ("BEGIN:VCARD\r\nVERSION:3.0\r\nUID:%s\r\nFN:%s\r\nN:%s;;;;\r\n%s"
            "END:VCARD\r\n" % (uid, name, name, extra))


def vevent(uid, summary, start, extra=""):
    return ("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//harness//EN\r\n"
            "BEGIN:VEVENT\r\nUID:%s\r\nDTSTAMP:20260101T000000Z\r\n"
            "DTSTART;VALUE=DATE:%s\r\nSUMMARY:%s\r\n%sEND:VEVENT\r\nEND:VCALENDAR\r\n"
            % (uid, start, summary, extra))


def vtodo(uid, summary):
    return ("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//harness//EN\r\n"
            "BEGIN:VTODO\r\nUID:%s\r\nDTSTAMP:20260101T000000Z\r\nSUMMARY:%s\r\n"
            "STATUS:NEEDS-ACTION\r\nEND:VTODO\r\nEND:VCALENDAR\r\n" % (uid, summary))


def uid_of(text):
    match = re.search(r"^UID:(.*?)\r?$", text, re.M)
    return match.group(1) if match else None


def summary_of(text):
    match = re.search(r"^(?:SUMMARY|FN):(.*?)\r?$", text, re.M)
    return match.group(1) if match else None


class World:
    def __init__(self, root, server):
        self.server = server
        self.urls = h.make_collections(server, USER)
        self.vdir = os.path.join(root, "vdir")
        self.config = h.write_vdirsyncer_config(
            os.path.join(root, "vdirsyncer"), server.url, USER, self.vdir,
            os.path.join(root, "status"))
        self.env = h.private_environment(root)

    def vdirsyncer(self, *args):
        code, output = h.run_vdirsyncer(self.config, *args, env=self.env)
        return code, output

    def sync(self, *args):
        code, output = self.vdirsyncer("sync", *args)
        check(code == 0, "vdirsyncer sync%s exits 0" % "".join(" " + a for a in args), output)
        return output

    def path(self, collection, name):
        return os.path.join(self.vdir, collection, name)

    def write(self, collection, name, text):
        # As a well-behaved vdir writer: a temporary name vdirsyncer ignores, then a rename.
        final = self.path(collection, name)
        temporary = final + ".tmp"
        with open(temporary, "w", newline="") as f:
            f.write(text)
            f.flush()
            os.fsync(f.fileno())
        os.replace(temporary, final)

    def read(self, collection, name):
        with open(self.path(collection, name), newline="") as f:
            return f.read()

    def files(self, collection):
        return sorted(os.listdir(os.path.join(self.vdir, collection)))

    def file_by_uid(self, collection, uid):
        return [name for name in self.files(collection)
                if uid_of(self.read(collection, name)) == uid]

    def items(self, collection):
        return h.list_items(self.urls[collection])

    def item_url(self, collection, href):
        return self.urls[collection] + href

    def snapshot(self):
        """Everything either side holds, with what changes when a file or an item is rewritten."""
        local = {}
        for collection in ("contacts", "calendar", "tasks"):
            for name in self.files(collection):
                stat = os.stat(self.path(collection, name))
                local[collection + "/" + name] = (self.read(collection, name),
                                                  stat.st_mtime_ns, stat.st_ino)
        remote = {}
        for collection in ("contacts", "calendar", "tasks"):
            etags = h.list_etags(self.urls[collection])
            for href, text in self.items(collection).items():
                remote[collection + "/" + href] = (text, etags.get(href))
        return local, remote


def unchanged_by_another_sync(world, when):
    before = world.snapshot()
    output = world.sync()
    after = world.snapshot()
    check(before[0] == after[0], "%s: another sync leaves every vdir file as it was" % when,
          "before %r\nafter  %r" % (before[0], after[0]))
    check(before[1] == after[1], "%s: another sync leaves every server item as it was" % when,
          "before %r\nafter  %r" % (before[1], after[1]))
    check(not re.search(r"Copying|Deleting", output),
          "%s: another sync copies and deletes nothing" % when, output)


def items_go_to_the_server(world):
    world.write("contacts", "pl-contact-1.vcf", vcard("pl-contact-1", "Ann Local"))
    world.write("contacts", "pl-contact-2.vcf", vcard("pl-contact-2", "Bob Local"))
    world.write("contacts", "hand-named.vcf", vcard("pl-contact-3", "Dee Local"))
    world.write("calendar", "pl-event-1.ics", vevent("pl-event-1", "Dentist", "20270105"))
    world.write("calendar", "pl-reminder-1.ics",
                vevent("pl-reminder-1", "Birthday", "20270310", "RRULE:FREQ=YEARLY\r\n"))
    world.write("tasks", "pl-task-1.ics", vtodo("pl-task-1", "Buy stamps"))
    # Neither a half-written file nor anything without the folder's extension is an item.
    world.write("contacts", "notes.txt", "not a card\r\n")
    with open(world.path("calendar", "pl-event-2.ics.tmp"), "w") as f:
        f.write(vevent("pl-event-2", "Half written", "20270106"))
    world.sync()

    contacts = world.items("contacts")
    check(sorted(contacts) == ["pl-contact-1.vcf", "pl-contact-2.vcf", "pl-contact-3.vcf"],
          "the vCards reach the address book, named <UID>.vcf whatever the file's name",
          repr(sorted(contacts)))
    check("hand-named.vcf" in world.files("contacts"),
          "the vdir file keeps its own name", repr(world.files("contacts")))
    check(summary_of(contacts["pl-contact-1.vcf"]) == "Ann Local"
          and uid_of(contacts["pl-contact-1.vcf"]) == "pl-contact-1",
          "the address book holds the card as written", contacts["pl-contact-1.vcf"])
    calendar = world.items("calendar")
    check(sorted(calendar) == ["pl-event-1.ics", "pl-reminder-1.ics"],
          "the appointment and the yearly reminder reach the calendar, the .tmp file does not",
          repr(sorted(calendar)))
    check("RRULE:FREQ=YEARLY" in calendar["pl-reminder-1.ics"],
          "the reminder keeps its yearly rule", calendar["pl-reminder-1.ics"])
    tasks = world.items("tasks")
    check(sorted(tasks) == ["pl-task-1.ics"] and "BEGIN:VTODO" in tasks["pl-task-1.ics"],
          "the to-do reaches the task list", repr(tasks))
    os.remove(world.path("contacts", "notes.txt"))
    os.remove(world.path("calendar", "pl-event-2.ics.tmp"))


def items_come_from_the_server(world):
    # The server's names differ from the UIDs; one UID has a character unsafe in a file name.
    h.put_item(world.item_url("contacts", "server-chosen-name.vcf"),
               vcard("srv-contact-1", "Cid Server"))
    h.put_item(world.item_url("calendar", "server-event.ics"),
               vevent("srv-event-1@example.org", "Server meeting", "20270201"))
    world.sync()

    check("srv-contact-1.vcf" in world.files("contacts")
          and "server-chosen-name.vcf" not in world.files("contacts"),
          "the server's card lands as <UID>.vcf, not under the server's name",
          repr(world.files("contacts")))
    landed = world.read("contacts", "srv-contact-1.vcf")
    served = world.items("contacts")["server-chosen-name.vcf"]
    check(landed.replace("\r\n", "\n") == served.replace("\r\n", "\n"),
          "the landed card is the server's text, though maybe with LF line ends",
          "landed %r\nserved %r" % (landed, served))
    names = world.file_by_uid("calendar", "srv-event-1@example.org")
    check(len(names) == 1, "the server's event lands in the calendar folder once",
          repr(world.files("calendar")))
    check(names[0] not in ("srv-event-1@example.org.ics", "server-event.ics")
          and re.fullmatch(r"[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\.ics",
                           names[0]),
          "a UID with '@' gets a random file name, neither the UID nor the server's name",
          names[0])
    world.unsafe_event_file = names[0]


def deletions_cross(world):
    os.remove(world.path("contacts", "pl-contact-1.vcf"))
    h.delete_item(world.item_url("calendar", "server-event.ics"))
    world.sync()
    check("pl-contact-1.vcf" not in world.items("contacts"),
          "a card deleted from the vdir is deleted from the server")
    check(world.unsafe_event_file not in world.files("calendar"),
          "an event deleted on the server is deleted from the vdir", repr(world.files("calendar")))
    check(sorted(world.items("calendar")) == ["pl-event-1.ics", "pl-reminder-1.ics"],
          "the other events stay on the server")


def conflicts_go_to_the_server(world):
    # Changed on both sides: the server's version is kept on both.
    world.write("tasks", "pl-task-1.ics", vtodo("pl-task-1", "Buy stamps (vdir edit)"))
    h.put_item(world.item_url("tasks", "pl-task-1.ics"),
               vtodo("pl-task-1", "Buy stamps (server edit)"))
    # Deleted in the vdir, changed on the server: the server's version comes back.
    os.remove(world.path("contacts", "srv-contact-1.vcf"))
    h.put_item(world.item_url("contacts", "server-chosen-name.vcf"),
               vcard("srv-contact-1", "Cid Server (server edit)"))
    # Changed in the vdir, deleted on the server: the vdir's version goes back up.
    world.write("contacts", "pl-contact-2.vcf", vcard("pl-contact-2", "Bob Local (vdir edit)"))
    h.delete_item(world.item_url("contacts", "pl-contact-2.vcf"))
    output = world.sync()

    check("Doing conflict resolution for item pl-task-1" in output,
          "vdirsyncer reports the conflict it settles", output)
    check(world.files("tasks") == ["pl-task-1.ics"],
          "the conflicting to-do keeps its file name", repr(world.files("tasks")))
    local = world.read("tasks", "pl-task-1.ics")
    check(summary_of(local) == "Buy stamps (server edit)",
          "b wins: the server's version replaces the vdir's", local)
    check(summary_of(world.items("tasks")["pl-task-1.ics"]) == "Buy stamps (server edit)",
          "b wins: the server keeps its version")
    contacts = world.items("contacts")
    check("server-chosen-name.vcf" in contacts
          and summary_of(contacts["server-chosen-name.vcf"]) == "Cid Server (server edit)",
          "a card changed on the server is not deleted there by its deletion in the vdir",
          repr(contacts))
    check("srv-contact-1.vcf" in world.files("contacts")
          and summary_of(world.read("contacts", "srv-contact-1.vcf"))
          == "Cid Server (server edit)",
          "and it comes back into the vdir under its old name", repr(world.files("contacts")))
    check("pl-contact-2.vcf" in contacts
          and summary_of(contacts["pl-contact-2.vcf"]) == "Bob Local (vdir edit)",
          "a card changed in the vdir and deleted on the server goes back up", repr(contacts))


def emptying_a_side_needs_force(world):
    os.remove(world.path("tasks", "pl-task-1.ics"))
    code, output = world.vdirsyncer("sync", "tasks")
    check(code != 0 and "completely emptied" in output,
          "a sync that would empty the task list on the server stops instead", output)
    check(list(world.items("tasks")) == ["pl-task-1.ics"] and world.files("tasks") == [],
          "and changes neither side")
    world.sync("--force-delete", "tasks")
    check(world.items("tasks") == {}, "with --force-delete the emptied list is emptied "
          "on the server too")


def rewrites_without_change(world):
    # The same text written anew, and a new stamp only: neither is a change to vdirsyncer.
    before = world.snapshot()[1]
    world.write("contacts", "pl-contact-2.vcf", world.read("contacts", "pl-contact-2.vcf"))
    world.write("calendar", "pl-event-1.ics", world.read("calendar", "pl-event-1.ics")
                .replace("DTSTAMP:20260101T000000Z", "DTSTAMP:20261231T235959Z"))
    output = world.sync()
    check(world.snapshot()[1] == before and "Copying" not in output,
          "rewriting a file with the same text or a new DTSTAMP only uploads nothing", output)


def duplicate_uids_stop_the_folder(world):
    world.write("calendar", "copy-of-event.ics", world.read("calendar", "pl-event-1.ics")
                .replace("SUMMARY:Dentist", "SUMMARY:Dentist (copy)"))
    before = world.snapshot()[1]
    code, output = world.vdirsyncer("sync", "calendar")
    check(code != 0 and "multiple items with the same UID" in output,
          "two files with one UID in a folder stop that folder's sync", output)
    check(world.snapshot()[1] == before, "and the server is left as it was")
    os.remove(world.path("calendar", "copy-of-event.ics"))


def lost_status_lets_the_server_win(world, root):
    # A fresh status folder: every item on both sides looks new; same UID means same item.
    world.write("contacts", "pl-contact-2.vcf", vcard("pl-contact-2", "Bob (vdir, no status)"))
    world.config = h.write_vdirsyncer_config(
        os.path.join(root, "vdirsyncer-again"), world.server.url, USER, world.vdir,
        os.path.join(root, "status-again"))
    code, output = world.vdirsyncer("discover")
    check(code == 0, "discover with a fresh status folder", output)
    world.sync()
    check(summary_of(world.read("contacts", "pl-contact-2.vcf")) == "Bob Local (vdir edit)",
          "without a status the server's version of a differing item lands in the vdir",
          world.read("contacts", "pl-contact-2.vcf"))
    check(len(world.file_by_uid("contacts", "pl-contact-2")) == 1
          and list(world.items("contacts")).count("pl-contact-2.vcf") == 1,
          "and nothing is doubled on either side", repr(world.files("contacts")))


TOP = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
DOCS = [os.path.join(TOP, "docs", "sync.md"), os.path.join(TOP, "README.md")]


def docs_show_the_tested_config():
    shown = h.vdirsyncer_config_text(
        "https://dav.example.org/", "alice", "/home/alice/organiser-sync",
        "/home/alice/.local/share/paperlantern/vdirsyncer-status",
        password_fetch=["command", "pass", "show", "dav.example.org"])
    for page in DOCS:
        with open(page) as f:
            blocks = re.findall(r"^```ini\n(.*?)^```", f.read(), re.M | re.S)
        check(blocks == [shown], "%s shows the configuration this test uses"
              % os.path.basename(page),
              "page:\n%s\nharness:\n%s" % ("".join(blocks), shown))


def _stop_on_sigterm(signum, frame):
    # A test runner's timeout: leave through the clean-up code.
    raise SystemExit("stopped by signal %d" % signum)


def main():
    signal.signal(signal.SIGTERM, _stop_on_sigterm)
    try:
        docs_show_the_tested_config()
    except Failed as e:
        print("FAIL: %s" % e)
        return 1
    missing = h.missing_tools()
    if missing:
        print("skipped: " + missing)
        return SKIPPED
    with h.temporary_root() as root:
        with h.RadicaleServer(os.path.join(root, "server")) as server:
            try:
                world = World(root, server)
                code, output = world.vdirsyncer("discover")
                check(code == 0 and "collections = null" in output,
                      "vdirsyncer discover takes each storage as its own collection", output)
                world.sync()
                items_go_to_the_server(world)
                unchanged_by_another_sync(world, "after uploads")
                items_come_from_the_server(world)
                unchanged_by_another_sync(world, "after downloads")
                deletions_cross(world)
                unchanged_by_another_sync(world, "after deletions")
                conflicts_go_to_the_server(world)
                unchanged_by_another_sync(world, "after conflicts")
                emptying_a_side_needs_force(world)
                unchanged_by_another_sync(world, "after emptying")
                rewrites_without_change(world)
                duplicate_uids_stop_the_folder(world)
                unchanged_by_another_sync(world, "after a refused sync")
                lost_status_lets_the_server_win(world, root)
                unchanged_by_another_sync(world, "after a fresh status")
            except (Failed, h.HarnessError) as e:
                print("FAIL: %s" % e)
                print("--- server log (tail) ---\n" + server.log()[-4000:])
                return 1
            except Exception:
                traceback.print_exc()
                return 1
    print("all checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
