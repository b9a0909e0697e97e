"""The picture files the project's drawing scripts write: 24-bit bottom-up BMPs and 32-bit
icons, from a function that gives each pixel. One writer, so every script's pictures load
the same way in the window layer."""
import struct


def bmp24(width, height, pixel):
    """A 24-bit bottom-up BMP whose pixel (x, y) is pixel(x, y) = (r, g, b)."""
    stride = (width * 3 + 3) & ~3
    rows = []
    for y in reversed(range(height)):
        row = b"".join(bytes((b, g, r)) for r, g, b in (pixel(x, y) for x in range(width)))
        rows.append(row + b"\0" * (stride - width * 3))
    data = b"".join(rows)
    head = struct.pack("<2sIHHI", b"BM", 54 + len(data), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    return head + info + data


def ico32(images):
    """An icon file of 32-bit images: images is a list of (size, pixel) with
    pixel(x, y) = (r, g, b, a); a pixel of alpha 0 is also set in the AND mask."""
    entries, blobs = [], []
    offset = 6 + 16 * len(images)
    for size, pixel in images:
        body = bytearray()
        mask = bytearray()
        mstride = (size + 31) // 32 * 4
        for y in reversed(range(size)):
            mrow = bytearray(mstride)
            for x in range(size):
                r, g, b, a = pixel(x, y)
                body += bytes((b, g, r, a))
                if a == 0:
                    mrow[x // 8] |= 0x80 >> (x % 8)
            mask += mrow
        info = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, len(body) + len(mask), 0, 0, 0, 0)
        blob = info + bytes(body) + bytes(mask)
        entries.append(struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(blob), offset))
        blobs.append(blob)
        offset += len(blob)
    return struct.pack("<HHH", 0, 1, len(images)) + b"".join(entries) + b"".join(blobs)
