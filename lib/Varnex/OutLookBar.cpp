/*
 * Implements a bar of stacked group buttons of which one can be open and show its items. Groups
 * and their items are linked lists owned by the bar; ReLayout gives them rectangles, and HitTest
 * and the drawing work from these. The mouse handlers change state bits and invalidate what
 * changed: in a group 1 means expanded and 2 hovered, in an item 1 means hovered and 2 selected. A
 * selection made by clicking is sent to the parent as WM_OUTLOOKBAR_SELCHANGE. Heights and button
 * images come from the skin record, without which there is no layout or painting.
 */
#include "OutLookBar.h"
#include "ControlFrame.h"

#include "mfc/memdc.h"

#include <cwchar>

IMPLEMENT_DYNAMIC(COutLookBar, CWnd)

BEGIN_MESSAGE_MAP(COutLookBar, CWnd)
    ON_WM_CREATE()
    ON_WM_SIZE()
    ON_WM_PAINT()
    ON_WM_MOUSEMOVE()
    ON_WM_LBUTTONDOWN()
    ON_WM_MOUSELEAVE()
END_MESSAGE_MAP()

namespace {

constexpr COLORREF kBarBkgnd = RGB(213, 229, 245);
// DT_NOPREFIX keeps an ampersand in a name as a plain character instead of an underline mark.
constexpr UINT kCentredLine = DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX;  // 0x825

// Keeps at most the record's room; a longer name is cut rather than overrunning it.
template <size_t N>
void CopyName(wchar_t (&field)[N], const wchar_t* text)
{
    wcsncpy(field, text, N - 1);
    // wcsncpy writes no terminator when the text fills the room it is given, so the last place is
    // always closed here.
    field[N - 1] = 0;
}

} // namespace

COutLookBar::COutLookBar()
{
    m_fontItem.CreateFont(12, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                          CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FF_SWISS, L"宋体");
    m_fontGroup.CreateFont(13, 0, 0, 0, 900, FALSE, FALSE, FALSE, 134, 3, 2, 1, 0x32, L"宋体");
}

COutLookBar::~COutLookBar()
{
    // PostNcDestroy may have freed the lists already; FreeAll leaves null pointers, so a second
    // run does nothing.
    FreeAll();
}

// The cast holds only when the resource type says the pointer is such a record. In other cases the
// result is null, and callers must be ready for it.
tagOptionControlPanelResource* COutLookBar::Record() const
{
    return m_nResourceType == eSRT_PageControl ? static_cast<tagOptionControlPanelResource*>(m_pResource) : nullptr;
}

int COutLookBar::GetGroupButtonHeight() const
{
    tagOptionControlPanelResource* record = Record();
    // The two extra pixels are the gap below a button, which DrawControlBtn takes off again: an
    // image 28 high gives a slot of 30 and is drawn 28 high.
    if (record && record->GBtnNormalBkImageInUse.GetSafeHandle())
        return record->GBtnNormalBkImageInUse.Height() + 2;
    return 32;
}

int COutLookBar::GetItemHeight() const
{
    tagOptionControlPanelResource* record = Record();
    return record && record->nItemHeight > 0 ? record->nItemHeight : 20;
}

// Empties the bar and leaves it ready for new groups, with ids starting at 1 again.
void COutLookBar::FreeAll()
{
    delete m_pTrack;
    m_pTrack = nullptr;
    for (tagOutLookbarGroup* g = m_pFirstGroup; g;) {
        for (tagOutLookbarItem* i = g->pFirstItem; i;) {
            // The link has to be read before its node is deleted.
            tagOutLookbarItem* next = i->pNext;
            delete i;
            i = next;
        }
        tagOutLookbarGroup* next = g->pNext;
        delete g;
        g = next;
    }
    m_pFirstGroup = m_pLastGroup = nullptr;
    m_nGroupCount = 0;
    // These point into the nodes just freed, so they have to go with them.
    m_pHoverItem = m_pSelItem = nullptr;
    m_pHoverGroup = nullptr;
}

void COutLookBar::PreSubclassWindow()
{
    // A bar attached to an existing window gets no WM_CREATE, so the handle is recorded here as
    // well as in OnCreate.
    m_hSkinWnd = m_hWnd;
    CWnd::PreSubclassWindow();
}

int COutLookBar::OnCreate(LPCREATESTRUCT cs)
{
    if (CWnd::OnCreate(cs) == -1)
        return -1;
    m_hSkinWnd = m_hWnd;
    return 0;
}

void COutLookBar::PostNcDestroy()
{
    FreeAll();
    CWnd::PostNcDestroy();
}

tagOutLookbarGroup* COutLookBar::FindGroup(int id) const
{
    for (tagOutLookbarGroup* g = m_pFirstGroup; g; g = g->pNext)
        if (g->nID == id)
            return g;
    return nullptr;
}

// An empty name matches nothing, so groups without a name can be reached by id only.
tagOutLookbarGroup* COutLookBar::FindGroup(const wchar_t* name) const
{
    if (!name || !*name)
        return nullptr;
    wchar_t cut[30];
    // The name is cut the way InsertGroup cuts it, so a long one still finds its group. Two names
    // with the same first 29 characters therefore count as one.
    CopyName(cut, name);
    for (tagOutLookbarGroup* g = m_pFirstGroup; g; g = g->pNext)
        if (g->szName[0] && wcscmp(g->szName, cut) == 0)
            return g;
    return nullptr;
}

// Relies on at most one group being expanded; if several were, it would give the first in the
// list.
tagOutLookbarGroup* COutLookBar::FindExpandGroup() const
{
    for (tagOutLookbarGroup* g = m_pFirstGroup; g; g = g->pNext)
        if (g->nState & 1)
            return g;
    return nullptr;
}

// Appends a group and returns its id, or -1 for a null or duplicate name. A duplicate also brings
// up a message box, which holds the caller until the user closes it. The new group has no
// rectangles until ReLayout runs.
int COutLookBar::InsertGroup(const wchar_t* name, int state)
{
    if (!name)
        return -1;
    if (FindGroup(name)) {
        ::MessageBoxW(m_hWnd, L"组名已经存在!", L"添加小组提示", MB_OK | MB_ICONINFORMATION);
        return -1;
    }
    auto* group = new tagOutLookbarGroup;
    CopyName(group->szName, name);
    // Groups are only ever appended, so the ids rise by one from 1 in list order.
    group->nID = m_pLastGroup ? m_pLastGroup->nID + 1 : 1;
    group->nState = state;
    if (m_pLastGroup)
        m_pLastGroup->pNext = group;
    else
        m_pFirstGroup = group;
    m_pLastGroup = group;
    ++m_nGroupCount;
    return group->nID;
}

BOOL COutLookBar::InsertItem(int groupId, const wchar_t* text)
{
    // -1 is what InsertGroup returns on failure, so its result can be passed straight in.
    if (groupId == -1 || !text)
        return FALSE;
    tagOutLookbarGroup* group = FindGroup(groupId);
    if (!group)
        return FALSE;
    auto* item = new tagOutLookbarItem;
    CopyName(item->szText, text);
    // Items are numbered from 1 within each group, so an item is identified by group id and item
    // id together.
    item->nID = group->pLastItem ? group->pLastItem->nID + 1 : 1;
    if (group->pLastItem)
        group->pLastItem->pNext = item;
    else
        group->pFirstItem = item;
    group->pLastItem = item;
    return TRUE;
}

BOOL COutLookBar::InsertItem(const wchar_t* groupName, const wchar_t* text)
{
    if (!groupName || !text)
        return FALSE;
    tagOutLookbarGroup* group = FindGroup(groupName);
    // A group not found is created collapsed. With an empty name nothing is ever found, so each
    // such call adds another unnamed group.
    const int id = group ? group->nID : InsertGroup(groupName, 0);
    return id == -1 ? FALSE : InsertItem(id, text);
}

void COutLookBar::SetDefClientRect(int left, int top, int right, int bottom)
{
    m_rcDefClient = CRect(left, top, right, bottom);
}

// The slots are in the order normal, hover, selected, and DrawItem picks them by index. Nothing is
// invalidated, so new colours appear with the next paint.
void COutLookBar::SetItemBkgndColor(COLORREF normal, COLORREF hover, COLORREF selected)
{
    m_crItemBkgnd[0] = normal;
    m_crItemBkgnd[1] = hover;
    m_crItemBkgnd[2] = selected;
}

void COutLookBar::SetItemTextColor(COLORREF normal, COLORREF hover, COLORREF selected)
{
    m_crItemText[0] = normal;
    m_crItemText[1] = hover;
    m_crItemText[2] = selected;
}

void COutLookBar::SetGroupTextColor(COLORREF normal, COLORREF hover, COLORREF selected)
{
    m_crGroupText[0] = normal;
    m_crGroupText[1] = hover;
    m_crGroupText[2] = selected;
}

void COutLookBar::InvalidateGroup(tagOutLookbarGroup* group)
{
    if (group && m_hWnd)
        InvalidateRect(&group->rcButton, TRUE);
}

void COutLookBar::InvalidateItem(tagOutLookbarItem* item)
{
    if (item && m_hWnd)
        InvalidateRect(&item->rcItem, TRUE);
}

// Clears the hover bit and repaints the item; null is accepted. The caller has to reset
// m_pHoverItem itself.
void COutLookBar::CancelMouseOverItem(tagOutLookbarItem* item)
{
    if (!item)
        return;
    item->nState &= ~1;
    InvalidateItem(item);
}

// Clears the selected bit in the same way and leaves m_pSelItem to the caller.
void COutLookBar::CancelSelItem(tagOutLookbarItem* item)
{
    if (!item)
        return;
    item->nState &= ~2;
    InvalidateItem(item);
}

// Stacks the buttons from the top down to the expanded group, puts its items below it and lines up
// the remaining buttons at the bottom edge. With no group expanded, all buttons are stacked from
// the top.
void COutLookBar::ReLayout()
{
    tagOptionControlPanelResource* record = Record();
    if (!m_hWnd || !m_pFirstGroup || !record)
        return;
    CRect area;
    GetClientRect(&area);
    area.DeflateRect(3, 3);
    const int button = GetGroupButtonHeight();
    const int itemHeight = GetItemHeight();
    const CBitmapEx& arrow = record->GArrowShowBkImageInUse;
    int y = 0;
    for (tagOutLookbarGroup* g = m_pFirstGroup; g; g = g->pNext) {
        g->rcButton = CRect(area.left, area.top + y, area.right, area.top + y + button);
        const int aw = arrow.Width(), ah = arrow.Height();
        // Leaves half the arrow's width free at the right: an arrow 12 wide starts 18 pixels from
        // the edge and ends 6 before it.
        const int ax = g->rcButton.right - (3 * aw) / 2;
        const int ay = g->rcButton.top + (button - ah) / 2;
        g->rcArrow = CRect(ax, ay, ax + aw, ay + ah);
        y += button;
        // Items of a collapsed group keep their old rectangles, so other code must check this bit
        // before using them.
        if (!(g->nState & 1))
            continue;
        for (tagOutLookbarItem* i = g->pFirstItem; i; i = i->pNext) {
            i->rcItem = CRect(area.left, area.top + y, area.right, area.top + y + itemHeight);
            y += itemHeight;
        }
        int following = 0;
        for (tagOutLookbarGroup* n = g->pNext; n; n = n->pNext)
            ++following;
        int k = 1;
        for (tagOutLookbarGroup* n = g->pNext; n; n = n->pNext, ++k) {
            // k counts the remaining groups from 1. With the bottom at 297, buttons 32 high and
            // two groups left, the first starts at 297 - 64 = 233 and the second at 265, ending
            // exactly at the bottom.
            const int top = area.bottom - (following - k + 1) * button;
            n->rcButton = CRect(area.left, top, area.right, top + button);
            const int nx = n->rcButton.right - (3 * aw) / 2;
            const int ny = n->rcButton.top + (button - ah) / 2;
            n->rcArrow = CRect(nx, ny, nx + aw, ny + ah);
        }
        // The groups after the expanded one have been placed by the inner loop, so the outer loop
        // must not go on and overwrite them.
        return;
    }
}

void COutLookBar::OnSize(UINT type, int cx, int cy)
{
    CWnd::OnSize(type, cx, cy);
    ReLayout();
}

// Takes hit.pt in client coordinates and fills in the rest. The result fields are reset first, so
// nothing from an earlier test survives a miss.
void COutLookBar::HitTest(tagOutLookbarHitTest& hit) const
{
    hit.nFlags = eOLBHitNowhere;
    hit.pGroup = nullptr;
    hit.pItem = nullptr;
    for (tagOutLookbarGroup* g = m_pFirstGroup; g; g = g->pNext) {
        if (g->rcButton.PtInRect(hit.pt)) {
            hit.nFlags = eOLBHitGroup;
            hit.pGroup = g;
            return;
        }
        // Collapsed items are not on screen, but their rectangles from an earlier layout may still
        // contain the point.
        if (!(g->nState & 1))
            continue;
        for (tagOutLookbarItem* i = g->pFirstItem; i; i = i->pNext) {
            if (i->rcItem.PtInRect(hit.pt)) {
                hit.nFlags = eOLBHitItem;
                hit.pGroup = g;
                hit.pItem = i;
                return;
            }
        }
    }
}

void COutLookBar::OnPaint()
{
    // Created before any return, because it marks the area as painted; otherwise Windows would
    // keep sending WM_PAINT.
    CPaintDC dc(this);
    if (!Record())
        return;
    CRect rc;
    GetClientRect(&rc);
    if (rc.IsRectEmpty())
        return;
    CMemDC mem(&dc, rc);
    mem.FillSolidRect(&rc, kBarBkgnd);
    for (tagOutLookbarGroup* g = m_pFirstGroup; g; g = g->pNext) {
        tagOutLookbarDrawButtonInfo button{g, &mem};
        DrawControlBtn(&button);
        if (!(g->nState & 1))
            continue;
        for (tagOutLookbarItem* i = g->pFirstItem; i; i = i->pNext) {
            tagOutLookbarDrawItemInfo item{i, &mem};
            DrawItem(&item);
        }
    }
}

void COutLookBar::DrawControlBtn(tagOutLookbarDrawButtonInfo* info)
{
    tagOptionControlPanelResource* record = Record();
    if (!info || !info->pGroup || !info->pDC || !record)
        return;
    CRect rc = info->pGroup->rcButton;
    // Leaves out the gap that GetGroupButtonHeight added, so the text is centred on the image and
    // not on the whole slot.
    rc.bottom -= 2;
    CBitmapEx& image = (info->pGroup->nState & 2) ? record->GBtnDownBkImageInUse : record->GBtnNormalBkImageInUse;
    if (image.GetSafeHandle())
        image.DrawStrtchTranparentBkgnd(info->pDC, &rc, RGB(255, 0, 255));
    if (!info->pGroup->szName[0])
        return;
    const int mode = info->pDC->SetBkMode(TRANSPARENT);
    info->pDC->SetTextColor(m_crGroupText[0]);
    CFont* oldFont = info->pDC->SelectObject(&m_fontGroup);
    info->pDC->DrawText(info->pGroup->szName, -1, &rc, kCentredLine);
    info->pDC->SelectObject(oldFont);
    info->pDC->SetBkMode(mode);
}

void COutLookBar::DrawItem(tagOutLookbarDrawItemInfo* info)
{
    if (!info || !info->pItem || !info->pDC)
        return;
    CDC* dc = info->pDC;
    tagOutLookbarItem* item = info->pItem;
    CRect r = item->rcItem;
    COLORREF text = m_crItemText[0];
    // Draws a white border and fills the inside, which is 3 pixels smaller at left and right and 2
    // at top and bottom: an item of 100 by 20 gets a fill of 94 by 16. It shrinks r itself, so a
    // second call draws inside the first.
    auto plate = [&](COLORREF fill) {
        dc->FillSolidRect(&r, RGB(255, 255, 255));
        r.DeflateRect(1, 1);
        r.DeflateRect(2, 1);
        dc->FillSolidRect(&r, fill);
    };
    if (item->nState & 1) {
        plate(m_crItemBkgnd[1]);
        text = m_crItemText[1];
    }
    // Comes after the hover case so that the selected colours win when both bits are set.
    if (item->nState & 2) {
        plate(m_crItemBkgnd[2]);
        text = m_crItemText[2];
    }
    const int mode = dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(text);
    CFont* oldFont = dc->SelectObject(&m_fontItem);
    // A fresh copy of the full rectangle, since r may have been shrunk above.
    CRect t = item->rcItem;
    dc->DrawText(item->szText, -1, &t, kCentredLine);
    dc->SelectObject(oldFont);
    dc->SetBkMode(mode);
}

void COutLookBar::OnMouseMove(UINT flags, CPoint point)
{
    if (!m_pTrack) {
        // One tracking object is made per visit of the pointer; the bar owns it, and OnMouseLeave
        // deletes it so that the next visit starts a new one.
        m_pTrack = TrackMouseLeave(m_hWnd);
    }
    m_hit.pt = point;
    HitTest(m_hit);
    if (m_hit.nFlags == eOLBHitGroup) {
        CancelMouseOverItem(m_pHoverItem);
        m_pHoverItem = nullptr;
        // Nothing is repainted while the pointer moves about within a button that is already lit.
        if (!(m_hit.pGroup->nState & 2)) {
            for (tagOutLookbarGroup* g = m_pFirstGroup; g; g = g->pNext)
                if (g != m_hit.pGroup && (g->nState & 2)) {
                    g->nState &= ~2;
                    InvalidateGroup(g);
                }
            m_hit.pGroup->nState |= 2;
            m_pHoverGroup = m_hit.pGroup;
            InvalidateGroup(m_hit.pGroup);
        }
    } else if (m_hit.nFlags == eOLBHitItem) {
        if (m_pHoverGroup) {
            m_pHoverGroup->nState &= ~2;
            InvalidateGroup(m_pHoverGroup);
            m_pHoverGroup = nullptr;
        }
        tagOutLookbarItem* item = m_hit.pItem;
        if (!(item->nState & 1)) {
            // A selected item keeps its selected look and does not take the hover bit; the item
            // hovered before just loses its own.
            if (item->nState & 2) {
                CancelMouseOverItem(m_pHoverItem);
                m_pHoverItem = nullptr;
            } else {
                if (m_pHoverItem != item)
                    CancelMouseOverItem(m_pHoverItem);
                item->nState |= 1;
                m_pHoverItem = item;
                InvalidateItem(item);
            }
        }
    } else {
        CancelMouseOverItem(m_pHoverItem);
        m_pHoverItem = nullptr;
    }
    CWnd::OnMouseMove(flags, point);
}

// Moves the selection to the given item, which must not be null. Choosing the item already
// selected works too, as its bit is cleared first and then set.
void COutLookBar::Select(tagOutLookbarGroup* group, tagOutLookbarItem* item, bool report)
{
    CancelSelItem(m_pSelItem);
    m_pSelItem = item;
    item->nState |= 2;
    InvalidateItem(item);
    if (report) {
        // SendMessage runs the parent's handler before it returns, so the new selection has to be
        // in place by now.
        if (CWnd* parent = GetParent())
            parent->SendMessage(WM_OUTLOOKBAR_SELCHANGE, WPARAM(group->nID), LPARAM(item->nID));
    }
}

void COutLookBar::OnLButtonDown(UINT, CPoint point)
{
    m_hit.pt = point;
    HitTest(m_hit);
    if (m_hit.nFlags == eOLBHitGroup) {
        tagOutLookbarGroup* group = m_hit.pGroup;
        CancelMouseOverItem(m_pHoverItem);
        m_pHoverItem = nullptr;
        tagOutLookbarGroup* expanded = FindExpandGroup();
        // Closing the other group first keeps to one expanded group. The clicked group is left
        // out, because the toggle below would otherwise open it again rather than close it.
        if (expanded && expanded != group)
            expanded->nState &= ~1;
        group->nState ^= 1;
        // The rectangles must be current before the repaint, as painting only reads them.
        ReLayout();
        Invalidate(FALSE);
        // A group without items selects and reports nothing.
        if (GetParent() && group->pFirstItem)
            Select(group, group->pFirstItem, true);
    } else if (m_hit.nFlags == eOLBHitItem && !(m_hit.pItem->nState & 2)) {
        CancelMouseOverItem(m_pHoverItem);
        m_pHoverItem = nullptr;
        // Reached only for an item not yet selected, so clicking the selected one again sends the
        // parent nothing.
        Select(m_hit.pGroup, m_hit.pItem, GetParent() != nullptr);
    }
}

void COutLookBar::OnMouseLeave()
{
    delete m_pTrack;
    m_pTrack = nullptr;
    CancelMouseOverItem(m_pHoverItem);
    m_pHoverItem = nullptr;
    if (m_pHoverGroup) {
        m_pHoverGroup->nState &= ~2;
        InvalidateGroup(m_pHoverGroup);
        m_pHoverGroup = nullptr;
    }
}

// Selects an item from code and opens its group, without telling the parent. An unknown group or
// item id changes nothing.
void COutLookBar::SetItemSel(int groupId, int itemId)
{
    if (groupId == -1 || itemId == -1)
        return;
    tagOutLookbarGroup* group = FindGroup(groupId);
    if (!group)
        return;
    tagOutLookbarItem* item = group->pFirstItem;
    while (item && item->nID != itemId)
        item = item->pNext;
    if (!item)
        return;
    // The expanded group may be the wanted one itself; its bit is then cleared here and set again
    // just below.
    if (tagOutLookbarGroup* expanded = FindExpandGroup())
        expanded->nState &= ~1;
    group->nState |= 1;
    if (!(item->nState & 2))
        Select(group, item, false);
    ReLayout();
    if (m_hWnd)
        Invalidate(FALSE);
}
