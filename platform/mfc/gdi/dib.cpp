// Device-independent bitmaps: DIB sections with the caller's direct pixel access,
// GetDIBits/SetDIBits and friends, and the screen DC by name.

#include "mfc/gdi_object.h"

#include <cstring>

namespace vl::mfc::gdi {

namespace {

// Caps a DIB at 2^28 pixels. A padded row takes at most 4 bytes per pixel at the depths Readable
// accepts, so stride times height stays within 2^30 and still fits a signed 32-bit int.
constexpr qint64 kMaxPixels = qint64(1) << 28;

// DIB rows are padded to whole 32-bit words. A width of 5 at 24 bits needs 120 bits, (120 + 31) /
// 32 gives 4 words, so 16 bytes rather than 15. The product is formed in 64 bits so that a large
// width can't overflow before the division.
int Stride(int width, int bitCount)
{
    return int(((qint64(width) * bitCount + 31) / 32) * 4);
}

// A header we can read: 1, 24 or 32 bits, uncompressed (BI_BITFIELDS only with the
// standard 32-bit masks), size within bounds.
bool Readable(const BITMAPINFO* bmi, bool allowMono)
{
    // biSize is checked before any other field is used: a smaller value means an older header
    // whose fields lie elsewhere.
    if (!bmi || bmi->bmiHeader.biSize < sizeof(BITMAPINFOHEADER))
        return false;
    const auto& h = bmi->bmiHeader;
    // 1-bit input is accepted just where the caller decodes rows through ReadRow. CreateDIBSection
    // passes false, because it has no image format set up for a palette.
    bool bits = h.biBitCount == 24 || h.biBitCount == 32 || (allowMono && h.biBitCount == 1);
    bool compression = h.biCompression == BI_RGB || (h.biCompression == BI_BITFIELDS && h.biBitCount == 32);
    // Widened before taking the absolute value, since the most negative 32-bit height has no
    // positive counterpart in 32 bits. The sign carries row order alone, so the size test works on
    // the magnitude.
    qint64 height = std::abs(qint64(h.biHeight));
    return bits && compression && h.biWidth > 0 && height > 0 && qint64(h.biWidth) * height <= kMaxPixels;
}

// Reads one row of DIB pixels into 32-bit words (alpha kept from 32-bit rows).
void ReadRow(const uchar* in, int width, int bitCount, const BITMAPINFO* bmi, QRgb* out)
{
    // Each depth ends up as QRgb words. The 24-bit and 1-bit cases go through qRgb and come out
    // with alpha 255, while 32-bit words keep the byte they came with. Another depth would leave
    // the output untouched, so callers check with Readable first.
    switch (bitCount) {
    case 32:
        std::memcpy(out, in, size_t(width) * 4);
        break;
    case 24:
        for (int x = 0; x < width; ++x)
            out[x] = qRgb(in[x * 3 + 2], in[x * 3 + 1], in[x * 3]);
        break;
    case 1: {
        const RGBQUAD* pal = bmi->bmiColors;
        for (int x = 0; x < width; ++x) {
            // The leftmost pixel is the highest bit of its byte: x = 10 reads byte 1 shifted right
            // by 5. The result indexes two palette entries, so the caller's header must be
            // followed by both.
            const RGBQUAD& c = pal[(in[x / 8] >> (7 - x % 8)) & 1];
            out[x] = qRgb(c.rgbRed, c.rgbGreen, c.rgbBlue);
        }
        break;
    }
    }
}

// The reverse of ReadRow for the same three depths. It writes the pixels and leaves a row's
// padding bytes as they were, apart from the unused low bits of the last 1-bit byte, which are
// cleared.
void WriteRow(const QRgb* in, int width, int bitCount, uchar* out)
{
    switch (bitCount) {
    case 32:
        std::memcpy(out, in, size_t(width) * 4);
        break;
    case 24:
        for (int x = 0; x < width; ++x) {
            out[x * 3] = uchar(qBlue(in[x]));
            out[x * 3 + 1] = uchar(qGreen(in[x]));
            out[x * 3 + 2] = uchar(qRed(in[x]));
        }
        break;
    case 1:
        // Cleared first because the loop below can only set bits, never reset them.
        std::memset(out, 0, size_t((width + 7) / 8));
        // A pixel becomes 1 if it is anything but pure black; alpha is masked out. This is not the
        // brightness threshold of MonoOf. For x = 10 the bit set is 0x20 in byte 1.
        for (int x = 0; x < width; ++x)
            if (in[x] & 0xFFFFFF)
                out[x / 8] |= uchar(0x80 >> (x % 8));
        break;
    }
}

} // namespace

} // namespace vl::mfc::gdi

using namespace vl::mfc::gdi;

// Gives the caller a zeroed pixel buffer that drawing calls share. A top-down section lets the
// QImage sit directly on that buffer. A bottom-up one keeps a separate image, and SyncIn and
// SyncOut copy rows between the two with the order reversed.
HBITMAP CreateDIBSection(HDC, const BITMAPINFO* bmi, UINT usage, void** ppvBits, HANDLE hSection, DWORD)
{
    // Cleared before any check, so that every failure return leaves the caller with a null
    // pointer.
    if (ppvBits)
        *ppvBits = nullptr;
    if (!Readable(bmi, false) || usage != DIB_RGB_COLORS || hSection) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const auto& h = bmi->bmiHeader;
    int width = h.biWidth;
    int height = int(std::abs(qint64(h.biHeight)));
    int stride = Stride(width, h.biBitCount);
    auto b = std::make_shared<Bitmap>();
    b->type = OBJ_BITMAP;
    b->dib = true;
    b->bottomUp = h.biHeight > 0;
    b->dibBitCount = h.biBitCount;
    b->bitsPixel = h.biBitCount;
    b->stride = stride;
    b->bits = new (std::nothrow) uchar[size_t(stride) * size_t(height)]();
    if (!b->bits) {
        b->dib = false;
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    // Both formats have the byte order of the DIB rows, blue first, so rows can be shared or
    // copied without converting pixels.
    QImage::Format format = h.biBitCount == 32 ? QImage::Format_RGB32 : QImage::Format_BGR888;
    if (b->bottomUp)
        b->image = QImage(width, height, format);  // copied to and from the caller's rows
    else
        b->image = QImage(b->bits, width, height, stride, format);
    if (b->image.isNull()) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    // A new QImage has undefined contents, so a bottom-up section takes over the zeroed buffer
    // here. For a top-down one the call returns at once.
    b->SyncIn();
    if (ppvBits)
        *ppvBits = b->bits;
    return static_cast<HBITMAP>(Add(b));
}

// With no buffer this describes the bitmap in the header; with one it copies scan lines out in the
// depth the header asks for. Find<Bitmap> also runs a pending first-use painter, so the pixels
// exist by the time they are read.
int GetDIBits(HDC, HBITMAP hbm, UINT start, UINT lines, LPVOID bits, LPBITMAPINFO bmi, UINT usage)
{
    auto b = Find<Bitmap>(hbm);
    if (!b || !bmi || bmi->bmiHeader.biSize < sizeof(BITMAPINFOHEADER) || usage != DIB_RGB_COLORS) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    b->SyncIn();
    auto& h = bmi->bmiHeader;
    int width = b->image.width(), height = b->image.height();
    // A depth of 0 is filled in, another value is kept and the size is worked out for it. A 5 x 10
    // bitmap queried at 24 bits reports 16 * 10 = 160 bytes.
    if (!bits) {
        // The caller asks what the bitmap is like.
        if (h.biBitCount == 0)
            h.biBitCount = WORD(b->bitsPixel == 1 ? 1 : 32);
        h.biWidth = width;
        h.biHeight = height;
        h.biPlanes = 1;
        h.biCompression = BI_RGB;
        h.biSizeImage = DWORD(Stride(width, h.biBitCount)) * DWORD(height);
        return height;
    }
    if (h.biBitCount != 1 && h.biBitCount != 24 && h.biBitCount != 32) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return 0;
    }
    if (h.biWidth != width || h.biWidth <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // Only the sign of biHeight matters here; the number of rows comes from the bitmap itself.
    bool bottomUp = h.biHeight > 0;
    if (start >= UINT(height))
        return 0;
    UINT count = std::min<UINT>(lines, UINT(height) - start);
    int stride = Stride(width, h.biBitCount);
    if (h.biBitCount == 1) {
        bmi->bmiColors[0] = RGBQUAD{0, 0, 0, 0};
        // One entry is all BITMAPINFO holds; a caller asking for 1 bit gives room for two.
        RGBQUAD white{255, 255, 255, 0};
        std::memcpy(&bmi->bmiColors[1], &white, sizeof white);
    }
    // WriteRow expects 32-bit words, so a 24-bit section is converted first.
    QImage img = b->image.convertToFormat(QImage::Format_RGB32);
    auto* out = static_cast<uchar*>(bits);
    // Row i of the caller's block is scan line start + i counted from the bottom
    // (bottom-up) or the top (top-down).
    for (UINT i = 0; i < count; ++i) {
        int y = bottomUp ? height - 1 - int(start + i) : int(start + i);
        WriteRow(reinterpret_cast<const QRgb*>(img.constScanLine(y)), width, h.biBitCount,
                 out + size_t(i) * size_t(stride));
    }
    if (h.biBitCount == 32 && !b->dib)
        for (UINT i = 0; i < count; ++i)
            for (int x = 0; x < width; ++x)
                out[size_t(i) * size_t(stride) + size_t(x) * 4 + 3] = 0;  // GDI leaves alpha clear
    return int(count);
}

// Decodes the caller's rows one at a time into 32-bit words and stores them in the bitmap, clipped
// to its size. The return value counts the scan lines taken from the input, including those that
// fell outside the bitmap.
int SetDIBits(HDC, HBITMAP hbm, UINT start, UINT lines, const void* bits, const BITMAPINFO* bmi, UINT usage)
{
    auto b = Find<Bitmap>(hbm);
    if (!b || !bits || !Readable(bmi, true) || usage != DIB_RGB_COLORS) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const auto& h = bmi->bmiHeader;
    // Only the copy is narrowed to the bitmap. The stride and the decoding below use the full
    // source width, or every row after the first would start at the wrong byte.
    int width = std::min<int>(h.biWidth, b->image.width());
    int height = int(std::abs(qint64(h.biHeight)));
    bool bottomUp = h.biHeight > 0;
    if (start >= UINT(height))
        return 0;
    UINT count = std::min<UINT>(lines, UINT(height) - start);
    int stride = Stride(h.biWidth, h.biBitCount);
    b->SyncIn();
    // A DC keeps its QPainter open between calls. It is ended here because the loop writes the
    // pixels without going through it; the next drawing call begins a new one.
    EndPainting(&b->image);
    std::vector<QRgb> row(size_t(h.biWidth));
    const auto* in = static_cast<const uchar*>(bits);
    QRect touched;
    for (UINT i = 0; i < count; ++i) {
        // Rows are flipped against the DIB's own height. With a bottom-up DIB of 10 rows and a
        // bitmap of 6, the first four lines map to y = 9 to 6 and are skipped.
        int y = bottomUp ? height - 1 - int(start + i) : int(start + i);
        if (y < 0 || y >= b->image.height())
            continue;
        ReadRow(in + size_t(i) * size_t(stride), h.biWidth, h.biBitCount, bmi, row.data());
        for (int x = 0; x < width; ++x) {
            QRgb v = row[size_t(x)];
            if (b->bitsPixel == 1)
                v = ToQColor(MonoOf(FromQRgb(v))).rgb();
            if (b->image.format() == QImage::Format_RGB32)
                reinterpret_cast<QRgb*>(b->image.scanLine(y))[x] = b->dib ? v : (v | 0xFF000000u);
            else
                b->image.setPixel(x, y, v);
        }
        touched |= QRect(0, y, width, 1);
    }
    b->SyncOut(touched);
    return int(count);
}

// Goes through a temporary bitmap in a memory DC, so that scaling, clipping and the raster
// operation are left to StretchBlt. Success is reported as the source height hs.
int StretchDIBits(HDC hdc, int xd, int yd, int wd, int hd, int xs, int ys, int ws, int hs, const void* bits,
                  const BITMAPINFO* bmi, UINT usage, DWORD rop)
{
    if (!Readable(bmi, true) || !bits) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    BITMAPINFO top = *bmi;
    HBITMAP tmp = CreateCompatibleBitmap(hdc, bmi->bmiHeader.biWidth, int(std::abs(qint64(bmi->bmiHeader.biHeight))));
    if (!tmp)
        return 0;
    int height = int(std::abs(qint64(bmi->bmiHeader.biHeight)));
    int done = SetDIBits(hdc, tmp, 0, UINT(height), bits, bmi, usage);
    HDC mem = CreateCompatibleDC(hdc);
    HGDIOBJ old = SelectObject(mem, tmp);
    // Source coordinates of a bottom-up DIB count from its bottom row.
    int sy = bmi->bmiHeader.biHeight > 0 ? height - ys - hs : ys;
    BOOL ok = StretchBlt(hdc, xd, yd, wd, hd, mem, xs, sy, ws, hs, rop);
    // The temporary bitmap must leave the DC first: DeleteObject refuses one that is still
    // selected.
    SelectObject(mem, old);
    DeleteDC(mem);
    DeleteObject(tmp);
    (void)top;
    return ok ? (done ? hs : 0) : 0;
}

int SetDIBitsToDevice(HDC hdc, int xd, int yd, DWORD w, DWORD h, int xs, int ys, UINT startScan, UINT lines,
                      const void* bits, const BITMAPINFO* bmi, UINT usage)
{
    if (!Readable(bmi, true) || !bits || startScan != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    int height = int(std::abs(qint64(bmi->bmiHeader.biHeight)));
    if (lines < UINT(height)) {
        SetLastError(ERROR_NOT_SUPPORTED);  // banded output is not used
        return 0;
    }
    int r = StretchDIBits(hdc, xd, yd, int(w), int(h), xs, ys, int(w), int(h), bits, bmi, usage, SRCCOPY);
    return r ? int(lines) : 0;
}

LONG GetBitmapBits(HBITMAP hbm, LONG cb, LPVOID out)
{
    auto b = Find<Bitmap>(hbm);
    if (!b || cb < 0)
        return 0;
    BITMAP bm;
    GetObjectW(hbm, sizeof bm, &bm);
    LONG size = bm.bmWidthBytes * bm.bmHeight;
    // A null buffer asks for the size needed.
    if (!out)
        return size;
    b->SyncIn();
    QImage img = b->image.convertToFormat(QImage::Format_RGB32);
    std::vector<uchar> all(size_t(size), 0);
    for (int y = 0; y < bm.bmHeight; ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        uchar* dst = all.data() + size_t(y) * size_t(bm.bmWidthBytes);
        if (b->bitsPixel == 1) {
            for (int x = 0; x < bm.bmWidth; ++x)
                if (row[x] & 0xFFFFFF)
                    dst[x / 8] |= uchar(0x80 >> (x % 8));
        } else if (bm.bmBitsPixel == 24) {
            WriteRow(row, bm.bmWidth, 24, dst);
        } else {
            std::memcpy(dst, row, size_t(bm.bmWidth) * 4);
        }
    }
    // The image is packed in full first, so a short buffer simply gets a prefix that may end in
    // the middle of a row.
    LONG n = std::min(cb, size);
    std::memcpy(out, all.data(), size_t(n));
    return n;
}

LONG SetBitmapBits(HBITMAP hbm, DWORD cb, const void* in)
{
    auto b = Find<Bitmap>(hbm);
    if (!b || !in)
        return 0;
    BITMAP bm;
    GetObjectW(hbm, sizeof bm, &bm);
    LONG size = bm.bmWidthBytes * bm.bmHeight;
    // The unsigned count is capped before it becomes a LONG, where a larger value would turn
    // negative.
    LONG n = std::min<LONG>(LONG(std::min<DWORD>(cb, 0x7FFFFFFF)), size);
    const auto* src = static_cast<const uchar*>(in);
    b->SyncIn();
    EndPainting(&b->image);
    // Only complete rows are stored. With 40 bytes to a row, 100 bytes give two rows.
    int rows = bm.bmWidthBytes ? int(n / bm.bmWidthBytes) : 0;
    std::vector<QRgb> row(size_t(bm.bmWidth));
    for (int y = 0; y < rows; ++y) {
        const uchar* line = src + size_t(y) * size_t(bm.bmWidthBytes);
        if (b->bitsPixel == 1)
            for (int x = 0; x < bm.bmWidth; ++x)
                row[size_t(x)] = (line[x / 8] >> (7 - x % 8)) & 1 ? qRgb(255, 255, 255) : qRgb(0, 0, 0);
        else if (bm.bmBitsPixel == 24)
            for (int x = 0; x < bm.bmWidth; ++x)
                row[size_t(x)] = qRgb(line[x * 3 + 2], line[x * 3 + 1], line[x * 3]);
        else
            std::memcpy(row.data(), line, size_t(bm.bmWidth) * 4);
        const QImage::Format format = b->image.format();
        if (format == QImage::Format_RGB32 || format == QImage::Format_ARGB32) {
            // What setPixel stores in these formats, without its checks for every pixel (a
            // skin picture copied from its decoded pixels spent longer here than decoding).
            const QRgb opaque = format == QImage::Format_RGB32 || !b->dib ? 0xFF000000u : 0u;
            auto* dst = reinterpret_cast<QRgb*>(b->image.scanLine(y));
            for (int x = 0; x < bm.bmWidth; ++x)
                dst[x] = row[size_t(x)] | opaque;
            continue;
        }
        for (int x = 0; x < bm.bmWidth; ++x)
            b->image.setPixel(x, y, row[size_t(x)] | (b->dib ? 0u : 0xFF000000u));
    }
    b->SyncOut(QRect(0, 0, bm.bmWidth, rows));
    return n;
}

BOOL GdiFlush()
{
    return TRUE;
}

HDC CreateDCW(LPCWSTR driver, LPCWSTR, LPCWSTR, const void*)
{
    // The comparison is case-sensitive and knows these two spellings; another driver name, or
    // none, is refused.
    if (!driver || (std::wcscmp(driver, L"DISPLAY") != 0 && std::wcscmp(driver, L"display") != 0)) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    return NewScreenDc();
}
