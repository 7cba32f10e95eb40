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
source "$(dirname "${BASH_SOURCE[0]}")/XvfbSession.sh"
requireWindowTools

work=$(mktemp -d)
xvfbPid=""
firstPid=""
secondPid=""
cleanUp() {
    stopProcesses "$secondPid" "$firstPid" "$xvfbPid"
    rm -rf "$work"
}
trap cleanUp EXIT
trap 'exit 1' INT TERM HUP

mkdir "$work/data"
cp "$helpData" "$work/data/HELP.DAT"
cd "$work/data" || fail "cannot enter $work/data"
# The programs' data directory is this one, and nothing reaches the user's own.
export PAPERLANTERN_DATA="$work/data" XDG_DATA_HOME="$work/xdg"

startXvfb 1280x1024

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
