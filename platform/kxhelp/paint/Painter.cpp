/*
 * Fills rectangles with two-colour blends and measures text, keeping nothing between calls. A fill
 * settles its band layout first and then paints band by band straight to the DC. Measuring borrows
 * a DC when none is given, and puts the font back before it lets go.
 */
#include "Painter.h"

#include <algorithm>

void CPainter::PaintGradiantRect(CDC* dc, const CRect& rect, COLORREF first, COLORREF second,
                                 BOOL horizontal, BOOL direction)
{
    if (!dc || !dc->GetSafeHdc() || rect.IsRectEmpty())
        return;
    if (!direction)
        std::swap(first, second);
    const int extent = horizontal ? rect.Width() : rect.Height();
    const int band = std::max(1, extent / 256);
    // Rounded up so that a remainder gets a band too: 1000 pixels give bands of 3 and 334 steps,
    // the last one cut to a single pixel by the std::min below.
    const int steps = (extent + band - 1) / band;
    for (int i = 0; i < steps; ++i) {
        // Each band takes the colour of its position along the blend, ends exact.
        const int den = std::max(1, steps - 1);
        auto mix = [&](int a, int b) { return a + (b - a) * i / den; };
        const COLORREF c = RGB(mix(GetRValue(first), GetRValue(second)),
                               mix(GetGValue(first), GetGValue(second)),
                               mix(GetBValue(first), GetBValue(second)));
        CRect r = rect;
        if (horizontal) {
            r.left = rect.left + i * band;
            r.right = std::min<LONG>(rect.right, r.left + band);
        } else {
            r.top = rect.top + i * band;
            r.bottom = std::min<LONG>(rect.bottom, r.top + band);
        }
        dc->FillSolidRect(&r, c);
    }
}

void CPainter::GetStringRect(CWnd* wnd, CDC* dc, HFONT font, LPCWSTR text, CSize& size)
{
    size = CSize(0, 0);
    if (!text)
        return;
    HDC hdc = dc ? dc->GetSafeHdc() : nullptr;
    HWND hwnd = wnd ? wnd->GetSafeHwnd() : nullptr;
    const bool own = !hdc;
    if (own)
        hdc = ::GetDC(hwnd);
    if (!hdc)
        return;
    HGDIOBJ old = font ? ::SelectObject(hdc, font) : nullptr;
    SIZE s{};
    if (::GetTextExtentPoint32W(hdc, text, int(wcslen(text)), &s))
        size = CSize(s.cx, s.cy);
    // The caller owns the font and may delete it after this call, so it must not stay selected in
    // the DC.
    if (font)
        ::SelectObject(hdc, old);
    if (own)
        ::ReleaseDC(hwnd, hdc);
}
