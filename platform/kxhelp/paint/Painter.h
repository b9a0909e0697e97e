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
};
