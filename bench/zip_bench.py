#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Compression speed and size of zipcmd (libhbzip32.so) against zip -r and 7zz a -tzip.

One run compresses the corpus (/usr/include, /usr/share/doc and libLLVM-15.so.1, or the largest
shared library when it is missing) at levels 1, 5 and 9 with every tool (under /usr/bin/time) and
prints wall time, CPU time (user + system), peak memory and archive size side by side, then the
ratios the writer is held to. Last it grows a 1 GB archive by one small file with
GrowExistingFlag and prints the time that takes.

    bench/zip_bench.py --zipcmd <path of zipcmd> [--work DIR] [--repeat N] [--levels 1,5,9]
    (or: cmake --build build --target bench_zip)

Each figure is the best of --repeat runs (default 1). All tools store symbolic links as links
(zip -y, 7zz -snl) and take dot files, so they compress the same files.
"""
import argparse
import glob
import os
import shutil
import subprocess
import sys
import tempfile
import time


def largest_shared_library():
    preferred = "/usr/lib/x86_64-linux-gnu/libLLVM-15.so.1"
    if os.path.exists(preferred):
        return preferred
    best, size = None, -1
    for path in glob.glob("/usr/lib/**/*.so*", recursive=True):
        if os.path.isfile(path) and not os.path.islink(path) and os.path.getsize(path) > size:
            best, size = path, os.path.getsize(path)
    return best


def measure(command, cwd):
    """Runs command under /usr/bin/time; returns (wall s, cpu s, peak KiB, exit status)."""
    report = os.path.join(cwd, "time.txt")
    proc = subprocess.run(["/usr/bin/time", "-f", "%e %U %S %M", "-o", report] + command, cwd=cwd,
                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    with open(report) as f:
        fields = f.read().split()[-4:]
    wall, user, system, peak = float(fields[0]), float(fields[1]), float(fields[2]), int(fields[3])
    if proc.returncode not in (0, 18):
        print("  %s exited with %d: %s" % (command[0], proc.returncode,
                                           proc.stderr.decode(errors="replace").strip()[:300]))
    return wall, user + system, peak, proc.returncode


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--zipcmd", required=True)
    ap.add_argument("--work")
    ap.add_argument("--repeat", type=int, default=1)
    ap.add_argument("--levels", default="1,5,9")
    ap.add_argument("--no-growth", action="store_true")
    args = ap.parse_args()
    zipcmd = os.path.abspath(args.zipcmd)
    work = args.work or tempfile.mkdtemp(prefix="zipbench.")
    os.makedirs(work, exist_ok=True)
    members = ["usr/include", "usr/share/doc", largest_shared_library().lstrip("/")]
    total = 0
    for m in members:
        p = "/" + m
        if os.path.isfile(p):
            total += os.path.getsize(p)
        for d, _, files in os.walk(p):
            for f in files:
                fp = os.path.join(d, f)
                if os.path.isfile(fp) and not os.path.islink(fp):
                    total += os.path.getsize(fp)
    print("corpus: %s (%.1f MB)" % (" ".join("/" + m for m in members), total / 1e6))
    items = " ".join('"/%s%s"' % (m, "/*.*" if os.path.isdir("/" + m) else "") for m in members)
    levels = [int(x) for x in args.levels.split(",")]
    results = {}
    for level in levels:
        tools = {
            "zipcmd": lambda out: [zipcmd, "hbzip", "4", out, "--lpszItemList=" + items,
                                   "--RecurseFlag", "--IncludeSysHiddenFlag", "--QuietFlag",
                                   "--CompFactor=%d" % level],
            "zip": lambda out: ["zip", "-r", "-y", "-q", "-%d" % level, out] + members,
            "7zz": lambda out: ["7zz", "a", "-tzip", "-snl", "-bso0", "-bsp0", "-mx=%d" % level,
                                out] + members,
        }
        for tool, make in tools.items():
            best = None
            for _ in range(args.repeat):
                out = os.path.join(work, "%s-%d.zip" % (tool, level))
                if os.path.exists(out):
                    os.remove(out)
                subprocess.call(["sync"])
                wall, cpu, peak, rc = measure(make(out), "/")
                size = os.path.getsize(out) if os.path.exists(out) else 0
                r = (wall, cpu, peak, size, rc)
                if best is None or r[0] < best[0]:
                    best = r
                os.remove(out) if os.path.exists(out) else None
            results[(tool, level)] = best

    print("%-6s %-7s %9s %9s %10s %12s" % ("level", "tool", "wall s", "cpu s", "peak MB", "size MB"))
    for level in levels:
        for tool in ("zipcmd", "zip", "7zz"):
            wall, cpu, peak, size, rc = results[(tool, level)]
            print("%-6d %-7s %9.2f %9.2f %10.1f %12.2f%s" % (level, tool, wall, cpu, peak / 1024,
                                                           size / 1e6, "" if rc in (0, 18) else
                                                           "  (exit %d)" % rc))
    for level in levels:
        z = results[("zipcmd", level)]
        i = results[("zip", level)]
        s = results[("7zz", level)]
        print("level %d: wall %.2f x zip, %.2f x 7zz; size %.4f x zip, %.4f x 7zz"
              % (level, z[0] / i[0], z[0] / s[0], z[3] / i[3], z[3] / s[3]))

    if not args.no_growth:
        # Growth: a 1 GB archive (one stored file of 1 GiB) grown by one small file.
        src = os.path.join(work, "growsrc")
        os.makedirs(src, exist_ok=True)
        big = os.path.join(src, "big.bin")
        with open(big, "wb") as f:
            block = os.urandom(1 << 20)
            for i in range(1024):
                f.write(block[:-4] + i.to_bytes(4, "little"))
        archive = os.path.join(work, "grow.zip")
        if os.path.exists(archive):
            os.remove(archive)
        subprocess.check_call([zipcmd, "hbzip", "4", archive, '--lpszItemList="%s"' % big,
                               "--CompFactor=0", "--QuietFlag"], stdout=subprocess.DEVNULL)
        os.remove(big)
        small = os.path.join(src, "small.txt")
        with open(small, "w") as f:
            f.write("one small file\n")
        subprocess.call(["sync"])
        t0 = time.monotonic()
        subprocess.check_call([zipcmd, "hbzip", "4", archive, '--lpszItemList="%s"' % small,
                               "--GrowExistingFlag", "--QuietFlag"], stdout=subprocess.DEVNULL)
        grow = time.monotonic() - t0
        t0 = time.monotonic()
        subprocess.check_call(["zip", "-q", archive, small], stdout=subprocess.DEVNULL)
        zipadd = time.monotonic() - t0
        print("growth of a %.2f GB archive by one small file: zipcmd --GrowExistingFlag %.3f s "
              "(zip adding the same file: %.3f s)" % (os.path.getsize(archive) / 1e9, grow, zipadd))
        os.remove(archive)
        shutil.rmtree(src, ignore_errors=True)

    if not args.work:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
