#!/usr/bin/env python3
"""Draws the call windows' frame picture QPSUIDlg.tga for the sample skin.

The frame is a soft blue glow 5 pixels wide around a call window of 280 x 196: the picture is
290 x 206, fully clear inside, its alpha falling off towards the outer edge. Written as an
uncompressed 32-bit true-colour TGA with alpha, rows top to bottom.

    make_qpui_skin.py <skin folder>    (writes <skin folder>/Phonestyle/QPSUIDlg.tga)
"""
import os
import struct
import sys

WIDTH, HEIGHT, MARGIN = 290, 206, 5
GLOW = (0xDF, 0x6C, 0x2D)  # B, G, R


def alpha_at(x, y):
    # Distance into the frame from the outer edge; the window itself covers the inside.
    d = min(x, y, WIDTH - 1 - x, HEIGHT - 1 - y)
    if d >= MARGIN:
        return 0
    return int(40 + (d + 1) * (160 / MARGIN))


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    folder = os.path.join(sys.argv[1], "Phonestyle")
    os.makedirs(folder, exist_ok=True)
    header = struct.pack("<BBBHHBHHHHBB", 0, 0, 2, 0, 0, 0, 0, 0, WIDTH, HEIGHT, 32, 0x28)
    rows = bytearray()
    for y in range(HEIGHT):
        for x in range(WIDTH):
            a = alpha_at(x, y)
            rows += bytes((GLOW[0], GLOW[1], GLOW[2], a)) if a else b"\0\0\0\0"
    path = os.path.join(folder, "QPSUIDlg.tga")
    with open(path + ".tmp", "wb") as f:
        f.write(header)
        f.write(rows)
    os.replace(path + ".tmp", path)


if __name__ == "__main__":
    main()
