#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Draws the Studio's icon (hbstudio.ico: 16, 32 and 48 pixels; the same drawing as PNG files
for the desktop's icon theme, icons/orvanta-hbstudio-<n>.png) and its about-box chime
(coolsnd.wav). Run once after changing the drawing; the outputs are committed."""
import math
import struct
import wave
import zlib

AMBER = (0xF0, 0xB4, 0x2C, 255)
AMBER_DARK = (0xB0, 0x7C, 0x10, 255)
TAB = (0xE0, 0xA0, 0x20, 255)
ZIP = (0x4A, 0x3C, 0x24, 255)
TEETH = (0xD8, 0xD8, 0xD8, 255)
PULL = (0x2F, 0x6F, 0xC0, 255)
CLEAR = (0, 0, 0, 0)


def pixel(n, x, y):
    """The colour at pixel (x, y) of an n x n icon."""
    u, v = (x + 0.5) / n, (y + 0.5) / n
    # The folder's tab, then its body with a darker rim.
    if 0.08 <= u <= 0.45 and 0.14 <= v <= 0.26:
        return TAB
    if 0.06 <= u <= 0.94 and 0.22 <= v <= 0.90:
        rim = min(u - 0.06, 0.94 - u, v - 0.22, 0.90 - v) * n < 1.0
        # The zipper down the middle with its teeth and the pull tab at the top.
        if 0.44 <= u <= 0.56 and not rim:
            if 0.26 <= v <= 0.40 and 0.40 <= u <= 0.60:
                return PULL
            teeth = int(v * n) % 3 == 0 if n >= 32 else int(v * n) % 2 == 0
            return TEETH if teeth else ZIP
        return AMBER_DARK if rim else AMBER
    return CLEAR


def bmp_entry(n):
    """One icon image: BITMAPINFOHEADER, 32-bit BGRA rows bottom-up, then the AND mask."""
    header = struct.pack('<IiiHHIIiiII', 40, n, n * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    rows = b''
    mask = b''
    stride = ((n + 31) // 32) * 4
    for y in range(n - 1, -1, -1):
        bits = 0
        row_mask = bytearray(stride)
        for x in range(n):
            r, g, b, a = pixel(n, x, y)
            rows += bytes((b, g, r, a))
            if a == 0:
                row_mask[x // 8] |= 0x80 >> (x % 8)
        mask += bytes(row_mask)
    return header + rows + mask


def write_ico(path, sizes):
    images = [bmp_entry(n) for n in sizes]
    out = struct.pack('<HHH', 0, 1, len(sizes))
    offset = 6 + 16 * len(sizes)
    for n, data in zip(sizes, images):
        out += struct.pack('<BBBBHHII', n % 256, n % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    with open(path, 'wb') as f:
        f.write(out + b''.join(images))


def write_png(path, n):
    """One n x n RGBA image of the drawing."""
    raw = b''
    for y in range(n):
        raw += b'\x00' + b''.join(bytes(pixel(n, x, y)) for x in range(n))

    def chunk(kind, data):
        body = kind + data
        return struct.pack('>I', len(data)) + body + struct.pack('>I', zlib.crc32(body) & 0xFFFFFFFF)

    png = b'\x89PNG\r\n\x1a\n'
    png += chunk(b'IHDR', struct.pack('>IIBBBBB', n, n, 8, 6, 0, 0, 0))
    png += chunk(b'IDAT', zlib.compress(raw, 9))
    png += chunk(b'IEND', b'')
    with open(path, 'wb') as f:
        f.write(png)


ICON_SIZES = [16, 22, 24, 32, 48, 64, 128, 256]


def write_chime(path, rate=22050):
    """Two soft bell tones, 0.45 s, 16-bit mono."""
    frames = bytearray()
    length = int(rate * 0.45)
    for i in range(length):
        t = i / rate
        tone = 0.0
        for start, freq in ((0.0, 880.0), (0.12, 1318.5)):
            if t >= start:
                s = t - start
                tone += math.sin(2 * math.pi * freq * s) * math.exp(-6.0 * s)
        frames += struct.pack('<h', int(max(-1.0, min(1.0, tone * 0.35)) * 32767))
    with wave.open(path, 'wb') as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(bytes(frames))


if __name__ == '__main__':
    write_ico('hbstudio.ico', [16, 32, 48])
    write_chime('coolsnd.wav')
    for size in ICON_SIZES:
        write_png('icons/orvanta-hbstudio-%d.png' % size, size)
