#include "SkinTint.h"

#include "kxhelp/Color.h"

#include <vector>

namespace varnex {

COLORREF HueCache::Apply(COLORREF colour)
{
    colour &= 0xFFFFFF;
    auto it = m_done.find(colour);
    if (it != m_done.end())
        return it->second;
    const tagHLS hls = CColor::Rgb2Hls(colour);
    const COLORREF out = CColor::Hls2Rgb(m_hue, hls.lightness, hls.saturation);
    m_done.emplace(colour, out);
    return out;
}

void ReplaceHue(CBitmapEx& bitmap, HueCache& cache, COLORREF key)
{
    const HBITMAP handle = static_cast<HBITMAP>(bitmap.GetSafeHandle());
    BITMAP bm{};
    if (!handle || ::GetObject(handle, sizeof(bm), &bm) == 0 || bm.bmWidth <= 0 || bm.bmHeight <= 0)
        return;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = bm.bmWidth;
    info.bmiHeader.biHeight = -bm.bmHeight;  // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    std::vector<BYTE> pixels(size_t(bm.bmWidth) * size_t(bm.bmHeight) * 4);
    HDC dc = CreateCompatibleDC(nullptr);
    if (GetDIBits(dc, handle, 0, UINT(bm.bmHeight), pixels.data(), &info, DIB_RGB_COLORS) == bm.bmHeight) {
        key &= 0xFFFFFF;
        for (size_t i = 0; i < pixels.size(); i += 4) {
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
        SetDIBits(dc, handle, 0, UINT(bm.bmHeight), pixels.data(), &info, DIB_RGB_COLORS);
    }
    DeleteDC(dc);
}

} // namespace varnex
