#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Makes the seed corpora of the fuzzing harnesses from the peers: Info-ZIP zip, 7zz, Python's
# zipfile, bsdtar, uuencode. Every seed is small (a few KB) so that the committed corpora stay
# small; encrypted seeds use the harnesses' password "fuzz".
#   tests/fuzz/make_corpus.sh [out]      (default: tests/fuzz/corpus)
# out/<harness>/ gets the seeds of each harness; files there are replaced, others left alone.
# Seeds are deterministic except where a tool draws random bytes (AES salts).
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
out=$(realpath -m "${1:-$here/corpus}")
export TZ=UTC LC_ALL=C
work=$(mktemp -d "${TMPDIR:-/tmp}/hbcorpus.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"/{directory,extract,repair,volumeset,uudecode,settings,registry}

# The tree every archive holds: text, binary, an empty file, a folder, a link.
tree=$work/tree
mkdir -p "$tree/sub/deeper"
for i in $(seq 1 12); do echo "line $i of some text that compresses well"; done >"$tree/a.txt"
python3 -c 'import random,sys; r=random.Random(7); sys.stdout.buffer.write(bytes(r.randrange(256) for _ in range(200)))' >"$tree/b.bin"
: >"$tree/sub/empty"
echo "deeper" >"$tree/sub/deeper/c.txt"
ln -s a.txt "$tree/link"
find "$tree" -exec touch -h -d '2024-01-02 03:04:05' {} +
files=(a.txt b.bin sub/empty sub/deeper/c.txt)

in_tree() { (cd "$tree" && "$@") >/dev/null; }
zip_seed() { rm -f "$work/$1"; in_tree zip -q "$work/$1" "${@:2}"; }
sevenz_seed() { rm -f "$work/$1"; in_tree 7zz a -bd -tzip "${@:2}" "$work/$1" "${files[@]}"; }
bsdtar_seed() { rm -f "$work/$1"; in_tree bsdtar --format zip "${@:2}" -cf "$work/$1" "${files[@]}" link; }

# Info-ZIP: deflate with folders and a link, stored, ZipCrypto, streamed (data descriptors),
# Zip64 records, a comment.
zip_seed zip-deflate.zip -r -y . -x b.bin
zip_seed zip-store.zip -0 -r -y .
zip_seed zip-zipcrypto.zip -P fuzz "${files[@]}"
(cd "$tree" && cat a.txt | zip -q - - >"$work/zip-stream.zip")
zip_seed zip-zip64.zip -fz a.txt sub/empty
rm -f "$work/zip-comment.zip"
(cd "$tree" && echo "a comment" | zip -q -z "$work/zip-comment.zip" a.txt)
# 7-Zip: the methods Info-ZIP does not write, and AES.
sevenz_seed 7z-deflate64.zip -mm=Deflate64
sevenz_seed 7z-bzip2.zip -mm=BZip2
sevenz_seed 7z-lzma.zip -mm=LZMA
sevenz_seed 7z-ppmd.zip -mm=PPMd
sevenz_seed 7z-aes256.zip -mm=Deflate -mem=AES256 -pfuzz
# bsdtar: its own layout (data descriptors, its extra fields) and both encryptions.
bsdtar_seed bsdtar-deflate.zip
bsdtar_seed bsdtar-aes128.zip --options zip:encryption=aes128 --passphrase fuzz
bsdtar_seed bsdtar-zipcrypto.zip --options zip:encryption=zipcrypt --passphrase fuzz

# Python: zipfile's LZMA, and raw entries for xz (95) and zstd (93), which zipfile
# does not write; a UTF-8 name and the Unicode Path field; an archive behind a program.
python3 - "$tree" "$work" <<'PY'
import lzma, struct, subprocess, sys, zipfile, zlib
tree, work = sys.argv[1], sys.argv[2]
data = open(f"{tree}/a.txt", "rb").read()
when = (2024, 1, 2, 3, 4, 6)

def info(name):
    i = zipfile.ZipInfo(name, when)
    i.external_attr = 0o100644 << 16
    i.create_system = 3
    return i

with zipfile.ZipFile(f"{work}/py-lzma.zip", "w", zipfile.ZIP_LZMA) as z:
    z.writestr(info("a.txt"), data)
    z.writestr(info("sub/"), b"")

def raw_zip(entries, comment=b""):
    """entries: (name bytes, method, flags, payload, plain, extra)"""
    body, central = b"", b""
    for name, method, flags, payload, plain, extra in entries:
        crc = zlib.crc32(plain)
        local = struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, flags, method, 0x1862, 0x5822, crc,
                            len(payload), len(plain), len(name), len(extra))
        central += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 0x031E, 20, flags, method,
                               0x1862, 0x5822, crc, len(payload), len(plain), len(name),
                               len(extra), 0, 0, 0, 0o100644 << 16, len(body)) + name + extra
        body += local + name + extra + payload
    end = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, len(entries), len(entries), len(central),
                      len(body), len(comment))
    return body + central + end + comment

xz = lzma.compress(data, format=lzma.FORMAT_XZ)
zstd = subprocess.run(["zstd", "-q", "-c", "-19"], input=data, capture_output=True, check=True).stdout
open(f"{work}/py-xz.zip", "wb").write(raw_zip([(b"a.txt", 95, 0, xz, data, b"")]))
open(f"{work}/py-zstd.zip", "wb").write(raw_zip([(b"a.txt", 93, 0, zstd, data, b"")]))
utf8 = "dossier/résumé ☃.txt".encode()
cp437 = "caf\u00e9.txt".encode("cp437")
upath = struct.pack("<HHBI", 0x7075, 5 + len(utf8), 1, zlib.crc32(cp437)) + utf8
open(f"{work}/py-names.zip", "wb").write(raw_zip([
    (utf8, 0, 0x800, b"x", b"x", b""),
    (cp437, 0, 0, b"y", b"y", upath),
    (b"..\\..\\up.txt", 0, 0, b"z", b"z", b""),
], b"a comment"))
# A self-extractor: a program in front, offsets not adjusted.
z = open(f"{work}/zip-deflate.zip", "rb").read()
open(f"{work}/prefixed.zip", "wb").write(b"\x7fELF" + bytes(60) + z)
PY

# Damaged archives for repair: cut, garbage between entries, directory zeroed, no directory.
python3 - "$work" <<'PY'
import sys
work = sys.argv[1]
z = open(f"{work}/zip-store.zip", "rb").read()
cd = z.find(b"PK\x01\x02")
second = z.find(b"PK\x03\x04", 4)
open(f"{work}/cut.zip", "wb").write(z[: len(z) * 7 // 10])
open(f"{work}/garbage-between.zip", "wb").write(z[:second] + b"\xAA" * 100 + z[second:])
open(f"{work}/directory-zeroed.zip", "wb").write(z[:cd] + bytes(len(z) - cd - 22) + z[-22:])
d = open(f"{work}/bsdtar-deflate.zip", "rb").read()
open(f"{work}/no-directory.zip", "wb").write(d[: d.find(b"PK\x01\x02")])
PY

: >"$work/empty.zip"
cp "$work"/{zip-deflate,zip-store,zip-zipcrypto,zip-stream,zip-zip64,7z-deflate64,7z-bzip2,7z-lzma,7z-ppmd,7z-aes256,bsdtar-aes128,bsdtar-zipcrypto,py-lzma,py-xz,py-zstd,py-names}.zip "$out/extract/"
cp "$work"/{zip-deflate,zip-zip64,zip-comment,bsdtar-deflate,py-names,prefixed,empty}.zip "$out/directory/"
cp "$work"/{zip-stream,bsdtar-deflate,7z-aes256,cut,garbage-between,directory-zeroed,no-directory,prefixed}.zip "$out/repair/"

# Volume sets from zip -s: a stored 66 KB file makes two parts, a 140 KB one three. The harness
# takes the parts one after another, each ended by its marker.
# (numbered text lines: the parts are stored, so their size is kept, yet git packs them small)
seq -f 'line %06g of a file spread over the parts of a volume set' 1 2500 >"$work/lines.txt"
head -c 140000 "$work/lines.txt" >"$work/large.bin"
head -c 66000 "$work/large.bin" >"$work/medium.bin"
for set in medium large; do
  rm -f "$work/$set".z* "$work/$set.zip"
  zip -q -0 -j -s 64k "$work/$set.zip" "$work/$set.bin" "$tree/a.txt"
  parts=("$work/$set".z[0-9]* "$work/$set.zip")
  for part in "${parts[@]:0:${#parts[@]}-1}"; do cat "$part"; printf '\nHBPART\n'; done \
    >"$out/volumeset/zip-split-$set.bin"
  cat "$work/$set.zip" >>"$out/volumeset/zip-split-$set.bin"
done

# UU and XX text: uuencode (sharutils) with a header before "begin", and XX text with a table
# and with a charmap line written here.
{ echo "Subject: a file"; echo; uuencode b.bin <"$tree/b.bin"; } >"$out/uudecode/uuencode.uue"
uuencode -m sub/c.txt <"$tree/sub/deeper/c.txt" >"$out/uudecode/base64.uue"
python3 - "$tree" "$out/uudecode" <<'PY'
import binascii, sys
tree, dest = sys.argv[1], sys.argv[2]
data = open(f"{tree}/b.bin", "rb").read()[:90]
uu = "`!\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_"
xx = "+-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
def lines(m):
    out = []
    for i in range(0, len(data), 45):
        line = binascii.b2a_uu(data[i:i + 45]).decode().rstrip("\n")
        out.append("".join(m[(ord(c) - 32) & 63] for c in line))
    return out
xx_text = ["table", xx[:32], xx[32:], "begin 644 xx.bin"] + lines(xx) + [xx[0], "end", ""]
open(f"{dest}/xx-table.xxe", "w").write("\n".join(xx_text))
rev = xx[::-1]
cm_text = ["charmap " + rev, "begin 600 folder/cm.bin"] + lines(rev) + [rev[0], "end", ""]
open(f"{dest}/charmap.uue", "w", newline="\r\n").write("\n".join(cm_text))
PY

# Settings files in both layouts (CR LF), and one whose integers are spread over blank lines.
printf '%s\r\n' 4 5 3 secret .ZIP\;.CAB FALSE TRUE TRUE FALSE FALSE FALSE TRUE 0 TRUE TRUE /tmp/log.txt \
    >"$out/settings/compression.hbs"
printf '%s\r\n' 1 2 TRUE 3 '' TRUE FALSE '$' '' >"$out/settings/decompression.hbs"
printf '%s\r\n' '' '  -7 rest' '' 12 '+3' x TRUE >"$out/settings/spread.hbs"

# Registry hives: the export layout, escapes, a default value, keys repeated in other case,
# lines that are not values.
cat >"$out/registry/hive.reg" <<'REG'
Windows Registry Editor Version 5.00

[HKEY_LOCAL_MACHINE\SOFTWARE\Orvanta\Harbel 98]
"RootDir"="/opt/harbel/"
@="default value"
"Quote"="a \"quoted\" \\ text"

[HKEY_LOCAL_MACHINE\SOFTWARE\Orvanta\Harbel 98\Settings]
"Count"=dword:00000001
; a comment
"Name"="x"
[hkey_local_machine\software\ORVANTA]
"Other"="y"
REG
printf '%s\r\n' 'Windows Registry Editor Version 5.00' '' '[HKEY_LOCAL_MACHINE]' '@="root"' \
    '[HKEY_LOCAL_MACHINE\a\b\c]' '"v"="1"' '"v"="2"' 'garbage' '[no end' >"$out/registry/crlf.reg"
echo "corpora written to $out"
