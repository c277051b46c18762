#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Self-extracting packages: the extractor's size and speed.

    bench/sfx_bench.py --pkcmd <path of pkcmd> --root <installation folder> [--work DIR] [--repeat N]
    (or: cmake --build build --target bench_sfx)

Prints:
  - the stripped size of the extractor (hbsfx of the installation folder, which ships stripped);
  - the wall time of an unattended start of a package holding one 1 KB file (median of 50 runs);
  - extraction of the archive bench/unzip_bench.py makes, from an unsigned package, against
    `unzip -q` on the same zip, with the ratio, and the signed package's total beside it; the
    three run in turn in each of --repeat rounds (so a change of the machine's load hits them
    alike) and each figure is the best of its rounds;
  - verification alone: a signed package of that archive started with its first question
    answered Cancel (it verifies, asks, and ends before writing), as megabytes per second.
Every figure has the CPU time (user + system) of the run beside its wall time, and the load
average is printed at the start and the end: on a machine shared with other work the wall time
grows with the load, the CPU time hardly.
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import unzip_bench  # noqa: E402  (the corpus archive)


def build(pkcmd, zip_path, output, extra=()):
    out = subprocess.run([pkcmd, "build", "standard", zip_path, output] + list(extra),
                         capture_output=True, text=True)
    if not out.stdout.startswith("rc 0 "):
        sys.exit("pkcmd failed: " + out.stdout + out.stderr)


def timed(command, env=None, check=True):
    """Runs command; returns (wall s, CPU s of the process and its children)."""
    start = time.perf_counter()
    proc = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    stderr = proc.stderr.read()
    _, status, usage = os.wait4(proc.pid, 0)
    elapsed = time.perf_counter() - start
    proc.returncode = os.waitstatus_to_exitcode(status)
    if check and proc.returncode != 0:
        sys.exit("%s exited with %d: %s" % (command[0], proc.returncode, stderr[:300]))
    return elapsed, usage.ru_utime + usage.ru_stime


def extraction_rounds(commands, work, repeat):
    """commands: name -> function(target) giving the command. Runs each once per round, in
    turn, into a fresh target; returns name -> (best wall, best CPU)."""
    best = {}
    for _ in range(repeat):
        for name, command_for in commands.items():
            target = tempfile.mkdtemp(dir=work)
            shutil.rmtree(target)
            wall, cpu = timed(command_for(target))
            shutil.rmtree(target, ignore_errors=True)
            old = best.get(name, (wall, cpu))
            best[name] = (min(old[0], wall), min(old[1], cpu))
    return best


def load():
    return "load average %.2f %.2f %.2f on %d processors" % (os.getloadavg() + (os.cpu_count(),))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--pkcmd", required=True)
    parser.add_argument("--root", required=True)
    parser.add_argument("--work")
    parser.add_argument("--repeat", type=int, default=3)
    args = parser.parse_args()
    work = args.work or tempfile.mkdtemp(prefix="sfxbench.")
    os.makedirs(work, exist_ok=True)
    env = dict(os.environ, LD_LIBRARY_PATH=args.root)
    os.environ["LD_LIBRARY_PATH"] = args.root
    try:
        print(load())
        extractor = os.path.join(args.root, "hbsfx")
        stripped = os.path.join(work, "hbsfx.stripped")
        subprocess.check_call(["strip", "--strip-all", "-o", stripped, extractor])
        print("extractor stripped size: %d bytes (%.2f MB, %.2f MiB)" % (
            os.path.getsize(stripped), os.path.getsize(stripped) / 1e6,
            os.path.getsize(stripped) / 1048576))

        small_src = os.path.join(work, "small")
        os.makedirs(small_src, exist_ok=True)
        with open(os.path.join(small_src, "one.txt"), "wb") as f:
            f.write(b"x" * 1024)
        small_zip = os.path.join(work, "small.zip")
        if os.path.exists(small_zip):
            os.remove(small_zip)
        subprocess.check_call(["zip", "-q", "-0", small_zip, "one.txt"], cwd=small_src)
        small_pkg = os.path.join(work, "small.run")
        build(args.pkcmd, small_zip, small_pkg)
        starts = []
        target = os.path.join(work, "small.out")
        for _ in range(50):
            shutil.rmtree(target, ignore_errors=True)
            starts.append(timed(["env", "-i", small_pkg, "--target", target, "--yes"]))
        walls = [w for w, _ in starts]
        print("unattended start of a 1 KB package: median %.1f ms, best %.1f ms wall; "
              "median %.1f ms CPU (50 runs)" % (statistics.median(walls) * 1000,
                                                min(walls) * 1000,
                                                statistics.median(c for _, c in starts) * 1000))

        corpus = unzip_bench.build_corpus(work)
        size = os.path.getsize(corpus)
        pkg = os.path.join(work, "corpus.run")
        build(args.pkcmd, corpus, pkg)
        key, cert = os.path.join(work, "key.pem"), os.path.join(work, "cert.pem")
        subprocess.check_call(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes",
                               "-keyout", key, "-out", cert, "-days", "30", "-subj",
                               "/CN=Bench Signer"], stderr=subprocess.DEVNULL)
        signed = os.path.join(work, "corpus-signed.run")
        build(args.pkcmd, corpus, signed, ["--cert=" + cert, "--key=" + key])
        best = extraction_rounds({
            "unzip": lambda t: ["unzip", "-q", corpus, "-d", t],
            "unsigned": lambda t: ["env", "-i", pkg, "--target", t, "--yes"],
            "signed": lambda t: ["env", "-i", signed, "--target", t, "--yes"],
        }, work, args.repeat)
        unzip_wall, unzip_cpu = best["unzip"]
        print("corpus: %.1f MB zip; best of %d rounds, wall / CPU" % (size / 1e6, args.repeat))
        print("  unzip -q:                  %.2f s / %.2f s" % best["unzip"])
        for name, label in (("unsigned", "unsigned package:"), ("signed", "signed package, total:")):
            wall, cpu = best[name]
            print("  %-26s %.2f s / %.2f s  (%.2f x unzip wall, %.2f x unzip CPU)" % (
                label, wall, cpu, wall / unzip_wall, cpu / unzip_cpu))
        log = os.path.join(work, "boxes.log")
        verify = []
        for _ in range(args.repeat):
            if os.path.exists(log):
                os.remove(log)
            verify.append(timed(["env", "-i", "HB_MESSAGEBOX_LOG=" + log,
                                 "HB_MESSAGEBOX_ANSWERS=Cancel", signed, "--target",
                                 os.path.join(work, "never")], check=False))
        with open(log) as f:
            if "Bench Signer" not in f.read():
                sys.exit("the verification run did not reach its question")
        megabytes = os.path.getsize(signed) / 1e6
        wall = min(w for w, _ in verify)
        cpu = min(c for _, c in verify)
        print("  verification alone:        %.2f s / %.2f s  (%.0f MB/s wall, %.0f MB/s CPU, "
              "over %.1f MB)" % (wall, cpu, megabytes / wall, megabytes / cpu, megabytes))
        print(load())
    finally:
        if not args.work:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
