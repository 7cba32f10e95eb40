# Sourced by the real-window tests: the checks they share and a private virtual X display.
# The sourcing script sets $work, its temporary directory, before calling any of these.

# Ends the test unless Xvfb and xdotool are there.
requireWindowTools() {
    local tool
    for tool in Xvfb xdotool; do
        if ! command -v "$tool" >/dev/null; then
            echo "FAIL: $tool is not installed" >&2
            exit 1
        fi
    done
}

# Ends each process still running, and waits for it.
stopProcesses() {
    local pid
    for pid in "$@"; do
        if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
            kill "$pid" 2>/dev/null
            wait "$pid" 2>/dev/null
        fi
    done
}

# Fails the test, showing the end of every log of $work.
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

# Starts Xvfb with a screen of $1 (WIDTHxHEIGHT) on a display number it picks itself and
# writes to the given descriptor; leaves its pid in $xvfbPid and exports DISPLAY.
startXvfb() {
    local display=""
    exec 3<> "$work/displayfd"
    Xvfb -displayfd 3 -screen 0 "$1x24" -nolisten tcp >"$work/xvfb.log" 2>&1 &
    xvfbPid=$!
    for _ in $(seq 100); do
        display=$(head -n 1 "$work/displayfd" 2>/dev/null)
        [ -n "$display" ] && break
        kill -0 "$xvfbPid" 2>/dev/null || fail "Xvfb did not start"
        sleep 0.1
    done
    exec 3>&-
    [ -n "$display" ] || fail "Xvfb gave no display number"
    export DISPLAY=":$display"
}
