#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Writing a volume set over simulated 1,474,560-byte media against one ordinary zip.

One run copies 100 MB of the benchmark corpus (files of /usr/include, then /usr/share/doc, in
path order) into a work folder and compresses it at factor 5:
  - with zipcmd as one ordinary zip;
  - with zipcmd over simulated media (HB_SIMULATED_MEDIA=<folder>:1474560, every next-medium
    question answered OK);
  - with zip -s 1440k -5 (Info-ZIP's split archive, in one folder), and zip -r -5 as one file.
It prints wall time, volumes and the fill of each volume, and the ratio spanning / one file the
writer is held to (at most 1.2). Last it checks the set in one folder as a.z01 ... a.zip with
7zz t, zip -s 0 followed by unzip -t, and zipcmd's own extraction compared with the corpus.

    bench/span_bench.py --zipcmd <path of zipcmd> [--work DIR] [--repeat N] [--megabytes N]
    (or: cmake --build build --target bench_span)
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

MEDIUM = 1474560


def build_corpus(target, limit):
    total = 0
    for root in ("/usr/include", "/usr/share/doc"):
        for folder, dirs, files in os.walk(root):
            dirs.sort()
            for name in sorted(files):
                src = os.path.join(folder, name)
                if os.path.islink(src) or not os.path.isfile(src):
                    continue
                size = os.path.getsize(src)
                if total + size > limit:
                    continue
                dst = os.path.join(target, os.path.relpath(src, "/usr"))
                os.makedirs(os.path.dirname(dst), exist_ok=True)
                shutil.copyfile(src, dst)
                total += size
                if total >= limit * 0.999:
                    return total
    return total


def timed(command, env=None, cwd=None):
    start = time.monotonic()
    proc = subprocess.run(command, env=env, cwd=cwd, stdout=subprocess.DEVNULL,
                          stderr=subprocess.PIPE)
    wall = time.monotonic() - start
    if proc.returncode != 0:
        print("  %s exited with %d: %s" % (command[0], proc.returncode,
                                           proc.stderr.decode(errors="replace").strip()[:300]))
    return wall, proc.returncode


def fills(paths):
    return [os.path.getsize(p) for p in paths]


def show(title, wall, sizes):
    print("%-34s %7.2f s  %3d volume(s)" % (title, wall, len(sizes)))
    if len(sizes) > 1:
        full = ["%.2f%%" % (100.0 * s / MEDIUM) for s in sizes[:-1]]
        print("    fill of each volume but the last: " + " ".join(full))
        print("    lowest: %.3f%%   last volume: %d bytes" %
              (min(100.0 * s / MEDIUM for s in sizes[:-1]), sizes[-1]))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--zipcmd", required=True)
    ap.add_argument("--work")
    ap.add_argument("--repeat", type=int, default=1)
    ap.add_argument("--megabytes", type=int, default=100)
    args = ap.parse_args()
    zipcmd = os.path.abspath(args.zipcmd)
    work = args.work or tempfile.mkdtemp(prefix="span-bench-")
    os.makedirs(work, exist_ok=True)
    corpus = os.path.join(work, "corpus")
    if os.path.isdir(corpus):
        shutil.rmtree(corpus)
    total = build_corpus(corpus, args.megabytes * 1000 * 1000)
    print("corpus: %d bytes in %s" % (total, corpus))
    items = '"%s/*.*"' % corpus
    common = [zipcmd, "hbzip", "4", None, "--RecurseFlag", "--ZSO_RELATIVEPATH",
              "--CompFactor=5", "--lpszItemList=" + items]

    best = {}

    def best_of(key, run):
        for _ in range(args.repeat):
            result = run()
            if key not in best or result[0] < best[key][0]:
                best[key] = result

    def one_file():
        one = os.path.join(work, "one.zip")
        if os.path.exists(one):
            os.remove(one)
        cmd = list(common)
        cmd[3] = one
        wall, rc = timed(cmd)
        return wall, [one] if rc == 0 else []

    media = os.path.join(work, "m")

    def spanned():
        for p in (media, media + ".out"):
            shutil.rmtree(p, ignore_errors=True)
        os.makedirs(media)
        cmd = list(common)
        cmd[3] = os.path.join(media, "a.zip")
        cmd += ["--MV_USEMULTI", "--answers=" + ",".join(["OK"] * 1000)]
        env = dict(os.environ, HB_SIMULATED_MEDIA="%s:%d" % (media, MEDIUM))
        wall, rc = timed(cmd, env=env)
        volumes = []
        n = 1
        while os.path.exists(os.path.join(media + ".out", str(n), "a.zip")):
            volumes.append(os.path.join(media + ".out", str(n), "a.zip"))
            n += 1
        volumes.append(os.path.join(media, "a.zip"))
        return wall, volumes if rc == 0 else []

    def info_zip_split():
        folder = os.path.join(work, "zips")
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
        wall, rc = timed(["zip", "-q", "-r", "-5", "-s", "1440k",
                          os.path.join(folder, "z.zip"), "."], cwd=corpus)
        parts = sorted(p for p in os.listdir(folder) if p != "z.zip")
        return wall, [os.path.join(folder, p) for p in parts] + [os.path.join(folder, "z.zip")]

    def info_zip_one():
        one = os.path.join(work, "zone.zip")
        if os.path.exists(one):
            os.remove(one)
        wall, _ = timed(["zip", "-q", "-r", "-5", one, "."], cwd=corpus)
        return wall, [one]

    best_of("one", one_file)
    best_of("span", spanned)
    best_of("zsplit", info_zip_split)
    best_of("zone", info_zip_one)
    show("zipcmd, one file", best["one"][0], fills(best["one"][1]))
    show("zipcmd, simulated 1.44 MB media", best["span"][0], fills(best["span"][1]))
    show("zip -s 1440k -5", best["zsplit"][0], fills(best["zsplit"][1]))
    show("zip -r -5, one file", best["zone"][0], fills(best["zone"][1]))
    ratio = best["span"][0] / best["one"][0]
    print("spanning / one file: %.2f (target at most 1.2)%s" %
          (ratio, "" if ratio <= 1.2 else "  OVER TARGET"))

    # The set as copied media name its parts, read by the peers and by zipcmd.
    joined = os.path.join(work, "joined")
    shutil.rmtree(joined, ignore_errors=True)
    os.makedirs(joined)
    volumes = best["span"][1]
    for i, v in enumerate(volumes[:-1]):
        shutil.copyfile(v, os.path.join(joined, "a.z%02d" % (i + 1)))
    shutil.copyfile(volumes[-1], os.path.join(joined, "a.zip"))
    a = os.path.join(joined, "a.zip")
    checks = [
        ("7zz t", ["7zz", "t", "-bso0", "-bsp0", a]),
        ("zip -s 0", ["zip", "-q", "-s", "0", "--out", os.path.join(joined, "w.zip"), a]),
        ("unzip -t of the joined zip", ["unzip", "-tqq", os.path.join(joined, "w.zip")]),
        ("zipcmd hbunzip 8", [zipcmd, "hbunzip", "8", a, "--RecurseFlag", "--preserveFolders",
                              "--lpszDestination=" + os.path.join(joined, "x")]),
    ]
    for title, cmd in checks:
        _, rc = timed(cmd)
        print("%-30s %s" % (title, "passes" if rc == 0 else "FAILS (%d)" % rc))
    _, rc = timed(["diff", "-r", "-q", corpus, os.path.join(joined, "x")])
    print("%-30s %s" % ("extracted bytes (diff -r)", "the same" if rc == 0 else "DIFFERENT"))
    if not args.work:
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
