#!/usr/bin/env bash
# Neither program lists libcups among the libraries it needs at start.
# Usage: NoLibcupsLinked.sh PROGRAM...
set -u
status=0
for program in "$@"; do
    needed=$(readelf -d "$program" | grep '(NEEDED)') || {
        echo "FAIL: readelf lists no needed libraries of $program" >&2
        exit 1
    }
    grep -q 'libc\.so' <<<"$needed" || {
        echo "FAIL: readelf shows no libc among the needs of $program" >&2
        exit 1
    }
    if grep -q 'libcups' <<<"$needed"; then
        echo "FAIL: $program links libcups:" >&2
        grep 'libcups' <<<"$needed" >&2
        status=1
    else
        echo "ok: $(basename "$program") does not link libcups"
    fi
done
exit $status
