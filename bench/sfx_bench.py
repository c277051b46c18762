#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Self-extracting packages: the extractor's size and speed.

    bench/sfx_bench.py --pkcmd <path of pkcmd> --root <installation folder> [--work DIR] [--repeat N]
    (or: cmake --build build --target bench_sfx)

Prints:
  - the stripped size of the extractor (hbsfx of the installation folder, which ships stripped);
  - the wall time of an unattended start of a package holding one 1 KB file (median of 50 runs);
  - extraction of the archive bench/unzip_bench.py makes, from an unsigned package, against
    `unzip -q` on the same zip (best of --repeat runs), with the ratio, and the signed package's
    total beside it;
  - verification alone: a signed package of that archive started with its first question
    answered Cancel (it verifies, asks, and ends before writing), as megabytes per second.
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
    start = time.perf_counter()
    proc = subprocess.run(command, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    elapsed = time.perf_counter() - start
    if check and proc.returncode != 0:
        sys.exit("%s exited with %d: %s" % (command[0], proc.returncode, proc.stderr[:300]))
    return elapsed


def best_extraction(command_for, work, repeat):
    best = None
    for _ in range(repeat):
        target = tempfile.mkdtemp(dir=work)
        shutil.rmtree(target)
        elapsed = timed(command_for(target))
        shutil.rmtree(target, ignore_errors=True)
        best = elapsed if best is None else min(best, elapsed)
    return best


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
        print("unattended start of a 1 KB package: median %.1f ms, best %.1f ms (50 runs)" % (
            statistics.median(starts) * 1000, min(starts) * 1000))

        corpus = unzip_bench.build_corpus(work)
        size = os.path.getsize(corpus)
        pkg = os.path.join(work, "corpus.run")
        build(args.pkcmd, corpus, pkg)
        unzip = best_extraction(lambda t: ["unzip", "-q", corpus, "-d", t], work, args.repeat)
        ours = best_extraction(lambda t: ["env", "-i", pkg, "--target", t, "--yes"], work,
                               args.repeat)
        key, cert = os.path.join(work, "key.pem"), os.path.join(work, "cert.pem")
        subprocess.check_call(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes",
                               "-keyout", key, "-out", cert, "-days", "30", "-subj",
                               "/CN=Bench Signer"], stderr=subprocess.DEVNULL)
        signed = os.path.join(work, "corpus-signed.run")
        build(args.pkcmd, corpus, signed, ["--cert=" + cert, "--key=" + key])
        signed_total = best_extraction(
            lambda t: ["env", "-i", signed, "--target", t, "--yes"], work, args.repeat)
        print("corpus: %.1f MB zip" % (size / 1e6))
        print("  unzip -q:                  %.2f s" % unzip)
        print("  unsigned package:          %.2f s  (%.2f x unzip)" % (ours, ours / unzip))
        print("  signed package, total:     %.2f s  (%.2f x unzip)" % (signed_total,
                                                                         signed_total / unzip))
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
        best = min(verify)
        print("  verification alone:        %.2f s  (%.0f MB/s over %.1f MB)" % (
            best, os.path.getsize(signed) / 1e6 / best, os.path.getsize(signed) / 1e6))
    finally:
        if not args.work:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
