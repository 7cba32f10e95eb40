#!/usr/bin/env bash
# The real window: paperlantern on a virtual X display, driven by synthetic key presses.
# Usage: SdlWindowTest.sh PATH/TO/paperlantern PATH/TO/HELP.DAT
set -u

if [ $# -ne 2 ]; then
    echo "usage: $0 PAPERLANTERN HELP.DAT" >&2
    exit 2
fi
program=$(realpath "$1")
helpData=$(realpath "$2")
for tool in Xvfb xdotool; do
    if ! command -v "$tool" >/dev/null; then
        echo "FAIL: $tool is not installed" >&2
        exit 1
    fi
done
if [ ! -x "$program" ]; then
    echo "FAIL: $program is not an executable" >&2
    exit 1
fi
if [ ! -f "$helpData" ]; then
    echo "FAIL: $helpData does not exist" >&2
    exit 1
fi

work=$(mktemp -d)
xvfbPid=""
programPid=""
cleanUp() {
    if [ -n "$programPid" ] && kill -0 "$programPid" 2>/dev/null; then kill "$programPid" 2>/dev/null; fi
    if [ -n "$xvfbPid" ] && kill -0 "$xvfbPid" 2>/dev/null; then
        kill "$xvfbPid" 2>/dev/null
        wait "$xvfbPid" 2>/dev/null
    fi
    rm -rf "$work"
}
trap cleanUp EXIT
trap 'exit 1' INT TERM HUP

fail() {
    echo "FAIL: $*" >&2
    for log in "$work"/*.log; do
        [ -s "$log" ] || continue
        echo "--- $(basename "$log")" >&2
        tail -n 20 "$log" >&2
    done
    exit 1
}

# Waits up to $2 seconds for process $1 to end; its exit code is left in $exitCode.
waitForExit() {
    local pid=$1 limit=$2 waited=0
    while kill -0 "$pid" 2>/dev/null; do
        if [ "$waited" -ge $((limit * 10)) ]; then return 1; fi
        sleep 0.1
        waited=$((waited + 1))
    done
    wait "$pid"
    exitCode=$?
    return 0
}

cp "$helpData" "$work/HELP.DAT"
cd "$work" || fail "cannot enter $work"
# The organiser's files go to the work directory, never to the user's own data directory.
export PAPERLANTERN_DATA="$work"
export XDG_DATA_HOME="$work/xdg"

# Xvfb picks a free display number itself and writes it to the given descriptor.
exec 3<> "$work/displayfd"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfbPid=$!
display=""
for _ in $(seq 100); do
    display=$(head -n 1 "$work/displayfd" 2>/dev/null)
    [ -n "$display" ] && break
    kill -0 "$xvfbPid" 2>/dev/null || fail "Xvfb did not start"
    sleep 0.1
done
exec 3>&-
[ -n "$display" ] || fail "Xvfb gave no display number"
export DISPLAY=":$display"

# 1. A window opens, takes F5 (next desktop pattern) and Escape (quit), and the setting is kept.
"$program" >"$work/program.log" 2>&1 &
programPid=$!
window=$(timeout 15 xdotool search --sync --name "PAPERLANTERN 9.1" 2>/dev/null | head -n 1)
[ -n "$window" ] || fail "no window titled PAPERLANTERN 9.1 appeared"
# No window manager runs, so activation is not available: give the window the focus directly.
xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
sleep 1
# Nothing printed yet: libcups is not loaded. Without a GPU render node the window draws with
# SDL's software renderer, so no OpenGL library is loaded either.
maps=$(cat "/proc/$programPid/maps" 2>/dev/null) || fail "cannot read the program's memory map"
if grep -q 'libcups' <<<"$maps"; then fail "libcups is loaded before anything is printed"; fi
if ! ls /dev/dri/renderD* >/dev/null 2>&1; then
    if grep -Eq 'libGL|libEGL|_dri\.so' <<<"$maps"; then
        fail "without a GPU render node OpenGL is loaded: $(grep -Eo '[^/]*(libGL|libEGL|_dri\.so)[^ ]*' <<<"$maps" | sort -u | tr '\n' ' ')"
    fi
    echo "ok: no GPU render node: no OpenGL and no libcups loaded"
fi
xdotool key F5
sleep 0.5
xdotool key Escape
waitForExit "$programPid" 20 || fail "paperlantern did not end within 20 s after Escape"
programPid=""
[ "$exitCode" -eq 0 ] || fail "paperlantern ended with exit code $exitCode, expected 0"
[ -f "$work/dezo.cfg" ] || fail "paperlantern wrote no dezo.cfg"
pattern=$(sed -n 2p "$work/dezo.cfg")
[ "$pattern" = $'10\r' ] ||
    fail "line 2 of dezo.cfg is '$(printf '%q' "$pattern")', expected '10' ending in CR LF"
echo "ok: the window took F5 and Escape; desktop pattern 10 saved"

# 2. A line typed into the note pad is written when the desktop ends the program with SIGTERM
#    (logging out, shutting down) or SIGHUP (its terminal or session going away).
noteKeptOn() {
    local signal=$1
    rm -f "$work/Hnote.dat"
    "$program" >"$work/program.log" 2>&1 &
    programPid=$!
    window=$(timeout 15 xdotool search --sync --name "PAPERLANTERN 9.1" 2>/dev/null | head -n 1)
    [ -n "$window" ] || fail "no window appeared for the note pad run ($signal)"
    xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
    sleep 1
    xdotool key n
    sleep 0.3
    xdotool key u
    sleep 0.3
    xdotool type --delay 50 "kept on $signal"
    sleep 0.5
    kill -"$signal" "$programPid"
    waitForExit "$programPid" 20 || fail "paperlantern did not end within 20 s after SIG$signal"
    programPid=""
    [ "$exitCode" -eq 255 ] || fail "after SIG$signal the exit code is $exitCode, expected 255"
    grep -q "kept on $signal" "$work/Hnote.dat" ||
        fail "Hnote.dat does not hold the line typed before SIG$signal"
    echo "ok: the note typed before SIG$signal was written"
}
noteKeptOn TERM
noteKeptOn HUP

# 3. Without a display the program reports a graphics error and ends with exit code 1.
output=$(env -u DISPLAY -u WAYLAND_DISPLAY timeout 20 "$program" 2>"$work/nodisplay.log")
exitCode=$?
[ "$exitCode" -eq 1 ] || fail "without a display the exit code is $exitCode, expected 1"
grep -q '^Graphics error: ' <<<"$output" ||
    fail "without a display stdout has no 'Graphics error: ' line: $(printf '%q' "$output")"
echo "ok: without a display: $(grep -m 1 '^Graphics error: ' <<<"$output")"
exit 0
