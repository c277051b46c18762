#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Extraction and test speed of zipcmd (libhbunzip32.so) against unzip, bsdtar and 7zz.

One run: assembles the corpus archive with `zip -r -5` (/usr/include, /usr/share/doc and
libLLVM-15.so.1, or the largest shared library when it is missing), then extracts it and tests it
with every tool (under /usr/bin/time) and prints wall time, CPU time (user + system) and peak
memory side by side.

    bench/unzip_bench.py --zipcmd <path of zipcmd> [--work DIR] [--repeat N]
    (or: cmake --build build --target bench_unzip)

Each figure is the best of --repeat runs (default 3); every extraction goes into an empty folder
that is removed afterwards. Without --work the archive is made in a fresh folder of $TMPDIR that is
removed at the end; a folder given with --work keeps it for the next run.
"""
import argparse
import glob
import os
import shutil
import subprocess
import sys
import tempfile


def largest_shared_library():
    preferred = "/usr/lib/x86_64-linux-gnu/libLLVM-15.so.1"
    if os.path.exists(preferred):
        return preferred
    best, size = None, -1
    for path in glob.glob("/usr/lib/**/*.so*", recursive=True):
        if os.path.isfile(path) and not os.path.islink(path) and os.path.getsize(path) > size:
            best, size = path, os.path.getsize(path)
    return best


def build_corpus(work):
    archive = os.path.join(work, "corpus.zip")
    if os.path.exists(archive):
        return archive
    members = ["usr/include", "usr/share/doc", largest_shared_library().lstrip("/")]
    # zip warns (exit 18) about files it cannot read; the archive is still complete for the rest.
    rc = subprocess.call(["zip", "-r", "-5", "-q", archive] + members, cwd="/",
                         stderr=subprocess.DEVNULL)
    if rc not in (0, 18) or not os.path.exists(archive):
        sys.exit("zip failed with %d" % rc)
    return archive


def measure(command, cwd):
    """Runs command under /usr/bin/time; returns (wall s, cpu s, peak KiB, exit status)."""
    report = os.path.join(cwd, "time.txt")
    proc = subprocess.run(["/usr/bin/time", "-f", "%e %U %S %M", "-o", report] + command, cwd=cwd,
                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    with open(report) as f:
        fields = f.read().split()[-4:]
    wall, user, system, peak = float(fields[0]), float(fields[1]), float(fields[2]), int(fields[3])
    if proc.returncode != 0:
        print("  %s exited with %d: %s" % (command[0], proc.returncode,
                                           proc.stderr.decode(errors="replace").strip()[:300]))
    return wall, user + system, peak, proc.returncode


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--zipcmd", required=True)
    ap.add_argument("--work")
    ap.add_argument("--repeat", type=int, default=3)
    args = ap.parse_args()
    zipcmd = os.path.abspath(args.zipcmd)
    work = args.work or tempfile.mkdtemp(prefix="unzipbench.")
    os.makedirs(work, exist_ok=True)
    archive = build_corpus(work)
    out = os.path.join(work, "out")
    print("archive %s: %.1f MB" % (archive, os.path.getsize(archive) / 1e6))

    extract = {
        "zipcmd": [zipcmd, "hbunzip", "8", archive, "--RecurseFlag", "--QuietFlag",
                   "--overwrite=3", "--lpszDestination=" + out],
        "unzip": ["unzip", "-q", "-o", archive, "-d", out],
        "bsdtar": ["bsdtar", "-xf", archive, "-C", out],
        "7zz": ["7zz", "x", "-y", "-bso0", "-bsp0", "-o" + out, archive],
    }
    test = {
        "zipcmd": [zipcmd, "hbunzip", "8", archive, "--TestFlag", "--RecurseFlag", "--QuietFlag"],
        "unzip": ["unzip", "-tq", archive],
        "bsdtar": ["bsdtar", "-xOf", archive],
        "7zz": ["7zz", "t", "-bso0", "-bsp0", archive],
    }
    results = {}
    for kind, table in (("extract", extract), ("test", test)):
        for tool, command in table.items():
            best = None
            for _ in range(args.repeat):
                shutil.rmtree(out, ignore_errors=True)
                os.makedirs(out)
                subprocess.call(["sync"])
                r = measure(command, work)
                if best is None or r[0] < best[0]:
                    best = r
            shutil.rmtree(out, ignore_errors=True)
            results[(kind, tool)] = best

    print("%-8s %-7s %9s %9s %10s" % ("", "tool", "wall s", "cpu s", "peak MB"))
    for kind in ("extract", "test"):
        for tool in extract:
            wall, cpu, rss, rc = results[(kind, tool)]
            print("%-8s %-7s %9.2f %9.2f %10.1f%s" % (kind, tool, wall, cpu, rss / 1024,
                                                     "" if rc == 0 else "  (exit %d)" % rc))
    z, u, b = (results[("extract", t)][0] for t in ("zipcmd", "unzip", "bsdtar"))
    zt, ut = results[("test", "zipcmd")][0], results[("test", "unzip")][0]
    print("extract: %.2f x unzip, %.2f x bsdtar; test: %.2f x unzip -t; zipcmd peak %.1f MB"
          % (z / u, z / b, zt / ut, max(results[(k, "zipcmd")][2] for k in ("extract", "test")) / 1024))
    if not args.work:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
