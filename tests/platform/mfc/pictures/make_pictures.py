#!/usr/bin/env python3
"""Writes the picture tests' resources into a folder: a resource script and the pictures it
names (a bitmap, an icon of two sizes, a cursor, a PNG), drawn here with the fuzz seeds'
writers (make_pictures.py <folder>)."""
import os
import struct
import sys
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "..", "fuzz", "vlmfc"))
import make_seeds as w  # noqa: E402


def solid(size, index):
    return [[index] * size for _ in range(size)]


def left_column_mask(size):
    return [[1 if x == 0 else 0 for x in range(size)] for _ in range(size)]


def png_rgba(width, height, pixels):
    """pixels: rows of (r, g, b, a)."""
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)
    raw = b"".join(b"\x00" + b"".join(bytes(p) for p in row) for row in pixels)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    files = {
        "strip.bmp": w.bmp(w.pattern(3, 2), 24),
        # 16 x 16 red (4 bits) and 32 x 32 green (8 bits), the left column transparent.
        "sizes.ico": w.icon_file([(16, w.dib(solid(16, 0), 4, left_column_mask(16)), 0, 0),
                                  (32, w.dib(solid(32, 1), 8, left_column_mask(32)), 0, 0)]),
        # A blue 32 x 32 pointer with its hot spot at (6, 0).
        "hand.cur": w.icon_file([(32, w.dib(solid(32, 2), 4, left_column_mask(32)), 6, 0)], cursor=True),
        "dot.png": png_rgba(2, 2, [[(255, 0, 0, 255), (0, 0, 255, 128)], [(0, 255, 0, 255), (0, 0, 0, 0)]]),
    }
    for name, data in files.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)
    with open(os.path.join(out, "pictures.rc"), "w") as f:
        f.write("// Written by make_pictures.py.\n"
                "601 BITMAP \"strip.bmp\"\n"
                "602 ICON \"sizes.ico\"\n"
                "603 CURSOR \"hand.cur\"\n"
                "604 PNG \"dot.png\"\n")


if __name__ == "__main__":
    main()
