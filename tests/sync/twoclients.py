"""The organiser and a second real client on one private server.

The second client is khal (events) and khard (contacts), each reading its own
folder that a vdirsyncer pair of its own keeps in step with the server's
collections; the organiser is paperlantern-data sync with the configuration
docs/sync.md shows, and its data changes only through paperlantern-headless
keys. Items are compared as content lines after unfolding, so a test can say
which properties changed and prove that every other one stayed byte for byte.
"""

import collections
import os
import re
import shutil
import subprocess

import syncharness as h

# Record layouts of the organiser's files.
PHONE_SIZE, NOTE_SIZE, FIELD_SIZE, NOTE_LINE_SIZE, TITLE_SIZE = 912, 1582, 81, 71, 81
PHONE_FIELDS = ("name", "phone", "street", "city", "state", "zip")
PHONE_NOTE_LINES = 6
# An appointment page's editor lines are 49 characters, 15 of them.
PAGE_LINE, PAGE_LINES = 49, 15
# The files that hold what the organiser syncs.
SYNCED_FILES = ("HPHONE.dat", "HAPPOINT.dat", "HREMIND.DAT", "HTODO.DAT")

# Properties that say when or by what an item was last written, not what it holds: a
# client that changes an item may renew them.
VOLATILE = frozenset({"REV", "PRODID", "DTSTAMP", "LAST-MODIFIED", "SEQUENCE"})

# How long one program of ours or of the other client may take.
PROGRAM_SECONDS = 120

check = h.check


# --- Items as content lines -----------------------------------------------------------

def unfold(text):
    """The item's logical lines: line ends made one, folds undone, empty lines dropped."""
    text = text.replace("\r\n", "\n").replace("\r", "\n")
    return [line for line in re.sub(r"\n[ \t]", "", text).split("\n") if line]


def _split_outside_quotes(text, separator):
    parts, current, quoted = [], [], False
    for c in text:
        if c == '"':
            quoted = not quoted
        if c == separator and not quoted:
            parts.append("".join(current))
            current = []
        else:
            current.append(c)
    parts.append("".join(current))
    return parts


class Line:
    """One content line: NAME (its group kept apart), the parameters as written, the value."""

    def __init__(self, path, text):
        self.path = path  # the components it lies in, outermost first
        self.text = text
        head, _, self.value = self._partition_quoted(text)
        parts = _split_outside_quotes(head, ";")
        self.group, _, name = parts[0].rpartition(".")
        self.name = name.upper()
        self.params = parts[1:]

    @staticmethod
    def _partition_quoted(text):
        quoted = False
        for i, c in enumerate(text):
            if c == '"':
                quoted = not quoted
            elif c == ":" and not quoted:
                return text[:i], ":", text[i + 1:]
        return text, "", ""

    def components(self):
        """A structured value's parts (ADR, N), split at the unescaped semicolons."""
        return re.split(r"(?<!\\);", self.value)

    def key(self):
        return (self.path, self.text)

    def __repr__(self):
        return "/".join(self.path) + " " + self.text


def content_lines(text):
    """Every content line of an item but BEGIN and END, each with its components' path."""
    path, lines = [], []
    for raw in unfold(text):
        name = raw.split(":", 1)[0].upper()
        if name == "BEGIN":
            path.append(raw.split(":", 1)[1].upper())
        elif name == "END":
            if path:
                path.pop()
        else:
            lines.append(Line(tuple(path), raw))
    return lines


def properties(text, name, component=None):
    """The lines of one property, in the given component (its last path element) or any."""
    return [line for line in content_lines(text)
            if line.name == name and (component is None or line.path[-1:] == (component,))]


def difference(before, after, ignore=VOLATILE):
    """(lines only before, lines only after), ignoring the volatile properties."""
    old = collections.Counter(line.key() for line in content_lines(before)
                              if line.name not in ignore)
    new = collections.Counter(line.key() for line in content_lines(after)
                              if line.name not in ignore)
    by_key = {line.key(): line for line in content_lines(before) + content_lines(after)}
    gone = [by_key[k] for k in (old - new).elements()]
    came = [by_key[k] for k in (new - old).elements()]
    return gone, came


def describe(gone, came):
    return "only before:\n  %s\nonly after:\n  %s" % (
        "\n  ".join(map(repr, gone)) or "(none)", "\n  ".join(map(repr, came)) or "(none)")


def uid_of(text):
    lines = properties(text, "UID")
    return lines[0].value if lines else None


def by_uid(items):
    """{UID: text} of {href: text}."""
    return {uid_of(text): text for text in items.values()}


def summaries(items, name="SUMMARY"):
    return sorted(line.value for text in items.values() for line in properties(text, name))


# --- The organiser's files ------------------------------------------------------------

def _records(data, size):
    return [data[i:i + size] for i in range(0, len(data) - len(data) % size, size)]


def _text_of(field):
    return field[1:1 + min(field[0], len(field) - 1)].decode("cp437")


def phone_entries(path):
    """Every entry of a phone book as {field: text, "notes": [six lines]}."""
    with open(path, "rb") as f:
        data = f.read()
    entries = []
    for r in _records(data, PHONE_SIZE):
        entry = {name: _text_of(r[i * FIELD_SIZE:(i + 1) * FIELD_SIZE])
                 for i, name in enumerate(PHONE_FIELDS)}
        notes_at = len(PHONE_FIELDS) * FIELD_SIZE
        entry["notes"] = [_text_of(r[notes_at + i * NOTE_LINE_SIZE:
                                     notes_at + (i + 1) * NOTE_LINE_SIZE])
                          for i in range(PHONE_NOTE_LINES)]
        entries.append(entry)
    return entries


def pages(path):
    """(title, [page lines, trailing blanks cut]) of every record of a note-record file."""
    with open(path, "rb") as f:
        return note_pages(f.read())


def note_pages(data):
    """pages() of a note-record file's bytes."""
    out = []
    for r in _records(data, NOTE_SIZE):
        body = r[TITLE_SIZE + 1:].replace(b"\0", b" ").decode("cp437")
        lines = [body[i:i + PAGE_LINE].rstrip() for i in range(0, len(body), PAGE_LINE)]
        while lines and not lines[-1]:
            lines.pop()
        out.append((_text_of(r[:TITLE_SIZE]), lines))
    return out


def page_title(year, month, day):
    """The title of a day's appointment page: m/d/yy."""
    return "%d/%d/%02d" % (month, day, year % 100)


def tree_snapshot(root, leave_out=()):
    """{path: bytes} of every file under root but those under the folders left out."""
    leave_out = [os.path.abspath(p) for p in leave_out]
    found = {}
    for folder, subfolders, files in os.walk(root):
        subfolders[:] = [s for s in subfolders
                         if os.path.abspath(os.path.join(folder, s)) not in leave_out]
        for name in files:
            path = os.path.join(folder, name)
            try:
                with open(path, "rb") as f:
                    found[path] = f.read()
            except OSError as e:
                found[path] = "unreadable: %s" % e
    return found


# --- The programs ---------------------------------------------------------------------

def run(command, env, cwd=None, stdin=None):
    """Runs a program to its end; returns (exit code, standard output and error)."""
    try:
        done = subprocess.run(command, env=env, cwd=cwd, capture_output=True, text=True,
                              input=stdin if stdin is not None else "",
                              timeout=PROGRAM_SECONDS)
    except subprocess.TimeoutExpired:
        raise h.HarnessError("%s took longer than %d s" % (command, PROGRAM_SECONDS))
    return done.returncode, done.stdout + done.stderr


class Organiser:
    """A data directory of the organiser, its vdir and its vdirsyncer pairs."""

    def __init__(self, root, server, user, tools, timezone="Europe/Berlin"):
        self.root = root
        self.data_tool, self.headless, help_dat = tools
        self.data = os.path.join(root, "data")
        self.vdir = os.path.join(root, "vdir")
        self.status = os.path.join(root, "status")
        os.makedirs(self.data, exist_ok=True)
        shutil.copy(help_dat, os.path.join(self.data, "HELP.DAT"))
        self.config = h.write_vdirsyncer_config(os.path.join(root, "vdirsyncer"), server.url,
                                                user, self.vdir, self.status)
        self.env = h.private_environment(root)
        self.env["TZ"] = timezone

    def file(self, name):
        return os.path.join(self.data, name)

    def data_command(self, *args):
        return run([self.data_tool, "--data-dir", self.data] + list(args), self.env)

    def sync(self, expect=0):
        code, output = self.data_command("sync", self.vdir, "--config", self.config)
        check(code == expect, "paperlantern-data sync exits %d" % expect,
              "it exited %d:\n%s" % (code, output))
        return output

    def keys(self, date, script):
        """Runs the organiser on the given day with the keys of a headless script."""
        path = os.path.join(self.root, "keys.txt")
        with open(path, "w") as f:
            f.write("date %s\n%s" % (date, script))
        code, output = run([self.headless, path], self.env, cwd=self.data)
        check(code == 0, "the organiser ran its keys", output + "\nscript:\n" + script)

    def phone_book(self):
        return phone_entries(self.file("HPHONE.dat"))

    def pages(self, name="HAPPOINT.dat"):
        return pages(self.file(name))

    def day_pages(self, year, month, day):
        title = page_title(year, month, day)
        return [lines for t, lines in self.pages() if t == title]

    def vdir_files(self):
        """{collection/file name: UID} of the vdir's items."""
        found = {}
        for collection in ("contacts", "calendar", "tasks"):
            folder = os.path.join(self.vdir, collection)
            for name in sorted(os.listdir(folder)) if os.path.isdir(folder) else ():
                with open(os.path.join(folder, name), "rb") as f:
                    found[collection + "/" + name] = uid_of(f.read().decode("utf-8",
                                                                            "replace"))
        return found

    def data_files(self):
        found = {}
        for name in SYNCED_FILES:
            if os.path.exists(self.file(name)):
                with open(self.file(name), "rb") as f:
                    found[name] = f.read()
        return found


def change_city_keys(entry_index, old_city, new_city):
    """The phone book's Update on an entry: step to CITY, rub the old text out, type anew."""
    return ("key p\n" + "key PgDn\n" * entry_index + "key u\n" + "key Enter\n" * 3 +
            "key Backspace\n" * len(old_city) + "type %s\n" % new_city +
            "key Esc\nkey Esc\nkey Esc\n")


def delete_page_lines_keys(lines):
    """Update on today's page: each line named (0-based) deleted with Ctrl+D, last first."""
    script = "key c\nkey u\n"
    for n in sorted(set(lines), reverse=True):
        script += "key Up\n" * PAGE_LINES + "key Down\n" * n + "key Ctrl+D\n"
    return script + "key Esc\nkey Esc\nkey Esc\n"


def add_page_line_keys(used_lines, text):
    """Update on today's page: a line typed below the ones in use."""
    return ("key c\nkey u\n" + "key Down\n" * used_lines + "type %s\n" % text +
            "key Esc\nkey Esc\nkey Esc\n")


def new_page_keys(text):
    """Add on today, a day without a page: one typed line."""
    return "key c\nkey a\ntype %s\nkey Esc\nkey Esc\nkey Esc\n" % text


def khal_config(calendar_folder, timezone):
    return ("[calendars]\n"
            "[[calendar]]\n"
            "path = %s\n"
            "type = calendar\n"
            "[locale]\n"
            "timeformat = %%H:%%M\n"
            "dateformat = %%Y-%%m-%%d\n"
            "longdateformat = %%Y-%%m-%%d\n"
            "datetimeformat = %%Y-%%m-%%d %%H:%%M\n"
            "longdatetimeformat = %%Y-%%m-%%d %%H:%%M\n"
            "local_timezone = %s\n"
            "default_timezone = %s\n"
            "[default]\n"
            "default_calendar = calendar\n" % (calendar_folder, timezone, timezone))


def khard_config(contacts_folder):
    # Editors that fail at once: nothing of khard's may wait for a person.
    return ("[addressbooks]\n"
            "[[contacts]]\n"
            "path = %s\n"
            "[general]\n"
            "editor = /bin/false\n"
            "merge_editor = /bin/false\n"
            "default_action = list\n"
            "[vcard]\n"
            "preferred_version = 3.0\n" % contacts_folder)


def missing_clients():
    """Why khal and khard cannot take part here, or None when they can."""
    for name in ("khal", "khard"):
        if shutil.which(name) is None:
            return "%s is not installed" % name
    return None


class OtherClient:
    """khal and khard on a desktop of their own: own folders, status, HOME and XDG folders."""

    def __init__(self, root, server, user, timezone="Europe/Berlin"):
        self.root = root
        self.vdir = os.path.join(root, "vdir")
        self.config = h.write_vdirsyncer_config(os.path.join(root, "vdirsyncer"), server.url,
                                                user, self.vdir, os.path.join(root, "status"))
        self.env = h.private_environment(root)
        self.env["TZ"] = timezone
        config_home = self.env["XDG_CONFIG_HOME"]
        for name, text in (("khal/config", khal_config(self.folder("calendar"), timezone)),
                           ("khard/khard.conf", khard_config(self.folder("contacts")))):
            path = os.path.join(config_home, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w") as f:
                f.write(text)
        self.vdirsyncer("discover")

    def folder(self, collection):
        return os.path.join(self.vdir, collection)

    def vdirsyncer(self, *args):
        code, output = h.run_vdirsyncer(self.config, *args, env=self.env)
        check(code == 0, "the other client's vdirsyncer %s exits 0" % " ".join(args), output)
        return output

    def sync(self):
        return self.vdirsyncer("sync")

    def khal(self, *args):
        code, output = run(["khal"] + list(args), self.env)
        check(code == 0, "khal %s exits 0" % " ".join(args), output)
        return output

    def khard(self, *args, stdin=None):
        code, output = run(["khard"] + list(args), self.env, stdin=stdin)
        check(code == 0, "khard %s exits 0" % " ".join(args), output)
        return output

    def items(self, collection):
        """{UID: text} of the files in one of its folders."""
        found = {}
        for name in os.listdir(self.folder(collection)):
            with open(os.path.join(self.folder(collection), name), encoding="utf-8") as f:
                text = f.read()
            found[uid_of(text)] = text
        return found

    def new_event(self, *args):
        """`khal new ARGS`; returns the new event's UID."""
        before = set(self.items("calendar"))
        self.khal("new", "-a", "calendar", *args)
        made = set(self.items("calendar")) - before
        check(len(made) == 1, "khal new made one event", repr(made))
        return made.pop()

    def new_contact(self, template):
        """`khard new` from a YAML template; returns the new card's UID."""
        before = set(self.items("contacts"))
        path = os.path.join(self.root, "contact.yaml")
        with open(path, "w", encoding="utf-8") as f:
            f.write(template)
        self.khard("new", "-a", "contacts", "--input-file", path)
        made = set(self.items("contacts")) - before
        check(len(made) == 1, "khard new made one card", repr(made))
        return made.pop()
