#!/usr/bin/env python3
"""Draws the pictures of pictures.rc: frame strips for the windowless controls and the
display-object button. Run it in this folder; the outputs are committed beside it."""
import struct
import zlib

MAGENTA = (255, 0, 255)


def png(name, width, height, pixel):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    raw = b"".join(b"\0" + b"".join(bytes(pixel(x, y)) + b"\xff" for x in range(width)) for y in range(height))
    with open(name, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(raw)))
        f.write(chunk(b"IEND", b""))


def bmp(name, width, height, pixel):
    stride = (width * 3 + 3) & ~3
    rows = b""
    for y in reversed(range(height)):
        row = b"".join(bytes(reversed(pixel(x, y))) for x in range(width))
        rows += row + b"\0" * (stride - len(row))
    header = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(rows), 2835, 2835, 0, 0)
    with open(name, "wb") as f:
        f.write(b"BM" + struct.pack("<IHHI", 14 + len(header) + len(rows), 0, 0, 14 + len(header)))
        f.write(header + rows)


def frames(colours, width, gap):
    def pixel(x, _y):
        i, at = divmod(x, width + gap)
        return colours[i] if at < width and i < len(colours) else MAGENTA
    return pixel


def gif(name, width, height, frames):
    """An animated GIF of solid frames (x, y, w, h, colour index, delay): a 4-colour table
    and LZW with a clear code before every pixel, so every code stays 3 bits wide."""
    out = b"GIF89a" + struct.pack("<HHBBB", width, height, 0x81, 0, 0)
    out += bytes([200, 0, 0, 0, 160, 0, 0, 0, 200, 250, 200, 0])
    for x, y, w, h, index, delay in frames:
        out += b"\x21\xF9\x04\x00" + struct.pack("<H", delay) + b"\x00\x00"
        out += b"\x2C" + struct.pack("<HHHHB", x, y, w, h, 0)
        acc, bits, data = 0, 0, bytearray()
        for code in [4, index] * (w * h) + [5]:
            acc |= code << bits
            bits += 3
            while bits >= 8:
                data.append(acc & 0xFF)
                acc >>= 8
                bits -= 8
        if bits:
            data.append(acc & 0xFF)
        out += b"\x02"
        for i in range(0, len(data), 255):
            out += bytes([len(data[i:i + 255])]) + data[i:i + 255]
        out += b"\x00"
    with open(name, "wb") as f:
        f.write(out + b"\x3B")


# 100 wide: three 32-pixel frames with 2-pixel gaps (red, green, blue).
png("strip100.png", 100, 10, frames([(200, 0, 0), (0, 160, 0), (0, 0, 200)], 32, 2))
# Six 10-pixel frames, more than the controls keep.
png("strip6.png", 60, 10, frames([(10 * i, 0, 0) for i in range(1, 7)], 10, 0))
# A one-frame tip picture 16 x 12.
png("tip16.png", 16, 12, lambda x, y: (250, 200, 0))
# A bitmap strip of three 10 x 8 images for the display-object button.
bmp("strip3.bmp", 30, 8, frames([(200, 0, 0), (0, 160, 0), (0, 0, 200)], 10, 0))
# Two 8 x 8 frames side by side on a 16 x 8 screen.
gif("anim.gif", 16, 8, [(0, 0, 8, 8, 0, 10), (8, 0, 8, 8, 2, 10)])
