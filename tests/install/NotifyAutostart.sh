#!/bin/bash
# The notifier's systemd user unit and XDG autostart entry, as installed: both valid to the
# tools of systemd and desktop-file-utils, both running the installed program, enabled and
# disabled as the manual page says, and never both in a session that systemd starts (its
# autostart generator leaves our entry out, and a user's Hidden copy turns the entry off).
# Usage: NotifyAutostart.sh BINARY_DIR APP_ID
set -u
binary_dir=$1
app_id=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
unit_name=paperlantern-notify.service
entry_name="$app_id.Notify.desktop"
generator=/usr/lib/systemd/user-generators/systemd-xdg-autostart-generator
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# Under a prefix of its own, so that the paths the files name exist for the checks.
prefix="$work/prefix"
if ! cmake --install "$binary_dir" --prefix "$prefix" >"$work/install.log" 2>&1; then
    cat "$work/install.log"
    fail "install under $prefix failed"
fi
unit="$prefix/lib/systemd/user/$unit_name"
entry="$prefix/etc/xdg/autostart/$entry_name"
program="$prefix/bin/paperlantern-data"
[ -f "$unit" ] || fail "not installed: $unit"
[ -f "$entry" ] || fail "not installed: $entry"

# systemd-analyze reads the unit as a user manager would, the manual page of Documentation=
# and the executable of ExecStart= included; a warning is a failure as much as an error.
mkdir -m 700 "$work/runtime"
if ! verdict=$(XDG_RUNTIME_DIR="$work/runtime" MANPATH="$prefix/share/man" \
        systemd-analyze verify --user "$unit" 2>&1) || [ -n "$verdict" ]; then
    fail "systemd-analyze verify: $verdict"
fi
if ! verdict=$(desktop-file-validate "$entry" 2>&1) || [ -n "$verdict" ]; then
    fail "desktop-file-validate: $verdict"
fi

# Both start the installed program's watch, by its full path.
command="$program notify --watch"
value() { sed -n "s/^$1=//p" "$2"; }
[ "$(value ExecStart "$unit")" = "$command" ] ||
    fail "the unit runs '$(value ExecStart "$unit")', not '$command'"
[ "$(value Exec "$entry")" = "$command" ] ||
    fail "the autostart entry runs '$(value Exec "$entry")', not '$command'"

# systemd's autostart generator, as in a session it starts, makes no unit of our entry; the
# same entry without its skip key would be started a second time beside the unit.
generate() {  # CONFIG_DIRS: the names of the units generated from their autostart entries
    local out
    out=$(mktemp -d "$work/generated.XXXX")
    XDG_CONFIG_HOME="$work/home" XDG_CONFIG_DIRS="$1" "$generator" "$out" "$out" "$out" 2>/dev/null
    (cd "$out" && find . -maxdepth 1 -name '*.service' | sed 's|^\./||')
}
mkdir -p "$work/home/autostart" "$work/unskipped/autostart"
generated=$(generate "$prefix/etc/xdg")
[ -z "$generated" ] || fail "the autostart generator made $generated beside $unit_name"
grep -v '^X-systemd-skip=' "$entry" >"$work/unskipped/autostart/$entry_name"
[ -n "$(generate "$work/unskipped")" ] ||
    fail "the generator makes no unit of an entry without X-systemd-skip: the check above proves nothing"
# Turned off as the manual page says: a copy in the user's autostart folder with Hidden=true.
{ cat "$entry"; echo "Hidden=true"; } >"$work/home/autostart/$entry_name"
generated=$(generate "$work/unskipped")
[ -z "$generated" ] || fail "a Hidden=true copy in ~/.config/autostart did not turn off $generated"

# Installed for the prefix /usr, the entry goes where desktops look, /etc/xdg/autostart, and
# the unit where systemctl finds it: enabling hangs it on the graphical session, disabling
# takes it off again.
root="$work/root"
if ! DESTDIR="$root" cmake --install "$binary_dir" --prefix /usr >"$work/install.log" 2>&1; then
    cat "$work/install.log"
    fail "install into DESTDIR $root failed"
fi
[ -f "$root/etc/xdg/autostart/$entry_name" ] || fail "for /usr, not in /etc/xdg/autostart"
[ "$(value ExecStart "$root/usr/lib/systemd/user/$unit_name")" = "/usr/bin/paperlantern-data notify --watch" ] ||
    fail "for /usr, the unit does not run /usr/bin/paperlantern-data"
wants="$root/etc/systemd/user/graphical-session.target.wants/$unit_name"
systemctl --root="$root" --global enable "$unit_name" >/dev/null 2>&1 || fail "systemctl enable failed"
[ -L "$wants" ] || fail "enabling did not make it wanted by graphical-session.target"
systemctl --root="$root" --global disable "$unit_name" >/dev/null 2>&1 || fail "systemctl disable failed"
[ ! -e "$wants" ] && [ ! -L "$wants" ] || fail "disabling left $wants"

[ "$failures" = 0 ] && echo "unit and autostart entry valid, started once, turned off as documented"
exit $((failures > 0))
