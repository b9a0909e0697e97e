#!/usr/bin/env python3
"""Draws the gallery's 50 emoticons (0.gif .. 49.gif) and the system line's picture
(systip.gif): 20 x 20 faces in four colours, a white key, the mouth and cheeks varying with
the index. The image data restarts the code table before every pixel, so every code stays
three bits wide."""
import math
import os
import sys

SIZE = 20
ACCENTS = [(220, 38, 38), (37, 99, 235), (22, 163, 74), (234, 88, 12), (147, 51, 234)]


def lzw(pixels):
    out, acc, bits = bytearray(), 0, 0

    def code(c):
        nonlocal acc, bits
        acc |= c << bits
        bits += 3
        while bits >= 8:
            out.append(acc & 0xFF)
            acc >>= 8
            bits -= 8

    for p in pixels:
        code(4)
        code(p)
    code(5)
    if bits:
        out.append(acc & 0xFF)
    blocks = bytearray([2])
    for i in range(0, len(out), 255):
        chunk = out[i:i + 255]
        blocks += bytes([len(chunk)]) + chunk
    return bytes(blocks + b"\0")


def gif(pixels, palette):
    head = b"GIF89a" + SIZE.to_bytes(2, "little") * 2 + bytes([0xF1, 0, 0])
    table = b"".join(bytes(c) for c in palette)
    control = bytes([0x21, 0xF9, 4, 1, 0, 0, 0, 0])  # colour 0 transparent
    image = b"\x2C" + (0).to_bytes(2, "little") * 2 + SIZE.to_bytes(2, "little") * 2 + b"\0"
    return head + table + control + image + lzw(pixels) + b"\x3B"


def face(index):
    px = [0] * (SIZE * SIZE)

    def put(x, y, c):
        if 0 <= x < SIZE and 0 <= y < SIZE:
            px[y * SIZE + x] = c

    for y in range(SIZE):
        for x in range(SIZE):
            d = math.hypot(x - 9.5, y - 9.5)
            if d <= 9.2:
                put(x, y, 2 if d > 8.2 else 1)
    for ex in (6, 12):
        for dy in range(2):
            for dx in range(2):
                put(ex + dx, 7 + dy, 2)
    mouth = index % 5
    if mouth == 0:    # smile
        for x in range(6, 14):
            put(x, 13 + (1 if 7 <= x <= 12 else 0), 2)
    elif mouth == 1:  # frown
        for x in range(6, 14):
            put(x, 14 - (1 if 7 <= x <= 12 else 0), 2)
    elif mouth == 2:  # open mouth
        for y in range(12, 16):
            for x in range(8, 12):
                put(x, y, 3 if 8 < x < 11 and 12 < y < 15 else 2)
    elif mouth == 3:  # straight
        for x in range(6, 14):
            put(x, 13, 2)
    else:             # tongue
        for x in range(6, 14):
            put(x, 12, 2)
        for y in range(13, 16):
            for x in range(9, 12):
                put(x, y, 3)
    if index % 2:     # cheeks
        put(4, 11, 3)
        put(15, 11, 3)
    return px


def main(folder):
    os.makedirs(folder, exist_ok=True)
    for i in range(50):
        palette = [(255, 255, 255), (253, 224, 71), (87, 52, 20), ACCENTS[i % len(ACCENTS)]]
        with open(os.path.join(folder, f"{i}.gif"), "wb") as f:
            f.write(gif(face(i), palette))
    tip = [0] * (SIZE * SIZE)
    for y in range(3, 17):
        for x in range(3, 17):
            tip[y * SIZE + x] = 2 if 9 <= x <= 10 and (5 <= y <= 11 or 13 <= y <= 14) else 1
    with open(os.path.join(folder, "systip.gif"), "wb") as f:
        f.write(gif(tip, [(255, 255, 255), (37, 99, 235), (255, 255, 255), (0, 0, 0)]))


if __name__ == "__main__":
    main(sys.argv[1])
