#!/usr/bin/env python3
"""Draws the tray icon (tray.png, 256 x 256 RGBA): a stack of three cards in a
rounded square, the front card with a green edge on its left side. The same
drawing at the freedesktop icon theme's sizes goes to
hicolor/NxN/apps/kelvarine.png (installed for the menu entry).

Run from this directory after changing the drawing; the PNG is committed and
embedded by the build. Only the standard library is used.
"""

import os
import struct
import zlib

SIZE = 256  # the drawing's own coordinates
THEME_SIZES = [16, 24, 32, 48, 64, 128, 256]
SUPERSAMPLE = 4  # per axis, for smooth edges

BACKGROUND = (0x1F, 0x2A, 0x26)
BACK_CARD = (0x8A, 0x95, 0x91)
MIDDLE_CARD = (0xC4, 0xCC, 0xC9)
FRONT_CARD = (0xFA, 0xFA, 0xF8)
GREEN = (0x2F, 0x8F, 0x5F)


def rounded_rect(x0, y0, x1, y1, r):
    def inside(x, y):
        if not (x0 <= x <= x1 and y0 <= y <= y1):
            return False
        cx = min(max(x, x0 + r), x1 - r)
        cy = min(max(y, y0 + r), y1 - r)
        return (x - cx) ** 2 + (y - cy) ** 2 <= r * r
    return inside


# Painted back to front; each entry is (shape, colour).
LAYERS = [
    (rounded_rect(8, 8, 248, 248, 56), BACKGROUND),
    (rounded_rect(92, 52, 204, 176, 14), BACK_CARD),
    (rounded_rect(72, 72, 184, 196, 14), MIDDLE_CARD),
    (rounded_rect(52, 92, 164, 216, 14), FRONT_CARD),
    (rounded_rect(52, 92, 70, 216, 9), GREEN),
]


def pixel(px, py, scale):
    """Average colour and coverage of the supersampled pixel."""
    acc = [0.0, 0.0, 0.0, 0.0]
    step = 1.0 / SUPERSAMPLE
    for sy in range(SUPERSAMPLE):
        for sx in range(SUPERSAMPLE):
            x = (px + (sx + 0.5) * step) * scale
            y = (py + (sy + 0.5) * step) * scale
            colour = None
            for inside, c in LAYERS:
                if inside(x, y):
                    colour = c
            if colour is not None:
                acc[0] += colour[0]
                acc[1] += colour[1]
                acc[2] += colour[2]
                acc[3] += 1
    n = SUPERSAMPLE * SUPERSAMPLE
    if acc[3] == 0:
        return (0, 0, 0, 0)
    return (round(acc[0] / acc[3]), round(acc[1] / acc[3]), round(acc[2] / acc[3]), round(255 * acc[3] / n))


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def draw(size, path):
    rows = bytearray()
    for y in range(size):
        rows.append(0)  # filter: none
        for x in range(size):
            rows.extend(pixel(x, y, SIZE / size))
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)  # 8-bit RGBA
    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(rows), 9)) + chunk(b"IEND", b"")
    os.makedirs(os.path.dirname(path) or ".", exist_ok=True)
    with open(path, "wb") as f:
        f.write(png)


def main():
    draw(SIZE, "tray.png")
    for size in THEME_SIZES:
        draw(size, f"hicolor/{size}x{size}/apps/kelvarine.png")


if __name__ == "__main__":
    main()
