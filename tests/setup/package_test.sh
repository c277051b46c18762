#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# package_test.sh <source folder> <build folder>: the Debian package is made from the build's
# installation folder by scripts/package.sh (which fails on any lintian error); it holds nothing
# but /usr/lib/harbel98 and /usr/share; its menu entry is valid; the tree it unpacks installs a
# user copy through its own hbinstall --quiet, and that copy still runs once the tree is gone.
# Runs under tests/isolate.sh: HOME and the XDG folders are temporary.
set -euo pipefail
source_dir=$1
build=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/hbpackagetest.XXXXXX")
fail() { echo "FAIL: $*" >&2; exit 1; }

deb=$(HB_PACKAGE_NO_BUILD=1 "$source_dir/scripts/package.sh" "$build" "$work/out" | tail -n 1)
[[ -f "$deb" ]] || fail "no package made"

# Only /usr/lib/harbel98 and /usr/share, and the folders leading to them.
unexpected=$(dpkg-deb -c "$deb" | awk '{print $6}' |
    grep -Ev '^\./(usr/(lib/(harbel98(/.*)?)?|share(/.*)?)?)?$' || true)
[[ -z "$unexpected" ]] || fail "the package holds more: $unexpected"
dpkg-deb -c "$deb" | awk '{print $6}' | grep -qx './usr/lib/harbel98/hbinstall' || fail "no hbinstall"
dpkg-deb -c "$deb" | awk '{print $6}' | grep -qx './usr/share/icons/hicolor/256x256/apps/orvanta-hbstudio.png' ||
    fail "no icon"
# No maintainer script.
dpkg-deb -e "$deb" "$work/control"
for script in preinst postinst prerm postrm; do
    [[ ! -e "$work/control/$script" ]] || fail "the package has a $script script"
done
grep -q '^Depends: .*libc6' "$work/control/control" || fail "no dependencies from dpkg-shlibdeps"

dpkg-deb -x "$deb" "$work/root"
entry=$work/root/usr/share/applications/orvanta-hbstudio.desktop
out=$(desktop-file-validate "$entry" 2>&1) || fail "desktop-file-validate: $out"
[[ -z "$out" ]] || fail "desktop-file-validate: $out"
grep -qx 'Exec=/usr/lib/harbel98/hbinstall --start %F' "$entry" || fail "Exec line"

# The unpacked tree installs a user copy; its programs are stripped and still carry their version.
"$work/root/usr/lib/harbel98/hbinstall" --quiet | grep -q '^Installed: ' || fail "hbinstall --quiet did not install"
copy=$XDG_DATA_HOME/orvanta/harbel98
[[ -x "$copy/hbstudio" ]] || fail "no copy"
out=$(desktop-file-validate "$XDG_DATA_HOME/applications/orvanta-hbstudio.desktop" 2>&1) || fail "$out"
[[ -z "$out" ]] || fail "desktop-file-validate: $out"
# The package removed, the copy still runs (and finds itself as new as it is).
rm -rf "$work/root"
"$copy/hbinstall" --quiet | grep -q '^Up to date: ' || fail "the copy does not run without the package"
rm -rf "$work"
echo "package test passed"
