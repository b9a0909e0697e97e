// Gradient fills and text measuring the skinned controls paint with. Lives beside the
// utility library but in a library of its own, since it draws through the window layer.
#pragma once

#include "mfc/afx.h"

class CPainter {
public:
    // Fills the whole rectangle with a blend from `first` to `second`: across (first colour
    // at the left edge) when `horizontal` is non-zero, else down (first colour at the top).
    // `direction` zero swaps the two ends. The blend is drawn in bands of extent/256 pixels
    // (at least 1).
    static void PaintGradiantRect(CDC* dc, const CRect& rect, COLORREF first, COLORREF second,
                                  BOOL horizontal, BOOL direction);
    // The extent of `text` in pixels, measured in `dc` (or the window's DC when null) with
    // `font` selected (null: the DC's current font). 0 x 0 without a DC or text.
    static void GetStringRect(CWnd* wnd, CDC* dc, HFONT font, LPCWSTR text, CSize& size);

    // --- the strip painting of the call windows (PainterStrips.cpp) ---
    // Fills the rectangle with strips of extent/256 pixels (at least 1), each a step of the
    // blend from `second` towards `first`; with `firstAtStart` the first colour lies at the
    // left (top). A horizontal walk leaves a remainder narrower than one strip unpainted.
    static void PaintGradiantRect(CDC* dc, CRect* rect, COLORREF first, COLORREF second, BOOL horizontal,
                                  BOOL firstAtStart);
    // A solid fill through a pattern copy with a brush of the colour.
    static void PaintRect(CDC* dc, int x, int y, int width, int height, COLORREF colour);
    // As the form above, with raw handles; a null or empty text gives 0 x 0 and touches no DC.
    static void GetStringRect(HWND hwnd, HDC hdc, HGDIOBJ font, LPCWSTR text, CSize& size);
    // A two-sided horizontal gradient meeting at the first third, outlined in `first`, with
    // an optional grey drop shadow.
    static void DrawColorCube(CDC* dc, CRect& rect, COLORREF first, COLORREF second, BOOL shadow);
    // 64 vertical bands from `left` to `right`.
    static void DrawGradientRect(CDC* dc, CRect& rect, COLORREF left, COLORREF right);
    // Every pixel of the rectangle replaced by its luminance grey.
    static void ColorBitmapToGray(HDC hdc, CRect* rect);
};
