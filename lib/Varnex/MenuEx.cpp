#include "MenuEx.h"

#include <new>

IMPLEMENT_DYNAMIC(CMenuEx, CMenuBase)

BEGIN_MESSAGE_MAP(CMenuEx, CMenuBase)
    ON_WM_CREATE()
    ON_WM_LBUTTONDOWN()
    ON_WM_MOUSEMOVE()
    ON_WM_MOUSELEAVE()
    ON_MESSAGE(WM_MENUEX_NOTIFY, OnNotifyMessage)
END_MESSAGE_MAP()

CMenuEx::~CMenuEx()
{
    ReleaseAllSubMenu();
}

CMenuBase* CMenuEx::GetSubMenu(UINT id)
{
    tagMenuItemBase* item = FindItem(id);
    if (!item || item->pSubMenu)
        return nullptr;
    auto* sub = new (std::nothrow) CMenuEx;
    if (!sub)
        return nullptr;
    sub->m_bSubMenu = TRUE;
    item->pSubMenu = sub;
    return sub;
}

void CMenuEx::ReleaseAllSubMenu()
{
    for (tagMenuItemBase* item : m_ItemList) {
        if (item->eType == eMenuItemType_SubMenu && item->pSubMenu) {
            delete item->pSubMenu;
            item->pSubMenu = nullptr;
        }
    }
    m_pOpenSubMenu = nullptr;
}

int CMenuEx::OnCreate(LPCREATESTRUCT cs)
{
    return CMenuBase::OnCreate(cs);
}

// --- layout and drawing ------------------------------------------------------------------------

void CMenuEx::ReConfigureAllItemRect()
{
    if (!m_hWnd)
        return;
    CRect rc;
    GetClientRect(&rc);
    int y = 3;
    for (tagMenuItemBase* item : m_ItemList) {
        if (item->eType == eMenuItemType_Separator) {
            item->rcItem.SetRect(rc.left + 22, rc.top + y, rc.right - 10, rc.top + y + 1);
            y += 1;
            continue;
        }
        CRect& r = item->rcItem;
        r.SetRect(rc.left, rc.top + y, rc.right, rc.top + y + kItemHeight);
        item->rcImage.SetRect(r.left + 5, r.top + 3, r.left + 21, r.top + 19);
        item->rcText.SetRect(r.left + 32, r.top, r.right, r.bottom);
        if (item->eType == eMenuItemType_SubMenu)
            item->rcArrow.SetRect(r.right - 12, r.top + 9, r.right - 8, r.bottom - 5);
        y += kItemHeight;
    }
}

void CMenuEx::DrawMenu(CDC* dc)
{
    for (tagMenuItemBase* item : m_ItemList) {
        if (item->eType == eMenuItemType_Separator)
            DrawSeparateItem(dc, item);
        else
            DrawItem(dc, item);
    }
}

void CMenuEx::DrawItem(CDC* dc, void* p)
{
    auto* item = static_cast<tagMenuItemBase*>(p);
    if (!dc || !item)
        return;
    if (item->dwState & kMenuItemHot)
        DrawHotFrame(dc, item->rcItem, 2, 1, 3, 1);
    if (!item->strText.IsEmpty()) {
        if (item->nImage >= 0 && m_bmpImage.GetSafeHandle())
            DrawStripCell(dc, m_bmpImage, item->nImage, 16, item->rcImage.left, item->rcImage.top);
        else if (item->dwState & kMenuItemChecked)
            DrawCheckMark(dc, item->rcImage.left, item->rcImage.top + 5, ::GetSysColor(COLOR_MENUTEXT), 0);
        const COLORREF colour = (item->dwState & kMenuItemHot)        ? RGB(255, 255, 255)
                                : (item->dwState & kMenuItemDisabled) ? kDisabledTextColor
                                                                      : m_crText;
        SetupDC(dc, item, colour);
        CRect text = item->rcText;
        dc->DrawText(GetItemText(item), &text, DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_NOPREFIX);
    }
    DrawSubMenuArrow(dc, item);
}

void CMenuEx::DrawSeparateItem(CDC* dc, void* p)
{
    auto* item = static_cast<tagMenuItemBase*>(p);
    if (!dc || !item)
        return;
    dc->FillSolidRect(&item->rcItem, m_crSeparator);
}

// --- the mouse -------------------------------------------------------------------------------

tagMenuItemBase* CMenuEx::ItemAt(CPoint point) const
{
    for (tagMenuItemBase* item : m_ItemList)
        if (item->rcItem.PtInRect(point))
            return item;
    return nullptr;
}

void CMenuEx::FollowSubMenuItem(tagMenuItemBase* item)
{
    CMenuBase* sub = item->pSubMenu;
    if (!sub) {
        CloseOpenSubMenu();
        return;
    }
    if (sub == m_pOpenSubMenu)
        return;
    CRect wr;
    GetWindowRect(&wr);
    CPoint corner(item->rcItem.right, item->rcItem.top);
    if (m_pOpenSubMenu) {
        if (m_pOpenSubMenu->GetSafeHwnd())
            m_pOpenSubMenu->ShowWindow(SW_HIDE);
        corner.y = item->rcItem.bottom;
    }
    m_pOpenSubMenu = sub;
    InvalidateRect(&item->rcItem, FALSE);
    ClientToScreen(&corner);
    sub->MoveSubMenuToFitPosition(corner, wr.Width());
}

void CMenuEx::OnMouseMove(UINT flags, CPoint point)
{
    CMenuBase::OnMouseMove(flags, point);
    tagMenuItemBase* item = ItemAt(point);
    if (!item)
        return;
    if (item->eType != eMenuItemType_Separator) {
        if (m_pHotItem && m_pHotItem != item) {
            m_pHotItem->dwState &= ~kMenuItemHot;
            InvalidateRect(&m_pHotItem->rcItem, FALSE);
            m_pHotItem = nullptr;
        }
        const bool canHighlight =
            item->eType == eMenuItemType_SubMenu || !(item->dwState & kMenuItemDisabled);
        if (item != m_pHotItem && canHighlight) {
            m_pHotItem = item;
            item->dwState |= kMenuItemHot;
            InvalidateRect(&item->rcItem, FALSE);
        }
        ShowItemToolTip(item->strToolTip);
    }
    if (item->eType == eMenuItemType_SubMenu)
        FollowSubMenuItem(item);
    else
        CloseOpenSubMenu();
}

void CMenuEx::OnMouseLeave()
{
    if (!m_bTracking)
        return;
    if (m_pHotItem && !m_pOpenSubMenu) {
        m_pHotItem->dwState &= ~kMenuItemHot;
        InvalidateRect(&m_pHotItem->rcItem, FALSE);
        m_pHotItem = nullptr;
    }
    m_bTracking = FALSE;
}

void CMenuEx::OnLButtonDown(UINT, CPoint point)
{
    tagMenuItemBase* item = ItemAt(point);
    if (!item || item->eType != eMenuItemType_Item || (item->dwState & kMenuItemDisabled))
        return;
    if (!m_bSubMenu) {
        PostMessage(WM_MENUEX_NOTIFY, kMenuExChosen, LPARAM(item->nID));
    } else if (m_hCommandWnd) {
        // A sub-menu sends one choice at most.
        ::PostMessageW(m_hCommandWnd, WM_MENUEX_NOTIFY, kMenuExChosen, LPARAM(item->nID));
        m_hCommandWnd = nullptr;
    }
}

LRESULT CMenuEx::OnNotifyMessage(WPARAM wParam, LPARAM lParam)
{
    if (lParam && m_hCommandWnd)
        ::PostMessageW(m_hCommandWnd, WM_COMMAND, WPARAM(lParam), 0);
    if (wParam == kMenuExChosen || !m_bTracking) {
        if (m_hWnd) {
            ReleaseAllSubMenu();
            ShowWindow(SW_HIDE);
        }
    } else if (m_hWnd) {
        CloseOpenSubMenu();
    }
    return 0;
}
