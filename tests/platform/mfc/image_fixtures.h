// Picture files written byte by byte for the picture tests and the fuzz seeds: BMP, GIF
// (with its own LZW coder), ICO/CUR and TGA. Pixels are given as 0xAARRGGBB rows, top row
// first.
#pragma once

#include <QBuffer>
#include <QImage>

#include <cstdint>
#include <string>
#include <vector>

namespace imgfix {

using Bytes = std::vector<uint8_t>;

// Turns pixels or palette indexes into complete picture files held in byte vectors. The BMP, ICO
// and CUR writers share Dib: Bmp puts a file header before it, SolidIcon adds a mask to it, and
// IconFile lists such bodies in a directory. Gif takes palette indexes and sends them through Lzw,
// Tga packs its own pixels, and PngOf leaves the encoding to Qt. Numbers go out low byte first
// through Put16 and Put32. The functions share no state, and callers must pass exactly width times
// height pixels, indexes or mask values.
struct Pixels {
    int w = 0, h = 0;
    std::vector<uint32_t> argb;  // row-major, top row first
    uint32_t At(int x, int y) const { return argb[size_t(y) * size_t(w) + size_t(x)]; }
};

// Keeps the low 16 bits only: 0x1234 is stored as 34 12.
inline void Put16(Bytes& b, uint32_t v)
{
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}

inline void Put32(Bytes& b, uint32_t v)
{
    Put16(b, v & 0xFFFF);
    Put16(b, v >> 16);
}

// Overwrites bytes already in the vector and never grows it, so at + 1 must lie inside.
inline void Set16(Bytes& b, size_t at, uint32_t v)
{
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}

inline void Set32(Bytes& b, size_t at, uint32_t v)
{
    Set16(b, at, v & 0xFFFF);
    Set16(b, at + 2, v >> 16);
}

// A pattern with every pixel different enough to catch a swapped channel or row.
inline Pixels Pattern(int w, int h, const std::vector<uint32_t>& colours)
{
    Pixels p{w, h, {}};
    // With four colours the first row takes indexes 0, 3, 2, 1 and the second 1, 0, 3, 2. The list
    // must not be empty, since its size is the divisor.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            p.argb.push_back(colours[size_t(x * 3 + y * 5) % colours.size()]);
    return p;
}

// --- DIB and BMP ----------------------------------------------------------------------------

// A packed DIB: 40-byte header, colour table for bpp <= 8 (`palette`, pixels given as
// indexes in the low byte), bottom-up rows unless topDown. For icons, the height is doubled
// and `mask` (1 = transparent) follows the colour rows.
inline Bytes Dib(const Pixels& p, int bpp, const std::vector<uint32_t>& palette = {}, bool topDown = false,
                 const std::vector<int>* mask = nullptr)
{
    Bytes b;
    Put32(b, 40);
    Put32(b, uint32_t(p.w));
    // An icon's header counts the colour and mask rows together, so a 16 pixel icon says 32
    // although each part has 16 rows.
    int h = mask ? p.h * 2 : p.h;
    // A negative height is how a DIB says that its top row comes first.
    Put32(b, uint32_t(topDown ? -h : h));
    Put16(b, 1);
    Put16(b, uint32_t(bpp));
    Put32(b, 0);
    Put32(b, 0);
    Put32(b, 2835);
    Put32(b, 2835);
    Put32(b, bpp <= 8 ? uint32_t(palette.size()) : 0);
    Put32(b, 0);
    for (uint32_t c : palette) {
        // Low byte first, 0x00RRGGBB comes out as blue, green, red and a zero reserved byte, the
        // order of a colour table entry.
        Put32(b, c & 0x00FFFFFF);
    }
    // Rows are padded to 4 bytes: 3 pixels at 24 bits are 72 bits, and (72 + 31) / 32 = 3 words,
    // or 12 bytes.
    size_t stride = ((size_t(p.w) * size_t(bpp) + 31) / 32) * 4;
    for (int r = 0; r < p.h; ++r) {
        int y = topDown ? r : p.h - 1 - r;
        Bytes row(stride, 0);
        for (int x = 0; x < p.w; ++x) {
            uint32_t v = p.At(x, y);
            switch (bpp) {
            // The leftmost pixel sits in the highest bit: x = 9 goes to bit 6 of byte 1. At 4 bits
            // the even pixel likewise takes the high half.
            case 1: row[size_t(x / 8)] |= uint8_t((v & 1) << (7 - x % 8)); break;
            case 4: row[size_t(x / 2)] |= uint8_t((v & 0xF) << (x % 2 ? 0 : 4)); break;
            case 8: row[size_t(x)] = uint8_t(v); break;
            case 16: {
                // Keeps the top five bits of each channel in a 5-5-5 layout, so pure red becomes
                // 31 << 10 = 0x7C00.
                uint32_t c = ((v >> 19) & 31) << 10 | ((v >> 11) & 31) << 5 | ((v >> 3) & 31);
                row[size_t(2 * x)] = uint8_t(c), row[size_t(2 * x + 1)] = uint8_t(c >> 8);
                break;
            }
            case 24:
                row[size_t(3 * x)] = uint8_t(v), row[size_t(3 * x + 1)] = uint8_t(v >> 8);
                row[size_t(3 * x + 2)] = uint8_t(v >> 16);
                break;
            default:
                // Blue, green, red, then alpha, which is kept here, unlike at the lower depths.
                for (int k = 0; k < 4; ++k)
                    row[size_t(4 * x + k)] = uint8_t(v >> (8 * k));
            }
        }
        b.insert(b.end(), row.begin(), row.end());
    }
    if (mask) {
        // The mask has one bit per pixel whatever the colour depth, with its own 4-byte padding:
        // 16 pixels need 2 bytes and take 4. Its rows run in the same order as the colour rows.
        size_t mstride = ((size_t(p.w) + 31) / 32) * 4;
        for (int r = 0; r < p.h; ++r) {
            int y = topDown ? r : p.h - 1 - r;
            Bytes row(mstride, 0);
            for (int x = 0; x < p.w; ++x)
                if ((*mask)[size_t(y) * size_t(p.w) + size_t(x)])
                    row[size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
            b.insert(b.end(), row.begin(), row.end());
        }
    }
    return b;
}

inline Bytes Bmp(const Pixels& p, int bpp, const std::vector<uint32_t>& palette = {}, bool topDown = false)
{
    Bytes dib = Dib(p, bpp, palette, topDown);
    Bytes b{'B', 'M'};
    Put32(b, uint32_t(14 + dib.size()));
    Put32(b, 0);
    // The distance from the start of the file to the pixels; with four palette entries it is 14 +
    // 40 + 16 = 70.
    Put32(b, uint32_t(14 + 40 + palette.size() * 4));
    b.insert(b.end(), dib.begin(), dib.end());
    return b;
}

// --- GIF --------------------------------------------------------------------------------------

// LZW as GIF codes it, with a clear code first and whenever the table is full.
inline Bytes Lzw(const std::vector<uint8_t>& indexes, int minSize)
{
    // For minSize 2 the clear code is 4, the end code 5, the first free code 6 and the first width
    // 3 bits. Each index must be below the clear code.
    const int clear = 1 << minSize, end = clear + 1;
    Bytes out;
    uint32_t acc = 0;
    int bits = 0, width = minSize + 1, next = end + 1;
    // Codes are packed from the lowest bit up, and bits that do not fill a byte wait in acc for
    // the next code. The width is captured by reference, so a change applies from the next call
    // on.
    auto put = [&](int code) {
        acc |= uint32_t(code) << bits;
        bits += width;
        while (bits >= 8) {
            out.push_back(uint8_t(acc));
            acc >>= 8;
            bits -= 8;
        }
    };
    std::vector<std::vector<int>> table;  // (prefix code, byte) -> code, as a flat search
    auto reset = [&] {
        table.assign(4096, std::vector<int>(256, -1));
        width = minSize + 1;
        next = end + 1;
    };
    reset();
    put(clear);
    // The code of the longest sequence matched so far, or -1 before the first byte.
    int w = -1;
    for (uint8_t k : indexes) {
        if (w < 0) {
            w = k;
            continue;
        }
        int found = table[size_t(w)][k];
        if (found >= 0) {
            w = found;
            continue;
        }
        put(w);
        table[size_t(w)][k] = next++;
        // The decoder adds its entries one code later than this coder, so the width grows only
        // once a code that needs it has been assigned. At 3 bits that is when code 8 is stored and
        // next becomes 9.
        if (next > (1 << width) && width < 12)
            ++width;
        if (next >= 4095) {
            // The clear code must go out at the present width, before reset narrows it. The byte
            // that ended the match then starts the first sequence of the fresh table.
            put(clear);
            reset();
        }
        w = k;
    }
    if (w >= 0)
        put(w);
    put(end);
    if (bits > 0)
        out.push_back(uint8_t(acc));
    return out;
}

// A GIF89a of one frame (indexes into `palette`, whose size is a power of two from 2 to
// 256), optionally with a transparent index and interlaced rows.
inline Bytes Gif(int w, int h, const std::vector<uint8_t>& indexes, const std::vector<uint32_t>& palette,
                 int transparentIndex = -1, bool interlaced = false)
{
    // The exponent of the palette size: 4 colours give 2, 256 give 8.
    int bits = 1;
    while ((1 << bits) < int(palette.size()))
        ++bits;
    Bytes b{'G', 'I', 'F', '8', '9', 'a'};
    Put16(b, uint32_t(w));
    Put16(b, uint32_t(h));
    // The top bit announces a global colour table and the low three bits hold the exponent less
    // one, so a reader takes 2 << (bits - 1) entries.
    b.push_back(uint8_t(0x80 | 0x70 | (bits - 1)));
    b.push_back(0);
    b.push_back(0);
    for (uint32_t c : palette) {
        b.push_back(uint8_t(c >> 16));
        b.push_back(uint8_t(c >> 8));
        b.push_back(uint8_t(c));
    }
    if (transparentIndex >= 0) {
        // The flag byte 1 makes the transparent index count. The block applies to the image after
        // it, so it has to precede the image descriptor.
        Bytes gce{0x21, 0xF9, 4, 1, 0, 0, uint8_t(transparentIndex), 0};
        b.insert(b.end(), gce.begin(), gce.end());
    }
    b.push_back(0x2C);
    Put16(b, 0);
    Put16(b, 0);
    Put16(b, uint32_t(w));
    Put16(b, uint32_t(h));
    b.push_back(interlaced ? 0x40 : 0);
    std::vector<uint8_t> stream = indexes;
    if (interlaced) {
        stream.clear();
        // Four passes: every eighth row from 0, every eighth from 4, every fourth from 2, every
        // second from 1. Eight rows are stored as 0, 4, 2, 6, 1, 3, 5, 7.
        for (int start : {0, 4, 2, 1})
            for (int y = start; y < h; y += start == 0 || start == 4 ? 8 : start == 2 ? 4 : 2)
                stream.insert(stream.end(), indexes.begin() + y * w, indexes.begin() + (y + 1) * w);
    }
    // GIF allows no code size below 2, even for a palette of two colours.
    int minSize = std::max(bits, 2);
    b.push_back(uint8_t(minSize));
    Bytes data = Lzw(stream, minSize);
    // A length byte leads each block, so 300 bytes become blocks of 255 and 45; the zero after the
    // loop ends the chain.
    for (size_t at = 0; at < data.size(); at += 255) {
        size_t n = std::min<size_t>(255, data.size() - at);
        b.push_back(uint8_t(n));
        b.insert(b.end(), data.begin() + long(at), data.begin() + long(at + n));
    }
    b.push_back(0);
    b.push_back(0x3B);
    return b;
}

// --- ICO and CUR ------------------------------------------------------------------------------

struct IconEntry {
    // Used for the directory only; the body carries its own dimensions, and the two should agree.
    int w, h;
    Bytes body;  // a DIB with mask, or a PNG
    int hotX = 0, hotY = 0;
};

inline Bytes IconFile(const std::vector<IconEntry>& entries, bool cursor = false)
{
    Bytes b;
    Put16(b, 0);
    Put16(b, cursor ? 2 : 1);
    Put16(b, uint32_t(entries.size()));
    // Bodies start after the 6-byte header and 16 bytes per entry, so at 38 for two entries. The
    // offsets hold because the second loop writes the bodies in the same order.
    uint32_t offset = uint32_t(6 + 16 * entries.size());
    for (const IconEntry& e : entries) {
        // One byte cannot hold 256, so the format writes it as 0.
        b.push_back(uint8_t(e.w >= 256 ? 0 : e.w));
        b.push_back(uint8_t(e.h >= 256 ? 0 : e.h));
        b.push_back(0);
        b.push_back(0);
        // A cursor keeps its hot spot in the two fields that an icon uses for planes and bit
        // count.
        Put16(b, cursor ? uint32_t(e.hotX) : 1);
        Put16(b, cursor ? uint32_t(e.hotY) : 0);
        Put32(b, uint32_t(e.body.size()));
        Put32(b, offset);
        offset += uint32_t(e.body.size());
    }
    for (const IconEntry& e : entries)
        b.insert(b.end(), e.body.begin(), e.body.end());
    return b;
}

// A 32-bit icon entry of one colour with a transparent left column (from its mask).
inline IconEntry SolidIcon(int size, uint32_t colour, int bpp = 32)
{
    // At 32 bits the alpha is cleared, which leaves the mask as the only word on transparency.
    Pixels p{size, size, std::vector<uint32_t>(size_t(size) * size_t(size), bpp == 32 ? (colour & 0x00FFFFFF) : colour)};
    std::vector<int> mask(size_t(size) * size_t(size), 0);
    for (int y = 0; y < size; ++y)
        mask[size_t(y) * size_t(size)] = 1;
    std::vector<uint32_t> palette;
    if (bpp <= 8) {
        palette = {0, colour};
        // Filled up to the full table for the depth, 16 entries at 4 bits, with the colour at
        // index 1, which every pixel then uses.
        palette.resize(size_t(1) << bpp, 0);
        for (auto& v : p.argb)
            v = 1;
    }
    return IconEntry{size, size, Dib(p, bpp, palette, false, &mask)};
}

inline Bytes PngOf(const QImage& img, const char* format = "PNG")
{
    QByteArray data;
    QBuffer buf(&data);
    buf.open(QIODevice::WriteOnly);
    // JPEG is saved at quality 100 to keep its losses small; -1 is Qt's default for the format.
    img.save(&buf, format, format == std::string("JPEG") ? 100 : -1);
    return Bytes(data.begin(), data.end());
}

// --- TGA --------------------------------------------------------------------------------------

// Uncompressed or run-length TGA of true colour (24/32 bits) or grey (8 bits).
inline Bytes Tga(const Pixels& p, int bpp, bool rle, bool topOrigin)
{
    Bytes b;
    b.push_back(0);
    b.push_back(0);
    // Type 2 is true colour and 3 is grey; adding 8 makes it run-length coded, so run-length true
    // colour is 10.
    b.push_back(uint8_t((bpp == 8 ? 3 : 2) | (rle ? 8 : 0)));
    for (int i = 0; i < 5; ++i)
        b.push_back(0);
    Put16(b, 0);
    Put16(b, 0);
    Put16(b, uint32_t(p.w));
    Put16(b, uint32_t(p.h));
    b.push_back(uint8_t(bpp));
    // The low bits give the number of alpha bits, and 0x20 says that the top row comes first.
    b.push_back(uint8_t((bpp == 32 ? 8 : 0) | (topOrigin ? 0x20 : 0)));
    std::vector<Bytes> px;
    for (int r = 0; r < p.h; ++r) {
        int y = topOrigin ? r : p.h - 1 - r;
        for (int x = 0; x < p.w; ++x) {
            uint32_t v = p.At(x, y);
            // Grey takes the lowest byte, the blue channel, with no mixing of the three.
            if (bpp == 8)
                px.push_back({uint8_t(v)});
            else if (bpp == 24)
                px.push_back({uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16)});
            else
                px.push_back({uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)});
        }
    }
    if (!rle) {
        for (auto& one : px)
            b.insert(b.end(), one.begin(), one.end());
        return b;
    }
    // Runs of equal pixels as repeat packets, the rest as raw packets of one.
    for (size_t i = 0; i < px.size();) {
        size_t n = 1;
        // A packet keeps its count less one in seven bits, hence the limit of 128. Five equal
        // pixels become 0x84 and one pixel; 130 become packets of 128 and 2.
        while (i + n < px.size() && n < 128 && px[i + n] == px[i])
            ++n;
        if (n > 1) {
            b.push_back(uint8_t(0x80 | (n - 1)));
            b.insert(b.end(), px[i].begin(), px[i].end());
        } else {
            b.push_back(0);
            b.insert(b.end(), px[i].begin(), px[i].end());
        }
        i += n;
    }
    return b;
}

} // namespace imgfix
