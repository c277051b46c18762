#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# scripts/package.sh [build folder] [output folder]
#
# Makes the Debian package harbel98 from the installation folder a build made (the build folder
# defaults to ./build; HB_PACKAGE_NO_BUILD=1 leaves the build out), with CPack, and checks it
# with lintian (no error allowed). The package holds:
#   /usr/lib/harbel98/                  the installation tree, read-only, programs and libraries
#                                       stripped (each user's copy is made by its hbinstall)
#   /usr/share/applications/            the menu entry, which runs hbinstall --start
#   /usr/share/icons/hicolor/           the Studio's icon
#   /usr/share/doc/harbel98/            copyright and changelog
# No maintainer script: nothing touches a home folder. Prints the package's path last.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
out=${2:-$build/package}
root=$build/Harbel98

if [[ -z "${HB_PACKAGE_NO_BUILD:-}" ]]; then
    cmake --build "$build" -j2
fi
[[ -x "$root/hbinstall" && -x "$root/hbstudio" ]] || { echo "package.sh: no installation folder in $build" >&2; exit 1; }

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
arch=$(dpkg --print-architecture)
work=$(mktemp -d "${TMPDIR:-/tmp}/hbpackage.XXXXXX")
trap 'rm -rf "$work"' EXIT
stage=$work/stage
lib=$stage/usr/lib/harbel98

install -d "$lib" "$stage/usr/share/applications" "$stage/usr/share/doc/harbel98"
cp -R --no-preserve=ownership "$root/." "$lib/"
# Modes as a package has them: folders and programs 0755, everything else 0644.
find "$stage" -type d -exec chmod 0755 {} +
find "$lib" -type f -exec chmod 0644 {} +
# Programs and libraries stripped; their run paths keep only the $ORIGIN entries (the build adds
# its own folder, which means nothing on another machine).
while IFS= read -r -d '' f; do
    kind=$(file -b "$f")
    case "$kind" in
    ELF*) ;;
    *) continue ;;
    esac
    strip --strip-unneeded --remove-section=.comment "$f"
    case "$kind" in
    *executable*) chmod 0755 "$f" ;;
    esac
    runpath=$(readelf -d "$f" | sed -n 's/.*Library runpath: \[\(.*\)\]/\1/p')
    if [[ -n "$runpath" ]]; then
        keep=$(tr ':' '\n' <<< "$runpath" | grep '^\$ORIGIN' | paste -sd: -)
        cmake -DFILE="$f" -DRUNPATH="$keep" -P "$here/scripts/package/setrunpath.cmake" > /dev/null
    fi
done < <(find "$lib" -type f -print0)

install -m 0644 "$here/scripts/package/orvanta-hbstudio.desktop" "$stage/usr/share/applications/"
for icon in "$root"/icons/*/orvanta-hbstudio.png; do
    size=$(basename "$(dirname "$icon")")
    install -D -m 0644 "$icon" "$stage/usr/share/icons/hicolor/$size/apps/orvanta-hbstudio.png"
done
install -m 0644 "$here/scripts/package/copyright" "$stage/usr/share/doc/harbel98/"
install -D -m 0644 "$here/scripts/package/lintian-overrides" "$stage/usr/share/lintian/overrides/harbel98"
sed "s/@VERSION@/$version/" "$here/scripts/package/changelog.in" | gzip -9n > "$stage/usr/share/doc/harbel98/changelog.Debian.gz"
chmod 0644 "$stage/usr/share/doc/harbel98/changelog.Debian.gz"

mkdir -p "$out"
sed -e "s|@VERSION@|$version|g" -e "s|@ARCH@|$arch|g" -e "s|@STAGE@|$stage|g" -e "s|@OUT@|$work/cpack|g" \
    "$here/scripts/package/cpack.cmake.in" > "$work/CPackConfig.cmake"
(cd "$work" && cpack --config "$work/CPackConfig.cmake" > "$work/cpack.log") || { cat "$work/cpack.log" >&2; exit 1; }
deb=$(find "$work/cpack" -maxdepth 1 -name '*.deb' | head -n 1)
[[ -n "$deb" ]] || { echo "package.sh: cpack made no package" >&2; cat "$work/cpack.log" >&2; exit 1; }
# CPack adds postinst and postrm scripts calling ldconfig for any library below /usr/lib; the
# libraries here are private (found through $ORIGIN, never through the loader's cache), so the
# package is repacked without them: it has no maintainer script at all.
dpkg-deb -R "$deb" "$work/raw"
rm -f "$work/raw/DEBIAN/postinst" "$work/raw/DEBIAN/postrm"
dpkg-deb --root-owner-group -Zxz --build "$work/raw" "$out/$(basename "$deb")" > /dev/null
deb=$out/$(basename "$deb")

lintian --fail-on error --tag-display-limit 0 "$deb" >&2
echo "$deb"
