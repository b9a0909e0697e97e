#include "TreeCtrlEx.h"

#include "ControlFrame.h"

#include "win/files.h"

#include "mfc/memdc.h"

namespace {

constexpr COLORREF kKey = RGB(255, 0, 255);
constexpr COLORREF kPlate = RGB(228, 247, 254);

bool FileExists(const CString& path)
{
    const DWORD attributes = ::GetFileAttributesW(path);
    return !path.IsEmpty() && attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

} // namespace

IMPLEMENT_DYNAMIC(CTreeCtrlEx, CTreeCtrl)

BEGIN_MESSAGE_MAP(CTreeCtrlEx, CTreeCtrl)
    ON_WM_CREATE()
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_LBUTTONDOWN()
    ON_WM_MOUSEMOVE()
    ON_WM_MOUSELEAVE()
    ON_WM_NCPAINT()
    ON_WM_DESTROY()
END_MESSAGE_MAP()

CTreeCtrlEx::CTreeCtrlEx()
{
    m_font.CreateFont(12, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                      CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FF_SWISS, L"宋体");
}

CTreeCtrlEx::~CTreeCtrlEx()
{
    // An object destroyed with its window still up never sees WM_DESTROY through its own map.
    if (GetSafeHwnd())
        DestroyTreeData();
    delete m_pTrack;
}

void CTreeCtrlEx::PreSubclassWindow()
{
    m_hSkinWnd = m_hWnd;
    CTreeCtrl::PreSubclassWindow();
}

int CTreeCtrlEx::OnCreate(LPCREATESTRUCT lpCreateStruct)
{
    if (CTreeCtrl::OnCreate(lpCreateStruct) == -1)
        return -1;
    m_hSkinWnd = m_hWnd;
    return 0;
}

TREEITEMINFO* CTreeCtrlEx::Info(HTREEITEM hItem) const
{
    return hItem ? reinterpret_cast<TREEITEMINFO*>(GetItemData(hItem)) : nullptr;
}

HTREEITEM CTreeCtrlEx::TravelChild(HTREEITEM hItem, LPCWSTR pszAccount) const
{
    if (GetItemText(hItem) == pszAccount)
        return hItem;
    for (HTREEITEM child = GetChildItem(hItem); child; child = GetNextSiblingItem(child))
        if (HTREEITEM found = TravelChild(child, pszAccount))
            return found;
    return nullptr;
}

HTREEITEM CTreeCtrlEx::FindItemByAccont(LPCWSTR pszAccount, HTREEITEM hFrom) const
{
    if (!pszAccount)
        return nullptr;
    if (hFrom)
        return TravelChild(hFrom, pszAccount);
    for (HTREEITEM top = GetRootItem(); top; top = GetNextSiblingItem(top))
        if (HTREEITEM found = TravelChild(top, pszAccount))
            return found;
    return nullptr;
}

BOOL CTreeCtrlEx::IsItemRoot(HTREEITEM hItem) const
{
    const TREEITEMINFO* info = Info(hItem);
    return info && info->nGroup == 1;
}

void CTreeCtrlEx::ForgetHover(HTREEITEM hItem)
{
    if (hItem && hItem == m_hHoverItem)
        m_hHoverItem = nullptr;
}

void CTreeCtrlEx::DeleteItemData(HTREEITEM hItem)
{
    delete Info(hItem);
    SetItemData(hItem, 0);
}

HTREEITEM CTreeCtrlEx::InsertGroup(CString strAccount, void*, UINT nStatus)
{
    if (FindItemByAccont(strAccount))
        return nullptr;
    HTREEITEM item = InsertItem(TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_STATE, strAccount, 0, 0, 0,
                                TVIS_STATEIMAGEMASK, 0, TVI_ROOT, TVI_LAST);
    if (!item)
        return nullptr;
    auto* info = new TREEITEMINFO;
    info->nGroup = 1;
    info->nStatus = int(nStatus);
    SetItemData(item, reinterpret_cast<DWORD_PTR>(info));
    return item;
}

HTREEITEM CTreeCtrlEx::InsertItemExx(HTREEITEM hParent, CString strAccount, void* pData, UINT nStatus)
{
    if (!hParent)
        return nullptr;
    HTREEITEM item = InsertItem(strAccount, hParent, TVI_LAST);
    if (!item)
        return nullptr;
    SetItemData(item, reinterpret_cast<DWORD_PTR>(pData));
    auto* info = new TREEITEMINFO;
    info->nStatus = int(nStatus);
    SetItemData(item, reinterpret_cast<DWORD_PTR>(info));
    return item;
}

HTREEITEM CTreeCtrlEx::InsertItemEx(CString strGroup, CString strAccount, void*, UINT nStatus, int bCreateGroup)
{
    HTREEITEM group = FindItemByAccont(strGroup);
    if (group) {
        if (FindItemByAccont(strAccount, group))
            return nullptr;
        return InsertItemExx(group, strAccount, nullptr, nStatus);
    }
    if (!bCreateGroup)
        return nullptr;
    group = InsertGroup(strGroup, nullptr, nStatus);
    return InsertItemExx(group, strAccount, nullptr, nStatus);
}

int CTreeCtrlEx::DeleteItemEx(CString strGroup, CString strAccount)
{
    HTREEITEM group = FindItemByAccont(strGroup);
    if (!group || !IsItemRoot(group))
        return 0;
    HTREEITEM item = FindItemByAccont(strAccount, group);
    if (!item)
        return 0;
    RemoveItemChild(item);
    return 1;
}

int CTreeCtrlEx::DeleteGroup(CString strGroup, int bWithMembers)
{
    HTREEITEM group = FindItemByAccont(strGroup);
    if (!group || !IsItemRoot(group))
        return 0;
    if (!ItemHasChildren(group)) {
        ForgetHover(group);
        DeleteItemData(group);
        DeleteItem(group);
        return 1;
    }
    if (bWithMembers) {
        RemoveItemChild(group);
        return 1;
    }
    return 0;
}

void CTreeCtrlEx::RemoveItemChild(HTREEITEM hItem)
{
    if (!hItem)
        return;
    DestroyItemChildData(hItem);
    // A hovered member deleted here must not be painted or cleared later.
    for (HTREEITEM h = m_hHoverItem; h; h = GetParentItem(h))
        if (h == hItem) {
            m_hHoverItem = nullptr;
            break;
        }
    DeleteItem(hItem);
}

void CTreeCtrlEx::DestroyItemChildData(HTREEITEM hItem)
{
    if (!hItem)
        return;
    for (HTREEITEM child = GetChildItem(hItem); child; child = GetNextSiblingItem(child))
        DestroyItemChildData(child);
    DeleteItemData(hItem);
}

void CTreeCtrlEx::DestroyTreeData()
{
    for (HTREEITEM top = GetRootItem(); top; top = GetNextSiblingItem(top))
        DestroyItemChildData(top);
}

int CTreeCtrlEx::GetItemDataEx(HTREEITEM hItem) const
{
    const TREEITEMINFO* info = Info(hItem);
    return info ? info->nStatus : -1;
}

BOOL CTreeCtrlEx::SetRootItemBkgnd(CString strExpanded, CString strCollapsed)
{
    if (!FileExists(strExpanded) || !FileExists(strCollapsed))
        return FALSE;
    // The signs are taken from the files; a file that does not decode leaves its sign out.
    m_bmpExpanded.LoadBitmapEx(strExpanded);
    m_bmpCollapsed.LoadBitmapEx(strCollapsed);
    return TRUE;
}

BOOL CTreeCtrlEx::SetItemBkgnd(CString strIcons)
{
    if (!FileExists(strIcons))
        return FALSE;
    m_bmpIcons.LoadBitmapEx(strIcons);
    return TRUE;
}

void CTreeCtrlEx::SetFrameBorderColor(COLORREF)
{
}

BOOL CTreeCtrlEx::OnEraseBkgnd(CDC*)
{
    return TRUE;
}

void CTreeCtrlEx::OnLButtonDown(UINT nFlags, CPoint point)
{
    CTreeCtrl::OnLButtonDown(nFlags, point);
}

void CTreeCtrlEx::DrawPlate(CDC* pDC, const CRect& rc, COLORREF back, COLORREF outline)
{
    CBrush brush(back);
    CPen pen(PS_SOLID, 1, outline);
    CBrush* oldBrush = pDC->SelectObject(&brush);
    CPen* oldPen = pDC->SelectObject(&pen);
    pDC->RoundRect(rc, CPoint(2, 2));
    pDC->SelectObject(oldPen);
    pDC->SelectObject(oldBrush);
}

void CTreeCtrlEx::DrawRootItem(CDC* pDC, HTREEITEM hItem)
{
    CRect line, text;
    GetItemRect(hItem, &line, FALSE);
    GetItemRect(hItem, &text, TRUE);
    CBitmapEx& sign = (GetItemState(hItem, TVIS_EXPANDED) & TVIS_EXPANDED) ? m_bmpExpanded : m_bmpCollapsed;
    if (sign.GetSafeHandle())
        sign.DrawTransparent(pDC, line.left, line.top + (line.Height() - sign.Height()) / 2, kKey);
    pDC->SetBkMode(TRANSPARENT);
    pDC->DrawText(GetItemText(hItem), &text, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
}

void CTreeCtrlEx::DrawItem(CDC* pDC, HTREEITEM hItem)
{
    CRect line, text;
    GetItemRect(hItem, &line, FALSE);
    GetItemRect(hItem, &text, TRUE);
    const TREEITEMINFO* info = Info(hItem);
    const tagTreeControlResource* rec = RecordOf<tagTreeControlResource>();
    if (info && info->nHover)
        DrawPlate(pDC, line, rec ? rec->HoverItem.crBkgndInUse : kPlate,
                  rec ? rec->HoverItem.crTextInUse : RGB(255, 255, 255));
    if (hItem == GetSelectedItem())
        DrawPlate(pDC, line, rec ? rec->SelectItem.crBkgndInUse : kPlate,
                  rec ? rec->SelectItem.crTextInUse : RGB(255, 255, 255));
    if (m_bmpIcons.GetSafeHandle()) {
        const int w = m_bmpIcons.Width() / 3;
        const int h = m_bmpIcons.Height();
        const int status = info ? info->nStatus : 0;
        // A status outside the strip shows no icon.
        if (status >= 0 && status <= 2) {
            CRect icon(text.left - 5 - w, line.top + (line.Height() - h) / 2, text.left - 5, 0);
            icon.bottom = icon.top + h;
            m_bmpIcons.DrawTransparent(pDC, icon.left, icon.top, w * status, 0, w, h, kKey);
            if (info && info->nEnable == 0)
                CBitmapEx::ColorBitmapToGray(pDC->GetSafeHdc(), &icon);
        }
    }
    pDC->SetBkMode(TRANSPARENT);
    pDC->DrawText(GetItemText(hItem), &text, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
}

void CTreeCtrlEx::OnPaint()
{
    CPaintDC paint(this);
    CRect client;
    GetClientRect(&client);
    CMemDC mem(&paint, client);
    CFont* oldFont = mem.SelectObject(&m_font);
    const tagTreeControlResource* rec = RecordOf<tagTreeControlResource>();
    mem.FillSolidRect(client, rec ? rec->crBkgnd : RGB(255, 255, 255));
    HTREEITEM item = GetFirstVisibleItem();
    const UINT count = GetVisibleCount() + 1;
    for (UINT n = 0; item && n < count; ++n, item = GetNextVisibleItem(item)) {
        if (ItemHasChildren(item) || IsItemRoot(item))
            DrawRootItem(&mem, item);
        else
            DrawItem(&mem, item);
    }
    mem.SelectObject(oldFont);
}

void CTreeCtrlEx::OnMouseMove(UINT nFlags, CPoint point)
{
    HTREEITEM hit = HitTest(point);
    if (hit && hit != m_hHoverItem && !ItemHasChildren(hit)) {
        TREEITEMINFO* info = Info(hit);
        if (!info)
            return;
        info->nHover = 1;
        CRect line;
        GetItemRect(hit, &line, FALSE);
        InvalidateRect(&line, TRUE);
        if (TREEITEMINFO* previous = Info(m_hHoverItem)) {
            previous->nHover = 0;
            GetItemRect(m_hHoverItem, &line, FALSE);
            InvalidateRect(&line, TRUE);
        }
        m_hHoverItem = hit;
    }
    if (!m_pTrack)
        m_pTrack = TrackMouseLeave(m_hWnd);
    CTreeCtrl::OnMouseMove(nFlags, point);
}

void CTreeCtrlEx::OnMouseLeave()
{
    delete m_pTrack;
    m_pTrack = nullptr;
    if (TREEITEMINFO* info = Info(m_hHoverItem)) {
        info->nHover = 0;
        CRect line;
        GetItemRect(m_hHoverItem, &line, FALSE);
        InvalidateRect(&line, TRUE);
    }
    m_hHoverItem = nullptr;
}

void CTreeCtrlEx::OnNcPaint()
{
    Default();
    const DWORD style = GetStyle();
    const DWORD exStyle = GetExStyle();
    const bool client = exStyle & WS_EX_CLIENTEDGE;
    const bool stat = exStyle & WS_EX_STATICEDGE;
    if (!(style & WS_BORDER) && !client && !stat)
        return;
    CWindowDC dc(this);
    CRect rc;
    GetWindowRect(&rc);
    rc.OffsetRect(-rc.left, -rc.top);
    const tagTreeControlResource* rec = RecordOf<tagTreeControlResource>();
    CBrush frame(rec ? rec->crFrameInUse : RGB(255, 0, 0));
    dc.FrameRect(rc, &frame);
    if (client || stat) {
        CBrush window(::GetSysColor(COLOR_WINDOW));
        rc.DeflateRect(1, 1);
        dc.FrameRect(rc, &window);
        if (client && stat) {
            rc.DeflateRect(1, 1);
            dc.FrameRect(rc, &window);
        }
    }
}

void CTreeCtrlEx::OnDestroy()
{
    DestroyTreeData();
    m_hHoverItem = nullptr;
    delete m_pTrack;
    m_pTrack = nullptr;
    CTreeCtrl::OnDestroy();
}
