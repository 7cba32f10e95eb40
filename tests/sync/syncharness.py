"""A private CalDAV/CardDAV server and vdirsyncer, driven from tests.

Standard library only; Radicale and vdirsyncer run as programs. Everything a
run touches lives in temporary folders the caller owns, so several runs can go
on side by side.
"""

import base64
import contextlib
import json
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import urllib.error
import urllib.parse
import urllib.request
import xml.etree.ElementTree as ET

# How long the server may take to answer its first request.
SERVER_START_SECONDS = 20
# How long one HTTP request of ours may take.
REQUEST_SECONDS = 10
# How long one vdirsyncer run may take.
VDIRSYNCER_SECONDS = 60
# How long the server gets to stop before it is killed.
SERVER_STOP_SECONDS = 5
# Start attempts, in case another process takes the free port first.
SERVER_START_ATTEMPTS = 3

# The three collections: name, kind of storage, file extension, component.
COLLECTIONS = (
    ("contacts", "carddav", ".vcf", None),
    ("calendar", "caldav", ".ics", "VEVENT"),
    ("tasks", "caldav", ".ics", "VTODO"),
)

# Any password: the test server accepts every login.
TEST_PASSWORD = "unused"

CALDAV = "urn:ietf:params:xml:ns:caldav"
CARDDAV = "urn:ietf:params:xml:ns:carddav"


class HarnessError(Exception):
    pass


class Failed(AssertionError):
    """A check of a test failed (an AssertionError, so unittest counts it as a failure)."""


def check(condition, what, detail=""):
    """Says "ok: what", or fails the test with what and the detail."""
    if not condition:
        raise Failed("%s%s" % (what, "\n" + detail if detail else ""))
    print("ok: " + what)


def radicale_command():
    """The command that starts Radicale, or None when it is not installed."""
    program = shutil.which("radicale")
    if program:
        return [program]
    # A Python of its own may come first on PATH; the system one has the package.
    for python in (sys.executable, "/usr/bin/python3"):
        if python and os.path.exists(python) and subprocess.run(
                [python, "-c", "import radicale"], capture_output=True).returncode == 0:
            return [python, "-m", "radicale"]
    return None


def vdirsyncer_command():
    """The command that runs vdirsyncer, or None when it is not installed."""
    program = shutil.which("vdirsyncer")
    if program:
        return [program]
    for python in (sys.executable, "/usr/bin/python3"):
        if python and os.path.exists(python) and subprocess.run(
                [python, "-c", "import vdirsyncer"], capture_output=True).returncode == 0:
            return [python, "-m", "vdirsyncer"]
    return None


def missing_tools():
    """Why the harness cannot run here, or None when it can."""
    for name, finder in (("radicale", radicale_command), ("vdirsyncer", vdirsyncer_command)):
        command = finder()
        if command is None:
            return "%s is not installed" % name
        try:
            run = subprocess.run(command + ["--version"], capture_output=True, text=True,
                                 timeout=30)
        except (OSError, subprocess.TimeoutExpired) as e:
            return "%s does not run: %s" % (name, e)
        if run.returncode != 0:
            return "%s does not run: %s" % (name, (run.stderr or run.stdout).strip())
    return None


def private_environment(root):
    """An environment whose home and XDG folders are under root."""
    env = dict(os.environ)
    for name, sub in (("HOME", "home"), ("XDG_CONFIG_HOME", "home/.config"),
                      ("XDG_DATA_HOME", "home/.local/share"),
                      ("XDG_CACHE_HOME", "home/.cache")):
        path = os.path.join(root, sub)
        os.makedirs(path, exist_ok=True)
        env[name] = path
    env.pop("RADICALE_CONFIG", None)
    env.pop("VDIRSYNCER_CONFIG", None)
    env["LC_ALL"] = "C.UTF-8"
    env["PYTHONDONTWRITEBYTECODE"] = "1"
    return env


def _stop_with_parent():
    """In the child before exec: Linux ends it when the test process dies, even by SIGKILL."""
    try:
        import ctypes
        libc = ctypes.CDLL(None, use_errno=True)
        pr_set_pdeathsig = 1
        libc.prctl(pr_set_pdeathsig, signal.SIGTERM)
    except (OSError, AttributeError):
        pass


def _free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class RadicaleServer:
    """A Radicale of its own on 127.0.0.1, storage in a temporary folder.

    Any login is accepted (auth none); with no authentication owner_only checks
    no owner, so a login only names the user whose folder /user/ it makes.
    """

    def __init__(self, root=None):
        self._own_root = root is None
        self.root = root or tempfile.mkdtemp(prefix="radicale-")
        self.process = None
        self.port = None
        self.url = None
        self.log_path = os.path.join(self.root, "radicale.log")

    def _write_config(self, port):
        storage = os.path.join(self.root, "collections")
        os.makedirs(storage, exist_ok=True)
        path = os.path.join(self.root, "radicale.conf")
        # Every option the system's own configuration might set is given here.
        with open(path, "w") as f:
            f.write("[server]\n"
                    "hosts = 127.0.0.1:%d\n"
                    "ssl = False\n"
                    "[auth]\n"
                    "type = none\n"
                    "delay = 0\n"
                    "[rights]\n"
                    "type = owner_only\n"
                    "[storage]\n"
                    "type = multifilesystem\n"
                    "filesystem_folder = %s\n"
                    "hook =\n"
                    "[web]\n"
                    "type = none\n"
                    "[logging]\n"
                    "level = info\n" % (port, storage))
        return path

    def _start_once(self):
        port = _free_port()
        config = self._write_config(port)
        command = radicale_command()
        if command is None:
            raise HarnessError("radicale is not installed")
        log = open(self.log_path, "ab")
        try:
            self.process = subprocess.Popen(
                command + ["-C", config], stdin=subprocess.DEVNULL, stdout=log,
                stderr=subprocess.STDOUT, env=private_environment(self.root),
                cwd=self.root, preexec_fn=_stop_with_parent)
        finally:
            log.close()
        self.port = port
        self.url = "http://127.0.0.1:%d/" % port
        deadline = time.monotonic() + SERVER_START_SECONDS
        while time.monotonic() < deadline:
            if self.process.poll() is not None:
                return False
            # Ours once its log says it listens on the port: another program may hold it.
            if (":%d'" % port) in self.log():
                try:
                    with urllib.request.urlopen(
                            urllib.request.Request(self.url, method="OPTIONS"), timeout=1):
                        return True
                except urllib.error.HTTPError:
                    return True
                except (urllib.error.URLError, OSError):
                    pass
            time.sleep(0.05)
        self.stop()
        raise HarnessError("Radicale did not answer on %s within %d s. Its log:\n%s"
                           % (self.url, SERVER_START_SECONDS, self.log()))

    def start(self):
        for _ in range(SERVER_START_ATTEMPTS):
            if self._start_once():
                return self
            self.process = None
        raise HarnessError("Radicale stopped while starting. Its log:\n%s" % self.log())

    def log(self):
        try:
            with open(self.log_path, errors="replace") as f:
                return f.read()
        except OSError:
            return "(no log)"

    def stop(self):
        process, self.process = self.process, None
        if process is None or process.poll() is not None:
            return
        process.terminate()
        try:
            process.wait(SERVER_STOP_SECONDS)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()

    def user_url(self, user):
        return urllib.parse.urljoin(self.url, urllib.parse.quote(user) + "/")

    def collection_url(self, user, name):
        return urllib.parse.urljoin(self.user_url(user), name + "/")

    def __enter__(self):
        try:
            return self.start()
        except BaseException:
            self.close()
            raise

    def close(self):
        self.stop()
        if self._own_root:
            shutil.rmtree(self.root, ignore_errors=True)

    def __exit__(self, *exc):
        self.close()
        return False


# The user our requests log in as; set from the URL's first path component.
def _user_of(url):
    path = urllib.parse.urlparse(url).path.strip("/")
    return urllib.parse.unquote(path.split("/", 1)[0]) if path else ""


def request(method, url, body=None, headers=None, ok=(200, 201, 204, 207)):
    """One HTTP request logged in as the URL's owner; returns (status, headers, bytes)."""
    headers = dict(headers or {})
    user = _user_of(url)
    if user:
        token = base64.b64encode(("%s:%s" % (user, TEST_PASSWORD)).encode()).decode()
        headers.setdefault("Authorization", "Basic " + token)
    data = body.encode("utf-8") if isinstance(body, str) else body
    req = urllib.request.Request(url, data=data, method=method, headers=headers)
    try:
        with urllib.request.urlopen(req, timeout=REQUEST_SECONDS) as r:
            status, reply_headers, reply = r.status, dict(r.headers), r.read()
    except urllib.error.HTTPError as e:
        status, reply_headers, reply = e.code, dict(e.headers), e.read()
    if ok and status not in ok:
        raise HarnessError("%s %s answered %d: %s" % (method, url, status,
                                                      reply.decode("utf-8", "replace")))
    return status, reply_headers, reply


def _mkcol_body(name, resourcetype):
    return ('<?xml version="1.0" encoding="utf-8"?>\n'
            '<D:mkcol xmlns:D="DAV:" xmlns:C="%s" xmlns:CR="%s">'
            '<D:set><D:prop>'
            '<D:resourcetype><D:collection/>%s</D:resourcetype>'
            '<D:displayname>%s</D:displayname>'
            '</D:prop></D:set></D:mkcol>' % (CALDAV, CARDDAV, resourcetype, name))


def _mkcalendar_body(name, component):
    return ('<?xml version="1.0" encoding="utf-8"?>\n'
            '<C:mkcalendar xmlns:D="DAV:" xmlns:C="%s">'
            '<D:set><D:prop>'
            '<D:displayname>%s</D:displayname>'
            '<C:supported-calendar-component-set><C:comp name="%s"/>'
            '</C:supported-calendar-component-set>'
            '</D:prop></D:set></C:mkcalendar>' % (CALDAV, name, component))


def make_collections(server, user):
    """Makes the address book, the calendar and the task list; returns {name: url}."""
    urls = {}
    for name, kind, _ext, component in COLLECTIONS:
        url = server.collection_url(user, name)
        if kind == "carddav":
            request("MKCOL", url, _mkcol_body(name, "<CR:addressbook/>"),
                    {"Content-Type": "application/xml; charset=utf-8"})
        else:
            request("MKCALENDAR", url, _mkcalendar_body(name, component),
                    {"Content-Type": "application/xml; charset=utf-8"})
        urls[name] = url
    # Each must now be the kind of collection its clients look for.
    for name, kind, _ext, _component in COLLECTIONS:
        types = collection_types(urls[name])
        wanted = "{%s}addressbook" % CARDDAV if kind == "carddav" else "{%s}calendar" % CALDAV
        if wanted not in types:
            raise HarnessError("%s is not a %s collection: %s" % (urls[name], kind, types))
    return urls


def collection_types(url):
    body = ('<?xml version="1.0" encoding="utf-8"?>'
            '<D:propfind xmlns:D="DAV:"><D:prop><D:resourcetype/></D:prop></D:propfind>')
    _, _, reply = request("PROPFIND", url, body, {"Depth": "0",
                                                  "Content-Type": "application/xml"})
    root = ET.fromstring(reply)
    return {child.tag for child in root.iter("{DAV:}resourcetype") for child in child}


def _content_type(url):
    return "text/vcard; charset=utf-8" if url.endswith(".vcf") else \
        "text/calendar; charset=utf-8"


def put_item(url, text):
    """Stores an item at url (created or replaced); returns the server's ETag."""
    _, headers, _ = request("PUT", url, text, {"Content-Type": _content_type(url)})
    return headers.get("ETag")


def delete_item(url):
    request("DELETE", url)


def _members(collection_url):
    """(file name, ETag) of every item of a collection, from one PROPFIND."""
    body = ('<?xml version="1.0" encoding="utf-8"?>'
            '<D:propfind xmlns:D="DAV:"><D:prop><D:resourcetype/><D:getetag/>'
            '</D:prop></D:propfind>')
    _, _, reply = request("PROPFIND", collection_url, body,
                          {"Depth": "1", "Content-Type": "application/xml"})
    base = urllib.parse.urlparse(collection_url).path.rstrip("/") + "/"
    for response in ET.fromstring(reply).iter("{DAV:}response"):
        path = urllib.parse.unquote(
            urllib.parse.urlparse(response.findtext("{DAV:}href") or "").path)
        if path.rstrip("/") + "/" == base:
            continue
        if response.find(".//{DAV:}resourcetype/{DAV:}collection") is not None:
            continue
        yield path.rsplit("/", 1)[-1], response.findtext(".//{DAV:}getetag")


def list_etags(collection_url):
    """{href: ETag} of a collection's items: they change whenever an item is rewritten."""
    return dict(_members(collection_url))


def list_items(collection_url):
    """Every item of a collection as {href: text}, href being the item's file name.

    The members come from a PROPFIND and each text from its own GET, so the
    text is exactly what the server hands out (an XML report would turn its
    CRLF line ends into LF).
    """
    items = {}
    for name, _etag in _members(collection_url):
        _, _, text = request("GET", urllib.parse.urljoin(collection_url,
                                                         urllib.parse.quote(name)))
        items[name] = text.decode("utf-8")
    return items


def vdirsyncer_config_text(server_url, user, vdir_root, status_dir, password=TEST_PASSWORD,
                           password_fetch=None):
    """The configuration docs/sync.md shows: one pair per collection, the vdir as a,
    the server as b. password_fetch, a list, replaces the password by a fetch."""
    def value(x):
        # vdirsyncer reads every value as JSON.
        return json.dumps(x, ensure_ascii=False)

    base = server_url.rstrip("/") + "/" + urllib.parse.quote(user) + "/"
    if password_fetch is not None:
        secret = "password.fetch = %s\n" % value(list(password_fetch))
    else:
        secret = "password = %s\n" % value(password)
    parts = ["[general]\n"
             "status_path = %s\n" % value(status_dir)]
    for name, kind, ext, component in COLLECTIONS:
        parts.append("\n[pair %s]\n"
                     "a = %s\n"
                     "b = %s\n"
                     "collections = null\n"
                     "conflict_resolution = %s\n"
                     % (name, value(name + "_local"), value(name + "_remote"), value("b wins")))
        parts.append("\n[storage %s_local]\n"
                     "type = %s\n"
                     "path = %s\n"
                     "fileext = %s\n"
                     % (name, value("filesystem"), value(os.path.join(vdir_root, name)),
                        value(ext)))
        parts.append("\n[storage %s_remote]\n"
                     "type = %s\n"
                     "url = %s\n"
                     "username = %s\n"
                     "%s"
                     % (name, value(kind), value(base + name + "/"), value(user), secret))
        if component:
            parts.append("item_types = %s\n" % value([component]))
    return "".join(parts)


def write_vdirsyncer_config(folder, server_url, user, vdir_root, status_dir,
                            password=TEST_PASSWORD):
    """Writes folder/config (vdirsyncer_config_text) and returns its path.

    The status folder and the vdir folders are made too, so discovery never asks
    whether to make them.
    """
    os.makedirs(folder, exist_ok=True)
    os.makedirs(status_dir, exist_ok=True)
    for name, _kind, _ext, _component in COLLECTIONS:
        os.makedirs(os.path.join(vdir_root, name), exist_ok=True)
    path = os.path.join(folder, "config")
    with open(path, "w") as f:
        f.write(vdirsyncer_config_text(server_url, user, vdir_root, status_dir, password))
    return path


def run_vdirsyncer(config_path, *args, env=None, timeout=VDIRSYNCER_SECONDS):
    """Runs `vdirsyncer -c config args...`; returns (exit code, output).

    Every question it asks is answered yes. Without env, HOME and the XDG
    folders point into the config's folder.
    """
    command = vdirsyncer_command()
    if command is None:
        raise HarnessError("vdirsyncer is not installed")
    if env is None:
        env = private_environment(os.path.dirname(os.path.abspath(config_path)))
    try:
        run = subprocess.run(command + ["-c", config_path] + list(args),
                             input="y\n" * 20, capture_output=True, text=True, env=env,
                             timeout=timeout)
    except subprocess.TimeoutExpired as e:
        output = b"".join(x if isinstance(x, bytes) else (x or "").encode()
                          for x in (e.stdout, e.stderr))
        raise HarnessError("vdirsyncer %s took longer than %d s:\n%s"
                           % (" ".join(args), timeout, output.decode("utf-8", "replace")))
    return run.returncode, run.stdout + run.stderr


@contextlib.contextmanager
def temporary_root(prefix="syncharness-"):
    """A temporary folder removed afterwards, whatever happened."""
    root = tempfile.mkdtemp(prefix=prefix)
    try:
        yield root
    finally:
        shutil.rmtree(root, ignore_errors=True)
