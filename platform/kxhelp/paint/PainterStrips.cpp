// The strip gradients and small fills the call windows paint their backgrounds with.
#include "Painter.h"

namespace {

// second + offset * (first - second) / extent, per channel, truncating towards zero.
COLORREF StripColour(COLORREF first, COLORREF second, int offset, int extent)
{
    // Multiplying before dividing keeps the fraction: f 200, s 100, offset 50 of 200 gives 100 +
    // 5000 / 200 = 125.
    auto channel = [&](int f, int s) { return s + (offset * (f - s)) / extent; };
    return RGB(channel(GetRValue(first), GetRValue(second)), channel(GetGValue(first), GetGValue(second)),
               channel(GetBValue(first), GetBValue(second)));
}

} // namespace

// Passing a pointer selects this form, passing a CRect by reference the banded one. Strip k has
// the colour at k * m of the extent, so the walk starts one step away from `second`. With
// `firstAtStart` it runs from the right or bottom edge backwards, which puts `first` at the left
// or top.
void CPainter::PaintGradiantRect(CDC* dc, CRect* rect, COLORREF first, COLORREF second, BOOL horizontal,
                                 BOOL firstAtStart)
{
    if (!dc || !rect)
        return;
    const int extent = horizontal ? rect->Width() : rect->Height();
    if (extent <= 0)
        return;
    int m = extent / 256;
    // Below 256 pixels the division gives 0, and with a zero step neither loop would ever end.
    if (m <= 1)
        m = 1;
    if (horizontal) {
        // With 1000 pixels m is 3 and k stops at 333, so 999 columns are painted.
        for (int k = 1; extent - (k - 1) * m >= m; ++k) {
            const int x = firstAtStart ? rect->left + extent - k * m : rect->left + (k - 1) * m;
            PaintRect(dc, x, rect->top, m, rect->Height(), StripColour(first, second, k * m, extent));
        }
    } else {
        for (int k = 1; extent - (k - 1) * m > 0; ++k) {
            const int y = firstAtStart ? rect->top + extent - k * m : rect->top + (k - 1) * m;
            PaintRect(dc, rect->left, y, rect->Width(), m, StripColour(first, second, k * m, extent));
        }
    }
}

void CPainter::PaintRect(CDC* dc, int x, int y, int width, int height, COLORREF colour)
{
    if (!dc || !dc->GetSafeHdc())
        return;
    CBrush brush;
    brush.CreateSolidBrush(colour);
    CBrush* old = dc->SelectObject(&brush);
    dc->PatBlt(x, y, width, height, PATCOPY);
    // The brush has to leave the DC before it is deleted, as GDI does not allow deleting a
    // selected object.
    dc->SelectObject(old);
    brush.DeleteObject();
}

void CPainter::GetStringRect(HWND hwnd, HDC hdc, HGDIOBJ font, LPCWSTR text, CSize& size)
{
    size = CSize(0, 0);
    if (!text || !*text)
        return;
    // The wrappers from FromHandle only lend the handles to the other form, which does the
    // measuring and falls back to the window's DC when `hdc` is null.
    GetStringRect(hwnd ? CWnd::FromHandle(hwnd) : nullptr, hdc ? CDC::FromHandle(hdc) : nullptr,
                  static_cast<HFONT>(font), text, size);
}

void CPainter::DrawColorCube(CDC* dc, CRect& rect, COLORREF first, COLORREF second, BOOL shadow)
{
    if (!dc)
        return;
    // An empty side is widened to 2 pixels in the caller's own rectangle, so the change is still
    // there after the call.
    if (rect.Width() == 0)
        rect.right = rect.left + 2;
    else if (rect.Height() == 0)
        rect.top -= 2;
    CRect left(rect.left, rect.top, rect.left + rect.Width() / 3, rect.bottom);
    CRect rest(left.right, rect.top, rect.right, rect.bottom);
    // For a width of 90 the left part takes 30 pixels from `first` to `second` and the rest 60
    // pixels back to `first`, so `second` lies at the join.
    PaintGradiantRect(dc, &left, first, second, TRUE, TRUE);
    PaintGradiantRect(dc, &rest, first, second, TRUE, FALSE);
    CPen pen(PS_SOLID, 2, first);
    CPen* oldPen = dc->SelectObject(&pen);
    // The hollow brush lets Rectangle draw the outline without covering the gradient.
    CGdiObject* oldBrush = dc->SelectStockObject(HOLLOW_BRUSH);
    dc->Rectangle(&rect);
    if (shadow) {
        CPen dark(PS_SOLID, 2, RGB(0xAA, 0xAA, 0xAA));
        dc->SelectObject(&dark);
        dc->MoveTo(rect.left, rect.bottom + 1);
        dc->LineTo(rect.right + 1, rect.bottom + 1);
        dc->LineTo(rect.right + 1, rect.top);
        CPen light(PS_SOLID, 2, RGB(0xBE, 0xBE, 0xBE));
        dc->SelectObject(&light);
        dc->MoveTo(rect.left + 1, rect.bottom + 2);
        dc->LineTo(rect.right + 2, rect.bottom + 2);
        dc->LineTo(rect.right + 2, rect.top + 1);
        // The two shadow pens end with this block, so the outline pen replaces them in the DC
        // first.
        dc->SelectObject(&pen);
    }
    dc->SelectObject(oldPen);
    dc->SelectObject(oldBrush);
}

void CPainter::DrawGradientRect(CDC* dc, CRect& rect, COLORREF left, COLORREF right)
{
    if (!dc)
        return;
    const int width = rect.Width();
    for (int d = 0; d < 64; ++d) {
        // Both edges come from the same formula, so neighbouring bands meet without gaps: width
        // 100 gives 0 to 1, then 1 to 3. Below 64 pixels some bands are empty and are skipped.
        CRect band(rect.left + ((d * width) >> 6), rect.top, rect.left + (((d + 1) * width) >> 6), rect.bottom);
        if (band.IsRectEmpty())
            continue;
        // Band 0 is exactly `left`, while band 63 stops one step short of `right`: 0 to 255 ends
        // at 251.
        auto mix = [d](int l, int r) { return (l * (64 - d) + r * d) >> 6; };
        dc->FillSolidRect(&band, RGB(mix(GetRValue(left), GetRValue(right)), mix(GetGValue(left), GetGValue(right)),
                                     mix(GetBValue(left), GetBValue(right))));
    }
}

void CPainter::ColorBitmapToGray(HDC hdc, CRect* rect)
{
    if (!hdc || !rect)
        return;
    for (int x = rect->left; x < rect->right; ++x)
        for (int y = rect->top; y < rect->bottom; ++y) {
            const COLORREF c = ::GetPixel(hdc, x, y);
            // The weights add up to 1 and the result is cut to a whole number, so pure red becomes
            // 76.
            const int g = int(0.299 * GetRValue(c) + 0.587 * GetGValue(c) + 0.114 * GetBValue(c));
            ::SetPixel(hdc, x, y, RGB(g, g, g));
        }
}
