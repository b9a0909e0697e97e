// Blits: BitBlt, PatBlt, StretchBlt, MaskBlt, TransparentBlt and AlphaBlend over the
// surfaces, with every ternary raster operation, the stretch modes and the monochrome
// conversions. Source rectangles are clipped to their bitmap, never read past it.

#include "mfc/gdi_object.h"

#include <cstring>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace vl::mfc::gdi {

namespace {

bool UsesSource(DWORD rop)
{
    return (((rop >> 2) ^ rop) & 0x00330000u) != 0;
}

bool UsesPattern(DWORD rop)
{
    return (((rop >> 4) ^ rop) & 0x000F0000u) != 0;
}

// One ternary operation on 24-bit colours: bit (P<<2 | S<<1 | D) of the code's middle
// byte gives the result bit.
uint32_t Rop3(uint8_t code, uint32_t p, uint32_t s, uint32_t d)
{
    switch (code) {
    case 0xCC: return s;
    case 0x88: return s & d;
    case 0xEE: return s | d;
    case 0x66: return s ^ d;
    case 0x33: return ~s;
    case 0xF0: return p;
    case 0x00: return 0;
    case 0xFF: return ~0u;
    case 0x55: return ~d;
    case 0x5A: return p ^ d;
    case 0xAA: return d;
    }
    uint32_t out = 0;
    for (int i = 0; i < 8; ++i)
        if (code & (1 << i))
            out |= ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
    return out;
}

QRgb* Row(QImage& img, int y)
{
    return reinterpret_cast<QRgb*>(img.scanLine(y));
}

bool Is32(const QImage& img)
{
    switch (img.format()) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
        return true;
    default:
        return false;
    }
}

#if defined(__x86_64__) && defined(__GNUC__)
__attribute__((target("avx2"))) void KeyCopyRowAvx2(const QRgb* __restrict in, QRgb* __restrict out, int n,
                                                    QRgb key)
{
    const __m256i rgb = _mm256_set1_epi32(0x00FFFFFF), opaque = _mm256_set1_epi32(int(0xFF000000u)),
                  k = _mm256_set1_epi32(int(key));
    int x = 0;
    for (; x + 8 <= n; x += 8) {
        __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + x));
        __m256i keep = _mm256_cmpeq_epi32(_mm256_and_si256(v, rgb), k);
        // Only the pixels that are not the key are written.
        _mm256_maskstore_epi32(reinterpret_cast<int*>(out + x), _mm256_xor_si256(keep, _mm256_set1_epi32(-1)),
                               _mm256_or_si256(v, opaque));
    }
    for (; x < n; ++x)
        if ((in[x] & 0xFFFFFFu) != key)
            out[x] = in[x] | 0xFF000000u;
}

const bool kHaveAvx2 = __builtin_cpu_supports("avx2");
#endif

// Copies a row of pixels except those of the key colour (24 bits compared).
void KeyCopyRow(const QRgb* __restrict in, QRgb* __restrict out, int n, QRgb key)
{
    int x = 0;
#if defined(__x86_64__) && defined(__GNUC__)
    if (kHaveAvx2) {
        KeyCopyRowAvx2(in, out, n, key);
        return;
    }
#endif
#if defined(__SSE2__)
    const __m128i rgb = _mm_set1_epi32(0x00FFFFFF), opaque = _mm_set1_epi32(int(0xFF000000u)),
                  k = _mm_set1_epi32(int(key));
    for (; x + 4 <= n; x += 4) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x));
        __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(out + x));
        __m128i keep = _mm_cmpeq_epi32(_mm_and_si128(v, rgb), k);
        __m128i res = _mm_or_si128(_mm_and_si128(keep, d), _mm_andnot_si128(keep, _mm_or_si128(v, opaque)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), res);
    }
#endif
    for (; x < n; ++x)
        if ((in[x] & 0xFFFFFFu) != key)
            out[x] = in[x] | 0xFF000000u;
}

// The rectangles of `d` the DC may draw on: one, without a region to walk, in the usual
// case of a DC clipped to its bitmap or window only.
template <typename Fn>
void ForEachArea(const Dc& dc, const Surface& s, const QRect& d, Fn&& fn)
{
    QRect bounds = d & s.image->rect();
    if (bounds.isEmpty())
        return;
    if (!dc.s.clip && s.clip.rectCount() == 1) {
        QRect r = bounds & s.clip.boundingRect();
        if (!r.isEmpty())
            fn(r);
        return;
    }
    QRegion area = ClipFor(dc, s) & bounds;
    for (const QRect& r : area)
        fn(r);
}

// Per pixel over the part of `d` the DC may draw on: fn(x, y, dst) -> new value (24 bits
// used, alpha kept opaque) or nullopt to leave the pixel.
template <typename Fn>
void ForEachPixel(const Dc& dc, Surface& s, const QRect& d, Fn&& fn)
{
    QImage& img = *s.image;
    bool direct = Is32(img);
    uchar* bits = direct ? img.bits() : nullptr;
    qsizetype bpl = img.bytesPerLine();
    QRect touched;
    ForEachArea(dc, s, d, [&](const QRect& r) {
        for (int y = r.top(); y <= r.bottom(); ++y) {
            if (direct) {
                auto* row = reinterpret_cast<QRgb*>(bits + y * bpl);
                for (int x = r.left(); x <= r.right(); ++x)
                    if (auto v = fn(x, y, row[x]))
                        row[x] = *v;
            } else {
                for (int x = r.left(); x <= r.right(); ++x)
                    if (auto v = fn(x, y, img.pixel(x, y)))
                        img.setPixel(x, y, *v);
            }
        }
        touched |= r;
    });
    if (!touched.isEmpty())
        Touched(s, touched);
}

// The brush's pixels over the device rectangle d, or one colour for a solid brush.
struct Pattern {
    bool solid = true;
    QRgb colour = 0;
    QImage tile;
    QPoint origin;
    QRgb At(int x, int y) const
    {
        return solid ? colour : tile.pixel(x - origin.x(), y - origin.y());
    }
};

Pattern PatternFor(const Dc& dc, const Surface& s, const QRect& d)
{
    Pattern out;
    auto brush = CurrentBrush(dc);
    if (brush->null) {
        out.colour = qRgb(0, 0, 0);
        return out;
    }
    if (brush->style == BS_SOLID) {
        out.colour = SurfaceColor(s, BrushColor(dc, *brush)).rgb();
        return out;
    }
    out.solid = false;
    out.origin = d.topLeft();
    out.tile = QImage(d.size(), QImage::Format_RGB32);
    out.tile.fill(SurfaceColor(s, dc.s.bk));
    QPainter p(&out.tile);
    p.translate(-d.topLeft());
    p.fillRect(d, ToQBrush(dc, s, *brush));
    return out;
}

// The source's pixels of device rectangle sr in the destination's terms: a monochrome
// source gives the destination's text (0) and background (1) colours, a colour source
// copied to a monochrome bitmap gives 1 where it has the source DC's background colour.
QImage SourcePixels(const Dc& src, const Surface& ss, const QRect& sr, const Dc& dst, const Surface& ds)
{
    QImage piece = ss.image->copy(sr).convertToFormat(QImage::Format_RGB32);
    if (ss.mono == ds.mono)
        return piece;
    QRgb zero, one;
    if (ss.mono) {
        zero = ToQColor(dst.s.text).rgb();
        one = ToQColor(dst.s.bk).rgb();
    } else {
        zero = qRgb(0, 0, 0);
        one = qRgb(255, 255, 255);
    }
    QRgb key = ToQColor(src.s.bk).rgb() & 0xFFFFFF;
    for (int y = 0; y < piece.height(); ++y) {
        QRgb* row = Row(piece, y);
        for (int x = 0; x < piece.width(); ++x) {
            bool bit = ss.mono ? (row[x] & 0xFFFFFF) != 0 : (row[x] & 0xFFFFFF) == key;
            row[x] = bit ? one : zero;
        }
    }
    return piece;
}

// Scales to size with the DC's stretch mode; negative sizes mirror.
QImage Stretch(const QImage& in, int w, int h, int mode)
{
    QImage img = in;
    if (w < 0 || h < 0)
        img = img.mirrored(w < 0, h < 0);
    w = std::abs(w);
    h = std::abs(h);
    if (img.width() == w && img.height() == h)
        return img;
    if (mode == HALFTONE)
        return img.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    bool shrink = img.width() > w || img.height() > h;
    if (!shrink || mode == COLORONCOLOR)
        return img.scaled(w, h, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    // BLACKONWHITE keeps black (AND of the pixels that fall together), WHITEONBLACK white (OR).
    QImage out(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        int y0 = int(qint64(y) * img.height() / h), y1 = std::max(y0 + 1, int(qint64(y + 1) * img.height() / h));
        QRgb* row = Row(out, y);
        for (int x = 0; x < w; ++x) {
            int x0 = int(qint64(x) * img.width() / w), x1 = std::max(x0 + 1, int(qint64(x + 1) * img.width() / w));
            uint32_t v = mode == BLACKONWHITE ? 0xFFFFFFFFu : 0xFF000000u;
            for (int sy = y0; sy < y1 && sy < img.height(); ++sy) {
                const QRgb* srow = reinterpret_cast<const QRgb*>(img.constScanLine(sy));
                for (int sx = x0; sx < x1 && sx < img.width(); ++sx)
                    v = mode == BLACKONWHITE ? (v & srow[sx]) : (v | srow[sx]);
            }
            row[x] = v | 0xFF000000u;
        }
    }
    return out;
}

// Where the source rectangle and the destination rectangle meet the source bitmap: both
// shrink together (in proportion when stretching). False when nothing is left.
bool ClipToSource(const QRect& bounds, QRect& sr, QRect& d, bool mirrorX, bool mirrorY)
{
    QRect inside = sr & bounds;
    if (inside.isEmpty())
        return false;
    if (inside == sr)
        return true;
    auto map = [](int v, int from0, int fromLen, int to0, int toLen) {
        return to0 + int(qint64(v - from0) * toLen / fromLen);
    };
    int l = map(inside.left(), sr.left(), sr.width(), 0, d.width());
    int r = map(inside.right() + 1, sr.left(), sr.width(), 0, d.width());
    int t = map(inside.top(), sr.top(), sr.height(), 0, d.height());
    int b = map(inside.bottom() + 1, sr.top(), sr.height(), 0, d.height());
    if (mirrorX)
        std::tie(l, r) = std::pair{d.width() - r, d.width() - l};
    if (mirrorY)
        std::tie(t, b) = std::pair{d.height() - b, d.height() - t};
    d = QRect(d.left() + l, d.top() + t, r - l, b - t);
    sr = inside;
    return !d.isEmpty();
}

struct Blit {
    std::shared_ptr<Dc> dc, src;
    Surface s, ss;
    QRect d, sr;
    bool mirrorX = false, mirrorY = false;
};

// The pixels from a towards z: a negative extent runs back from a, a included, as
// mirroring callers expect (x + w - 1 with -w covers the same pixels as x with w).
QRect Span(QPoint a, QPoint z)
{
    int l = z.x() < a.x() ? z.x() + 1 : a.x();
    int t = z.y() < a.y() ? z.y() + 1 : a.y();
    return QRect(l, t, std::abs(z.x() - a.x()), std::abs(z.y() - a.y()));
}

// Resolves both DCs and the rectangles of a (stretching) blit; false when it fails or
// nothing is left to do (`ok` then says which).
bool Prepare(Blit& b, HDC hdc, int x, int y, int w, int h, HDC hdcSrc, int xs, int ys, int ws, int hs, bool needSource,
             BOOL& ok)
{
    ok = FALSE;
    b.dc = FindDc(hdc);
    if (!b.dc || !Resolve(*b.dc, b.s))
        return false;
    QPoint a = ToDevice(*b.dc, b.s, x, y), z = ToDevice(*b.dc, b.s, x + w, y + h);
    b.d = Span(a, z);
    if (!needSource) {
        ok = TRUE;
        return !b.d.isEmpty();
    }
    b.src = FindDc(hdcSrc);
    if (!b.src || !Resolve(*b.src, b.ss))
        return false;
    QPoint sa = ToDevice(*b.src, b.ss, xs, ys), sz = ToDevice(*b.src, b.ss, xs + ws, ys + hs);
    b.mirrorX = (z.x() - a.x() < 0) != (sz.x() - sa.x() < 0);
    b.mirrorY = (z.y() - a.y() < 0) != (sz.y() - sa.y() < 0);
    b.sr = Span(sa, sz);
    ok = TRUE;
    if (b.d.isEmpty() || b.sr.isEmpty())
        return false;
    return ClipToSource(b.ss.image->rect(), b.sr, b.d, b.mirrorX, b.mirrorY);
}

// The source pixels at the destination's size.
QImage Scaled(const Blit& b, int mode)
{
    QImage piece = SourcePixels(*b.src, b.ss, b.sr, *b.dc, b.s);
    return Stretch(piece, b.mirrorX ? -b.d.width() : b.d.width(), b.mirrorY ? -b.d.height() : b.d.height(), mode);
}

// Row by row over the part of the blit's destination the DC may draw on, from the 32-bit
// `src` at each destination pixel shifted by `off`: fn(in, out, n) for each run of n pixels.
template <typename Fn>
void ForEachRowFrom(Blit& b, const QImage& src, QPoint off, Fn&& fn)
{
    QImage& img = *b.s.image;
    uchar* bits = img.bits();
    const qsizetype bpl = img.bytesPerLine();
    QRect touched;
    ForEachArea(*b.dc, b.s, b.d, [&](const QRect& r) {
        for (int y = r.top(); y <= r.bottom(); ++y)
            fn(reinterpret_cast<const QRgb*>(src.constScanLine(y + off.y())) + off.x() + r.left(),
               reinterpret_cast<QRgb*>(bits + y * bpl) + r.left(), r.width());
        touched |= r;
    });
    if (!touched.isEmpty())
        Touched(b.s, touched);
}

BOOL RasterBlit(Blit& b, const QImage* source, DWORD rop, const QImage* mask = nullptr, DWORD backRop = 0)
{
    uint8_t fore = uint8_t(rop >> 16), back = uint8_t(backRop >> 16);
    if (fore == uint8_t(SRCCOPY >> 16) && !mask && source && source->format() == QImage::Format_RGB32 &&
        Is32(*b.s.image)) {
        // A stretched copy (a skin's background drawn to a window's size): row by row rather
        // than a raster operation per pixel, the same pixels, opaque.
        ForEachRowFrom(b, *source, -b.d.topLeft(), [](const QRgb* __restrict in, QRgb* __restrict out, int n) {
            for (int x = 0; x < n; ++x)
                out[x] = in[x] | 0xFF000000u;
        });
        return TRUE;
    }
    bool pattern = UsesPattern(rop) || (mask && UsesPattern(backRop));
    Pattern pat = pattern ? PatternFor(*b.dc, b.s, b.d) : Pattern{};
    QPoint at = b.d.topLeft();
    ForEachPixel(*b.dc, b.s, b.d, [&](int x, int y, QRgb dst) -> std::optional<QRgb> {
        uint32_t sv = source ? source->pixel(x - at.x(), y - at.y()) : 0;
        uint32_t pv = pattern ? pat.At(x, y) : 0;
        uint8_t code = fore;
        if (mask && (mask->pixel(x - at.x(), y - at.y()) & 0xFFFFFF) == 0)
            code = back;
        return (Rop3(code, pv, sv, dst) & 0x00FFFFFFu) | 0xFF000000u;
    });
    return TRUE;
}

} // namespace

} // namespace vl::mfc::gdi

using namespace vl::mfc::gdi;

BOOL PatBlt(HDC hdc, int x, int y, int w, int h, DWORD rop)
{
    if (UsesSource(rop)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    Blit b;
    BOOL ok;
    if (!Prepare(b, hdc, x, y, w, h, nullptr, 0, 0, 0, 0, false, ok))
        return ok;
    auto brush = CurrentBrush(*b.dc);
    if ((rop == PATCOPY && brush->style == BS_SOLID) || rop == BLACKNESS || rop == WHITENESS) {
        QColor c = rop == BLACKNESS   ? QColor(Qt::black)
                   : rop == WHITENESS ? QColor(Qt::white)
                                      : SurfaceColor(b.s, BrushColor(*b.dc, *brush));
        if (rop == PATCOPY && brush->null)
            return TRUE;
        {
            Painter p(*b.dc, b.s);
            p->setCompositionMode(QPainter::CompositionMode_Source);
            p->fillRect(b.d, c);
        }
        Touched(b.s, b.d);
        return TRUE;
    }
    return RasterBlit(b, nullptr, rop);
}

BOOL BitBlt(HDC hdc, int x, int y, int cx, int cy, HDC hdcSrc, int x1, int y1, DWORD rop)
{
    if (!UsesSource(rop))
        return PatBlt(hdc, x, y, cx, cy, rop);
    return StretchBlt(hdc, x, y, cx, cy, hdcSrc, x1, y1, cx, cy, rop);
}

BOOL StretchBlt(HDC hdc, int x, int y, int w, int h, HDC hdcSrc, int xs, int ys, int ws, int hs, DWORD rop)
{
    if (!UsesSource(rop))
        return PatBlt(hdc, x, y, w, h, rop);
    Blit b;
    BOOL ok;
    if (!Prepare(b, hdc, x, y, w, h, hdcSrc, xs, ys, ws, hs, true, ok))
        return ok;
    bool oneToOne = b.sr.size() == b.d.size() && !b.mirrorX && !b.mirrorY;
    if (rop == SRCCOPY && oneToOne && b.s.mono == b.ss.mono && Is32(*b.ss.image)) {
        // The common double-buffer copy: straight through the painter.
        {
            Painter p(*b.dc, b.s);
            p->setCompositionMode(QPainter::CompositionMode_Source);
            if (b.ss.image == b.s.image)
                p->drawImage(b.d.topLeft(), b.ss.image->copy(b.sr));
            else
                p->drawImage(b.d.topLeft(), *b.ss.image, b.sr);
        }
        Touched(b.s, b.d);
        return TRUE;
    }
    QImage source = Scaled(b, oneToOne ? COLORONCOLOR : b.dc->s.stretchMode);
    return RasterBlit(b, &source, rop);
}

BOOL MaskBlt(HDC hdc, int x, int y, int w, int h, HDC hdcSrc, int xs, int ys, HBITMAP hbmMask, int xm, int ym,
             DWORD rop)
{
    if (!hbmMask)
        return BitBlt(hdc, x, y, w, h, hdcSrc, xs, ys, rop & 0x00FFFFFFu);
    auto mask = Find<Bitmap>(hbmMask);
    if (!mask || mask->bitsPixel != 1) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    DWORD fore = rop & 0x00FFFFFFu, back = (rop >> 8) & 0x00FF0000u;
    bool source = UsesSource(fore) || UsesSource(back);
    Blit b;
    BOOL ok;
    if (!Prepare(b, hdc, x, y, w, h, hdcSrc, xs, ys, w, h, source, ok))
        return ok;
    QImage maskPart(b.d.size(), QImage::Format_RGB32);
    maskPart.fill(Qt::black);  // outside the mask bitmap: the background operation
    {
        QPainter p(&maskPart);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        QPoint shift = source ? b.sr.topLeft() - QPoint(xs, ys) : b.d.topLeft() - ToDevice(*b.dc, b.s, x, y);
        p.drawImage(QPoint(0, 0), mask->image, QRect(QPoint(xm, ym) + shift, b.d.size()));
    }
    if (!source)
        return RasterBlit(b, nullptr, fore, &maskPart, back);
    QImage pixels = Scaled(b, COLORONCOLOR);
    return RasterBlit(b, &pixels, fore, &maskPart, back);
}

BOOL TransparentBlt(HDC hdc, int x, int y, int w, int h, HDC hdcSrc, int xs, int ys, int ws, int hs, UINT key)
{
    if (w < 0 || h < 0 || ws < 0 || hs < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    Blit b;
    BOOL ok;
    if (!Prepare(b, hdc, x, y, w, h, hdcSrc, xs, ys, ws, hs, true, ok))
        return ok;
    QRgb k = ToQColor(key).rgb() & 0xFFFFFF;
    QPoint at = b.d.topLeft();
    if (b.sr.size() == b.d.size() && !b.ss.mono && !b.s.mono && Is32(*b.ss.image) && b.ss.image != b.s.image) {
        // Straight from the source's rows, without a branch per pixel.
        ForEachRowFrom(b, *b.ss.image, b.sr.topLeft() - at,
            [k](const QRgb* __restrict in, QRgb* __restrict out, int n) { KeyCopyRow(in, out, n, k); });
        return TRUE;
    }
    QImage piece = b.ss.image->copy(b.sr).convertToFormat(QImage::Format_RGB32);
    piece = Stretch(piece, b.d.width(), b.d.height(), COLORONCOLOR);
    ForEachPixel(*b.dc, b.s, b.d, [&](int px, int py, QRgb) -> std::optional<QRgb> {
        QRgb v = piece.pixel(px - at.x(), py - at.y());
        if ((v & 0xFFFFFF) == k)
            return std::nullopt;
        return b.s.mono ? ToQColor(MonoOf(FromQRgb(v))).rgb() : (v | 0xFF000000u);
    });
    return TRUE;
}

BOOL AlphaBlend(HDC hdc, int x, int y, int w, int h, HDC hdcSrc, int xs, int ys, int ws, int hs, BLENDFUNCTION f)
{
    if (f.BlendOp != AC_SRC_OVER || w < 0 || h < 0 || ws < 0 || hs < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    Blit b;
    BOOL ok;
    if (!Prepare(b, hdc, x, y, w, h, hdcSrc, xs, ys, ws, hs, true, ok))
        return ok;
    // The raw 32-bit words: the alpha byte is what the caller put in the bitmap.
    QImage piece = b.ss.image->copy(b.sr);
    if (!Is32(piece))
        piece = piece.convertToFormat(QImage::Format_ARGB32);
    if (piece.size() != b.d.size())
        piece = Stretch(piece, b.d.width(), b.d.height(), COLORONCOLOR);
    const uint32_t sca = f.SourceConstantAlpha;
    bool perPixel = f.AlphaFormat & AC_SRC_ALPHA;
    bool keepAlpha = b.s.bitmap && b.s.bitmap->dib;
    QPoint at = b.d.topLeft();
    ForEachPixel(*b.dc, b.s, b.d, [&](int px, int py, QRgb dst) -> std::optional<QRgb> {
        uint32_t sv = reinterpret_cast<const QRgb*>(piece.constScanLine(py - at.y()))[px - at.x()];
        auto ch = [](uint32_t v, int shift) { return (v >> shift) & 0xFF; };
        uint32_t out = 0;
        uint32_t sa = perPixel ? (ch(sv, 24) * sca + 127) / 255 : sca;
        for (int shift : {0, 8, 16}) {
            uint32_t sc = (ch(sv, shift) * sca + 127) / 255;
            uint32_t v = perPixel ? sc + (ch(dst, shift) * (255 - sa) + 127) / 255
                                  : (ch(sv, shift) * sca + ch(dst, shift) * (255 - sca) + 127) / 255;
            out |= std::min<uint32_t>(v, 255) << shift;
        }
        uint32_t da = keepAlpha ? std::min<uint32_t>(sa + (ch(dst, 24) * (255 - sa) + 127) / 255, 255) : 255;
        return out | (da << 24);
    });
    return TRUE;
}
