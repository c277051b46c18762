#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs one test program with HOME, TMPDIR and the XDG folders in a fresh temporary folder, on the
# offscreen platform, in the C locale; the folder is removed afterwards.
set -u
base=$(mktemp -d "${TMPDIR:-/tmp}/hbtest.XXXXXX") || exit 1
chmod 0755 "$base"
mkdir -p "$base/home" "$base/tmp" "$base/config" "$base/data" "$base/cache" "$base/runtime"
chmod 0700 "$base/runtime"
export HOME="$base/home" TMPDIR="$base/tmp" XDG_CONFIG_HOME="$base/config" \
       XDG_DATA_HOME="$base/data" XDG_CACHE_HOME="$base/cache" XDG_RUNTIME_DIR="$base/runtime" \
       QT_QPA_PLATFORM=offscreen LC_ALL=C
unset HB_MESSAGEBOX_LOG HB_MESSAGEBOX_ANSWERS DISPLAY WAYLAND_DISPLAY
# Sanitizer builds: what system libraries keep for the life of the process is not a leak of ours.
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$(dirname "$0")/lsan.supp:print_suppressions=0}"
"$@"
rc=$?
chmod -R u+w "$base" 2>/dev/null
rm -rf "$base"
exit $rc
