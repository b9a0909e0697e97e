#!/usr/bin/env python3
"""Draws the hover card's shadow picture: a 303 x 198 32-bit run-length TGA, black with an
alpha that fades over the 10 pixels at each edge, its rows stored top first (descriptor
bit 4, as the card's reader takes it). Usage: make_shadow_tga.py <out.tga>"""

import os
import struct
import sys

W, H, EDGE, PEAK = 303, 198, 10, 150


def alpha(x, y):
    d = min(x, y, W - 1 - x, H - 1 - y)
    return PEAK if d >= EDGE else PEAK * (d + 1) // (EDGE + 1)


def packets(row):
    """Run packets for equal neighbours, raw packets otherwise; none crosses the row's end."""
    out, i = bytearray(), 0
    while i < len(row):
        n = 1
        while i + n < len(row) and n < 128 and row[i + n] == row[i]:
            n += 1
        if n > 1:
            out += bytes([0x80 | (n - 1)]) + row[i]
            i += n
            continue
        j = i + 1
        while j < len(row) and j - i < 128 and (j + 1 >= len(row) or row[j + 1] != row[j]):
            j += 1
        out += bytes([j - i - 1]) + b"".join(row[i:j])
        i = j
    return out


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    header = struct.pack("<BBBHHBHHHHBB", 0, 0, 10, 0, 0, 0, 0, 0, W, H, 32, 0x10)
    body = bytearray()
    for y in range(H):
        body += packets([bytes([0, 0, 0, alpha(x, y)]) for x in range(W)])
    os.makedirs(os.path.dirname(sys.argv[1]) or ".", exist_ok=True)
    with open(sys.argv[1], "wb") as f:
        f.write(header + body)


if __name__ == "__main__":
    main()
