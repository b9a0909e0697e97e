/*
 * Drawing and scroll bar helpers for the contact views: a framed row with a gradient, one cell of
 * a button's image strip, and a scroll bar that follows the height of the rows.
 */
#include "ContactViewSupport.h"

#include "MenuBase.h"
#include "Painter.h"

#include <algorithm>

namespace {

constexpr COLORREF kGradientTop = RGB(233, 247, 254);
constexpr COLORREF kGradientBottom = RGB(197, 233, 251);

// The menus keep the library's one reading of the hand cursor.
struct HandCursorOfMenus : CMenuBase {
    using CMenuBase::HandCursor;
};

} // namespace

void PaintHighlightedRow(CDC* dc, const CRect& frame, const CRect& gradient, COLORREF line)
{
    CPen pen;
    pen.CreatePen(PS_SOLID, 1, line);
    CBrush brush;
    brush.CreateSolidBrush(RGB(255, 255, 255));
    CPen* oldPen = dc->SelectObject(&pen);
    CBrush* oldBrush = dc->SelectObject(&brush);
    dc->RoundRect(&frame, CPoint(2, 2));
    dc->SelectObject(oldBrush);
    dc->SelectObject(oldPen);
    // An empty gradient rectangle leaves just the white frame.
    if (gradient.Width() > 0 && gradient.Height() > 0)
        CPainter::PaintGradiantRect(dc, gradient, kGradientTop, kGradientBottom, FALSE, TRUE);
}

void DrawButtonCell(CDC* dc, CBitmapEx& strip, const CRect& place, int state)
{
    if (!strip.GetSafeHandle() || place.IsRectEmpty())
        return;
    // A strip 80 wide and a place 20 wide give 4 cells; state 5 is then held to cell 3, drawn from
    // x = 60. Magenta pixels stay transparent.
    const int cells = std::max(1, strip.Width() / std::max(1, place.Width()));
    const int cell = std::clamp(state, 0, cells - 1);
    strip.DrawTransparent(dc, place.left, place.top, cell * place.Width(), 0, std::min(place.Width(), strip.Width()),
                          std::min(place.Height(), strip.Height()), RGB(255, 0, 255));
}

void ShowBarWhenRowsOverflow(CListBox* list, int clientHeight)
{
    const int n = list->GetCount();
    int sum = 0;
    // Adding stops once the client height is passed, so a long list is not measured to its end.
    for (int i = 0; i < n && sum <= clientHeight; ++i)
        sum += list->GetItemHeight(i);
    const bool bar = sum > clientHeight;
    // Showing or hiding the bar changes the client area, so it is done only when the state
    // differs.
    if (bool(list->GetStyle() & WS_VSCROLL) != bar)
        ::ShowScrollBar(list->GetSafeHwnd(), SB_VERT, bar);
}

HCURSOR ContactViewHandCursor()
{
    return HandCursorOfMenus::HandCursor();
}
