// What the search result list and the call-record list share of their painting: the text
// format of a row, the highlighted row's frame and gradient, the small row buttons, the
// scroll bar that shows only while the rows overflow, and the hand cursor over a button.
// Private to the library.
#pragma once

#include "BitmapEx.h"
#include "mfc/afx.h"
#include "mfc/afxcmn.h"

// Single line, vertically centred, no prefix characters, cut with an end ellipsis.
constexpr UINT kRowTextFormat = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS;

// A white rounded rectangle (2 x 2 corners) framed in `line` on `frame`, then the blue
// gradient of a highlighted row down over `gradient`.
void PaintHighlightedRow(CDC* dc, const CRect& frame, const CRect& gradient, COLORREF line);
// The cell of a button strip for `state` (0 normal, 1 hot, 2 pressed; cells the strip does
// not have fall back to the last one), as large as `place`, magenta transparent. Nothing
// without a picture.
void DrawButtonCell(CDC* dc, CBitmapEx& strip, const CRect& place, int state);
// Shows the list's vertical bar when its rows are higher than `clientHeight`, hides it
// otherwise; the rows are summed only until they overflow.
void ShowBarWhenRowsOverflow(CListBox* list, int clientHeight);
// The library's hand cursor (the system's when the resource is missing).
HCURSOR ContactViewHandCursor();
