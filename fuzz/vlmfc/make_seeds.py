#!/usr/bin/env python3
"""Writes the picture fuzz target's seeds: small BMP, packed DIB, GIF, ICO, CUR and TGA files
drawn here byte by byte (python3 fuzz/vlmfc/make_seeds.py [folder])."""
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, "..", "seeds", "mfc_picture_fuzz")

RED, GREEN, BLUE, WHITE = (255, 0, 0), (0, 255, 0), (0, 0, 255), (255, 255, 255)
PALETTE = [RED, GREEN, BLUE, WHITE]


def pattern(w, h):
    """Indexes 0..3 in a pattern that repeats unevenly."""
    return [[(x * 3 + y * 5 + x * y) % 4 for x in range(w)] for y in range(h)]


def dib(rows, bpp, icon_mask=None):
    """A packed DIB (40-byte header) of palette indexes, bottom-up."""
    h, w = len(rows), len(rows[0])
    height = h * 2 if icon_mask else h
    palette = PALETTE if bpp <= 8 else []
    head = struct.pack("<IiiHHIIiiII", 40, w, height, 1, bpp, 0, 0, 2835, 2835, len(palette), 0)
    table = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in palette)
    stride = (w * bpp + 31) // 32 * 4
    body = b""
    for y in reversed(range(h)):
        row = bytearray(stride)
        for x, i in enumerate(rows[y]):
            if bpp == 4:
                row[x // 2] |= i << (0 if x % 2 else 4)
            elif bpp == 8:
                row[x] = i
            elif bpp == 24:
                r, g, b = PALETTE[i]
                row[3 * x:3 * x + 3] = bytes((b, g, r))
            else:
                r, g, b = PALETTE[i]
                row[4 * x:4 * x + 4] = bytes((b, g, r, 255 if i else 0))
        body += bytes(row)
    if icon_mask:
        mstride = (w + 31) // 32 * 4
        for y in reversed(range(h)):
            row = bytearray(mstride)
            for x in range(w):
                if icon_mask[y][x]:
                    row[x // 8] |= 0x80 >> (x % 8)
            body += bytes(row)
    return head + table + body


def bmp(rows, bpp):
    d = dib(rows, bpp)
    offset = 14 + 40 + (16 if bpp <= 8 else 0)
    return b"BM" + struct.pack("<IHHI", 14 + len(d), 0, 0, offset) + d


def gif(rows, transparent=None, interlaced=False):
    """One frame; its LZW codes are all literals, each after a clear code, so the code
    width never grows (a valid if wasteful stream)."""
    h, w = len(rows), len(rows[0])
    out = b"GIF89a" + struct.pack("<HHBBB", w, h, 0xF1, 0, 0)
    out += b"".join(bytes(c) for c in PALETTE)
    if transparent is not None:
        out += bytes((0x21, 0xF9, 4, 1, 0, 0, transparent, 0))
    out += b"\x2C" + struct.pack("<HHHHB", 0, 0, w, h, 0x40 if interlaced else 0)
    order = list(range(h))
    if interlaced:
        order = list(range(0, h, 8)) + list(range(4, h, 8)) + list(range(2, h, 4)) + list(range(1, h, 2))
    codes = []
    for y in order:
        for i in rows[y]:
            codes += [4, i]
    codes.append(5)
    acc = bits = 0
    data = bytearray()
    for c in codes:
        acc |= c << bits
        bits += 3
        while bits >= 8:
            data.append(acc & 0xFF)
            acc >>= 8
            bits -= 8
    if bits:
        data.append(acc & 0xFF)
    out += bytes((2,))
    for at in range(0, len(data), 255):
        part = data[at:at + 255]
        out += bytes((len(part),)) + bytes(part)
    return out + b"\x00\x3B"


def icon_file(entries, cursor=False):
    """entries: (size, body, hot x, hot y)."""
    out = struct.pack("<HHH", 0, 2 if cursor else 1, len(entries))
    offset = 6 + 16 * len(entries)
    for size, body, hx, hy in entries:
        out += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, hx if cursor else 1,
                           hy if cursor else 0, len(body), offset)
        offset += len(body)
    return out + b"".join(e[1] for e in entries)


def icon_entry(size, bpp):
    rows = pattern(size, size)
    mask = [[1 if x == 0 else 0 for x in range(size)] for _ in range(size)]
    return dib(rows, bpp, mask)


def tga(rows, bpp, rle, top):
    h, w = len(rows), len(rows[0])
    kind = (3 if bpp == 8 else 2) | (8 if rle else 0)
    out = struct.pack("<BBBHHBHHHHBB", 0, 0, kind, 0, 0, 0, 0, 0, w, h, bpp,
                      (8 if bpp == 32 else 0) | (0x20 if top else 0))
    pixels = []
    for y in (range(h) if top else reversed(range(h))):
        for i in rows[y]:
            r, g, b = PALETTE[i]
            if bpp == 8:
                pixels.append(bytes((r,)))
            elif bpp == 24:
                pixels.append(bytes((b, g, r)))
            else:
                pixels.append(bytes((b, g, r, 128)))
    if not rle:
        return out + b"".join(pixels)
    i = 0
    while i < len(pixels):
        n = 1
        while i + n < len(pixels) and n < 128 and pixels[i + n] == pixels[i]:
            n += 1
        out += bytes((0x80 | (n - 1),)) + pixels[i] if n > 1 else b"\x00" + pixels[i]
        i += n
    return out


def main():
    os.makedirs(OUT, exist_ok=True)
    seeds = {
        "bmp_24bit": bmp(pattern(3, 2), 24),
        "bmp_8bit": bmp(pattern(5, 3), 8),
        "bmp_4bit": bmp(pattern(6, 2), 4),
        "dib_32bit": dib(pattern(2, 2), 32),
        "gif_transparent": gif(pattern(4, 4), transparent=2),
        "gif_interlaced": gif(pattern(3, 9), interlaced=True),
        "ico_two_sizes": icon_file([(16, icon_entry(16, 4), 0, 0), (32, icon_entry(32, 32), 0, 0)]),
        "cur_hot_spot": icon_file([(8, icon_entry(8, 8), 3, 5)], cursor=True),
        "tga_24bit": tga(pattern(3, 2), 24, False, False),
        "tga_32bit_rle": tga([[0, 0, 0, 1], [1, 1, 2, 3]], 32, True, True),
        "tga_grey_rle": tga(pattern(4, 3), 8, True, False),
    }
    for name, data in seeds.items():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
