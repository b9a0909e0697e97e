// A memory DC over a w x h bitmap filled with one colour, for drawing code to paint on and the
// test to read back pixel by pixel.
#pragma once

#include "mfc/afx.h"

namespace vltest {

struct Surface {
    CDC dc;
    HBITMAP bitmap = nullptr;
    HGDIOBJ old = nullptr;
    Surface(int w, int h, COLORREF fill)
    {
        dc.Attach(CreateCompatibleDC(nullptr));
        bitmap = ::CreateCompatibleBitmap(dc, w, h);
        old = ::SelectObject(dc, bitmap);
        dc.FillSolidRect(0, 0, w, h, fill);
    }
    ~Surface()
    {
        ::SelectObject(dc, old);
        ::DeleteObject(bitmap);
    }
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;
    COLORREF At(int x, int y) { return dc.GetPixel(x, y); }
};

} // namespace vltest
