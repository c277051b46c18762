#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs a harness once over every file of the given folders (its seeds and regressions), which is
# libFuzzer's replay of single inputs: nothing is mutated and nothing is written to the folders.
# Fails on the first crash, sanitizer report or failed property; folders that do not exist are
# skipped.
#   replay.sh <harness> <folder>...
set -eu
harness=$1
shift
list=$(mktemp "${TMPDIR:-/tmp}/replay.XXXXXX")
trap 'rm -f "$list"' EXIT
for folder in "$@"; do
    [ -d "$folder" ] && find "$folder" -type f ! -name '.*' -print
done | sort >"$list"
count=$(wc -l <"$list")
if [ "$count" -eq 0 ]; then
    echo "no inputs for $harness" >&2
    exit 1
fi
echo "replaying $count inputs through $(basename "$harness")"
# One input per argument; the names of committed inputs hold no blanks.
# shellcheck disable=SC2046
"$harness" -timeout=120 -rss_limit_mb=4096 $(cat "$list")
