#!/usr/bin/env bash
# The real window: paperlantern on a virtual X display, driven by synthetic key presses.
# Usage: SdlWindowTest.sh PATH/TO/paperlantern PATH/TO/HELP.DAT PATH/TO/KeyboardGrabProbe
set -u

if [ $# -ne 3 ]; then
    echo "usage: $0 PAPERLANTERN HELP.DAT KEYBOARD-GRAB-PROBE" >&2
    exit 2
fi
program=$(realpath "$1")
helpData=$(realpath "$2")
grabProbe=$(realpath "$3")
source "$(dirname "${BASH_SOURCE[0]}")/XvfbSession.sh"
requireWindowTools
for binary in "$program" "$grabProbe"; do
    if [ ! -x "$binary" ]; then
        echo "FAIL: $binary is not an executable" >&2
        exit 1
    fi
done
if [ ! -f "$helpData" ]; then
    echo "FAIL: $helpData does not exist" >&2
    exit 1
fi

work=$(mktemp -d)
xvfbPid=""
programPid=""
cleanUp() {
    stopProcesses "$programPid" "$xvfbPid"
    rm -rf "$work"
}
trap cleanUp EXIT
trap 'exit 1' INT TERM HUP

cp "$helpData" "$work/HELP.DAT"
cd "$work" || fail "cannot enter $work"
# The organiser's files go to the work directory, never to the user's own data directory.
export PAPERLANTERN_DATA="$work"
export XDG_DATA_HOME="$work/xdg"

# Smaller than the window that PAPERLANTERN_SCALE=9 would ask for.
screenWidth=1024
screenHeight=768

startXvfb "${screenWidth}x${screenHeight}"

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

# Starts the program with the environment settings given, if any, and opens a new page of
# the note pad; $programPid and $window are set.
openNotePad() {
    rm -f "$work/Hnote.dat"
    env "$@" "$program" >"$work/program.log" 2>&1 &
    programPid=$!
    window=$(timeout 15 xdotool search --sync --name "PAPERLANTERN 9.1" 2>/dev/null | head -n 1)
    [ -n "$window" ] || fail "no window appeared for the note pad $*"
    xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
    sleep 1
    xdotool key n
    sleep 0.3
    xdotool key u
    sleep 0.3
}

# Ends the program with the signal $1, as the desktop does: with exit code 255, the page typed
# written.
endWithSignal() {
    kill -"$1" "$programPid"
    waitForExit "$programPid" 20 || fail "paperlantern did not end within 20 s after SIG$1"
    programPid=""
    [ "$exitCode" -eq 255 ] || fail "after SIG$1 the exit code is $exitCode, expected 255"
}

# 2. A line typed into the note pad is written when the desktop ends the program with SIGTERM
#    (logging out, shutting down) or SIGHUP (its terminal or session going away).
noteKeptOn() {
    local signal=$1
    openNotePad
    xdotool type --delay 50 "kept on $signal"
    sleep 0.5
    endWithSignal "$signal"
    grep -q "kept on $signal" "$work/Hnote.dat" ||
        fail "Hnote.dat does not hold the line typed before SIG$signal"
    echo "ok: the note typed before SIG$signal was written"
}
noteKeptOn TERM
noteKeptOn HUP

# 3. A character typed that code page 437 lacks takes its nearest form (o with double acute as
#    o-diaeresis, the euro sign as EUR); one without any form is refused with a beep, heard
#    through SDL's disk audio driver. $1 is typed into the note pad, $2 the bytes of the note's
#    line in hexadecimal; $3 says whether a beep sounded.
typedIntoNote() {
    rm -f "$work/sound.raw"
    openNotePad SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/sound.raw"
    xdotool type --delay 50 "$1"
    sleep 0.5
    endWithSignal TERM
    local line
    line=$(od -An -tx1 -j82 -N$((${#2} / 3 + 1)) "$work/Hnote.dat" | tr -s ' \n' ' ')
    [ "$line" = "$2 00 " ] || fail "typing '$1' stored the note line '$line', expected '$2 00 '"
    local sounded=no
    if [ -f "$work/sound.raw" ] && [ "$(tr -d '\0' <"$work/sound.raw" | wc -c)" -gt 0 ]; then
        sounded=yes
    fi
    [ "$sounded" = "$3" ] || fail "typing '$1': beep $sounded, expected $3"
    echo "ok: typing '$1' stored '$2', beep $3"
}
typedIntoNote "aőx€" " 61 94 78 45 55 52" no
typedIntoNote "a中x" " 61 78" yes

# Starts the program on the main screen (the note pad's note of the runs above removed) with
# the given environment settings, its standard error in $work/stderr.log, and gives its window
# the focus; $programPid and $window are set.
startWindow() {
    rm -f "$work/Hnote.dat"
    env "$@" "$program" >"$work/program.log" 2>"$work/stderr.log" &
    programPid=$!
    window=$(timeout 15 xdotool search --sync --name "PAPERLANTERN 9.1" 2>/dev/null | head -n 1)
    [ -n "$window" ] || fail "no window appeared with $*"
    xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
    sleep 1
}

quitWindow() {
    xdotool key Escape
    waitForExit "$programPid" 20 || fail "paperlantern did not end within 20 s after Escape"
    programPid=""
    [ "$exitCode" -eq 0 ] || fail "paperlantern ended with exit code $exitCode, expected 0"
}

# Presses F12 and waits for the line on standard error naming the screenshot; $shot is set.
takeScreenshot() {
    local before
    before=$(grep -c 'screenshot saved as ' "$work/stderr.log")
    xdotool key F12
    for _ in $(seq 100); do
        [ "$(grep -c 'screenshot saved as ' "$work/stderr.log")" -gt "$before" ] && break
        sleep 0.1
    done
    shot=$(grep 'screenshot saved as ' "$work/stderr.log" | tail -n 1 | sed 's/.*screenshot saved as //')
    [ -n "$shot" ] || fail "after F12 standard error names no screenshot"
    [ "${shot:0:1}" = / ] || fail "the screenshot's path '$shot' is not a full path"
    [ -f "$shot" ] || fail "the screenshot $shot named on standard error does not exist"
}

# The width and height of a PNG file, from its header.
pngSize() {
    local bytes
    bytes=($(od -An -tu1 -j16 -N8 "$1"))
    [ "${#bytes[@]}" -eq 8 ] || return 1
    echo "$(((bytes[0] << 24) | (bytes[1] << 16) | (bytes[2] << 8) | bytes[3]))x$(((bytes[4] << 24) | (bytes[5] << 16) | (bytes[6] << 8) | bytes[7]))"
}

# 4. A window asked larger than the screen opens at the largest 4:3 size that fits. In a window
#    the keyboard stays with the desktop; full screen (F11) takes it and gives it back.
startWindow PAPERLANTERN_SCALE=9
geometry=$(xdotool getwindowgeometry "$window" | sed -n 's/^ *Geometry: //p')
[ "$geometry" = 640x480 ] ||
    fail "with PAPERLANTERN_SCALE=9 on a ${screenWidth}x${screenHeight} screen the window is '$geometry', expected 640x480"
echo "ok: PAPERLANTERN_SCALE=9 on a ${screenWidth}x${screenHeight} screen opens a 640x480 window"
probe=$("$grabProbe")
[ "$probe" = free ] || fail "in a window the keyboard is grabbed ($probe)"
xdotool key F11
sleep 1
probe=$("$grabProbe")
[ "$probe" = grabbed ] || fail "in full screen the keyboard is not grabbed ($probe)"
xdotool key F11
sleep 1
probe=$("$grabProbe")
[ "$probe" = free ] || fail "after leaving full screen the keyboard is still grabbed ($probe)"
echo "ok: the keyboard is grabbed only in full screen"

# 5. F12 saves the screen at the 4:3 shape the window shows, names the file on standard error
#    and in the title, and the title comes back.
takeScreenshot
case "$shot" in "$work"/paperlantern-*.png) ;; *) fail "the screenshot $shot is not in $work" ;; esac
size=$(pngSize "$shot") || fail "cannot read the size of $shot"
[ "$size" = 640x480 ] || fail "the window's screenshot is $size, expected 640x480"
title=""
for _ in $(seq 50); do
    title=$(xdotool getwindowname "$window")
    [ "$title" != "PAPERLANTERN 9.1" ] && break
    sleep 0.05
done
[ "$title" = "PAPERLANTERN 9.1 - screenshot saved as $shot" ] ||
    fail "after F12 the title is '$title', expected it to name $shot"
for _ in $(seq 100); do
    title=$(xdotool getwindowname "$window")
    [ "$title" = "PAPERLANTERN 9.1" ] && break
    sleep 0.1
done
[ "$title" = "PAPERLANTERN 9.1" ] || fail "10 s after F12 the title is still '$title'"
quitWindow
echo "ok: F12 saved a 640x480 screenshot, named it on standard error and in the title"

startWindow PAPERLANTERN_SCREENSHOT_RAW=1
takeScreenshot
size=$(pngSize "$shot") || fail "cannot read the size of $shot"
[ "$size" = 640x350 ] || fail "with PAPERLANTERN_SCREENSHOT_RAW=1 the screenshot is $size, expected 640x350"
quitWindow
echo "ok: with PAPERLANTERN_SCREENSHOT_RAW=1 F12 saved the raw 640x350 screen"

# 6. Without a display the program reports a graphics error and ends with exit code 1.
output=$(env -u DISPLAY -u WAYLAND_DISPLAY timeout 20 "$program" 2>"$work/nodisplay.log")
exitCode=$?
[ "$exitCode" -eq 1 ] || fail "without a display the exit code is $exitCode, expected 1"
grep -q '^Graphics error: ' <<<"$output" ||
    fail "without a display stdout has no 'Graphics error: ' line: $(printf '%q' "$output")"
echo "ok: without a display: $(grep -m 1 '^Graphics error: ' <<<"$output")"
exit 0
