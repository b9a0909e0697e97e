/*
 * Lays out, paints and runs a popup menu over the items in m_ItemList. ReConfigureAllItemRect
 * gives the items their rectangles, which DrawMenu then paints from, so layout has to run before
 * painting and again after the list or the client size changes. The mouse handlers look up the
 * item under the pointer with ItemAt and pass it to the base class helpers, with m_pHotItem as the
 * shared hover state.
 */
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
    // Null also means that the item already has a sub-menu, so a caller has to keep the pointer
    // from the first call or read it from the item.
    tagMenuItemBase* item = FindItem(id);
    if (!item || item->pSubMenu)
        return nullptr;
    auto* sub = new (std::nothrow) CMenuEx;
    if (!sub)
        return nullptr;
    sub->m_bSubMenu = TRUE;
    // The sub-menu takes over the parent's flavour before anyone can fill it, as DrawItem derives
    // the caption's prefix flag from it.
    sub->SetFlavour(m_flavour);
    item->pSubMenu = sub;
    return sub;
}

void CMenuEx::ReleaseAllSubMenu()
{
    ReleaseSubMenus();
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
    // y runs down the list from a 3-pixel margin. With items 22 high, an item, a separator and an
    // item start at 3, 25 and 26.
    for (tagMenuItemBase* item : m_ItemList) {
        if (item->eType == eMenuItemType_Separator) {
            item->rcItem.SetRect(rc.left + 22, rc.top + y, rc.right - 10, rc.top + y + 1);
            y += 1;
            continue;
        }
        CRect& r = item->rcItem;
        r.SetRect(rc.left, rc.top + y, rc.right, rc.top + y + kItemHeight);
        // A 16 by 16 image cell; in a 22-pixel item it has 3 pixels above and below.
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
        // An image wins over the check mark. The mark is drawn for a checked item without an image
        // index, or when no image strip is loaded.
        if (item->nImage >= 0 && m_bmpImage.GetSafeHandle())
            DrawStripCell(dc, m_bmpImage, item->nImage, 16, item->rcImage.left, item->rcImage.top);
        else if (item->dwState & kMenuItemChecked)
            DrawCheckMark(dc, item->rcImage.left, item->rcImage.top + 5, ::GetSysColor(COLOR_MENUTEXT), 0);
        // Hot is tested before disabled, so a disabled item under the highlight gets white text.
        const COLORREF colour = (item->dwState & kMenuItemHot)        ? RGB(255, 255, 255)
                                : (item->dwState & kMenuItemDisabled) ? kDisabledTextColor
                                                                      : m_crText;
        SetupDC(dc, item, colour);
        CRect text = item->rcText;
        dc->DrawText(GetItemText(item), &text, DT_SINGLELINE | DT_VCENTER | DT_LEFT | varnex::PrefixFlag(m_flavour));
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

void CMenuEx::OnMouseMove(UINT flags, CPoint point)
{
    CMenuBase::OnMouseMove(flags, point);
    if (tagMenuItemBase* item = ItemAt(point))
        HoverItem(m_pHotItem, item);
}

void CMenuEx::OnMouseLeave()
{
    LeaveMenu(m_pHotItem);
}

void CMenuEx::OnLButtonDown(UINT, CPoint point)
{
    tagMenuItemBase* item = ItemAt(point);
    // The choice is sent on the press, not the release. Separators, sub-menu items and disabled
    // items send nothing.
    if (item && item->eType == eMenuItemType_Item && !(item->dwState & kMenuItemDisabled))
        SendChoice(item->nID);
}

LRESULT CMenuEx::OnNotifyMessage(WPARAM wParam, LPARAM lParam)
{
    return HandleNotify(wParam, lParam);
}
