// How the report lists paint: each row cell by cell (a progress bar, a check box with its
// text, or an image and text), in the cell's colours, grey for a disabled row, the selection's
// colours where they apply; their own two-tone border; the empty list's line; and an erase
// that leaves the rows to their own painting.
#include "XListCtrl.h"

#include <algorithm>

namespace {

CString FormatPercent(const CString& format, int percent)
{
    CString out;
    out.Format(format, percent);
    return out;
}

// DT_VCENTER works only together with DT_SINGLELINE, so the progress label stays on one line. The
// empty list's text wraps instead and therefore starts at the top of its rectangle.
constexpr UINT kProgressFormat = DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX;      // 0x825
constexpr UINT kEmptyFormat = DT_CENTER | DT_WORDBREAK | DT_NOPREFIX | DT_NOCLIP;          // 0x911

} // namespace

UINT CXListCore::CellTextFormat() const
{
    return DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | (m_bUseEllipsis ? DT_END_ELLIPSIS : 0u);
}

// Asks the header for the column's format and turns it into the matching DrawText flag. With no
// header window, or a column the header does not know, the text falls back to the left.
UINT CXListCore::ColumnAlignment(int column)
{
    HDITEM item;
    item.mask = HDI_FORMAT;
    if (!m_HeaderCtrl.GetSafeHwnd() || !m_HeaderCtrl.GetItem(column, &item))
        return DT_LEFT;
    switch (item.fmt & HDF_JUSTIFYMASK) {
    case HDF_CENTER:
        return DT_CENTER;
    case HDF_RIGHT:
        return DT_RIGHT;
    default:
        return DT_LEFT;
    }
}

// Paints one row by walking the columns until GetColumn fails, which marks the end. The row's
// records come from the item data, or from RecordsOf when that is null. The first cell's bEnabled
// stands for the whole row, and a column without a record takes the window colours.
void CXListCore::DrawItem(LPDRAWITEMSTRUCT dis)
{
    if (!dis)
        return;
    CDC* dc = CDC::FromHandle(dis->hDC);
    const int row = int(dis->itemID);
    XListRecords* records =
        dis->itemData ? reinterpret_cast<XListRecords*>(dis->itemData) : RecordsOf(row);
    const bool disabled = records && records->Count() > 0 && !records->At(0).bEnabled;
    for (int column = 0;; ++column) {
        LVCOLUMN col;
        col.mask = LVCF_FMT | LVCF_WIDTH;
        if (!GetColumn(column, &col))
            break;
        COLORREF text = m_crWindowText, background = m_crWindow;
        if (records && column < records->Count()) {
            text = records->At(column).crText;
            background = records->At(column).crBackground;
        }
        if (disabled)
            text = m_crGrayText;
        CRect cell;
        if (!GetSubItemRect(row, column, LVIR_BOUNDS, cell))
            continue;
        DrawCell(dc, row, column, cell, text, background, records);
    }
}

// Exactly one of the three looks is chosen, and progress wins over a check box. DrawImage returns
// the width it used, so the text starts after the picture, or at the cell's edge when there is
// none.
void CXListCore::DrawCell(CDC* dc, int row, int column, const CRect& cell, COLORREF text, COLORREF background,
                          XListRecords* records)
{
    XLISTCTRLDATA* data = records && column < records->Count() ? &records->At(column) : nullptr;
    CRect rect = cell;
    if (data && data->bShowProgress) {
        DrawProgress(row, column, dc, text, background, rect, data);
    } else if (data && data->nCheckedState != eXCellNoCheckBox) {
        DrawCheckbox(row, column, dc, text, background, rect, data);
    } else {
        rect.left += DrawImage(row, column, dc, text, background, rect, data);
        DrawTextW(row, column, dc, text, background, rect, data);
    }
}

// Replaces the passed colours only for a selected cell and otherwise leaves them as they came.
// Without full row select only column 0 counts as selected. Since it runs after the row's colours
// are chosen, a selected disabled row loses its grey text while the list has the focus.
void CXListCore::GetDrawColors(int row, int column, COLORREF& text, COLORREF& background)
{
    if (!(GetItemState(row, LVIS_SELECTED) & LVIS_SELECTED))
        return;
    if (!(GetExtendedStyle() & LVS_EX_FULLROWSELECT) && column != 0)
        return;
    if (::GetFocus() == m_hWnd) {
        text = m_crHighLightText;
        background = m_crHighLight;
    } else if (GetStyle() & LVS_SHOWSELALWAYS) {
        text = m_crWindowText;
        background = m_crBtnFace;
    }
}

void CXListCore::DrawCheckbox(int row, int column, CDC* dc, COLORREF text, COLORREF background, CRect& rect,
                              XLISTCTRLDATA* data)
{
    if (rect.IsRectEmpty())
        return;
    GetDrawColors(row, column, text, background);
    dc->FillSolidRect(&rect, background);

    const CString label = GetItemText(row, column);
    CRect box(rect.left + 5, 0, rect.left + 20, 0);
    // Without text the 15 pixel box moves to the middle: in a cell 100 wide it spans 42 to 57 from
    // the left edge. With text it stays at 5 to 20 and the label follows 4 pixels later.
    if (label.IsEmpty()) {
        box.left = rect.left + rect.Width() / 2 - 8;
        box.right = box.left + 15;
    }
    box.top = rect.top + (rect.Height() - 15) / 2;
    box.bottom = box.top + 15;
    // The box gets the window colour after the cell has been filled, so the selection's colour
    // does not show inside it.
    dc->FillSolidRect(&box, m_crWindow);
    CBrush frame(kCheckFrame);
    dc->FrameRect(&box, &frame);

    if (data && data->nCheckedState == eXCellChecked) {
        XListRecords* records = RecordsOf(row);
        const bool enabled = !records || records->Count() == 0 || records->At(0).bEnabled;
        CPen pen;
        pen.CreatePen(PS_SOLID, 1, enabled ? kCheckMark : m_crGrayText);
        CPen* old = dc->SelectObject(&pen);
        // The tick is seven upright strokes, each three pixels high because LineTo leaves out its
        // end point. Four strokes run down and left from column 9 to column 6 of the box; the next
        // three start at column 5, the lowest point, and climb left to column 3.
        int x = box.left + 9, y = box.top + 3;
        for (int i = 0; i < 4; ++i, --x, ++y) {
            dc->MoveTo(x, y);
            dc->LineTo(x, y + 3);
        }
        for (int i = 0; i < 3; ++i, --x, --y) {
            dc->MoveTo(x, y);
            dc->LineTo(x, y + 3);
        }
        // The pen must leave the device context before its destructor deletes it.
        dc->SelectObject(old);
    }
    if (!label.IsEmpty()) {
        CRect textRect = rect;
        textRect.left = box.right + 4;
        const int mode = dc->SetBkMode(TRANSPARENT);
        const COLORREF oldText = dc->SetTextColor(text);
        dc->DrawText(label, &textRect, CellTextFormat());
        dc->SetTextColor(oldText);
        dc->SetBkMode(mode);
    }
}

// The format comes from the cell, so it reaches CString::Format only when it holds exactly one
// conversion and that is a plain %d; another conversion would read an argument that was never
// passed. "Step %d" with 40 gives "Step 40", while "%s" or "%5d" is returned as it stands. An
// empty format gives "40%".
CString CXListCore::ProgressLabel(const CString& format, int percent)
{
    if (format.IsEmpty())
        return FormatPercent(L"%d%%", percent);
    int conversions = 0;
    bool onlyD = true;
    for (int i = 0; i < format.GetLength(); ++i) {
        if (format[i] != L'%')
            continue;
        if (i + 1 < format.GetLength() && format[i + 1] == L'%') {
            ++i;
            continue;
        }
        ++conversions;
        onlyD = onlyD && i + 1 < format.GetLength() && format[i + 1] == L'd';
    }
    if (conversions == 1 && onlyD)
        return FormatPercent(format, percent);
    return format;
}

// Draws the trough, then the bar, then the label. At zero percent or below only the framed trough
// appears, without a label. GetDrawColors is not asked, so a selected row does not change this
// cell.
void CXListCore::DrawProgress(int, int, CDC* dc, COLORREF text, COLORREF, CRect& rect, XLISTCTRLDATA* data)
{
    if (rect.IsRectEmpty() || !data)
        return;
    rect.bottom -= 1;
    rect.left += 1;
    dc->FillSolidRect(&rect, kProgressBack);
    dc->Draw3dRect(&rect, RGB(0, 0, 0), m_crBtnShadow);
    if (data->nProgressPercent <= 0)
        return;
    CRect bar(rect.left + 1, rect.top + 1, 0, rect.bottom - 1);
    // Multiplying before dividing keeps the integer result exact enough. With rect from 0 to 101,
    // 40 percent puts the bar's right edge at 40, and 100 percent puts it at 100, just inside the
    // frame.
    bar.right = bar.left - 1 + (rect.right - rect.left - 1) * data->nProgressPercent / 100;
    dc->FillSolidRect(&bar, m_crHighLight);
    if (!data->bShowProgressMessage)
        return;
    const CString label = ProgressLabel(data->strProgressText, data->nProgressPercent);
    CRect textRect = rect;
    textRect.DeflateRect(1, 1);
    const int mode = dc->SetBkMode(TRANSPARENT);
    // The label is drawn twice in the same rectangle, once clipped to the bar and once to the
    // rest, so a letter on the bar's edge changes colour partway. RestoreDC must undo the first
    // clip before the second, or the two would intersect to nothing.
    const int saved = dc->SaveDC();
    dc->IntersectClipRect(&bar);
    dc->SetTextColor(m_crHighLightText);
    dc->DrawText(label, &textRect, kProgressFormat);
    dc->RestoreDC(saved);
    const int saved2 = dc->SaveDC();
    dc->IntersectClipRect(bar.right, bar.top, rect.right, bar.bottom);
    dc->SetTextColor(text);
    dc->DrawText(label, &textRect, kProgressFormat);
    dc->RestoreDC(saved2);
    dc->SelectClipRgn(nullptr);
    dc->SetBkMode(mode);
}

// Fills the whole cell, then draws the picture and returns how far the text must move. The
// rectangle is passed by value, so the inset made here does not reach the caller.
int CXListCore::DrawImage(int row, int column, CDC* dc, COLORREF text, COLORREF background, CRect rect,
                          XLISTCTRLDATA* data)
{
    if (rect.IsRectEmpty())
        return 0;
    GetDrawColors(row, column, text, background);
    dc->FillSolidRect(&rect, background);
    rect.left += m_HeaderCtrl.m_iSpacing;
    CImageList* images = GetImageList(LVSIL_SMALL);
    if (!images || !images->GetSafeHandle() || !data || data->nImage < 0 || rect.Width() <= 0)
        return 0;
    IMAGEINFO info{};
    if (!images->GetImageInfo(data->nImage, &info))
        return 0;
    const int w = info.rcImage.right - info.rcImage.left;
    const int h = info.rcImage.bottom - info.rcImage.top;
    // CLR_DEFAULT makes ImageList_DrawEx use the list's own background colour, so that is set to
    // the cell's colour for this one draw and put back afterwards.
    const COLORREF old = images->SetBkColor(background);
    ImageList_DrawEx(images->GetSafeHandle(), data->nImage, dc->GetSafeHdc(), rect.left, rect.CenterPoint().y - h / 2,
                     std::min(w, rect.Width()), std::min(h, rect.Height()), CLR_DEFAULT, CLR_DEFAULT, ILD_NORMAL);
    images->SetBkColor(old);
    // The full picture width is returned even if the drawing was cut to fit. In a narrow cell the
    // caller's rectangle then becomes empty and DrawTextW draws nothing.
    return m_HeaderCtrl.m_iSpacing + w;
}

void CXListCore::DrawTextW(int row, int column, CDC* dc, COLORREF text, COLORREF background, CRect& rect,
                           XLISTCTRLDATA* data)
{
    if (rect.IsRectEmpty())
        return;
    GetDrawColors(row, column, text, background);
    // The fill comes before the test for empty text, so a cell whose text was cleared still loses
    // its old letters.
    dc->FillSolidRect(&rect, background);
    const CString label = GetItemText(row, column);
    if (label.IsEmpty())
        return;
    const UINT format = PlainTextFormat() | ColumnAlignment(column);
    CFont bold;
    CFont* oldFont = nullptr;
    if (data && data->bBold) {
        // The bold font is a copy of the one now selected, with only the weight changed, so it
        // keeps the face and size. It is deselected at the end, before its destructor runs.
        LOGFONTW lf{};
        if (CFont* current = dc->GetCurrentFont())
            current->GetLogFont(&lf);
        lf.lfWeight = FW_BOLD;
        bold.CreateFontIndirect(&lf);
        oldFont = dc->SelectObject(&bold);
    }
    const int mode = dc->SetBkMode(TRANSPARENT);
    const COLORREF oldText = dc->SetTextColor(text);
    const COLORREF oldBack = dc->SetBkColor(background);
    CRect textRect = rect;
    textRect.left += m_nPadding;
    textRect.right -= m_nPadding;
    dc->DrawText(label, &textRect, format);
    dc->SetBkColor(oldBack);
    dc->SetTextColor(oldText);
    dc->SetBkMode(mode);
    if (oldFont)
        dc->SelectObject(oldFont);
}

// Default comes first because it does the real painting and validates the window. The empty list's
// line is then drawn over it through a separate client DC.
void CXListCore::OnPaint()
{
    Default();
    if (GetItemCount() > 0)
        return;
    CClientDC dc(this);
    const int saved = dc.SaveDC();
    CRect rect;
    GetWindowRect(&rect);
    ScreenToClient(&rect);
    if (m_HeaderCtrl.GetSafeHwnd() && m_HeaderCtrl.GetItemCount() > 0) {
        CRect item;
        m_HeaderCtrl.GetItemRect(0, &item);
        // Starts below the header so the fill does not cover the column titles. A header item
        // ending at 24 puts the text 34 pixels below the starting top, with the gap added next.
        rect.top += item.bottom;
    }
    rect.top += 10;
    dc.FillSolidRect(&rect, m_crWindow);
    dc.SetTextColor(m_crWindowText);
    dc.SetBkColor(m_crWindow);
    dc.SelectStockObject(ANSI_VAR_FONT);
    dc.DrawText(kEmptyText, -1, &rect, kEmptyFormat);
    dc.RestoreDC(saved);
}

// Fills only the strips above, below and to the right of the visible rows, and returns TRUE so
// that Windows does not erase the rest. Rows paint their own background, and erasing them first
// would flicker. An empty list has no row rectangles to measure and takes the default erase.
BOOL CXListCore::OnEraseBkgnd(CDC* dc)
{
    CRect clip;
    const int count = GetItemCount();
    if (count == 0 || !dc || dc->GetClipBox(&clip) == ERROR)
        return BOOL(Default());
    const int first = GetTopIndex();
    // GetCountPerPage counts only rows that fit completely, so adding it to the top index reaches
    // the partly visible one. From top row 5 with 10 per page that is row 15, or row 11 if the
    // list holds only 12.
    const int last = std::min(first + GetCountPerPage(), count - 1);
    CRect top, bottom;
    GetItemRect(first, &top, LVIR_BOUNDS);
    GetItemRect(last, &bottom, LVIR_BOUNDS);
    if (clip.top < top.top)
        dc->FillSolidRect(clip.left, clip.top, clip.Width(), top.top - clip.top, m_crWindow);
    if (clip.bottom > bottom.bottom)
        dc->FillSolidRect(clip.left, bottom.bottom, clip.Width(), clip.bottom - bottom.bottom, m_crWindow);
    if (clip.right > top.right) {
        const int y0 = std::max<int>(clip.top, top.top), y1 = std::min<int>(clip.bottom, bottom.bottom);
        if (y1 > y0)
            dc->FillSolidRect(top.right, y0, clip.right - top.right, y1 - y0, m_crWindow);
    }
    return TRUE;
}

// Default draws the scroll bars and the system's border first, and the list's own border then goes
// over the latter. A window DC counts from the window's corner, hence the rectangle starting at 0,
// 0. With the focus there are two nested rings; without it, one ring with light corners and a
// light line inside the top and left.
void CXListCore::OnNcPaint()
{
    Default();
    const DWORD style = GetStyle(), exStyle = GetExStyle();
    if (!(style & WS_BORDER) && !(exStyle & (WS_EX_CLIENTEDGE | WS_EX_STATICEDGE)))
        return;
    CWindowDC dc(this);
    CRect window;
    GetWindowRect(&window);
    CRect rect(0, 0, window.Width(), window.Height());
    if (::GetFocus() == m_hWnd) {
        CBrush outer(kBorderFocusOuter), inner(kBorderBlue);
        dc.FrameRect(&rect, &outer);
        rect.DeflateRect(1, 1);
        dc.FrameRect(&rect, &inner);
        return;
    }
    CBrush outer(kBorderBlue);
    dc.FrameRect(&rect, &outer);
    const int w = rect.Width(), h = rect.Height();
    dc.SetPixel(0, 0, kBorderLight);
    dc.SetPixel(w - 1, 0, kBorderLight);
    dc.SetPixel(0, h - 1, kBorderLight);
    dc.SetPixel(w - 1, h - 1, kBorderLight);
    CPen pen;
    pen.CreatePen(PS_SOLID, 1, kBorderLight);
    CPen* old = dc.SelectObject(&pen);
    dc.MoveTo(1, 1);
    dc.LineTo(1, h - 1);
    dc.MoveTo(1, 1);
    dc.LineTo(w - 1, 1);
    dc.SelectObject(old);
}

// Answers each drawing stage in turn: the first two ask for further notifications, and the subitem
// stage draws the cell. CDRF_NOTIFYITEMDRAW and CDRF_NOTIFYSUBITEMDRAW share one value, so the
// same answer serves both requests. CDRF_SKIPDEFAULT then keeps the control from drawing over the
// result.
void CXListCore::OnCustomDraw(NMHDR* hdr, LRESULT* result)
{
    auto* cd = reinterpret_cast<NMLVCUSTOMDRAW*>(hdr);
    *result = CDRF_DODEFAULT;
    if (!cd)
        return;
    const DWORD stage = cd->nmcd.dwDrawStage;
    if (stage == CDDS_PREPAINT || stage == CDDS_ITEMPREPAINT) {
        *result = CDRF_NOTIFYITEMDRAW;
        return;
    }
    if (stage != (CDDS_ITEMPREPAINT | CDDS_SUBITEM))
        return;
    const int row = int(cd->nmcd.dwItemSpec), column = cd->iSubItem;
    auto* records = reinterpret_cast<XListRecords*>(cd->nmcd.lItemlParam);
    COLORREF text = m_crWindowText, background = m_crWindow;
    if (records && column < records->Count()) {
        text = records->At(column).crText;
        background = records->At(column).crBackground;
        if (records->Count() > 0 && !records->At(0).bEnabled)
            text = m_crGrayText;
    }
    cd->clrText = text;
    cd->clrTextBk = background;
    CRect cell;
    if (GetSubItemRect(row, column, LVIR_BOUNDS, cell))
        DrawCell(CDC::FromHandle(cd->nmcd.hdc), row, column, cell, text, background, records);
    *result = CDRF_SKIPDEFAULT;
}
