// Picture decoding. BMP, ICO/CUR directories, GIF and TGA are read here because their
// Windows meanings (icon masks, hot spots, the first GIF frame with its transparent index,
// size choice among icon entries) are what callers rely on; PNG and JPEG bodies go to Qt.

#include "mfc/image_codec.h"

#include "win/debug.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <QtEndian>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <vector>

namespace vl::mfc::image {

namespace {

// A bounded little-endian cursor: a read past the end sets `bad` and yields 0.
struct Bytes {
    // Borrowed, not owned: the caller's buffer must outlive the cursor and the pointers taken from
    // p + at.
    const uint8_t* p;
    size_t n;
    size_t at = 0;
    // Sticky: nothing clears it, so a run of reads can go unchecked and be tested once at the end.
    bool bad = false;

    // The cursor can be created past the end, as in Bytes{data, size, 40} on shorter data. Testing
    // at <= n first keeps the unsigned n - at from wrapping to a huge count.
    bool Has(size_t k) const { return at <= n && n - at >= k; }
    uint8_t U8()
    {
        if (!Has(1)) {
            bad = true;
            return 0;
        }
        return p[at++];
    }
    uint16_t U16()
    {
        uint16_t lo = U8();
        return uint16_t(lo | (uint16_t(U8()) << 8));
    }
    uint32_t U32()
    {
        uint32_t lo = U16();
        return lo | (uint32_t(U16()) << 16);
    }
    // Unlike a failed U8, a failed skip also moves to the end, so later reads fail instead of
    // picking up bytes from the wrong place.
    void Skip(size_t k)
    {
        if (!Has(k)) {
            bad = true;
            at = n;
            return;
        }
        at += k;
    }
};

// Stores the reason and returns false, so a decoder can refuse with a single return statement.
bool Fail(std::string& why, std::string text)
{
    why = std::move(text);
    return false;
}

// The product is taken in 64 bits: two sides near 2^31 give about 2^62, which still fits. Passing
// also means both sides are at least 1, which later divisions by a row length rely on.
bool SizeOk(int64_t w, int64_t h, std::string& why)
{
    if (w <= 0 || h <= 0)
        return Fail(why, "width or height is not positive");
    if (w * h > kMaxPixels)
        return Fail(why, "more than 2^28 pixels");
    return true;
}

// The new pixels are uninitialised memory. A caller must write each one or fill the image first,
// as the GIF decoder does for the area around its frame.
bool NewPixels(QImage& img, int w, int h, std::string& why)
{
    img = QImage(w, h, QImage::Format_ARGB32);
    if (img.isNull())
        return Fail(why, "no memory for the pixels");
    return true;
}

// Expects 32-bit ARGB rows. It sets the flag and never clears it, so it depends on the Picture
// having been reset before decoding.
void NoteAlpha(Picture& out)
{
    const QImage& img = out.pixels;
    const int width = img.width(), height = img.height();
    // The flag is part of the loop condition, so the inner break ends the whole scan at the first
    // pixel that is not opaque.
    for (int y = 0; y < height && !out.transparent; ++y) {
        auto* row = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        for (int x = 0; x < width; ++x)
            if (qAlpha(row[x]) != 255) {
                out.transparent = true;
                break;
            }
    }
}

// --- DIB ------------------------------------------------------------------------------------------

constexpr uint32_t kBiRgb = 0, kBiRle8 = 1, kBiRle4 = 2, kBiBitfields = 3, kBiAlphaBitfields = 6;

// One colour channel of a 16- or 32-bit pixel, scaled to 8 bits. Narrow channels are scaled with
// rounding so that full scale becomes 255: for mask 0x7C00 the value 16 of 31 gives (16 * 255 +
// 15) / 31 = 132. Wider ones drop their low bits.
struct MaskChannel {
    uint32_t mask = 0;
    int shift = 0;
    int bits = 0;
    uint8_t Of(uint32_t v) const
    {
        // An absent channel has bits == 0, and maxv would then be 0 and the division below would
        // fail.
        if (!mask)
            return 0;
        uint32_t c = (v & mask) >> shift;
        if (bits >= 8)
            return uint8_t(c >> (bits - 8));
        uint32_t maxv = (1u << bits) - 1;
        return uint8_t((c * 255 + maxv / 2) / maxv);
    }
};

// Finds the lowest set bit and the length of the unbroken run of ones from there. 0x03E0 gives
// shift 5 and bits 5.
MaskChannel Channel(uint32_t mask)
{
    MaskChannel c;
    c.mask = mask;
    // Without this return the search for the first set bit would find none and shift beyond 31.
    if (!mask)
        return c;
    while (!((mask >> c.shift) & 1))
        ++c.shift;
    // The bound of 32 matters for a mask that reaches the top bit: 0xFF000000 stops at 24 + 8
    // instead of shifting by 32.
    while (c.shift + c.bits < 32 && ((mask >> (c.shift + c.bits)) & 1))
        ++c.bits;
    return c;
}

// The header at `data`; `pixelsAt` is where the pixel rows start (a file header names it,
// a packed DIB has them after the colour table, 0 = packed).
// `measured`: only the checks, and the size the pixels would have.
// `extent`, when measuring only: how far the data runs where just its first `size` bytes (the
// headers and colour table) are given. The pixel rows are checked against it and not read.
bool ReadDib(const uint8_t* data, size_t size, size_t pixelsAt, Picture& out, std::string& why, bool icon,
             QSize* measured = nullptr, size_t extent = 0)
{
    Bytes b{data, size};
    uint32_t headerSize = b.U32();
    if (b.bad)
        return Fail(why, "no bitmap header");
    int64_t w = 0, h = 0;
    uint16_t planes = 0, bpp = 0;
    uint32_t compression = kBiRgb, colorsUsed = 0;
    // The 12-byte header has 16-bit sizes, no compression field and colour table entries of three
    // bytes instead of four.
    bool core = headerSize == 12;
    if (core) {
        w = b.U16();
        h = int16_t(b.U16());
        planes = b.U16();
        bpp = b.U16();
    } else if (headerSize == 40 || headerSize == 52 || headerSize == 56 || headerSize == 108 || headerSize == 124) {
        // The 4 bytes of the size field are already consumed, so the remainder must be there in
        // full. Fields inside the longer headers can then be read without running out.
        if (!b.Has(headerSize - 4))
            return Fail(why, "bitmap header cut short");
        w = int32_t(b.U32());
        h = int32_t(b.U32());
        planes = b.U16();
        bpp = b.U16();
        compression = b.U32();
        b.Skip(12);  // image size, resolution
        colorsUsed = b.U32();
        b.Skip(4);   // important colours
    } else {
        return Fail(why, "unknown bitmap header size " + std::to_string(headerSize));
    }
    if (b.bad)
        return Fail(why, "bitmap header cut short");
    if (planes != 1)
        return Fail(why, "bitmap with " + std::to_string(planes) + " planes");
    // A negative height means the first stored row is the top one. h is 64 bits wide, so negating
    // the smallest 32-bit value does not overflow.
    bool topDown = h < 0;
    if (topDown)
        h = -h;
    // An icon's header counts the colour rows and the 1-bit mask rows together: a 32 x 32 icon
    // states a height of 64. The halving must come before the size check and the row arithmetic.
    if (icon) {
        if (h % 2)
            return Fail(why, "icon image height is not twice the picture's");
        h /= 2;
    }
    if (!SizeOk(w, h, why))
        return false;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
        return Fail(why, "bitmap with " + std::to_string(bpp) + " bits per pixel");
    if (compression == kBiRle8 || compression == kBiRle4)
        return Fail(why, "run-length compressed bitmaps are not read");
    if (compression != kBiRgb && compression != kBiBitfields && compression != kBiAlphaBitfields)
        return Fail(why, "bitmap compression " + std::to_string(compression) + " is not read");
    if ((compression == kBiBitfields || compression == kBiAlphaBitfields) && bpp != 16 && bpp != 32)
        return Fail(why, "bit-field masks on a bitmap that is not 16 or 32 bits deep");

    // Channel masks: after a 40-byte header, or inside the longer ones.
    uint32_t masks[4] = {0, 0, 0, 0};
    size_t after = headerSize;
    if (compression == kBiBitfields || compression == kBiAlphaBitfields) {
        // Offset 40 serves both layouts: the masks either follow a 40-byte header or are the first
        // fields a longer header adds at that place.
        Bytes m{data, size, 40};
        int count = compression == kBiAlphaBitfields ? 4 : 3;
        for (int i = 0; i < count; ++i)
            masks[i] = m.U32();
        // Headers of 56 bytes and more have an alpha mask field at offset 52, which is taken even
        // when the compression value announces just three masks.
        if (headerSize >= 56)
            masks[3] = Bytes{data, size, 52}.U32();
        if (m.bad)
            return Fail(why, "bit-field masks cut short");
        // Masks outside the header push the pixel rows back: three of them move the start from 40
        // to 52, four to 56.
        if (headerSize == 40)
            after += size_t(count) * 4;
    } else if (bpp == 16) {
        // Without masks in the data, 16-bit pixels are read as 5-5-5 with the top bit ignored.
        masks[0] = 0x7C00, masks[1] = 0x03E0, masks[2] = 0x001F;
    } else if (bpp == 32 || bpp == 24) {
        masks[0] = 0x00FF0000, masks[1] = 0x0000FF00, masks[2] = 0x000000FF, masks[3] = 0xFF000000;
    }

    std::vector<QRgb> palette;
    if (bpp <= 8) {
        // A count of 0 stands for the full table of the depth, such as 16 entries for 4 bits.
        uint32_t count = colorsUsed ? colorsUsed : (1u << bpp);
        if (count > 256)
            return Fail(why, "colour table of " + std::to_string(count) + " entries");
        size_t entry = core ? 3 : 4;
        Bytes t{data, size, after};
        if (!t.Has(size_t(count) * entry))
            return Fail(why, "colour table cut short");
        for (uint32_t i = 0; i < count; ++i) {
            // Table entries are stored blue, green, red. Each declarator is finished before the
            // next begins, so the three reads happen in file order.
            uint8_t bl = t.U8(), g = t.U8(), r = t.U8();
            if (!core)
                t.U8();
            palette.push_back(qRgb(r, g, bl));
        }
        // Pads or cuts the table to exactly 2^bpp colours, so an index taken from a pixel needs no
        // range check. An 8-bit picture with 16 stored colours gets 240 black ones. The offset
        // below still advances by the stored count, not the padded one.
        palette.resize(size_t(1) << bpp, qRgb(0, 0, 0));
        after += size_t(count) * entry;
    }
    if (!pixelsAt)
        pixelsAt = after;

    // Rows are padded to whole 4-byte units: 5 pixels at 24 bits are 15 bytes, and (120 + 31) / 32
    // * 4 gives 16. The mask rows follow the same rule at one bit a pixel.
    const size_t stride = ((size_t(w) * bpp + 31) / 32) * 4;
    const size_t maskStride = ((size_t(w) + 31) / 32) * 4;
    const size_t end = measured && extent > size ? extent : size;
    // Compares by division, so a large height cannot overflow a product. The offset test must come
    // first or end - pixelsAt would wrap.
    if (pixelsAt > end || (end - pixelsAt) / stride < size_t(h))
        return Fail(why, "pixel rows run past the end of the data");
    const size_t maskAt = pixelsAt + stride * size_t(h);
    // The check above guarantees maskAt <= end, so this subtraction cannot wrap.
    const bool masked = icon && (end - maskAt) / maskStride >= size_t(h);
    // A 32-bit icon may come without a mask because its alpha bytes can do the mask's work. At the
    // other depths the mask is the one source of transparency.
    if (icon && !masked && bpp != 32)
        return Fail(why, "icon mask runs past the end of the data");

    // Must stay ahead of any access to the rows: when measuring, they may lie beyond the bytes
    // given. The picture itself is left untouched.
    if (measured) {
        *measured = QSize(int(w), int(h));
        return true;
    }
    const uint8_t* rows = data + pixelsAt;
    const uint8_t* maskRows = masked ? data + maskAt : nullptr;
    if (!NewPixels(out.pixels, int(w), int(h), why))
        return false;
    MaskChannel ch[4] = {Channel(masks[0]), Channel(masks[1]), Channel(masks[2]), Channel(masks[3])};
    bool anyAlpha = false;
    for (int64_t y = 0; y < h; ++y) {
        // Rows are normally stored bottom up: with h = 10, picture row 0 comes from stored row 9.
        const uint8_t* src = rows + stride * size_t(topDown ? y : h - 1 - y);
        auto* dst = reinterpret_cast<QRgb*>(out.pixels.scanLine(int(y)));
        // The depths skins and icons come in, without the choice per pixel: a start decodes
        // half a million pixels of them.
        if (bpp == 24) {
            for (int64_t x = 0; x < w; ++x)
                dst[x] = qRgb(src[3 * x + 2], src[3 * x + 1], src[3 * x]);
            continue;
        }
        if (bpp == 8) {
            for (int64_t x = 0; x < w; ++x)
                dst[x] = palette[src[x]] | 0xFF000000u;
            continue;
        }
        // Copies the value whole, and ORs the row's pixels together so that one test of the top
        // byte tells whether some alpha was not 0.
        if (bpp == 32 && masks[0] == 0x00FF0000 && masks[1] == 0x0000FF00 && masks[2] == 0x000000FF &&
            masks[3] == 0xFF000000) {
            // The channels already where the pixels keep them (icons are mostly such).
            uint32_t alpha = 0;
            for (int64_t x = 0; x < w; ++x) {
                const uint32_t v = qFromLittleEndian<quint32>(src + 4 * x);
                alpha |= v;
                dst[x] = v;
            }
            anyAlpha = anyAlpha || (alpha >> 24) != 0;
            continue;
        }
        for (int64_t x = 0; x < w; ++x) {
            QRgb px;
            switch (bpp) {
            // The leftmost pixel is the highest bit: x = 10 reads byte 1, shifted right by 5.
            case 1: px = palette[(src[x / 8] >> (7 - x % 8)) & 1]; break;
            // Two pixels a byte, the even x in the high half.
            case 4: px = palette[(src[x / 2] >> (x % 2 ? 0 : 4)) & 0xF]; break;
            case 16: {
                uint32_t v = uint32_t(src[2 * x]) | (uint32_t(src[2 * x + 1]) << 8);
                px = qRgb(ch[0].Of(v), ch[1].Of(v), ch[2].Of(v));
                break;
            }
            default: {
                uint32_t v = uint32_t(src[4 * x]) | (uint32_t(src[4 * x + 1]) << 8) |
                             (uint32_t(src[4 * x + 2]) << 16) | (uint32_t(src[4 * x + 3]) << 24);
                uint8_t a = ch[3].mask ? ch[3].Of(v) : 0;
                anyAlpha = anyAlpha || a != 0;
                px = qRgba(ch[0].Of(v), ch[1].Of(v), ch[2].Of(v), a);
                break;
            }
            }
            // Alpha survives only at 32 bits, and even there it is provisional: whether it counts
            // is known once anyAlpha has seen the last row.
            dst[x] = bpp == 32 ? px : (px | 0xFF000000u);
        }
    }
    // 32-bit pixels whose alpha bytes are all 0 carry no alpha: they are opaque.
    out.perPixelAlpha = bpp == 32 && anyAlpha;
    if (bpp == 32 && !anyAlpha)
        for (int y = 0; y < int(h); ++y) {
            auto* dst = reinterpret_cast<QRgb*>(out.pixels.scanLine(y));
            for (int x = 0; x < int(w); ++x)
                dst[x] |= 0xFF000000u;
        }
    // Comes after the pass that makes pixels opaque, which would otherwise turn masked-out pixels
    // into opaque black. Where real alpha exists the mask is ignored.
    if (icon && maskRows && !out.perPixelAlpha) {
        for (int64_t y = 0; y < h; ++y) {
            // The mask rows run in the same direction as the colour rows.
            const uint8_t* m = maskRows + maskStride * size_t(topDown ? y : h - 1 - y);
            auto* dst = reinterpret_cast<QRgb*>(out.pixels.scanLine(int(y)));
            for (int64_t x = 0; x < w; ++x)
                if ((m[x / 8] >> (7 - x % 8)) & 1)
                    dst[x] = 0;
        }
    }
    out.bitsPixel = bpp;
    // Only 32-bit pixels and icon masks leave pixels that are not opaque.
    if (bpp == 32 || icon)
        NoteAlpha(out);
    return true;
}

// `fileSize`, when measuring only: the whole file's, of which `size` bytes are given.
bool DecodeBmp(const uint8_t* data, size_t size, Picture& out, std::string& why, QSize* measured = nullptr,
               size_t fileSize = 0)
{
    Bytes b{data, size};
    if (b.U8() != 'B' || b.U8() != 'M')
        return Fail(why, "no BM signature");
    // The file's own size field and the reserved fields are passed over; the length given by the
    // caller is what counts.
    b.Skip(8);
    uint32_t offBits = b.U32();
    if (b.bad)
        return Fail(why, "file header cut short");
    const size_t end = measured && fileSize > size ? fileSize : size;
    // 14 bytes of file header plus the smallest bitmap header, 12. The lower bound also keeps
    // offBits - 14 above 0, which ReadDib would take for a packed DIB.
    if (offBits < 14 + 12 || offBits > end)
        return Fail(why, "pixel offset " + std::to_string(offBits) + " outside the file");
    // Offsets and lengths are rebased to the bitmap header. The 14 header bytes were read without
    // running out, so size - 14 cannot wrap.
    return ReadDib(data + 14, size - 14, offBits - 14, out, why, false, measured, end - 14);
}

// --- PNG and JPEG, through Qt -----------------------------------------------------------------------

bool DecodeWithQt(const uint8_t* data, size_t size, const char* format, Picture& out, std::string& why)
{
    if (size > size_t(INT32_MAX))
        return Fail(why, "file too large");
    // No copy is made: the array refers to the caller's bytes, which must stay in place until the
    // function returns.
    QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    // Orientation tags are not applied, so the pixels keep the stored width and height that are
    // checked below.
    reader.setAutoTransform(false);
    // The format is known from the bytes already. Left to guess, the reader asked every image
    // plug-in whether it could read the data: the first picture loaded the GIF, ICO and JPEG
    // plug-ins and their libraries, which a start with PNG pictures only never used.
    reader.setAutoDetectImageFormat(false);
    // Reads the size from the header before the picture is decoded, so the limits below act before
    // pixel memory is taken.
    QSize s = reader.size();
    if (!s.isValid())
        return Fail(why, std::string(format) + " header unreadable");
    if (!SizeOk(s.width(), s.height(), why))
        return false;
    // Compressed data holds at most about a thousand pixels a byte (eight for 1-bit ones):
    // more is a header that lies, refused before the pixels are allocated.
    // (a JPEG block of 64 pixels takes a few bits at least).
    if (int64_t(s.width()) * s.height() > int64_t(size) * (std::strcmp(format, "JPEG") == 0 ? 1024 : 8192))
        return Fail(why, std::string(format) + " claims more pixels than its data can hold");
    QImage img;
    if (!reader.read(&img) || img.isNull())
        return Fail(why, std::string(format) + " data: " + reader.errorString().toStdString());
    // Alpha and depth are taken before the conversion, since the converted image has an alpha
    // channel and 32 bits whatever the source had. The depth is that of Qt's decoded image, not
    // necessarily the file's.
    out.perPixelAlpha = img.hasAlphaChannel();
    out.bitsPixel = img.depth();
    out.pixels = img.convertToFormat(QImage::Format_ARGB32);
    if (out.pixels.isNull())
        return Fail(why, "no memory for the pixels");
    // An alpha channel alone does not make the picture transparent; some pixel must really be less
    // than opaque.
    NoteAlpha(out);
    return true;
}

// --- GIF ----------------------------------------------------------------------------------------------

// Collects a chain of data sub-blocks; false when one runs past the end.
bool SubBlocks(Bytes& b, std::vector<uint8_t>* into)
{
    // Each block is a length byte and that many bytes, and a length of 0 ends the chain. With a
    // null target the chain is just stepped over.
    for (;;) {
        uint8_t len = b.U8();
        if (b.bad)
            return false;
        if (len == 0)
            return true;
        if (!b.Has(len)) {
            // The copy below bypasses U8, so the cursor has to be marked bad by hand.
            b.bad = true;
            return false;
        }
        if (into)
            into->insert(into->end(), b.p + b.at, b.p + b.at + len);
        b.at += len;
    }
}

// LZW as GIF uses it: variable code width from minimum + 1 up to 12 bits, up to `limit`
// indexes. The output grows with what the codes really give, so a frame that claims more
// pixels than its data holds takes no memory for them.
void Lzw(const std::vector<uint8_t>& in, int minSize, std::vector<uint8_t>& indexes, size_t limit)
{
    // Codes below clear are literal indexes. For minSize 8, clear is 256, end is 257, the first
    // free table entry is 258 and codes start 9 bits wide.
    const int clear = 1 << minSize, end = clear + 1;
    // The code table on the stack: a frame is decoded for every picture the skin or a
    // message shows, and two heap blocks per frame cost more than decoding a small frame.
    std::array<uint16_t, 4096> prefix{};
    std::array<uint8_t, 4096> suffix{};
    std::vector<uint8_t> stack;
    stack.reserve(4097);
    // old is the previous code, -1 right after a clear, when there is no earlier string to extend.
    int width = minSize + 1, next = end + 1, old = -1;
    uint8_t first = 0;
    // Bits fill from the low end. At most 11 are left over when a byte is added, so 32 bits are
    // enough.
    uint32_t acc = 0;
    int bits = 0;
    size_t pos = 0;
    for (int i = 0; i < clear; ++i)
        suffix[size_t(i)] = uint8_t(i);
    while (indexes.size() < limit) {
        while (bits < width && pos < in.size()) {
            acc |= uint32_t(in[pos++]) << bits;
            bits += 8;
        }
        // Input that runs out ends the decoding quietly with what was produced; the caller
        // compares the number of indexes with the frame.
        if (bits < width)
            return;
        int code = int(acc & ((1u << width) - 1));
        acc >>= width;
        bits -= width;
        // Old table entries need no erasing: resetting next is enough, since codes above it are
        // refused below.
        if (code == clear) {
            width = minSize + 1;
            next = end + 1;
            old = -1;
            continue;
        }
        if (code == end)
            return;
        int c = code;
        if (old < 0) {
            if (code >= clear)
                return;  // the first code after a clear must be a literal
            first = uint8_t(code);
            indexes.push_back(first);
            old = code;
            continue;
        }
        if (code > next || (code == next && next >= 4096))
            return;  // a code not yet defined
        // The code may name the very entry this step is about to create: the previous string
        // followed by its own first index. If old stood for "5 7", the result is "5 7 5". The
        // extra index is pushed first because the stack empties in reverse.
        if (code == next) {
            stack.push_back(first);
            c = old;
        }
        // The chain gives the string from its last index to its first. An entry's prefix is always
        // a lower code than the entry itself, so the walk reaches a literal and ends.
        while (c >= clear) {
            stack.push_back(suffix[size_t(c)]);
            c = prefix[size_t(c)];
        }
        first = uint8_t(c);
        stack.push_back(first);
        // The last string may run past the frame; the surplus is dropped.
        while (!stack.empty() && indexes.size() < limit) {
            indexes.push_back(stack.back());
            stack.pop_back();
        }
        stack.clear();
        // The new entry is the previous string plus the first index of this one. Once 4096 entries
        // exist nothing is added and the width stays at 12 until a clear code.
        if (next < 4096) {
            prefix[size_t(next)] = uint16_t(old);
            suffix[size_t(next)] = first;
            ++next;
            // Widens as soon as the next free code needs another bit: after entry 511 is stored,
            // next is 512 and codes become 10 bits wide.
            if (next == (1 << width) && width < 12)
                ++width;
        }
        old = code;
    }
}

// The 3-bit field gives 2 to 256 entries: 0 means 2, 7 means 256. Entries are stored red first,
// unlike those of a bitmap.
bool ReadColorTable(Bytes& b, int bitsMinusOne, std::vector<QRgb>& table)
{
    size_t count = size_t(1) << (bitsMinusOne + 1);
    if (!b.Has(count * 3))
        return false;
    table.clear();
    for (size_t i = 0; i < count; ++i) {
        uint8_t r = b.U8(), g = b.U8(), bl = b.U8();
        table.push_back(qRgb(r, g, bl));
    }
    return true;
}

// Walks the blocks after the screen descriptor and returns at the first image, so later frames and
// the trailer are not looked at.
bool DecodeGif(const uint8_t* data, size_t size, Picture& out, std::string& why)
{
    Bytes b{data, size};
    if (size < 13 || std::memcmp(data, "GIF8", 4) != 0 || (data[4] != '7' && data[4] != '9') || data[5] != 'a')
        return Fail(why, "no GIF header");
    b.Skip(6);
    int screenW = b.U16(), screenH = b.U16();
    uint8_t flags = b.U8();
    b.U8();  // background index
    b.U8();  // aspect
    std::vector<QRgb> global;
    if ((flags & 0x80) && !ReadColorTable(b, flags & 7, global))
        return Fail(why, "global colour table runs past the end");
    // -1 equals no pixel index, so without a control extension no pixel is made transparent. A
    // later extension ahead of the image replaces an earlier one.
    int transparentIndex = -1;
    for (;;) {
        uint8_t kind = b.U8();
        if (b.bad)
            return Fail(why, "data ends before the first image");
        if (kind == 0x3B)
            return Fail(why, "no image before the trailer");
        if (kind == 0x21) {
            uint8_t label = b.U8();
            if (label == 0xF9) {
                std::vector<uint8_t> gce;
                if (!SubBlocks(b, &gce))
                    return Fail(why, "extension block runs past the end");
                // Byte 0 holds the flags, whose lowest bit says that the transparent index in byte
                // 3 is valid.
                if (gce.size() >= 4)
                    transparentIndex = (gce[0] & 1) ? gce[3] : -1;
            } else if (!SubBlocks(b, nullptr)) {
                return Fail(why, "extension block runs past the end");
            }
            continue;
        }
        if (kind != 0x2C)
            return Fail(why, "unknown block " + std::to_string(kind));
        int left = b.U16(), top = b.U16(), w = b.U16(), h = b.U16();
        uint8_t imageFlags = b.U8();
        if (b.bad)
            return Fail(why, "image descriptor cut short");
        std::vector<QRgb> local;
        if ((imageFlags & 0x80) && !ReadColorTable(b, imageFlags & 7, local))
            return Fail(why, "local colour table runs past the end");
        // A local table takes precedence over the global one.
        const std::vector<QRgb>& table = (imageFlags & 0x80) ? local : global;
        if (table.empty())
            return Fail(why, "image without a colour table");
        if (!SizeOk(w, h, why))
            return false;
        int minSize = b.U8();
        if (b.bad || minSize < 1 || minSize > 11)
            return Fail(why, "bad LZW code size");
        std::vector<uint8_t> lzw;
        if (!SubBlocks(b, &lzw))
            return Fail(why, "image data block runs past the end");
        std::vector<uint8_t> indexes;
        Lzw(lzw, minSize, indexes, size_t(w) * size_t(h));
        if (indexes.size() < size_t(w) * size_t(h))
            return Fail(why, "image data ends before the frame's last pixel");
        // The frame on its logical screen. A screen that does not hold the frame, or is far
        // larger than it (adding only transparent pixels), gives way to the frame alone:
        // a few bytes cannot ask for a gigabyte.
        int canvasW = w, canvasH = h;
        // The screen may have at most twice the frame's area: a 10 x 10 frame keeps a 14 x 14
        // screen (196 pixels) but not a 20 x 20 one (400). Otherwise the frame is placed at 0, 0.
        if (left + w <= screenW && top + h <= screenH && int64_t(screenW) * screenH <= 2 * int64_t(w) * h) {
            canvasW = screenW, canvasH = screenH;
        } else {
            left = top = 0;
        }
        if (!NewPixels(out.pixels, canvasW, canvasH, why))
            return false;
        out.pixels.fill(0);  // outside the first frame: transparent
        bool interlaced = imageFlags & 0x40;
        std::vector<int> order;
        if (interlaced) {
            // The four interlace passes take every 8th row from 0, every 8th from 4, every 4th
            // from 2 and every 2nd from 1. For 8 rows the order is 0, 4, 2, 6, 1, 3, 5, 7, and
            // order[r] is where the r-th decoded row belongs.
            for (int start : {0, 4, 2, 1})
                for (int y = start; y < h; y += start == 0 ? 8 : start == 4 ? 8 : start == 2 ? 4 : 2)
                    order.push_back(y);
        }
        for (int r = 0; r < h; ++r) {
            int y = interlaced ? order[size_t(r)] : r;
            auto* dst = reinterpret_cast<QRgb*>(out.pixels.scanLine(top + y)) + left;
            const uint8_t* src = indexes.data() + size_t(r) * size_t(w);
            for (int x = 0; x < w; ++x) {
                int i = src[x];
                // Tested before the table lookup, so a transparent index beyond the table still
                // works. Other indexes beyond it become black.
                if (i == transparentIndex)
                    dst[x] = 0;
                else
                    dst[x] = size_t(i) < table.size() ? table[size_t(i)] : qRgb(0, 0, 0);
            }
        }
        out.bitsPixel = 8;
        NoteAlpha(out);
        return true;
    }
}

// --- ICO and CUR --------------------------------------------------------------------------------------

bool DecodeIcon(const uint8_t* data, size_t size, Picture& out, std::string& why, QSize want, bool cursor)
{
    Bytes b{data, size};
    // The reserved field and the type are skipped; the caller has told icons and cursors apart and
    // passes the result as cursor.
    b.Skip(4);
    int count = b.U16();
    if (b.bad || count == 0)
        return Fail(why, "icon directory without entries");
    if (!b.Has(size_t(count) * 16))
        return Fail(why, "icon directory runs past the end");
    // Without a usable wish the choice is made as if 32 x 32 had been asked for.
    if (!want.isValid() || want.isEmpty())
        want = QSize(32, 32);
    struct Entry {
        int w, h, bits;
        // The hot spot in a cursor directory. In an icon directory the same bytes mean something
        // else, so they are used only when cursor is set.
        uint16_t hx, hy;
        uint32_t bytes, offset;
    };
    std::vector<Entry> entries;
    for (int i = 0; i < count; ++i) {
        Entry e;
        e.w = b.U8();
        e.h = b.U8();
        b.U8();  // colour count
        b.U8();
        e.hx = b.U16();
        e.hy = b.U16();
        e.bytes = b.U32();
        e.offset = b.U32();
        // The size is one byte, so 256 is stored as 0.
        if (e.w == 0)
            e.w = 256;
        if (e.h == 0)
            e.h = 256;
        // The offset is tested before it is subtracted, so size - e.offset cannot wrap. One bad
        // entry refuses the whole file, even if another would have been chosen.
        if (e.offset > size || e.bytes > size - e.offset || e.bytes < 8)
            return Fail(why, "icon entry " + std::to_string(i) + " lies outside the file");
        // The depth as the entry's own header gives it (directories often say 0).
        e.bits = e.bytes >= 16 && std::memcmp(data + e.offset, "\x89PNG", 4) != 0
                     ? data[e.offset + 14] | (data[e.offset + 15] << 8)
                     : 32;
        entries.push_back(e);
    }
    // The exact size, else the smallest entry larger than asked (shrinking looks better
    // than growing), else the largest; of equal sizes the deepest colour.
    auto covers = [&](const Entry& e) { return e.w >= want.width() && e.h >= want.height(); };
    // For a wish of 32 x 32 among 16, 48 and 64, 48 wins: it covers the wish, which 16 does not,
    // and has less area than 64. An exact match has the least area of the covering entries and so
    // wins by the same rule.
    auto better = [&](const Entry& e, const Entry& b) {
        if (covers(e) != covers(b))
            return covers(e);
        int64_t ea = int64_t(e.w) * e.h, ba = int64_t(b.w) * b.h;
        if (ea != ba)
            return covers(e) ? ea < ba : ea > ba;
        return e.bits > b.bits;
    };
    // Points into the vector, which must not grow from here on. Only a strictly better entry
    // replaces it, so the first of equals stays.
    const Entry* best = &entries[0];
    for (const Entry& e : entries)
        if (better(e, *best))
            best = &e;
    // An entry's bitmap has no file header, so it is passed on with pixel offset 0, meaning
    // packed.
    const uint8_t* body = data + best->offset;
    bool ok;
    if (best->bytes >= 8 && std::memcmp(body, "\x89PNG", 4) == 0)
        ok = DecodeWithQt(body, best->bytes, "PNG", out, why);
    else
        ok = ReadDib(body, best->bytes, 0, out, why, true);
    if (!ok)
        return false;
    if (cursor)
        out.hotSpot = QPoint(best->hx, best->hy);
    return true;
}

// --- TGA ----------------------------------------------------------------------------------------------

struct TgaHeader {
    // Filled field by field, not laid over the bytes: in the file mapFirst starts at odd offset 3,
    // where the struct would have padding.
    uint8_t idLength, mapType, type;
    uint16_t mapFirst, mapLength;
    uint8_t mapBits;
    uint16_t w, h;
    uint8_t bits, descriptor;
};

bool ReadTgaHeader(const uint8_t* data, size_t size, TgaHeader& t)
{
    if (size < 18)
        return false;
    Bytes b{data, size};
    t.idLength = b.U8();
    t.mapType = b.U8();
    t.type = b.U8();
    t.mapFirst = b.U16();
    t.mapLength = b.U16();
    t.mapBits = b.U8();
    // The picture's position on the screen, which is not used.
    b.Skip(4);
    t.w = b.U16();
    t.h = b.U16();
    t.bits = b.U8();
    t.descriptor = b.U8();
    return !b.bad;
}

// TGA has no signature at its start, so Sniff uses these checks to tell one from arbitrary data,
// and DecodeTga repeats them.
bool TgaPlausible(const TgaHeader& t)
{
    int base = t.type & 7;
    // Bit 3 marks run-length data, so types 1 to 3 and 9 to 11 pass.
    if ((t.type & ~8) < 1 || (t.type & ~8) > 3 || t.mapType > 1)
        return false;
    // A colour map, even one a true-colour picture does not use, has entries of a depth read here.
    if (t.mapType == 1 && t.mapBits != 15 && t.mapBits != 16 && t.mapBits != 24 && t.mapBits != 32)
        return false;
    if (base == 1)
        return t.mapType == 1 && t.bits == 8;
    if (base == 2)
        return t.bits == 15 || t.bits == 16 || t.bits == 24 || t.bits == 32;
    return t.bits == 8;
}

// Needs (bits + 7) / 8 readable bytes at p, which the callers check beforehand.
QRgb TgaColor(const uint8_t* p, int bits, bool alpha)
{
    switch (bits) {
    case 8: return qRgb(p[0], p[0], p[0]);
    case 15:
    case 16: {
        uint16_t v = uint16_t(p[0] | (p[1] << 8));
        // Repeats the top bits at the bottom so that the range ends at 255: 31 becomes 248 | 7 =
        // 255, and 16 becomes 128 | 4 = 132.
        auto five = [](int c) { return uint8_t((c << 3) | (c >> 2)); };
        return qRgb(five((v >> 10) & 31), five((v >> 5) & 31), five(v & 31));
    }
    case 24: return qRgb(p[2], p[1], p[0]);
    default: return qRgba(p[2], p[1], p[0], alpha ? p[3] : 255);
    }
}

bool DecodeTga(const uint8_t* data, size_t size, Picture& out, std::string& why)
{
    TgaHeader t;
    if (!ReadTgaHeader(data, size, t))
        return Fail(why, "TGA header cut short");
    if (!TgaPlausible(t))
        return Fail(why, "TGA kind " + std::to_string(t.type) + " at " + std::to_string(t.bits) + " bits is not read");
    if (!SizeOk(t.w, t.h, why))
        return false;
    Bytes b{data, size, 18};
    b.Skip(t.idLength);
    std::vector<QRgb> map;
    // The low four bits of the descriptor count the alpha bits. At 0 the fourth byte is filler and
    // the pixels are opaque.
    const bool alpha = t.bits == 32 && (t.descriptor & 0x0F) != 0;
    // The map is read even for types that do not use it, because the pixels start after it.
    if (t.mapType == 1) {
        // Entries take whole bytes, so 15 bits occupy 2.
        int entry = (t.mapBits + 7) / 8;
        if (!b.Has(size_t(t.mapLength) * size_t(entry)))
            return Fail(why, "TGA colour map runs past the end");
        for (int i = 0; i < t.mapLength; ++i) {
            map.push_back(TgaColor(b.p + b.at, t.mapBits, t.mapBits == 32));
            b.at += size_t(entry);
        }
    }
    if (b.bad)
        return Fail(why, "TGA data cut short");
    const int bytesPer = (t.bits + 7) / 8;
    const size_t count = size_t(t.w) * t.h;
    // A run packet of at least two bytes gives at most 128 pixels.
    if (b.n - b.at < (count + 127) / 128 * 2)
        return Fail(why, "TGA data too short for its pixels");
    std::vector<QRgb> px;
    // Two bytes yield at most 128 pixels, so 64 a byte is the ceiling: 1000 bytes left reserve no
    // more than 64000 pixels, whatever the header claims.
    px.reserve(std::min<size_t>(count, (b.n - b.at) * 64));
    auto one = [&](const uint8_t* p) -> QRgb {
        if ((t.type & 7) == 1) {
            // Indexes count from mapFirst: with mapFirst 16, byte 20 reads map[4]. Values outside
            // the stored part become black.
            int i = p[0] - t.mapFirst;
            return i >= 0 && size_t(i) < map.size() ? map[size_t(i)] : qRgb(0, 0, 0);
        }
        return TgaColor(p, t.bits, alpha);
    };
    if (t.type & 8) {
        while (px.size() < count) {
            uint8_t head = b.U8();
            if (b.bad)
                return Fail(why, "TGA run-length data ends early");
            // The low seven bits hold the length minus one. The last packet is cut to the pixels
            // still wanted; packets may cross row ends because px is one flat list.
            size_t n = std::min<size_t>((head & 0x7F) + 1, count - px.size());
            // The top bit marks a run: 0x82 is one stored pixel repeated three times, while 0x02
            // is followed by three separate pixels.
            if (head & 0x80) {
                if (!b.Has(size_t(bytesPer)))
                    return Fail(why, "TGA run-length data ends early");
                QRgb c = one(b.p + b.at);
                b.at += size_t(bytesPer);
                px.insert(px.end(), n, c);
            } else {
                if (!b.Has(n * size_t(bytesPer)))
                    return Fail(why, "TGA run-length data ends early");
                for (size_t i = 0; i < n; ++i, b.at += size_t(bytesPer))
                    px.push_back(one(b.p + b.at));
            }
        }
    } else {
        if (!b.Has(count * size_t(bytesPer)))
            return Fail(why, "TGA pixels run past the end");
        for (size_t i = 0; i < count; ++i, b.at += size_t(bytesPer))
            px.push_back(one(b.p + b.at));
    }
    if (!NewPixels(out.pixels, t.w, t.h, why))
        return false;
    // Pixels were collected in file order and are put in place here. Without the 0x20 bit the
    // first stored row is the bottom one, and the 0x10 bit mirrors each row.
    const bool topOrigin = t.descriptor & 0x20, rightOrigin = t.descriptor & 0x10;
    for (int y = 0; y < t.h; ++y) {
        auto* dst = reinterpret_cast<QRgb*>(out.pixels.scanLine(topOrigin ? y : t.h - 1 - y));
        const QRgb* src = px.data() + size_t(y) * t.w;
        for (int x = 0; x < t.w; ++x)
            dst[rightOrigin ? t.w - 1 - x : x] = src[x];
    }
    out.bitsPixel = t.bits;
    out.perPixelAlpha = alpha;
    NoteAlpha(out);
    return true;
}

} // namespace

const char* FormatName(Format f)
{
    switch (f) {
    case Format::Bmp: return "BMP";
    case Format::Png: return "PNG";
    case Format::Jpeg: return "JPEG";
    case Format::Gif: return "GIF";
    case Format::Ico: return "ICO";
    case Format::Cur: return "CUR";
    case Format::Tga: return "TGA";
    default: return "unknown";
    }
}

// The order matters: formats with a signature are tried first and TGA last, since its test is only
// one of plausibility. Each test checks the length before it touches the bytes; d itself must not
// be null.
Format Sniff(const uint8_t* d, size_t n)
{
    if (n >= 2 && d[0] == 'B' && d[1] == 'M')
        return Format::Bmp;
    if (n >= 8 && std::memcmp(d, "\x89PNG\r\n\x1a\n", 8) == 0)
        return Format::Png;
    if (n >= 3 && d[0] == 0xFF && d[1] == 0xD8 && d[2] == 0xFF)
        return Format::Jpeg;
    // Looks only at the common start of the signature; DecodeGif checks the version digit and the
    // closing letter.
    if (n >= 6 && std::memcmp(d, "GIF8", 4) == 0)
        return Format::Gif;
    // A true-colour TGA without identification starts 00 00 02 00 too, but then its
    // colour-map fields give a count of 0 pictures.
    if (n >= 6 && d[0] == 0 && d[1] == 0 && (d[2] == 1 || d[2] == 2) && d[3] == 0 && (d[4] | d[5]))
        return d[2] == 1 ? Format::Ico : Format::Cur;
    TgaHeader t;
    if (ReadTgaHeader(d, n, t) && TgaPlausible(t) && t.w && t.h)
        return Format::Tga;
    return Format::Unknown;
}

bool Decode(const uint8_t* data, size_t size, Picture& out, std::string& why, QSize want)
{
    // Cleared first, so nothing of an earlier picture survives and the flags that decoders only
    // ever set start from their defaults.
    out = Picture();
    Format f = data ? Sniff(data, size) : Format::Unknown;
    bool ok = false;
    switch (f) {
    case Format::Bmp: ok = DecodeBmp(data, size, out, why); break;
    case Format::Png: ok = DecodeWithQt(data, size, "PNG", out, why); break;
    case Format::Jpeg: ok = DecodeWithQt(data, size, "JPEG", out, why); break;
    case Format::Gif: ok = DecodeGif(data, size, out, why); break;
    case Format::Ico: ok = DecodeIcon(data, size, out, why, want, false); break;
    case Format::Cur: ok = DecodeIcon(data, size, out, why, want, true); break;
    case Format::Tga: ok = DecodeTga(data, size, out, why); break;
    default: why = "not a picture the layer reads"; break;
    }
    if (!ok) {
        Format kind = f;
        // A decoder can fail after it has filled part of the picture, so the caller gets an empty
        // one, with the reason left in why.
        out = Picture();
        LogRefusal(FormatName(kind), why);
        return false;
    }
    out.format = f;
    return true;
}

// Needs only the headers, masks and colour table in data; fileSize stands for the whole file when
// the pixel rows are checked. A failure is neither logged nor explained, and out is written only
// on success.
bool MeasureBmp(const uint8_t* data, size_t size, QSize& out, uint64_t fileSize)
{
    if (!data || Sniff(data, size) != Format::Bmp || fileSize > SIZE_MAX)
        return false;
    Picture unused;
    std::string why;
    return DecodeBmp(data, size, unused, why, &out, size_t(fileSize));
}

// For a bitmap without a file header, its pixels directly after the masks or colour table. On
// success it is reported as BMP.
bool DecodeDib(const uint8_t* data, size_t size, Picture& out, std::string& why, bool icon)
{
    out = Picture();
    if (!data || !ReadDib(data, size, 0, out, why, icon)) {
        out = Picture();
        LogRefusal("DIB", why);
        return false;
    }
    out.format = Format::Bmp;
    return true;
}

// The text is cut to fit the buffer, at most 511 characters and the ending zero, so a long reason
// loses its tail.
void LogRefusal(const char* where, const std::string& why)
{
    char line[512];
    std::snprintf(line, sizeof line, "window layer: %s picture refused: %s\n", where, why.c_str());
    OutputDebugStringA(line);
}

} // namespace vl::mfc::image
