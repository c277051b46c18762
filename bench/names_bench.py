#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Named items against "*.*": deleting and extracting every entry of a large zip by name.

One run: makes a flat zip of --entries stored entries (default 100,000, each a few bytes), then
times through zipcmd, best of --repeat runs (default 3):

  delete  "*.*"                      hbzip 2 --lpszItemList="*.*"
  delete  every entry by exact name  hbzip 2 --exactFile=<one N item per entry, in entry order>
  delete  the same, shuffled         hbzip 2 --exactFile=<the items in a random order>
  delete  every entry, quoted list   hbzip 2 --textFile=lpszItemList:<"name" "name" ...>
  extract "*.*"                      hbunzip 8 --lpszFileSpec="*.*"
  extract every entry by exact name  hbunzip 8 --exactFile=... (in entry order, then shuffled)
  extract every entry, quoted list   hbunzip 8 --textFile=lpszFileSpec:...

and prints each time with its ratio to the "*.*" run of the same operation. Every delete works on
a fresh copy of the zip and every extraction into an empty folder; zipcmd runs with --QuietFlag
and its output is discarded, so the times are the library's.

    bench/names_bench.py --zipcmd <path of zipcmd> [--entries N] [--repeat N] [--work DIR]
                         [--only delete|extract]
    (or: cmake --build build --target bench_names)
"""
import argparse
import os
import random
import shutil
import subprocess
import sys
import tempfile
import resource
import time
import zipfile


def make_zip(path, count):
    names = ["f%06d.txt" % i for i in range(count)]
    with zipfile.ZipFile(path, "w", zipfile.ZIP_STORED) as z:
        for n in names:
            z.writestr(n, n)
    return names


def cpu_of_children():
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    return usage.ru_utime + usage.ru_stime


def timed(command):
    cpu = cpu_of_children()
    start = time.perf_counter()
    rc = subprocess.call(command, stdout=subprocess.DEVNULL)
    elapsed = time.perf_counter() - start
    if rc != 0:
        sys.exit("failed with %d: %s" % (rc, " ".join(command)))
    return elapsed, cpu_of_children() - cpu


def best(repeat, prepare, command):
    """The best wall time and the best CPU time (user + system) of repeat runs."""
    walls, cpus = [], []
    for _ in range(repeat):
        prepare()
        wall, cpu = timed(command)
        walls.append(wall)
        cpus.append(cpu)
    return min(walls), min(cpus)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--zipcmd", required=True)
    parser.add_argument("--entries", type=int, default=100000)
    parser.add_argument("--repeat", type=int, default=3)
    parser.add_argument("--work")
    parser.add_argument("--only", choices=["delete", "extract"],
                        help="time one operation only")
    args = parser.parse_args()

    work = args.work or tempfile.mkdtemp(prefix="names_bench.")
    os.makedirs(work, exist_ok=True)
    try:
        source = os.path.join(work, "flat.zip")
        names = make_zip(source, args.entries)
        exact = os.path.join(work, "exact.items")
        with open(exact, "wb") as f:
            f.write(b"".join(b"N" + n.encode() + b"\0" for n in names))
        shuffled = os.path.join(work, "shuffled.items")
        with open(shuffled, "wb") as f:
            order = list(names)
            random.Random(1).shuffle(order)
            f.write(b"".join(b"N" + n.encode() + b"\0" for n in order))
        quoted = os.path.join(work, "quoted.items")
        with open(quoted, "w") as f:
            f.write(" ".join('"%s"' % n for n in names))
        target = os.path.join(work, "work.zip")
        out = os.path.join(work, "out")

        def fresh_copy():
            shutil.copyfile(source, target)

        def empty_folder():
            shutil.rmtree(out, ignore_errors=True)

        delete = [args.zipcmd, "hbzip", "2", target, "--QuietFlag"]
        extract = [args.zipcmd, "hbunzip", "8", source, "--QuietFlag", "--lpszDestination=" + out]
        runs = [
            ("delete", "*.*", fresh_copy, delete + ["--lpszItemList=*.*"]),
            ("delete", "exact names", fresh_copy, delete + ["--exactFile=" + exact]),
            ("delete", "shuffled", fresh_copy, delete + ["--exactFile=" + shuffled]),
            ("delete", "quoted names", fresh_copy, delete + ["--textFile=lpszItemList:" + quoted]),
            ("extract", "*.*", empty_folder, extract + ["--lpszFileSpec=*.*"]),
            ("extract", "exact names", empty_folder, extract + ["--exactFile=" + exact]),
            ("extract", "shuffled", empty_folder, extract + ["--exactFile=" + shuffled]),
            ("extract", "quoted names", empty_folder,
             extract + ["--textFile=lpszFileSpec:" + quoted]),
        ]
        print("%d entries, best of %d; load average %.1f" % (args.entries, args.repeat,
                                                              os.getloadavg()[0]))
        print("%-8s %-13s %8s %7s %8s %7s" % ("", "items", "wall s", "ratio", "cpu s", "ratio"))
        base = {}
        worst = 0.0
        for operation, items, prepare, command in runs:
            if args.only and operation != args.only:
                continue
            wall, cpu = best(args.repeat, prepare, command)
            base.setdefault(operation, (wall, cpu))
            ratio = wall / base[operation][0]
            cpu_ratio = cpu / max(base[operation][1], 1e-3)
            worst = max(worst, ratio)
            print("%-8s %-13s %8.3f %6.2fx %8.3f %6.2fx" % (operation, items, wall, ratio, cpu,
                                                          cpu_ratio))
        print("largest wall-time ratio %.2fx (%s 1.5x)" % (worst,
                                                         "within" if worst <= 1.5 else "OVER"))
        return 0 if worst <= 1.5 else 1
    finally:
        if not args.work:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
