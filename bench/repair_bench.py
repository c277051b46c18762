#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Repair time on crafted files whose records all point at one large stream, against testing.

Each file is made here; its records claim the same data over and over, which a repair must not
decode again and again:

  central  one deflate stream (highly compressible, so that a little file decodes to a lot of
           data), then a central directory of --records records that all name its local header;
  locals   --records local headers in front of that stream, each with an extra field that makes
           its data start at the stream, with a data descriptor flag and no descriptor nor
           directory, so that none of them checks out;
  nested   --records stored local headers one after the other in front of --stored MiB of
           noise, each claiming everything behind it with a wrong CRC.

For each file: First-Aid (FixFlag) and Surgery (FixHarderFlag) through zipcmd on a fresh copy,
beside zipcmd testing the file (TestFlag) and testing a plain zip that holds the stream once
(what reading the data once costs). Wall time, best of --repeat runs; a run longer than
--timeout seconds is stopped and shown as ">".

    bench/repair_bench.py --zipcmd <path of zipcmd> [--records N] [--repeat N] [--timeout S]
    (or: cmake --build build --target bench_repair)
"""
import argparse
import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import zlib


def local_header(name, method, flags, crc, csize, size, extra=b""):
    return struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, flags, method, 0, 0x5821, crc, csize,
                       size, len(name), len(extra)) + name + extra


def central_record(name, method, flags, crc, csize, size, offset):
    return struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 0x0314, 20, flags, method, 0, 0x5821,
                       crc, csize, size, len(name), 0, 0, 0, 0, 0o100644 << 16, offset) + name


def end_record(count, cd_size, cd_offset):
    return struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, min(count, 0xFFFF), min(count, 0xFFFF),
                       cd_size, cd_offset, 0)


def deflate(data):
    c = zlib.compressobj(9, zlib.DEFLATED, -15)
    return c.compress(data) + c.flush()


def make_files(work, records, stored_mib):
    plain = (b"0123456789abcdef" * 64) * (64 * 1024)  # 64 MiB that deflate to about 64 KiB
    stream = deflate(plain)
    crc = zlib.crc32(plain)
    files = {}

    # The stream once, in an ordinary zip: the reference for reading the data.
    body = local_header(b"s", 8, 0, crc, len(stream), len(plain)) + stream
    cd = central_record(b"s", 8, 0, crc, len(stream), len(plain), 0)
    files["plain"] = body + cd + end_record(1, len(cd), len(body))

    # central: every record names the one local header.
    cd = b"".join(central_record(b"s%05d" % i, 8, 0, crc, len(stream), len(plain), 0)
                  for i in range(records))
    files["central"] = body + cd + end_record(records, len(cd), len(body))

    # locals: header i (31 bytes, a one-letter name) lies at 31 * i; its extra field reaches the
    # stream, so the next headers are the bytes of that field (at most 65,535 of them).
    head = 31 * records
    if head - 31 > 0xFFFF:
        sys.exit("--records: at most %d local headers fit in front of one stream" % (0xFFFF // 31))
    out = bytearray()
    for i in range(records):
        extra_len = head - (len(out) + 31)
        out += local_header(b"x", 8, 0x0008, 0, 0, 0)[:28] + struct.pack("<H", extra_len) + b"x"
    out += stream
    files["locals"] = bytes(out)

    # nested: stored headers, each claiming all that follows it.
    noise = random.Random(1).randbytes(stored_mib << 20)
    total = 34 * records + len(noise)
    out = bytearray()
    for i in range(records):
        rest = total - (len(out) + 34)
        out += local_header(b"n%03d" % (i % 1000), 0, 0, 0x12345678, rest, rest)
    out += noise
    files["nested"] = bytes(out)

    paths = {}
    for name, data in files.items():
        paths[name] = os.path.join(work, name + ".zip")
        with open(paths[name], "wb") as f:
            f.write(data)
    return paths


def timed(command, timeout):
    start = time.monotonic()
    try:
        subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       timeout=timeout)
    except subprocess.TimeoutExpired:
        return None
    return time.monotonic() - start


def best(command, repeat, timeout, prepare=None):
    times = []
    for _ in range(repeat):
        if prepare:
            prepare()
        t = timed(command, timeout)
        if t is None:
            return None
        times.append(t)
    return min(times)


def show(t, timeout):
    return ">%.0f s" % timeout if t is None else "%.2f s" % t


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    p.add_argument("--zipcmd", required=True)
    p.add_argument("--records", type=int, default=2000)
    p.add_argument("--stored", type=int, default=8, help="MiB of noise of the nested file")
    p.add_argument("--repeat", type=int, default=3)
    p.add_argument("--timeout", type=float, default=300)
    a = p.parse_args()
    work = tempfile.mkdtemp(prefix="repairbench.")
    try:
        files = make_files(work, a.records, a.stored)
        copy = os.path.join(work, "copy.zip")
        zipcmd = [os.path.abspath(a.zipcmd)]
        reference = best(zipcmd + ["hbunzip", "8", files["plain"], "--TestFlag", "--QuietFlag"],
                         a.repeat, a.timeout)
        print("records per file: %d; testing the stream once (plain.zip, %d bytes): %s"
              % (a.records, os.path.getsize(files["plain"]), show(reference, a.timeout)))
        print("%-8s %10s %10s %10s %10s" % ("file", "bytes", "test", "First-Aid", "Surgery"))
        for name in ("central", "locals", "nested"):
            path = files[name]
            test = best(zipcmd + ["hbunzip", "8", path, "--TestFlag", "--QuietFlag"], a.repeat,
                        a.timeout)
            row = [show(test, a.timeout)]
            for flag in ("FixFlag", "FixHarderFlag"):
                t = best(zipcmd + ["hbzip", "3", copy, "--" + flag, "--QuietFlag"], a.repeat,
                         a.timeout, prepare=lambda: shutil.copyfile(path, copy))
                row.append(show(t, a.timeout))
            print("%-8s %10d %10s %10s %10s" % (name, os.path.getsize(path), *row))
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    sys.exit(main())
