#!/bin/sh
# Removes every file `make install` installed, as listed in LIST (one path a line, the
# DESTDIR included), then our own directories that are left empty, then LIST itself. Shared
# directories such as share/applications stay.
set -e
list="$1"
if [ ! -f "$list" ]; then
    echo "Nothing to uninstall: $list is missing (make install writes it)." >&2
    exit 1
fi
while IFS= read -r file || [ -n "$file" ]; do
    [ -n "$file" ] || continue
    if [ -e "$file" ] || [ -L "$file" ]; then
        rm -f "$file"
        echo "Removed $file"
    fi
    dir=$(dirname "$file")
    if [ "$(basename "$dir")" = paperlantern ] && [ -d "$dir" ]; then
        rmdir "$dir" 2>/dev/null && echo "Removed $dir/" || true
    fi
done < "$list"
rm -f "$list"
