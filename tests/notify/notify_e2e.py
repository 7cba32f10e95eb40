#!/usr/bin/env python3
"""paperlantern-data notify end to end: a private session bus, dunst on it under Xvfb, and
what dunst received read back with `dunstctl history`. The clock is the tool's test clock
(PAPERLANTERN_NOTIFY_NOW, which moves on with the real one: the sleeps stay real)."""
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

SKIP = 77
TOOL = os.path.abspath(sys.argv[1])
TITLE_CHARS = 80
BODY_SIZE = 1501
CALENDAR_WIDTH = 49
REMINDER_WIDTH = 54
LIST_SLOTS = 15
DAY = "1/4/27"  # how the organiser titles the page of 2027-01-04
NEXT_DAY = "1/5/27"
QUICK = 5.0  # seconds a refusal may take at most

BUS_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=%s</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
"""

DUNSTRC = """[global]
    idle_threshold = 0
    history_length = 200
    notification_limit = 0
"""


def fail(message):
    print("FAIL: " + message, file=sys.stderr)
    for name in ("dunst.log", "xvfb.log", "bus.log", "watch.log"):
        path = os.path.join(WORK, name)
        if os.path.exists(path) and os.path.getsize(path):
            print("--- " + name, file=sys.stderr)
            with open(path, errors="replace") as log:
                print(log.read()[-2000:], file=sys.stderr)
    sys.exit(1)


def record(title, lines, width):
    """A 1582-byte note record: the title with its length byte, the lines in the body's cells."""
    text = title.encode("cp437")
    body = bytearray(BODY_SIZE)
    for i, line in enumerate(lines):
        cells = line.encode("cp437")
        body[1 + i * width:1 + i * width + len(cells)] = cells
    return bytes([len(text)]) + text.ljust(TITLE_CHARS, b"\0") + bytes(body)


def write_calendar(data, page_lines, next_day_lines=()):
    """The appointment book with an empty first record, the page of the day and that of the
    next day; replaced by a rename, as the organiser's save lands."""
    temporary = os.path.join(data, "HAPPOINT.dat.new")
    with open(temporary, "wb") as out:
        out.write(record("", [], CALENDAR_WIDTH))
        out.write(record("12/31/26", ["9:00 Not today"], CALENDAR_WIDTH))
        out.write(record(DAY, page_lines, CALENDAR_WIDTH))
        out.write(record(NEXT_DAY, list(next_day_lines), CALENDAR_WIDTH))
    os.rename(temporary, os.path.join(data, "HAPPOINT.dat"))


def write_reminders(data):
    slots = [record("1/04 Mum's birthday", ["Flowers"], REMINDER_WIDTH),
             record("2/9 Not today", [], REMINDER_WIDTH)]
    slots += [record("", [], REMINDER_WIDTH)] * (LIST_SLOTS + 1 - len(slots))
    with open(os.path.join(data, "HREMIND.DAT"), "wb") as out:
        out.write(b"".join(slots))


def environment(bus, state, now):
    env = dict(os.environ, TZ="UTC", XDG_STATE_HOME=state, PAPERLANTERN_NOTIFY_NOW=now)
    env.pop("PAPERLANTERN_DATA", None)
    if bus is None:  # and no fallback to a bus of the machine's
        for name in ("DBUS_SESSION_BUS_ADDRESS", "DISPLAY", "XDG_RUNTIME_DIR"):
            env.pop(name, None)
    else:
        env["DBUS_SESSION_BUS_ADDRESS"] = bus
    return env


def notify(data, bus, state, now, *words):
    started = time.monotonic()
    done = subprocess.run([TOOL, "--data-dir", data, "notify", *words], capture_output=True,
                          text=True, env=environment(bus, state, now), timeout=30)
    return done, time.monotonic() - started


def seen(bus):
    """Every notification dunst received, oldest first, as (summary, body): the shown ones are
    closed first, so that the history holds them all."""
    env = dict(os.environ, DBUS_SESSION_BUS_ADDRESS=bus)
    for _ in range(10):
        counts = [subprocess.run(["dunstctl", "count", kind], capture_output=True, text=True,
                                 env=env).stdout.strip() for kind in ("displayed", "waiting")]
        if counts == ["0", "0"]:
            break
        subprocess.run(["dunstctl", "close-all"], env=env, check=True)
        time.sleep(0.05)
    history = json.loads(subprocess.run(["dunstctl", "history"], capture_output=True, text=True,
                                        env=env, check=True).stdout)
    items = sorted(history["data"][0], key=lambda n: n["id"]["data"])
    return [(n["summary"]["data"], n["body"]["data"]) for n in items]


class New:
    """The notifications that arrive after it is made."""

    def __init__(self, bus):
        self.bus = bus
        self.before = len(seen(bus))

    def summaries(self):
        return [summary for summary, _ in seen(self.bus)[self.before:]]


def first_arrival(bus, since, summary, start, limit):
    """Seconds from start until summary is among the notifications after since; None by limit."""
    while time.monotonic() - start < limit:
        if summary in New.summaries(since):
            return time.monotonic() - start
        time.sleep(0.1)
    return None


def main():
    for tool in ("dbus-daemon", "Xvfb", "dunst", "dunstctl", "dbus-send"):
        if shutil.which(tool) is None:
            print("SKIP: %s is not installed" % tool)
            return SKIP
    processes = []
    try:
        run(processes)
    finally:
        for process in reversed(processes):
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(timeout=5)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()
    print("PASS")
    return 0


def start_bus(processes):
    config = os.path.join(WORK, "bus.conf")
    with open(config, "w") as out:
        out.write(BUS_CONFIG % WORK)  # no service folders: nothing is started on demand
    bus = subprocess.Popen(["dbus-daemon", "--config-file=" + config, "--nofork",
                            "--print-address=1"], stdout=subprocess.PIPE, text=True,
                           stderr=open(os.path.join(WORK, "bus.log"), "w"))
    processes.append(bus)
    address = bus.stdout.readline().strip()
    if not address:
        fail("dbus-daemon gave no address")
    return address


def start_dunst(processes, bus):
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "800x600x24",
                             "-nolisten", "tcp"], pass_fds=[write_end],
                            stdout=subprocess.DEVNULL,
                            stderr=open(os.path.join(WORK, "xvfb.log"), "w"))
    processes.append(xvfb)
    os.close(write_end)
    with os.fdopen(read_end) as display_pipe:
        display = display_pipe.readline().strip()
    if not display:
        fail("Xvfb did not start")
    config = os.path.join(WORK, "dunstrc")
    with open(config, "w") as out:
        out.write(DUNSTRC)
    env = dict(os.environ, DISPLAY=":" + display, DBUS_SESSION_BUS_ADDRESS=bus,
               HOME=WORK, XDG_CONFIG_HOME=os.path.join(WORK, "config"))
    env.pop("WAYLAND_DISPLAY", None)
    dunst = subprocess.Popen(["dunst", "-config", config], env=env, stdout=subprocess.DEVNULL,
                             stderr=open(os.path.join(WORK, "dunst.log"), "w"))
    processes.append(dunst)
    for _ in range(100):
        probe = subprocess.run(["dunstctl", "count", "history"], capture_output=True,
                               env=dict(os.environ, DBUS_SESSION_BUS_ADDRESS=bus))
        if probe.returncode == 0:
            return
        if dunst.poll() is not None:
            fail("dunst ended at its start")
        time.sleep(0.1)
    fail("dunst did not take the notification service's name")


def expect_refusal(data, bus, state, why):
    done, took = notify(data, bus, state, "2027-01-04T08:00:00")
    lines = done.stderr.strip().splitlines()
    if done.returncode != 2 or len(lines) != 1 or took > QUICK:
        fail("%s: exit %d after %.1f s, stderr %r" % (why, done.returncode, took, done.stderr))


# Page lines and the time each starts with under the documented rule (None: no time).
TIMED_LINES = [
    ("14:30 Alpha", "14:30"),
    ("2:30pm Beta", "14:30"),
    ("9.05 Gamma", "09:05"),
    ("12:15am Delta", "00:15"),
    ("12pm Lunch", "12:00"),
    ("7:00-8:00 Epsilon", "07:00"),
    ("  8:15 AM Zeta", "08:15"),
    ("25:00 Nope", None),
    ("9:60 Nope", None),
    ("930 Nope", None),
    ("13pm Nope", None),
    ("9:00x Nope", None),
    ("9 people Nope", None),
]

# The clock, the lead, and the timed lines a one-off notify shows then.
ONE_OFF_CASES = [
    ("2027-01-04T14:25:00", "10", ["14:30 Alpha", "2:30pm Beta"]),
    ("2027-01-04T14:30:00", "0", ["14:30 Alpha", "2:30pm Beta"]),  # up to the time itself
    ("2027-01-04T14:30:01", "10", []),  # a time gone by is not shown
    ("2027-01-04T14:19:59", "10", []),  # nor one not due yet
    ("2027-01-04T09:00:00", "10", ["9.05 Gamma"]),
    ("2027-01-04T00:10:00", "10", ["12:15am Delta"]),
    ("2027-01-04T11:00:00", "60", ["12pm Lunch"]),
    ("2027-01-04T06:55:00", "10", ["7:00-8:00 Epsilon"]),
    ("2027-01-04T08:05:00", "10", ["8:15 AM Zeta"]),
]


def check_one_off(data, bus):
    lines = [line for line, _ in TIMED_LINES] + ["Caf\u00e9 \u2502 box"]
    write_calendar(data, lines)
    write_reminders(data)
    for number, (now, before, timed) in enumerate(ONE_OFF_CASES):
        state = os.path.join(WORK, "state-one-off-%d" % number)
        new = New(bus)
        done, _ = notify(data, bus, state, now, "--before", before)
        if done.returncode != 0:
            fail("%s: exit %d: %s" % (now, done.returncode, done.stderr))
        got = new.summaries()
        wanted = ["Appointments " + DAY] + [t.strip() for t in timed] + \
                 ["Reminder 1/04 Mum's birthday"]
        if sorted(got) != sorted(wanted):
            fail("%s --before %s: shown %r, wanted %r" % (now, before, got, wanted))
        body = [b for s, b in seen(bus) if s == "Appointments " + DAY][-1]
        if "Caf\u00e9 \u2502 box" not in body or "14:30 Alpha" not in body:
            fail("the page's notification reads %r" % body)
        again, _ = notify(data, bus, state, now, "--before", before)
        if again.returncode != 1 or new.summaries() != got:
            fail("%s: a second run showed again (exit %d)" % (now, again.returncode))


def check_no_data_directory(bus):
    """Before the organiser's first start nothing is due, and nothing is kept."""
    missing = os.path.join(WORK, "not-made-yet")
    state = os.path.join(WORK, "state-none")
    for words in ([], ["--watch"]):
        new = New(bus)
        done, took = notify(missing, bus, state, "2027-01-04T08:00:00", *words)
        if done.returncode != 1 or took > QUICK or new.summaries() or os.path.exists(missing):
            fail("no data directory, notify %r: exit %d, %r" % (words, done.returncode,
                                                                 done.stderr))


def check_state_fault(data, bus):
    """A shown file that cannot be written is said and left as it was."""
    state = os.path.join(WORK, "state-fault")
    write_calendar(data, ["Buy milk"])
    done, _ = notify(data, bus, state, "2027-01-04T10:00:00")
    shown = os.path.join(state, "paperlantern", "notified")
    with open(shown, "rb") as kept:
        before = kept.read()
    write_calendar(data, ["Buy milk", "Buy bread"])
    env = environment(bus, state, "2027-01-04T10:00:00")
    env["PAPERLANTERN_FAULT"] = "write 1 enospc"
    done = subprocess.run([TOOL, "--data-dir", data, "notify"], capture_output=True, text=True,
                          env=env, timeout=30)
    with open(shown, "rb") as kept:
        after = kept.read()
    if done.returncode != 2 or "notified" not in done.stderr or after != before:
        fail("a failed write of the shown file: exit %d, %r" % (done.returncode, done.stderr))
    if os.listdir(os.path.dirname(shown)) != ["notified"]:
        fail("a failed write left %r" % os.listdir(os.path.dirname(shown)))
    # The copy a run killed in its replacement left is cleared by the next.
    stale = shown + ".tmp-AbCdEf"
    with open(stale, "w") as out:
        out.write("half")
    done, _ = notify(data, bus, state, "2027-01-04T10:00:00")
    if done.returncode != 0 or os.listdir(os.path.dirname(shown)) != ["notified"]:
        fail("after a killed run: exit %d, %r" % (done.returncode,
                                                  os.listdir(os.path.dirname(shown))))


def start_watch(data, bus, state, now, *words):
    log = open(os.path.join(WORK, "watch.log"), "a")
    return subprocess.Popen([TOOL, "--data-dir", data, "notify", "--watch", *words],
                            env=environment(bus, state, now), stdout=log, stderr=log)


def stop(watch):
    watch.send_signal(signal.SIGTERM)
    watch.wait(timeout=5)


def check_watch(data, bus, processes):
    state = os.path.join(WORK, "state-watch")
    write_calendar(data, ["9:00 Dentist", "Buy milk"])
    # 8:49:57: the page at once, the dentist at 8:50:00, three seconds on.
    new = New(bus)
    start = time.monotonic()
    watch = start_watch(data, bus, state, "2027-01-04T08:49:57")
    processes.append(watch)
    if first_arrival(bus, new, "Appointments " + DAY, start, 2.0) is None:
        fail("the page's notification did not come at the start of --watch")
    if "9:00 Dentist" in new.summaries():
        fail("the dentist came before its lead")
    arrived = first_arrival(bus, new, "9:00 Dentist", start, 4.5)
    if arrived is None or arrived < 2.8:
        fail("the dentist came at %r s, wanted 3 s (8:50)" % arrived)
    if watch.poll() is not None:
        fail("--watch ended with %d" % watch.returncode)
    # A second watch of the same user (the session's unit and its autostart entry both
    # started) ends at once, saying so, and the first goes on.
    second = subprocess.run([TOOL, "--data-dir", data, "notify", "--watch"],
                            env=environment(bus, state, "2027-01-04T08:50:30"),
                            capture_output=True, text=True, timeout=10)
    if second.returncode != 0 or "another notify --watch runs" not in second.stderr:
        fail("a second watch: exit %d, %r" % (second.returncode, second.stderr))
    if watch.poll() is not None:
        fail("the first watch ended with the second: %d" % watch.returncode)
    stop(watch)

    # A restart in the dentist's window shows nothing again; a page changed while it waits is
    # planned again: its new line comes at its own time.
    new = New(bus)
    start = time.monotonic()
    watch = start_watch(data, bus, state, "2027-01-04T08:51:55")
    processes.append(watch)
    time.sleep(1.5)
    if new.summaries():
        fail("a restart showed again: %r" % new.summaries())
    write_calendar(data, ["9:00 Dentist", "Buy milk", "9:02 Call Bob"])
    if first_arrival(bus, new, "Appointments " + DAY, start, 3.5) is None:
        fail("the changed page was not shown")
    if "9:02 Call Bob" in new.summaries():
        fail("the new line came before its lead")
    arrived = first_arrival(bus, new, "9:02 Call Bob", start, 6.5)
    if arrived is None or arrived < 4.8:
        fail("the new line came at %r s, wanted 5 s (8:52)" % arrived)
    if new.summaries().count("9:00 Dentist"):
        fail("the dentist came twice")
    stop(watch)


# Words notify refuses, before it asks the service anything.
BAD_WORDS = [
    ["--before", "ten"],
    ["--before", "1441"],
    ["--before", "-5"],
    ["--date", "2027-02-30"],
    ["--date", "2027-01-04", "--watch"],
    ["tomorrow"],
]


def check_words(data, bus):
    state = os.path.join(WORK, "state-words")
    for words in BAD_WORDS:
        new = New(bus)
        done, _ = notify(data, bus, state, "2027-01-04T08:00:00", *words)
        if done.returncode != 2 or len(done.stderr.strip().splitlines()) != 1 or \
                new.summaries():
            fail("notify %r: exit %d, %r" % (words, done.returncode, done.stderr))
    # Another day's page and reminders, whatever the clock; its timed lines are not due now.
    write_calendar(data, ["Buy milk"], ["8:05 Bins out"])
    new = New(bus)
    done, _ = notify(data, bus, state, "2027-01-04T08:00:00", "--date", "2027-01-05")
    if done.returncode != 0 or new.summaries() != ["Appointments " + NEXT_DAY]:
        fail("notify --date: exit %d, shown %r" % (done.returncode, new.summaries()))


def check_day_turn(data, bus, processes):
    """At midnight --watch plans the new day: its page comes without a change of any file."""
    state = os.path.join(WORK, "state-midnight")
    write_calendar(data, ["Buy milk"], ["Bins out"])
    new = New(bus)
    start = time.monotonic()
    watch = start_watch(data, bus, state, "2027-01-04T23:59:58")
    processes.append(watch)
    if first_arrival(bus, new, "Appointments " + DAY, start, 1.5) is None:
        fail("the page of the day did not come before midnight")
    if "Appointments " + NEXT_DAY in new.summaries():
        fail("the next day's page came before midnight")
    arrived = first_arrival(bus, new, "Appointments " + NEXT_DAY, start, 4.0)
    if arrived is None or arrived < 1.8:
        fail("the next day's page came at %r s, wanted 2 s (midnight)" % arrived)
    stop(watch)


def run(processes):
    data = os.path.join(WORK, "data")
    os.mkdir(data)
    write_calendar(data, ["9:00 Dentist"])
    state = os.path.join(WORK, "state")
    expect_refusal(data, "unix:path=" + os.path.join(WORK, "no-bus"), state, "no bus")
    expect_refusal(data, None, state, "no bus address")
    bus = start_bus(processes)
    expect_refusal(data, bus, state, "no notification daemon")
    if os.path.exists(os.path.join(state, "paperlantern", "notified")):
        fail("a refusal kept something as shown")
    start_dunst(processes, bus)
    check_no_data_directory(bus)
    check_one_off(data, bus)
    check_state_fault(data, bus)
    check_watch(data, bus, processes)
    check_day_turn(data, bus, processes)
    check_words(data, bus)
    # The data files were read, never written.
    if sorted(os.listdir(data)) != ["HAPPOINT.dat", "HREMIND.DAT"]:
        fail("the data directory holds %r" % sorted(os.listdir(data)))


if __name__ == "__main__":
    WORK = tempfile.mkdtemp(prefix="notify-e2e-")
    try:
        status = main()
    finally:
        shutil.rmtree(WORK, ignore_errors=True)
    sys.exit(status)
