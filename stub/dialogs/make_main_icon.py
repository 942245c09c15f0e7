#!/usr/bin/env python3
# Writes MainIcon.ico, the program's icon: a disc split into a white and an amber half on a dark blue tile, at 32 and
# 16 pixels, each in 32-bit colour with alpha and in 256 colours for displays without alpha icons.
# Usage: make_main_icon.py [OUT]   (default: MainIcon.ico beside this script)
import os
import struct
import sys

BLUE = (0x1F, 0x3A, 0x5F)
WHITE = (0xFF, 0xFF, 0xFF)
AMBER = (0xF2, 0xA9, 0x00)


def colour_at(x, y, size):
    """The shape's colour at a point of the unit-less icon square [0, size), or None outside the tile."""
    s = size / 32.0
    # Tile: a square with corners rounded by 5 units (of 32).
    r = 5 * s
    lo, hi = 1 * s, size - 1 * s
    cx = min(max(x, lo + r), hi - r)
    cy = min(max(y, lo + r), hi - r)
    if not (lo <= x <= hi and lo <= y <= hi) or (x - cx) ** 2 + (y - cy) ** 2 > r * r:
        return None
    dx, dy = x - size / 2.0, y - size / 2.0
    if dx * dx + dy * dy <= (10.5 * s) ** 2:
        return WHITE if dx < 0 else AMBER
    return BLUE


def render_rgba(size, samples=4):
    """Rows top to bottom of (b, g, r, a), each pixel averaged over samples x samples points."""
    rows = []
    for py in range(size):
        row = []
        for px in range(size):
            acc = [0, 0, 0]
            hits = 0
            for sy in range(samples):
                for sx in range(samples):
                    c = colour_at(px + (sx + 0.5) / samples, py + (sy + 0.5) / samples, size)
                    if c is not None:
                        hits += 1
                        for i in range(3):
                            acc[i] += c[i]
            if hits:
                r, g, b = (round(v / hits) for v in acc)
                row.append((b, g, r, round(255 * hits / (samples * samples))))
            else:
                row.append((0, 0, 0, 0))
        rows.append(row)
    return rows


def render_indexed(size):
    """Rows top to bottom of palette indices (or None for transparent), sampled once per pixel."""
    return [[colour_at(px + 0.5, py + 0.5, size) for px in range(size)] for py in range(size)]


def mask_rows(size, transparent):
    """The 1-bit AND mask, bottom-up, rows padded to 4 bytes: 1 where the icon is transparent."""
    stride = ((size + 31) // 32) * 4
    data = b""
    for y in reversed(range(size)):
        bits = bytearray(stride)
        for x in range(size):
            if transparent(x, y):
                bits[x // 8] |= 0x80 >> (x % 8)
        data += bytes(bits)
    return data


def header(size, bits, palette_entries):
    # Height counts the colour bitmap and the mask together.
    return struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, bits, 0, 0, 0, 0, palette_entries, 0)


def image_32(size):
    rows = render_rgba(size)
    pixels = b"".join(bytes(p) for y in reversed(range(size)) for p in rows[y])
    return header(size, 32, 0) + pixels + mask_rows(size, lambda x, y: rows[y][x][3] == 0)


def image_8(size):
    rows = render_indexed(size)
    palette = [(0, 0, 0), BLUE, WHITE, AMBER]
    index = {c: i for i, c in enumerate(palette)}
    table = b"".join(struct.pack("<BBBB", c[2], c[1], c[0], 0) for c in palette) + bytes(4 * (256 - len(palette)))
    pixels = b"".join(bytes(index[c] if c else 0 for c in rows[y]) for y in reversed(range(size)))  # 4-byte rows
    return header(size, 8, 256) + table + pixels + mask_rows(size, lambda x, y: rows[y][x] is None)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "MainIcon.ico")
    images = [(32, 32, image_32(32)), (16, 32, image_32(16)), (32, 8, image_8(32)), (16, 8, image_8(16))]
    directory = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    entries = b""
    for size, bits, data in images:
        colours = 0  # 0 for 256 colours and more
        entries += struct.pack("<BBBBHHII", size, size, colours, 0, 1, bits, len(data), offset)
        offset += len(data)
    with open(out, "wb") as f:
        f.write(directory + entries + b"".join(data for _, _, data in images))


if __name__ == "__main__":
    main()
