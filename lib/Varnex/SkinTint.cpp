#include "SkinTint.h"

#include "kxhelp/Color.h"

#include <vector>

namespace varnex {

COLORREF HueCache::Apply(COLORREF colour)
{
    colour &= 0xFFFFFF;
    if (m_hasLast && colour == m_lastIn)
        return m_lastOut;
    auto it = m_done.find(colour);
    if (it == m_done.end()) {
        const tagHLS hls = CColor::Rgb2Hls(colour);
        it = m_done.emplace(colour, CColor::Hls2Rgb(m_hue, hls.lightness, hls.saturation)).first;
    }
    m_hasLast = true;
    m_lastIn = colour;
    m_lastOut = it->second;
    return m_lastOut;
}

void TintedCopy(const CBitmapEx& source, CBitmapEx& target, HueCache& cache, COLORREF key, HDC dc)
{
    const HBITMAP handle = static_cast<HBITMAP>(source.GetSafeHandle());
    BITMAP bm{};
    if (!handle || ::GetObject(handle, sizeof(bm), &bm) == 0 || bm.bmWidth <= 0 || bm.bmHeight <= 0)
        return;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = bm.bmWidth;
    info.bmiHeader.biHeight = -bm.bmHeight;  // top-down, as CreateBitmap takes the rows
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    std::vector<BYTE> pixels(size_t(bm.bmWidth) * size_t(bm.bmHeight) * 4);
    const bool read = GetDIBits(dc, handle, 0, UINT(bm.bmHeight), pixels.data(), &info, DIB_RGB_COLORS) == bm.bmHeight;
    // The pixels are read and re-coloured once and the copy made from them, rather than a
    // copy drawn through two DCs and then read and written back.
    HBITMAP tinted = nullptr;
    if (read) {
        key &= 0xFFFFFF;
        for (size_t i = 0; i < pixels.size(); i += 4) {
            pixels[i + 3] = 0xFF;  // an opaque picture, as the screen's bitmaps are
            const COLORREF c = RGB(pixels[i + 2], pixels[i + 1], pixels[i]);
            if (c == key)
                continue;
            COLORREF out = cache.Apply(c);
            if (out == key)
                out ^= 0x010000;  // one step off in blue, so it does not turn transparent
            pixels[i] = GetBValue(out);
            pixels[i + 1] = GetGValue(out);
            pixels[i + 2] = GetRValue(out);
        }
        tinted = CreateBitmap(bm.bmWidth, bm.bmHeight, 1, 32, pixels.data());
    }
    if (tinted)
        target.Attach(tinted);
    else
        source.CopyBitmap(target);
}

} // namespace varnex
