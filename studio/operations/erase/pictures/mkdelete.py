#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Draws the erase window's delete animation (delete.png): twelve frames of 272 x 56 side by
side, as the engines' animations are laid out, in which a page leaves a folder and drops into a
bin. Run once after changing the drawing; the output is committed."""
import math
import struct
import zlib

W, H, FRAMES = 272, 56, 12
CLEAR = (0, 0, 0, 0)
FOLDER = (0xF0, 0xC8, 0x50, 255)
FOLDER_RIM = (0x8A, 0x6D, 0x1E, 255)
BIN = (0xB8, 0xC0, 0xCC, 255)
BIN_RIM = (0x40, 0x40, 0x50, 255)
PAGE = (255, 255, 255, 255)
PAGE_RIM = (0x70, 0x70, 0x70, 255)


def box(img, x0, y0, x1, y1, fill, rim):
    for y in range(max(0, y0), min(H, y1)):
        for x in range(max(0, x0), min(W, x1)):
            edge = x in (x0, x1 - 1) or y in (y0, y1 - 1)
            img[y][x] = rim if edge else fill


def frame(i):
    img = [[CLEAR] * W for _ in range(H)]
    # The folder on the left, with its tab.
    box(img, 20, 14, 40, 20, FOLDER, FOLDER_RIM)
    box(img, 20, 19, 70, 48, FOLDER, FOLDER_RIM)
    # The bin on the right: lid, body and ribs.
    box(img, 206, 12, 252, 17, BIN, BIN_RIM)
    box(img, 210, 17, 248, 50, BIN, BIN_RIM)
    for x in (220, 229, 238):
        for y in range(21, 46):
            img[y][x] = BIN_RIM
    # The page on its arc from the folder to the bin.
    t = i / (FRAMES - 1)
    px = int(34 + t * (222 - 34))
    py = int(24 - 22 * math.sin(math.pi * t))
    box(img, px, py, px + 15, py + 19, PAGE, PAGE_RIM)
    for line in range(3):
        y = py + 5 + 4 * line
        for x in range(px + 3, px + 12):
            if 0 <= y < H:
                img[y][x] = PAGE_RIM
    return img


def write_png(path, rows):
    raw = b''.join(b'\0' + b''.join(bytes(p) for p in row) for row in rows)

    def chunk(kind, data):
        body = kind + data
        return struct.pack('>I', len(data)) + body + struct.pack('>I', zlib.crc32(body))

    header = struct.pack('>IIBBBBB', len(rows[0]), len(rows), 8, 6, 0, 0, 0)
    with open(path, 'wb') as f:
        f.write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', header) +
                chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b''))


if __name__ == '__main__':
    frames = [frame(i) for i in range(FRAMES)]
    strip = [sum((f[y] for f in frames), []) for y in range(H)]
    write_png('delete.png', strip)
