/*
 * Paints the highlights of tree and list rows, loads bitmap strips and draws single images from
 * them, and answers questions about rows, scroll ranges and tooltips. The functions keep no state
 * between calls. A strip goes through LoadImageStrip first, then StripImageSize and
 * DrawStripImage, which both accept a list that never loaded. Tree rows pass from
 * PaintTreeItemLook, which finds the rectangle, to PaintTreeRowLook, which draws it.
 */
#include "PickerSupport.h"

#include "Painter.h"
#include "mfc/resource.h"
#include "win/image_cells.h"

#include <algorithm>
#include <cwchar>
#include <iterator>

namespace {

struct RowLook {
    COLORREF outer, inner, top, bottom;
};
constexpr RowLook kHoverLook{RGB(204, 239, 254), RGB(251, 253, 254), RGB(204, 239, 254), RGB(251, 253, 254)};
constexpr RowLook kSelectedLook{RGB(154, 223, 254), RGB(232, 246, 254), RGB(229, 245, 254), RGB(217, 241, 251)};

} // namespace

void PaintTreeRowLook(CDC* dc, const CRect& r, bool selected, bool bar, int inset)
{
    const RowLook& look = selected ? kSelectedLook : kHoverLook;
    CBrush white(RGB(255, 255, 255));
    CBrush* oldBrush = dc->SelectObject(&white);
    CPen outer(PS_SOLID, 1, look.outer);
    CPen* oldPen = dc->SelectObject(&outer);
    dc->RoundRect(r.left + 3, r.top + 1, bar ? r.right - 1 : r.right - 3, r.bottom, 2, 2);
    CPen inner(PS_SOLID, 1, look.inner);
    dc->SelectObject(&inner);
    dc->RoundRect(r.left + 4, r.top + 2, bar ? r.right - 2 : r.right - 4, r.bottom - 1, 2, 2);
    // Both selections are undone before the function ends, because the pens and the brush are
    // destroyed on return and GDI does not delete one that is still selected.
    dc->SelectObject(oldPen);
    dc->SelectObject(oldBrush);
    // For a row from 0 to 200 with the bar, the frames end at 199 and 198 and the gradient at 197;
    // `inset` counts only without the bar, where 4 puts the edge at 196.
    const CRect gradient(r.left + 5, r.top + 3, bar ? r.right - 3 : r.right - inset, r.bottom - 2);
    if (gradient.Width() > 0 && gradient.Height() > 0)
        CPainter::PaintGradiantRect(dc, gradient, look.top, look.bottom, 0, 1);
}

void PaintListRowLook(CDC* dc, const CRect& area, COLORREF line, COLORREF top, COLORREF bottom)
{
    CPen pen(PS_SOLID, 1, line);
    CBrush white(RGB(255, 255, 255));
    CPen* oldPen = dc->SelectObject(&pen);
    CBrush* oldBrush = dc->SelectObject(&white);
    dc->RoundRect(&area, CPoint(2, 2));
    dc->SelectObject(oldBrush);
    dc->SelectObject(oldPen);
    CRect inside = area;
    inside.DeflateRect(1, 1);
    if (inside.Width() > 0 && inside.Height() > 0)
        CPainter::PaintGradiantRect(dc, inside, top, bottom, 0, 1);
}

BOOL LoadImageStrip(CImageList& list, UINT bitmapId, int count, COLORREF mask)
{
    // Emptying the list first means every FALSE return leaves it without a handle, which
    // StripImageSize and DrawStripImage take as no images.
    list.DeleteImageList();
    if (count <= 0)
        return FALSE;
    HINSTANCE module = AfxFindResourceHandle(MAKEINTRESOURCEW(bitmapId), RT_BITMAP);
    HBITMAP handle = module ? ::LoadBitmapW(module, MAKEINTRESOURCEW(bitmapId)) : nullptr;
    if (!handle)
        return FALSE;
    CBitmap bitmap;
    // From here the CBitmap owns the handle and deletes it on each return; the image list keeps
    // its own copy of the pixels.
    bitmap.Attach(handle);
    BITMAP info{};
    bitmap.GetBitmap(&info);
    const int width = int(vl::CellExtent(info.bmWidth, count, 0));
    if (width <= 0 || info.bmHeight <= 0)
        return FALSE;
    if (!list.Create(width, info.bmHeight, ILC_COLOR32 | ILC_MASK, count, count == 1 ? 1 : 2))
        return FALSE;
    list.Add(&bitmap, mask);
    return TRUE;
}

CSize StripImageSize(const CImageList& list)
{
    int cx = 0, cy = 0;
    if (!list.GetSafeHandle() || ImageList_GetImageCount(list) <= 0 || !ImageList_GetIconSize(list, &cx, &cy))
        return CSize(0, 0);
    return CSize(cx, cy);
}

void DrawStripImage(CDC* dc, const CImageList& list, int index, int x, int y)
{
    if (!dc || !list.GetSafeHandle() || index < 0 || index >= ImageList_GetImageCount(list))
        return;
    ImageList_Draw(list, index, dc->GetSafeHdc(), x, y, ILD_TRANSPARENT);
}

void DrawDottedLine(CDC* dc, CPoint from, CPoint to, COLORREF colour)
{
    if (from.y == to.y) {
        for (int x = from.x; x < to.x; x += 2)
            dc->SetPixel(x, from.y, colour);
    } else {
        for (int y = from.y; y < to.y; y += 2)
            dc->SetPixel(from.x, y, colour);
    }
}

bool VerticalRangeUsed(HWND hwnd)
{
    SCROLLINFO info{};
    info.cbSize = sizeof(info);
    info.fMask = SIF_RANGE | SIF_PAGE;
    if (!hwnd || !::GetScrollInfo(hwnd, SB_VERT, &info) || info.nMin >= info.nMax)
        return false;
    // A range of 0 to 99 has 100 positions, so a page of 100 gives false and a page of 99 gives
    // true; a page of 0 counts as in use.
    return info.nPage == 0 || info.nMax - info.nMin + 1 > int(info.nPage);
}

bool VerticalRangeSpans(HWND hwnd, int span)
{
    SCROLLINFO info{};
    info.cbSize = sizeof(info);
    info.fMask = SIF_RANGE | SIF_PAGE;
    if (!hwnd || !::GetScrollInfo(hwnd, SB_VERT, &info) || info.nMin + span >= info.nMax)
        return false;
    return info.nPage == 0 || info.nMax - info.nMin + 1 > int(info.nPage);
}

int ListRowAt(CListBox* list, CPoint point)
{
    CRect client;
    list->GetClientRect(&client);
    const int n = list->GetCount();
    int sum = 0;
    // A row is tested while the rows before it sum to no more than the client height, which lets
    // in the partly visible last one: 28-pixel rows in a 60-pixel client give three tests.
    for (int i = std::max(list->GetTopIndex(), 0); i < n && sum <= client.Height(); ++i) {
        CRect r;
        if (list->GetItemRect(i, &r) == LB_ERR)
            break;
        sum += r.Height();
        if (r.PtInRect(point))
            return i;
    }
    return -1;
}

bool TreeRowUnderCursor(CTreeCtrl* tree, HTREEITEM item)
{
    CRect row;
    if (!tree->GetItemRect(item, &row, FALSE))
        return false;
    CPoint cursor;
    ::GetCursorPos(&cursor);
    tree->ScreenToClient(&cursor);
    return row.PtInRect(cursor) != FALSE;
}

void PaintTreeItemLook(CDC* dc, CTreeCtrl* tree, HTREEITEM item, bool selected, bool bar)
{
    CRect row;
    if (tree->GetItemRect(item, &row, FALSE))
        PaintTreeRowLook(dc, row, selected, bar, selected ? 4 : 5);
}

INT_PTR CutRowToolHit(const CTreeCtrl* tree, HTREEITEM item, bool cut, TOOLINFOW* info)
{
    if (!item || !cut)
        return -1;
    if (info) {
        info->hwnd = tree->GetSafeHwnd();
        info->uId = reinterpret_cast<UINT_PTR>(item);
        info->lpszText = LPSTR_TEXTCALLBACKW;
        CRect row;
        tree->GetItemRect(item, &row, FALSE);
        info->rect = row;
    }
    // The item handle as the hit code makes each cut row a tool of its own, so moving to another
    // such row changes the tip.
    return reinterpret_cast<INT_PTR>(item);
}

void AnswerTipRequest(NMTTDISPINFOW* info, const CString& text, LRESULT* result)
{
    constexpr size_t kTip = std::size(NMTTDISPINFOW{}.szText);
    std::wcsncpy(info->szText, text.GetString(), kTip - 1);
    // wcsncpy adds no terminator when the text fills the space given, so the last place is set by
    // hand.
    info->szText[kTip - 1] = 0;
    info->lpszText = info->szText;
    if (result)
        *result = 0;
}
