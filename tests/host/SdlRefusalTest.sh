#!/usr/bin/env bash
# A second window program on the directory of a running one: it shows why in a message box,
# and ends with the status of a directory in use once the box is dismissed.
# Usage: SdlRefusalTest.sh PATH/TO/paperlantern PATH/TO/HELP.DAT
set -u

if [ $# -ne 2 ]; then
    echo "usage: $0 PAPERLANTERN HELP.DAT" >&2
    exit 2
fi
program=$(realpath "$1")
helpData=$(realpath "$2")
inUse=75
for tool in Xvfb xdotool; do
    if ! command -v "$tool" >/dev/null; then
        echo "FAIL: $tool is not installed" >&2
        exit 1
    fi
done

work=$(mktemp -d)
xvfbPid=""
firstPid=""
secondPid=""
cleanUp() {
    for pid in "$secondPid" "$firstPid" "$xvfbPid"; do
        if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
            kill "$pid" 2>/dev/null
            wait "$pid" 2>/dev/null
        fi
    done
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

mkdir "$work/data"
cp "$helpData" "$work/data/HELP.DAT"
cd "$work/data" || fail "cannot enter $work/data"
# The programs' data directory is this one, and nothing reaches the user's own.
export PAPERLANTERN_DATA="$work/data" XDG_DATA_HOME="$work/xdg"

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

"$program" >"$work/first.log" 2>&1 &
firstPid=$!
window=$(timeout 15 xdotool search --sync --name "PAPERLANTERN 9.1" 2>/dev/null | head -n 1)
[ -n "$window" ] || fail "the first program opened no window"

"$program" >"$work/second.log" 2>&1 &
secondPid=$!
# The box's title is a UTF-8 property, which xdotool's name search does not read: each
# window's name is asked for instead.
findBox() {
    local id
    for id in $(xdotool search --onlyvisible --class "" 2>/dev/null); do
        if [ "$(xdotool getwindowname "$id" 2>/dev/null)" = "PaperLantern: data directory in use" ]; then
            echo "$id"
            return
        fi
    done
}
box=""
for _ in $(seq 150); do
    box=$(findBox)
    [ -n "$box" ] && break
    sleep 0.1
done
[ -n "$box" ] || fail "the second program showed no message box"
line="paperlantern: another organiser is using $(pwd -P)"
[ "$(cat "$work/second.log")" = "$line" ] ||
    fail "the second program wrote '$(cat "$work/second.log")', expected '$line'"
kill -0 "$secondPid" 2>/dev/null || fail "the second program ended before its box was dismissed"
xdotool windowfocus --sync "$box" 2>/dev/null || xdotool windowfocus "$box"
xdotool key Return
waitForExit "$secondPid" 20 || fail "the box did not go with Return"
secondPid=""
[ "$exitCode" -eq "$inUse" ] || fail "the second program ended with $exitCode, expected $inUse"
echo "ok: the second program showed the box and ended with $inUse"

kill -0 "$firstPid" 2>/dev/null || fail "the first program ended"
{
    kill -KILL "$firstPid"
    wait "$firstPid"
} 2>/dev/null # the shell's note of the kill
firstPid=""
"$program" >"$work/third.log" 2>&1 &
thirdPid=$!
firstPid=$thirdPid
window=$(timeout 15 xdotool search --sync --name "PAPERLANTERN 9.1" 2>/dev/null | head -n 1)
[ -n "$window" ] || fail "after the first was killed, the next program opened no window"
echo "ok: after SIGKILL the next program starts"
