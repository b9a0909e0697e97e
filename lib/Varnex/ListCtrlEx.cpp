#include "ListCtrlEx.h"


#include "mfc/memdc.h"

// --- the header ----------------------------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CHeadContrlEx, CHeaderCtrl)

BEGIN_MESSAGE_MAP(CHeadContrlEx, CHeaderCtrl)
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_CREATE()
END_MESSAGE_MAP()

CHeadContrlEx::CHeadContrlEx()
{
    m_font.CreateFont(12, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                      CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FF_SWISS, L"宋体");
}

CHeadContrlEx::~CHeadContrlEx() = default;

void CHeadContrlEx::PreSubclassWindow()
{
    m_hSkinWnd = m_hWnd;
    CHeaderCtrl::PreSubclassWindow();
}

int CHeadContrlEx::OnCreate(LPCREATESTRUCT)
{
    m_hSkinWnd = m_hWnd;
    return int(Default());
}

void CHeadContrlEx::SetHeadHeight(int tenths)
{
    if (tenths <= 0 || !m_hWnd)
        return;
    CFont font;
    if (!font.CreatePointFont(tenths, L"宋体"))
        return;
    SetFont(&font, TRUE);
    m_heightFont.DeleteObject();
    m_heightFont.Attach(font.Detach());
}

void CHeadContrlEx::SetBkgndColor(COLORREF colour)
{
    if (colour != 0xFFFFFFFFu)
        m_crBkgnd = colour;
}

BOOL CHeadContrlEx::OnEraseBkgnd(CDC*)
{
    return FALSE;
}

void CHeadContrlEx::OnPaint()
{
    CPaintDC paint(this);
    CRect client;
    GetClientRect(&client);
    CMemDC mem(&paint, client);
    mem.FillSolidRect(&client, m_crBkgnd);

    // The plain flavour: the background colour and the texts only.
    tagHeadControlResource* record = IsPlain() ? nullptr : RecordOf<tagHeadControlResource>();
    const int count = GetItemCount();
    CFont* oldFont = mem.SelectObject(&m_font);
    mem.SetBkMode(TRANSPARENT);
    for (int i = 0; i < count; ++i) {
        wchar_t text[256] = {};
        HDITEM item;
        item.mask = HDI_TEXT | HDI_FORMAT | HDI_ORDER;
        item.pszText = text;
        item.cchTextMax = 255;
        GetItem(i, &item);
        CRect rect;
        GetItemRect(i, &rect);
        if (record) {
            record->ItemBkImageInUse.DrawStrtchBkgnd(&mem, rect);
            if (i < count - 1 && record->BkImageInUse.GetSafeHandle())
                record->BkImageInUse.DrawPosImage(&mem, rect.right - 1, rect.top, 0, 0);
        }
        rect.DeflateRect(2, 2);
        mem.DrawText(text, -1, &rect, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
    }
    mem.SelectObject(oldFont);
}

// --- the list ------------------------------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CListCtrlEx, CListCtrl)

BEGIN_MESSAGE_MAP(CListCtrlEx, CListCtrl)
    ON_WM_CREATE()
    ON_WM_NCPAINT()
    ON_WM_MEASUREITEM_REFLECT()
    ON_NOTIFY_EX_RANGE(TTN_NEEDTEXTW, 0, 0xFFFF, OnToolTipText)
END_MESSAGE_MAP()

CListCtrlEx::CListCtrlEx() = default;
CListCtrlEx::~CListCtrlEx() = default;

void CListCtrlEx::AttachHeader()
{
    HWND header = reinterpret_cast<HWND>(SendMessage(LVM_GETHEADER));
    if (!header || m_bHeaderAttached || !m_header.SubclassWindow(header))
        return;
    m_header.SetHeadHeight(120);
    m_bHeaderAttached = true;
}

void CListCtrlEx::PreSubclassWindow()
{
    AttachHeader();
    m_hSkinWnd = m_hWnd;
    CListCtrl::PreSubclassWindow();
}

int CListCtrlEx::OnCreate(LPCREATESTRUCT)
{
    if (Default() == -1)
        return -1;
    AttachHeader();
    m_hSkinWnd = m_hWnd;
    return 0;
}

void CListCtrlEx::SetRowHeight(int height)
{
    m_nRowHeight = height;
    if (!m_hWnd)
        return;
    CRect rect;
    GetWindowRect(&rect);
    WINDOWPOS pos{};
    pos.hwnd = m_hWnd;
    pos.cx = rect.Width();
    pos.cy = rect.Height();
    pos.flags = SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER;
    SendMessage(WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&pos));
}

void CListCtrlEx::SetHeaderHeight(int height)
{
    if (m_header.GetSafeHwnd())
        m_header.SetHeadHeight(height * 6);
}

void CListCtrlEx::SetTextColor(int row, int column, COLORREF colour)
{
    m_bCellColours = true;
    m_mapColours[{row, column}] = colour;
}

COLORREF CListCtrlEx::FrameColour() const
{
    // The plain flavour: always the owner's frame colour.
    if (!m_bCustomFrame && !IsPlain())
        if (tagListControlResource* rec = RecordOf<tagListControlResource>())
            return rec->crFrameInUse;
    return m_crFrameCustom;
}

void CListCtrlEx::MeasureItem(LPMEASUREITEMSTRUCT mis)
{
    if (mis && m_nRowHeight > 0)
        mis->itemHeight = UINT(m_nRowHeight);
}

void CListCtrlEx::DrawItem(LPDRAWITEMSTRUCT dis)
{
    if (!dis)
        return;
    CDC* dc = CDC::FromHandle(dis->hDC);
    const int row = int(dis->itemID);
    LVITEM item;
    item.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_STATE;
    item.iItem = row;
    item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    GetItem(&item);
    const bool highlighted =
        (item.state & LVIS_SELECTED) && (::GetFocus() == m_hWnd || (GetStyle() & LVS_SHOWSELALWAYS));
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(RGB(0, 0, 0));
    dc->FillSolidRect(&dis->rcItem, highlighted ? RGB(229, 229, 229) : RGB(255, 255, 255));
    if (!(dis->itemAction & ODA_DRAWENTIRE))
        return;
    CHeaderCtrl* header = GetHeaderCtrl();
    const int columns = header ? header->GetItemCount() : 0;
    CImageList* images = GetImageList(LVSIL_NORMAL);
    for (int column = 0; column < columns; ++column) {
        CRect cell;
        if (!GetSubItemRect(row, column, LVIR_LABEL, cell))
            continue;
        LVITEM sub;
        sub.mask = LVIF_IMAGE;
        sub.iItem = row;
        sub.iSubItem = column;
        sub.iImage = -1;
        GetItem(&sub);
        if (sub.iImage >= 0 && images && images->GetSafeHandle()) {
            int w = 0, h = 0;
            ImageList_GetIconSize(images->GetSafeHandle(), &w, &h);
            images->Draw(dc, sub.iImage, CPoint(cell.left + (cell.Width() - w) / 2, cell.top + (cell.Height() - h) / 2),
                         ILD_TRANSPARENT);
        }
        const CString text = GetItemText(row, column);
        cell.left += 5;
        cell.right -= 2;
        if (m_bCellColours) {
            const auto found = m_mapColours.find({row, column});
            dc->SetTextColor(found == m_mapColours.end() ? RGB(0, 0, 0) : found->second);
        }
        const auto align = m_mapAlign.find(column);
        const UINT mode = align == m_mapAlign.end() ? 0u : UINT(align->second);
        dc->DrawText(text, &cell, mode | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    }
}

void CListCtrlEx::OnNcPaint()
{
    Default();
    const DWORD style = GetStyle(), exStyle = GetExStyle();
    const bool edge = exStyle & (WS_EX_CLIENTEDGE | WS_EX_STATICEDGE);
    if (!(style & WS_BORDER) && !edge)
        return;
    CWindowDC dc(this);
    CRect window;
    GetWindowRect(&window);
    CRect rect(0, 0, window.Width(), window.Height());
    CBrush frame(FrameColour());
    dc.FrameRect(&rect, &frame);
    if (!edge)
        return;
    CBrush inner(::GetSysColor(COLOR_WINDOW));
    rect.DeflateRect(1, 1);
    dc.FrameRect(&rect, &inner);
    if ((exStyle & WS_EX_CLIENTEDGE) && (exStyle & WS_EX_STATICEDGE)) {
        rect.DeflateRect(1, 1);
        dc.FrameRect(&rect, &inner);
    }
}

INT_PTR CListCtrlEx::OnToolHitTest(CPoint point, TOOLINFOW* info) const
{
    LVHITTESTINFO ht;
    ht.pt = point;
    const_cast<CListCtrlEx*>(this)->SubItemHitTest(&ht);
    if (!(ht.flags & LVHT_ONITEMLABEL) || ht.iItem < 0)
        return -1;
    const INT_PTR id = INT_PTR(ht.iItem) * 100 + ht.iSubItem;
    if (info) {
        info->hwnd = m_hWnd;
        info->uId = UINT_PTR(id);
        info->lpszText = LPSTR_TEXTCALLBACKW;
        CRect client;
        GetClientRect(&client);
        info->rect = client;
    }
    return id;
}

BOOL CListCtrlEx::OnToolTipText(UINT, NMHDR* hdr, LRESULT* result)
{
    HWND tips = CWnd::GetToolTipWindow();
    if (!tips || !hdr)
        return FALSE;
    ::SendMessageW(tips, TTM_SETMAXTIPWIDTH, 0, 500);
    auto* info = reinterpret_cast<NMTTDISPINFOW*>(hdr);
    if ((info->uFlags & TTF_IDISHWND) && HWND(hdr->idFrom) == m_hWnd)
        return FALSE;
    if (result)
        *result = 0;
    const DWORD pos = ::GetMessagePos();
    CPoint point(short(LOWORD(pos)), short(HIWORD(pos)));
    ScreenToClient(&point);
    LVHITTESTINFO ht;
    ht.pt = point;
    SubItemHitTest(&ht);
    if (!(ht.flags & LVHT_ONITEMLABEL) || ht.iItem < 0)
        return FALSE;
    m_strTip = GetItemText(ht.iItem, ht.iSubItem);
    info->lpszText = const_cast<LPWSTR>(static_cast<LPCWSTR>(m_strTip));
    return FALSE;
}
