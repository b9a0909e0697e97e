#!/usr/bin/env python3
"""Draws the pictures of the quick-dial pages (standard library only):

    template_delete.bmp  11 x 13, 24-bit: the delete mark of the template lists, a red cross
                         on black, black being the image list's mask colour.

Run from this folder; the output is committed beside the script.
"""

import struct


def write_bmp(path, width, height, pixel):
    row_bytes = (width * 3 + 3) & ~3
    data = bytearray()
    for y in range(height - 1, -1, -1):  # bottom-up rows
        row = bytearray()
        for x in range(width):
            r, g, b = pixel(x, y)
            row += bytes((b, g, r))
        row += b"\0" * (row_bytes - len(row))
        data += row
    header = struct.pack("<2sIHHI", b"BM", 54 + len(data), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    with open(path, "wb") as f:
        f.write(header + info + data)


def delete_mark(x, y):
    # A cross of two 2-pixel strokes in rows 1..11, columns 0..10.
    cy = y - 1
    if 0 <= cy <= 10 and (abs(x - cy) <= 0 or abs(x - (10 - cy)) <= 0 or
                          abs(x - cy) == 1 and x > cy or abs(x - (10 - cy)) == 1 and x > 10 - cy):
        return (224, 48, 48)
    return (0, 0, 0)


if __name__ == "__main__":
    write_bmp("template_delete.bmp", 11, 13, delete_mark)
