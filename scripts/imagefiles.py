"""The picture files the project's drawing scripts write: 24-bit bottom-up BMPs, 32-bit
icons and RGBA PNGs, from a function that gives each pixel. One writer, so every script's
pictures load the same way in the window layer."""
import struct
import zlib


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


def png32(width, height, pixel):
    """An 8-bit RGBA PNG whose pixel (x, y) is pixel(x, y) = (r, g, b, a): no filter on any
    row, the rows deflated by zlib in one IDAT chunk."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    raw = b"".join(b"\0" + b"".join(bytes(pixel(x, y)) for x in range(width)) for y in range(height))
    head = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", head) + chunk(b"IDAT", zlib.compress(raw, 9)) +
            chunk(b"IEND", b""))


def gif_animation(width, height, palette, frames, delay_cs):
    """An animated GIF89a that loops for ever: palette is a list of at most 256 (r, g, b),
    frames a list of pixel(x, y) = palette index, each shown for delay_cs hundredths of a
    second. The pixels are written as literal codes with a clear code before the table
    would widen them, which every decoder reads."""
    bits = max(2, (len(palette) - 1).bit_length())
    colours = list(palette) + [(0, 0, 0)] * ((1 << bits) - len(palette))
    out = bytearray(b"GIF89a")
    out += struct.pack("<HHBBB", width, height, 0x80 | 0x70 | (bits - 1), 0, 0)
    for r, g, b in colours:
        out += bytes((r, g, b))
    out += b"\x21\xff\x0bNETSCAPE2.0\x03\x01\x00\x00\x00"
    clear, end = 1 << bits, (1 << bits) + 1
    width_bits = bits + 1
    # After a clear the table holds clear + 2 entries; each literal adds one entry, and the
    # code width grows when the next entry would need another bit.
    run = (1 << width_bits) - (clear + 2) - 1
    for pixel in frames:
        out += struct.pack("<BBBHBB", 0x21, 0xF9, 4, 0, delay_cs, 0) + b"\x00"
        out += struct.pack("<BHHHHB", 0x2C, 0, 0, width, height, 0)
        codes = [clear]
        count = 0
        for y in range(height):
            for x in range(width):
                if count == run:
                    codes.append(clear)
                    count = 0
                codes.append(pixel(x, y))
                count += 1
        codes.append(end)
        packed, acc, nacc = bytearray(), 0, 0
        for code in codes:
            acc |= code << nacc
            nacc += width_bits
            while nacc >= 8:
                packed.append(acc & 0xFF)
                acc >>= 8
                nacc -= 8
        if nacc:
            packed.append(acc & 0xFF)
        out.append(bits)
        for i in range(0, len(packed), 255):
            chunk = packed[i:i + 255]
            out.append(len(chunk))
            out += chunk
        out.append(0)
    out.append(0x3B)
    return bytes(out)
