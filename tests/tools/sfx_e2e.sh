#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Self-extracting packages end to end, from a shell, on a copy of the installation folder (run
# through tests/isolate.sh: HOME, TMPDIR and the XDG folders are fresh):
#   sfx_e2e.sh INSTALLATION PKCMD STUDIODRIVE
# A package built by pkcmd unpacks under "env -i" into exactly its tree, every zip reader opens
# it, the extractor and hbstubrun are fully static, a signed package names its signer and one
# changed byte makes it refuse with nothing written, a setup package runs its script and leaves
# nothing behind, and the wizard alone ("$EXE$") builds a package and leaves the zip unchanged.
set -eu
install_src=$1 pkcmd=$2 studiodrive=$3
work=$(mktemp -d "$TMPDIR/sfx.XXXXXX")
cp -rL "$install_src" "$work/Harbel98"
root="$work/Harbel98"
# pkcmd loads the factory of the copy (and so its extractor).
export LD_LIBRARY_PATH="$root"
fail() { echo "FAILED: $*" >&2; exit 1; }

cd "$work"
mkdir -p src/sub "src/with blank"
echo "hello" > src/a.txt
head -c 100000 /dev/urandom > src/sub/random.bin
printf '#!/bin/sh\necho tool\n' > src/sub/tool.sh
chmod 750 src/sub/tool.sh
echo "quoted \"name\"" > "src/with blank/it's.txt"
ln -s a.txt src/link
(cd src && zip -qry ../d.zip .)

# A standard package, unpacked without any environment.
"$pkcmd" build standard d.zip d.pkg | grep -q '^rc 0 ' || fail "pkcmd build standard"
o="$work/out"
env -i ./d.pkg --target "$o" --yes > /dev/null || fail "env -i ./d.pkg"
diff -r src "$o" || fail "the unpacked tree differs"
[ "$(stat -c %a "$o/sub/tool.sh")" = 750 ] || fail "mode of tool.sh"
unzip -tq d.pkg > /dev/null || fail "unzip -t"
7zz t d.pkg > /dev/null || fail "7zz t"
# Sanitizer builds link these two the ordinary way (their run-time libraries are shared).
for program in "$root/hbsfx" "$root/hbstubrun"; do
    [ -n "${HB_SANITIZED:-}" ] && break
    file "$program" | grep -Eq 'static-pie linked|statically linked' || fail "file: $program"
    if ldd "$program" 2>&1 | grep -q '=>'; then fail "ldd finds a library for $program"; fi
done

# A signed package names its signer; one changed byte is refused and nothing is written.
openssl req -x509 -newkey rsa:2048 -nodes -keyout key.pem -out cert.pem -days 30 \
    -subj "/CN=Shell Signer" 2> /dev/null
"$pkcmd" build standard d.zip s.pkg --cert=cert.pem --key=key.pem --Info="from the shell" |
    grep -q '^rc 0 ' || fail "pkcmd build signed"
o2="$work/out2"
HB_MESSAGEBOX_LOG=l ./s.pkg --target "$o2" --yes > /dev/null || fail "signed package"
grep -q 'Signed by: Shell Signer' l || fail "the signer's name is not shown"
diff -r src "$o2" || fail "the signed package's tree differs"
size=$(stat -c %s s.pkg)
printf '\x55' | dd of=s.pkg bs=1 seek=$((size / 2)) conv=notrunc status=none
o3="$work/out3"
set +e
HB_MESSAGEBOX_LOG=l2 ./s.pkg --target "$o3" --yes > /dev/null 2>&1
rc=$?
set -e
[ "$rc" = 1 ] || fail "a changed package gave $rc"
[ ! -e "$o3" ] || [ -z "$(ls -A "$o3")" ] || fail "a changed package wrote files"
grep -q 'Shell Signer' l2 || fail "the refusal does not name the signer"

# A setup package whose program is a script: it runs in a private folder, which goes.
mkdir setupsrc
printf '#!/bin/sh\necho "ran in $(pwd) with $*" > "%s/setup-ran.txt"\n' "$work" > setupsrc/install.sh
(cd setupsrc && zip -q ../setup.zip install.sh)
"$pkcmd" build setup setup.zip setup.pkg --sExec=install.sh --cParam='--mode quick' --wClass= |
    grep -q '^rc 0 ' || fail "pkcmd build setup"
mkdir tmp2
TMPDIR="$work/tmp2" ./setup.pkg --yes > /dev/null || fail "the setup package"
grep -q 'with --mode quick' setup-ran.txt || fail "the setup program did not run"
[ -z "$(ls -A tmp2)" ] || fail "the setup package left $(ls -A tmp2)"

# The wizard alone: Next to the End page builds the package; the zip stays as it was.
cp d.zip e.zip
cp e.zip e.before
"$studiodrive" --folder "$root" 'click TxWizard/Next' 'click TxWizard/Next' 'click TxWizard/Next' \
    'click TxWizard/Next' --args '$EXE$' "$work/e.zip" | grep -q '^step 8 End' ||
    fail "the wizard did not reach the End page"
[ -x e.EXE ] || fail "the wizard made no package"
cmp e.zip e.before || fail "the zip changed"
unzip -tq e.EXE > /dev/null || fail "the wizard's package does not test"

echo "1 passed, 0 failed"
