#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The two set-up commands of the README:
#   scripts/dev.sh studio       install what is missing, build, start the Studio
#   scripts/dev.sh test [all]   install what is missing, build, run every test
#                               ("all" also runs the slow tests, label "slow"), then build the
#                               fuzzing harnesses with clang and the sanitizers in build-fuzz and
#                               replay their seeds and regressions (ctest label "fuzz")
# Both are idempotent: packages already there are not installed again, and the build folder is
# reused, so a second run without changes takes seconds.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$here"
build=${HB_BUILD_DIR:-$here/build}
fuzz_build=${HB_FUZZ_BUILD_DIR:-$here/build-fuzz}
mode=${1:-}

install_packages() {
    local missing=() pkg
    while read -r pkg; do
        [[ -z "$pkg" || "$pkg" == \#* ]] && continue
        dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' ||
            missing+=("$pkg")
    done < scripts/packages.txt
    ((${#missing[@]} == 0)) && return 0
    echo "Installing: ${missing[*]}"
    local sudo=()
    if [[ $(id -u) -ne 0 ]]; then sudo=(sudo); fi
    "${sudo[@]}" apt-get update
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends \
        "${missing[@]}" </dev/null
}

build_all() {
    if [[ ! -f "$build/build.ninja" ]]; then
        cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
    fi
    cmake --build "$build" -j "$(nproc)"
}

# The harnesses and only the libraries they link (the preset "fuzz" of CMakePresets.json).
build_fuzz() {
    if [[ ! -f "$fuzz_build/build.ninja" ]]; then
        cmake --preset fuzz -B "$fuzz_build"
    fi
    cmake --build "$fuzz_build" -j "$(nproc)" --target hb_fuzzers
}

case "$mode" in
studio)
    install_packages
    build_all
    root="$build/Harbel98"
    # Until the Studio exists, start the first program of the system that does.
    for program in hbstudio hbquickpack ExecutableEngine/hbpackcfg hbnotepad; do
        if [[ -x "$root/$program" ]]; then
            exec "$root/$program" "${@:2}"
        fi
    done
    echo "no program to start in $root" >&2
    exit 1
    ;;
test)
    install_packages
    build_all
    labels=(-LE slow)
    [[ "${2:-}" == all ]] && labels=()
    ctest --test-dir "$build" --output-on-failure -j 2 "${labels[@]}"
    build_fuzz
    ctest --test-dir "$fuzz_build" --output-on-failure -j 2 -L fuzz
    ;;
*)
    echo "usage: scripts/dev.sh studio | test [all]" >&2
    exit 2
    ;;
esac
