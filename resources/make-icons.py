#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
# Draws the program's icon, a small kaleidoscope tile, at 16x16 and 32x32:
# one quarter is computed and mirrored into the other three, as the program
# mirrors a picture. Writes tessalo-16.png and tessalo-32.png beside itself.
import math
import os
import struct
import zlib


def hsv(h, s, v):
    i = int(h * 6) % 6
    f = h * 6 - int(h * 6)
    p, q, t = v * (1 - s), v * (1 - f * s), v * (1 - (1 - f) * s)
    r, g, b = [(v, t, p), (q, v, p), (p, v, t), (p, q, v), (t, p, v), (v, p, q)][i]
    return int(r * 255 + 0.5), int(g * 255 + 0.5), int(b * 255 + 0.5)


def quarter_pixel(x, y, half):
    # Coordinates from the tile's centre, 0 at the centre, 1 at the edge.
    u = (half - 0.5 - x) / half
    v = (half - 0.5 - y) / half
    r = math.hypot(u, v)
    a = math.atan2(v, u)
    petal = math.cos(4 * a) * 0.18 + 0.55
    if r < 0.22:
        return hsv(0.13, 0.85, 1.0)  # the centre: gold
    if r < petal:
        return hsv(0.92 - 0.25 * r, 0.75, 0.95)  # petals: rose to violet
    if (x + y) % 3 == 0 and r < 1.2:
        return hsv(0.55, 0.55, 0.85)  # scattered glass: light blue
    return hsv(0.62, 0.8, 0.45 + 0.15 * (1 - min(r, 1)))  # the ground: deep blue


def tile(size):
    half = size // 2
    q = [[quarter_pixel(x, y, half) for x in range(half)] for y in range(half)]
    rows = []
    for y in range(size):
        qy = y if y < half else size - 1 - y
        rows.append([q[qy][x if x < half else size - 1 - x] for x in range(size)])
    return rows


def png(rows):
    h, w = len(rows), len(rows[0])
    raw = b"".join(b"\x00" + bytes(c for px in row for c in px) for row in rows)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


here = os.path.dirname(os.path.abspath(__file__))
for size in (16, 32):
    with open(os.path.join(here, f"tessalo-{size}.png"), "wb") as f:
        f.write(png(tile(size)))
