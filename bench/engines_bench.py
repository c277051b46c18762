#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The engines as users meet them, beside the peer tools, in one run.

hbpacker, hbunpacker and hbtester run from a fresh copy of the installation folder, in log mode (no
boxes), on the offscreen platform, exactly as the Studio and the quick dialogs start them: a list
file and a settings file. Each figure is the best of --repeat runs under /usr/bin/time.

  compression  hbpacker level 1 against 7zz a -tzip -mx1, level 5 against zip -r -5
  extraction   hbunpacker (every folder's "folder/*.*" line) against bsdtar -x and unzip
  test         hbtester against unzip -t

Two corpora:
  A  the benchmark corpus of bench/zip_bench.py: /usr/include, /usr/share/doc, libLLVM-15.so.1
  B  many small files and some large programs: /usr/lib/python3.11, /usr/share/cmake-3.25,
     /usr/share/perl, /usr/share/i18n, /usr/share/zoneinfo, /usr/share/mime, and the programs
     cmake, ctest, cpack and the Qt 6 Core, Gui and Widgets libraries

    bench/engines_bench.py --root build/Harbel98 [--work DIR] [--repeat N] [--corpus A,B]
    (or: cmake --build build --target bench_engines)

The ratios printed last are the ones the engines are held to, of wall time: level 1 at most
0.45 x 7zz at no larger size, level 5 at most 0.3 x zip -5, extraction at most 0.5 x bsdtar, test
at most 0.3 x unzip -t. The ratio of CPU time is printed beside each, and the load average at the
start and end: on a busy machine wall times vary widely from run to run.
"""
import argparse
import glob
import os
import shutil
import subprocess
import sys
import tempfile
import zipfile

CORPORA = {
    "A": ["/usr/include", "/usr/share/doc", "/usr/lib/x86_64-linux-gnu/libLLVM-15.so.1"],
    "B": ["/usr/lib/python3.11", "/usr/share/cmake-3.25", "/usr/share/perl", "/usr/share/i18n",
          "/usr/share/zoneinfo", "/usr/share/mime", "/usr/bin/cmake", "/usr/bin/ctest",
          "/usr/bin/cpack"] + sorted(glob.glob("/usr/lib/x86_64-linux-gnu/libQt6Core.so.6.*")
                                     + glob.glob("/usr/lib/x86_64-linux-gnu/libQt6Gui.so.6.*")
                                     + glob.glob("/usr/lib/x86_64-linux-gnu/libQt6Widgets.so.6.*")),
}


def corpus_members(name):
    members = [m for m in CORPORA[name] if os.path.exists(m)]
    if name == "A" and not os.path.exists(CORPORA["A"][2]):
        best, size = None, -1
        for path in glob.glob("/usr/lib/**/*.so*", recursive=True):
            if os.path.isfile(path) and not os.path.islink(path) and os.path.getsize(path) > size:
                best, size = path, os.path.getsize(path)
        members.append(best)
    return members


def corpus_size(members):
    files, total = 0, 0
    for m in members:
        if os.path.isfile(m):
            files, total = files + 1, total + os.path.getsize(m)
            continue
        for d, _, names in os.walk(m):
            for f in names:
                p = os.path.join(d, f)
                if os.path.isfile(p) and not os.path.islink(p):
                    files, total = files + 1, total + os.path.getsize(p)
    return files, total


def measure(command, cwd, env=None):
    """Runs command under /usr/bin/time; returns (wall s, cpu s, peak KiB, exit status)."""
    report = os.path.join(tempfile.gettempdir(), "engines_bench_time.txt")
    proc = subprocess.run(["/usr/bin/time", "-f", "%e %U %S %M", "-o", report] + command, cwd=cwd,
                          env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                          stdin=subprocess.DEVNULL)
    with open(report) as f:
        fields = f.read().split()[-4:]
    if proc.returncode != 0:
        print("  %s exited with %d: %s" % (os.path.basename(command[0]), proc.returncode,
                                           proc.stderr.decode(errors="replace").strip()[:300]))
    return float(fields[0]), float(fields[1]) + float(fields[2]), int(fields[3]), proc.returncode


def best_of(repeat, prepare, run):
    best = None
    for _ in range(repeat):
        prepare()
        subprocess.call(["sync"])
        r = run()
        if best is None or r[0] < best[0]:
            best = r
    return best


def write_lines(path, lines):
    with open(path, "wb") as f:
        for line in lines:
            f.write(os.fsencode(line) + b"\r\n")


def packer_settings(path, level, log):
    # action, factor, priority, password, suffixes, folders, relative, grow, DOSify, delete,
    # span, CD first, media, erase subfolders, erase hidden, log file
    write_lines(path, ["4", str(level), "3", "", ".ZIP;.CAB", "TRUE", "TRUE", "FALSE", "FALSE",
                       "FALSE", "FALSE", "TRUE", "0", "TRUE", "TRUE", log])


def unpacker_settings(path, log):
    # action, overwrite, read-only, priority, password, folders, DOSify, new folders, log file
    write_lines(path, ["1", "3", "TRUE", "3", "", "TRUE", "FALSE", "$", log])


def rm(path):
    if os.path.isdir(path) and not os.path.islink(path):
        shutil.rmtree(path)
    elif os.path.lexists(path):
        os.remove(path)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--root", required=True, help="the installation folder the build made")
    ap.add_argument("--work")
    ap.add_argument("--repeat", type=int, default=1)
    ap.add_argument("--corpus", default="A,B")
    args = ap.parse_args()
    work = os.path.abspath(args.work or tempfile.mkdtemp(prefix="enginesbench."))
    os.makedirs(work, exist_ok=True)

    # A fresh copy of the installation folder and a private environment, as a new user has.
    root = os.path.join(work, "Harbel98")
    rm(root)
    shutil.copytree(os.path.abspath(args.root), root, symlinks=True)
    engines = os.path.join(root, "ExecutableEngine")
    home = os.path.join(work, "home")
    os.makedirs(home, exist_ok=True)
    os.makedirs(os.path.join(work, "runtime"), mode=0o700, exist_ok=True)
    env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
               XDG_DATA_HOME=os.path.join(home, ".local/share"),
               XDG_STATE_HOME=os.path.join(home, ".local/state"),
               XDG_RUNTIME_DIR=os.path.join(work, "runtime"), QT_QPA_PLATFORM="offscreen",
               LC_ALL="C")
    env.pop("HB_MESSAGEBOX_LOG", None)
    env.pop("HB_MESSAGEBOX_ANSWERS", None)
    log = os.path.join(work, "engine.log")
    ratios = []

    with open("/proc/loadavg") as f:
        print("load average at the start: %s" % " ".join(f.read().split()[:3]))
    for name in args.corpus.split(","):
        members = corpus_members(name)
        files, total = corpus_size(members)
        print("corpus %s: %d files, %.1f MB: %s" % (name, files, total / 1e6, " ".join(members)))
        trees = [m for m in members if os.path.isdir(m)]
        singles = [m for m in members if os.path.isfile(m)]
        relative = [m.lstrip("/") for m in members]
        rows = []

        for level, peer in ((1, "7zz"), (5, "zip")):
            out = os.path.join(work, "hb%d.zip" % level)
            listfile = os.path.join(work, "pack.lst")
            settings = os.path.join(work, "pack.hbs")
            packer_settings(settings, level, log)
            write_lines(listfile, [out] + trees + ["$", "$"] + singles + ["$"])
            hb = best_of(args.repeat, lambda: rm(out), lambda: measure(
                [os.path.join(engines, "hbpacker"), "kavel", listfile, settings], "/", env))
            hb_size = os.path.getsize(out)
            pout = os.path.join(work, "peer%d.zip" % level)
            if peer == "7zz":
                cmd = ["7zz", "a", "-tzip", "-snl", "-bso0", "-bsp0", "-mx=1", pout] + relative
            else:
                cmd = ["zip", "-r", "-y", "-q", "-5", pout] + relative
            pr = best_of(args.repeat, lambda: rm(pout), lambda: measure(cmd, "/"))
            peer_size = os.path.getsize(pout)
            rows.append(("hbpacker -%d" % level, hb, hb_size))
            rows.append(("%s -%d" % (peer, level), pr, peer_size))
            ratios.append(("%s: level %d time vs %s" % (name, level, peer), hb[0] / pr[0],
                           0.45 if level == 1 else 0.3, hb[1] / pr[1]))
            ratios.append(("%s: level %d size vs %s" % (name, level, peer), hb_size / peer_size,
                           1.0, None))
            rm(pout)
            if level == 1:
                rm(out)

        # Extraction and test of the archive zip -5 made of the corpus, so every tool reads the
        # same file. Links are stored as the files they point at: the corpora hold absolute
        # links, which hbunpacker refuses to make (they point outside the destination).
        archive = os.path.join(work, "corpus.zip")
        rm(archive)
        subprocess.check_call(["zip", "-r", "-q", "-5", archive] + relative, cwd="/")
        rm(os.path.join(work, "hb5.zip"))
        with zipfile.ZipFile(archive) as z:
            folders = sorted({n[:n.rfind("/") + 1] for n in z.namelist() if not n.endswith("/")})
        dest = os.path.join(work, "out")
        listfile = os.path.join(work, "unpack.lst")
        settings = os.path.join(work, "unpack.hbs")
        unpacker_settings(settings, log)
        write_lines(listfile, [archive, dest] + [f + "*.*" for f in folders] + ["$"])
        hb = best_of(args.repeat, lambda: rm(dest), lambda: measure(
            [os.path.join(engines, "hbunpacker"), "kavel", listfile, settings], "/", env))
        os.makedirs(dest, exist_ok=True)
        bsd = best_of(args.repeat, lambda: (rm(dest), os.makedirs(dest)),
                      lambda: measure(["bsdtar", "-x", "-f", archive, "-C", dest], "/"))
        unz = best_of(args.repeat, lambda: (rm(dest), os.makedirs(dest)),
                      lambda: measure(["unzip", "-q", "-o", archive, "-d", dest], "/"))
        rm(dest)
        rows += [("hbunpacker", hb, None), ("bsdtar -x", bsd, None), ("unzip", unz, None)]
        ratios.append(("%s: extraction vs bsdtar" % name, hb[0] / bsd[0], 0.5, hb[1] / bsd[1]))

        testlist = os.path.join(work, "test.lst")
        write_lines(testlist, [archive])
        hb = best_of(args.repeat, lambda: None, lambda: measure(
            [os.path.join(engines, "hbtester"), "kavel", testlist], "/", env))
        unt = best_of(args.repeat, lambda: None, lambda: measure(["unzip", "-tq", archive], "/"))
        rows += [("hbtester", hb, None), ("unzip -t", unt, None)]
        ratios.append(("%s: test vs unzip -t" % name, hb[0] / unt[0], 0.3, hb[1] / unt[1]))
        rm(archive)

        print("%-14s %8s %8s %9s %10s" % ("tool", "wall s", "cpu s", "peak MB", "size MB"))
        for tool, (wall, cpu, peak, rc), size in rows:
            print("%-14s %8.2f %8.2f %9.1f %10s%s" % (
                tool, wall, cpu, peak / 1024, "%.2f" % (size / 1e6) if size else "",
                "" if rc == 0 else "  (exit %d)" % rc))

    # The limits hold for wall time; the CPU time ratio beside it tells a busy machine's noise
    # from a real change (the peers are single-threaded, except 7zz).
    print()
    with open("/proc/loadavg") as f:
        print("load average at the end: %s" % " ".join(f.read().split()[:3]))
    for what, ratio, limit, cpu in ratios:
        print("%-36s %6.3f  (at most %.2f)%s%s" % (
            what, ratio, limit, "" if cpu is None else "  cpu %.3f" % cpu,
            "" if ratio <= limit else "  OVER"))
    if not args.work:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
