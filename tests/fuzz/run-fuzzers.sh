#!/bin/bash
# Runs each fuzzing target for SECONDS over a fresh copy of its seed corpus, all targets at
# once, then prints per target the executions and the findings with what the sanitizer said
# about each. Exits 1 when any target found something.
#
#     tests/fuzz/run-fuzzers.sh BUILD_DIR SECONDS TARGET...
#
# Each target works in BUILD_DIR/fuzz-runs/TARGET/: corpus/ (the seeds and what fuzzing
# added), findings/ (crash-, leak-, timeout- and oom- files) and fuzz.log.
set -euo pipefail

build=$1
seconds=$2
shift 2
here=$(cd "$(dirname "$0")" && pwd)

pids=()
for target in "$@"; do
    work="$build/fuzz-runs/$target"
    rm -rf "$work"
    mkdir -p "$work/corpus" "$work/findings"
    cp -R "$here/corpus/$target/." "$work/corpus/"
    options=(-max_total_time="$seconds" -timeout=10 -artifact_prefix="$work/findings/"
             -fork=1 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1)
    if [ -f "$here/$target.dict" ]; then options+=(-dict="$here/$target.dict"); fi
    # The organiser works in temporary directories of its own; the log takes both streams.
    "$build/tests/fuzz/${target}Fuzz" "${options[@]}" "$work/corpus" >"$work/fuzz.log" 2>&1 &
    pids+=($!)
done
for pid in "${pids[@]}"; do wait "$pid" || true; done

found=0
echo
for target in "$@"; do
    work="$build/fuzz-runs/$target"
    executions=$(grep -o '^#[0-9]*' "$work/fuzz.log" | tail -1 | tr -d '#')
    findings=$(find "$work/findings" -type f | sort)
    count=$(printf '%s' "$findings" | grep -c . || true)
    printf '%-10s %10s executions, %d findings\n' "$target" "${executions:-0}" "$count"
    [ "$count" -eq 0 ] && continue
    found=1
    # What the sanitizer says about each finding, run again alone; each report once.
    for file in $findings; do
        summary=$("$build/tests/fuzz/${target}Fuzz" -timeout=10 "$file" 2>&1 |
            grep -m1 -E '^SUMMARY:|ERROR: libFuzzer' || true)
        printf '%s\t%s\n' "${summary:-no report when run again}" "$file"
    done | sort | awk -F '\t' '!($1 in first) { first[$1] = $2; order[++n] = $1 } { count[$1]++ }
        END { for (i = 1; i <= n; i++)
                  printf "    %s (%d inputs)\n        e.g. %s\n", order[i], count[order[i]], first[order[i]] }'
done
exit "$found"
