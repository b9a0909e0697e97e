// What the recipient pickers share of their painting: the tree row looks (hover and
// selection, also the contact trees'), the list rows' highlight, the library's image strips
// drawn with the magenta key, dotted lines and the test for a used vertical scroll range.
// The call windows' control library paints its own contact trees with it too.
#pragma once

#include "mfc/afx.h"
#include "mfc/afxcmn.h"

// The row look of the owner-painted trees: two rounded 2 x 2 frames and a vertical gradient
// inside (hover in light blue, selection in a deeper blue). With the bar present the frames
// and the gradient keep clear of it; without, the gradient's right edge lies `inset` pixels
// inside the row.
VL_EXPORT void PaintTreeRowLook(CDC* dc, const CRect& row, bool selected, bool bar, int inset);
// A list row's highlight: a white rounded 2 x 2 rectangle framed in `line` on `area`, then a
// vertical gradient from `top` to `bottom` one pixel inside.
VL_EXPORT void PaintListRowLook(CDC* dc, const CRect& area, COLORREF line, COLORREF top, COLORREF bottom);
// Loads a bitmap of the library (or the program) and splits its width into `count` images
// of a 32-bit masked list; an empty list when the bitmap is missing.
VL_EXPORT BOOL LoadImageStrip(CImageList& list, UINT bitmapId, int count, COLORREF mask);
VL_EXPORT CSize StripImageSize(const CImageList& list);
// Image `index` of the strip at (x, y), its masked pixels left alone; nothing without it.
VL_EXPORT void DrawStripImage(CDC* dc, const CImageList& list, int index, int x, int y);
// One pixel of `colour` every second pixel, from `from` up to but not including `to`:
// across when both share their y, else down along from's x.
VL_EXPORT void DrawDottedLine(CDC* dc, CPoint from, CPoint to, COLORREF colour);
// Whether the window's vertical scroll range is in use (the window layer keeps a range even
// while every row fits, so the page is compared with it).
VL_EXPORT bool VerticalRangeUsed(HWND hwnd);
// Whether the range spans more than `span` (its minimum + span below its maximum).
VL_EXPORT bool VerticalRangeSpans(HWND hwnd, int span);
// The visible row of the list under `point` (rows from the top one while they fit in the
// client area), -1 for none.
VL_EXPORT int ListRowAt(CListBox* list, CPoint point);

// Whether the cursor is over `item`'s row now.
VL_EXPORT bool TreeRowUnderCursor(CTreeCtrl* tree, HTREEITEM item);
// `item`'s row in the tree row look (PaintTreeRowLook), the selected look inset 4, the hover
// look 5; nothing for an item without a row.
VL_EXPORT void PaintTreeItemLook(CDC* dc, CTreeCtrl* tree, HTREEITEM item, bool selected, bool bar);
// A tool for the row of an item whose text was cut (the row as its rectangle, the item as its
// id, the text asked for later); -1 when the text shows whole or there is no item.
VL_EXPORT INT_PTR CutRowToolHit(const CTreeCtrl* tree, HTREEITEM item, bool cut, TOOLINFOW* info);
// Answers a tip request with `text`, cut to the request's own buffer.
VL_EXPORT void AnswerTipRequest(NMTTDISPINFOW* info, const CString& text, LRESULT* result);
