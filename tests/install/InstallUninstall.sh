#!/bin/bash
# Installs the build into a temporary DESTDIR and prefix through the Makefile, checks that
# every file a desktop and a user expect is there, uninstalls, and checks that nothing of
# ours is left while a file of another program in the same directories stays.
# Usage: InstallUninstall.sh SOURCE_DIR BINARY_DIR APP_ID
set -u
source_dir=$1
binary_dir=$2
app_id=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
dest="$work/dest"
prefix=/opt/paperlantern-test
list="$work/installed.txt"
root="$dest$prefix"
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

expected=(
    bin/paperlantern
    bin/paperlantern-headless
    bin/paperlantern-data
    libexec/paperlantern/paperlantern-ical.so
    libexec/paperlantern/paperlantern-notify.so
    share/paperlantern/HELP.DAT
    "share/applications/$app_id.desktop"
    "share/metainfo/$app_id.metainfo.xml"
    share/man/man1/paperlantern.1
    share/man/man1/paperlantern-headless.1
    share/man/man1/paperlantern-data.1
    share/doc/paperlantern/LICENSE
    share/doc/paperlantern/CREDITS
    lib/systemd/user/paperlantern-notify.service
    "etc/xdg/autostart/$app_id.Notify.desktop"
)
for size in 16 24 32 48 64 128 256; do
    expected+=("share/icons/hicolor/${size}x${size}/apps/$app_id.png")
done

# Another program's launcher in the same directory, which uninstalling must leave alone.
mkdir -p "$root/share/applications"
echo "[Desktop Entry]" > "$root/share/applications/other.desktop"

if ! make -s -C "$source_dir" install-built BUILD="$binary_dir" PREFIX="$prefix" DESTDIR="$dest" \
        INSTALLED_LIST="$list" >"$work/install.log" 2>&1; then
    cat "$work/install.log"
    fail "make install-built failed"
fi
for file in "${expected[@]}"; do
    [ -s "$root/$file" ] || fail "not installed: $file"
done
for program in paperlantern paperlantern-headless paperlantern-data; do
    [ -x "$root/bin/$program" ] || fail "not executable: bin/$program"
done
# Each icon is a PNG of its size.
for size in 16 24 32 48 64 128 256; do
    icon="$root/share/icons/hicolor/${size}x${size}/apps/$app_id.png"
    [ -f "$icon" ] || continue
    header=$(od -An -tx1 -j12 -N12 "$icon" | tr -d ' \n')
    printf -v want '49484452%08x%08x' "$size" "$size"
    [ "$header" = "$want" ] || fail "icon ${size}x${size} is not a ${size}x${size} PNG ($header)"
done
installed=$(cd "$root" && find . -type f ! -name other.desktop | sed 's|^\./||' | sort)
wanted=$(printf '%s\n' "${expected[@]}" | sort)
[ "$installed" = "$wanted" ] || fail "installed files differ from the expected ones:
$(diff <(echo "$wanted") <(echo "$installed"))"

if ! make -s -C "$source_dir" uninstall INSTALLED_LIST="$list" >"$work/uninstall.log" 2>&1; then
    cat "$work/uninstall.log"
    fail "make uninstall failed"
fi
left=$(cd "$root" && find . -type f ! -name other.desktop)
[ -z "$left" ] || fail "left after uninstall: $left"
ours=$(cd "$root" && find . -name paperlantern)
[ -z "$ours" ] || fail "directories left after uninstall: $ours"
[ -f "$root/share/applications/other.desktop" ] || fail "uninstall removed another program's file"
[ ! -e "$list" ] || fail "the list of installed files is still there"
# A second uninstall has nothing to remove and says so.
if make -s -C "$source_dir" uninstall INSTALLED_LIST="$list" >/dev/null 2>&1; then
    fail "a second uninstall succeeded"
fi

[ "$failures" = 0 ] && echo "installed ${#expected[@]} files and removed them all"
exit $((failures > 0))
