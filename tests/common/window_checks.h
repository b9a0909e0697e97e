// Small checks the window tests share: a colour near another, a child's rectangle in its
// parent's client coordinates.
#pragma once

#include "mfc/afx.h"

#include <cstdlib>

namespace wintest {

inline bool Near(COLORREF a, COLORREF b, int tolerance = 12)
{
    return std::abs(GetRValue(a) - GetRValue(b)) <= tolerance && std::abs(GetGValue(a) - GetGValue(b)) <= tolerance &&
           std::abs(GetBValue(a) - GetBValue(b)) <= tolerance;
}

inline CRect RectIn(CWnd& parent, CWnd& child)
{
    CRect r;
    child.GetWindowRect(&r);
    parent.ScreenToClient(&r);
    return r;
}

} // namespace wintest
