// The contact tree's painting (group and contact rows, the highlight, the hover buttons, the
// border) and its hover: the notices of the contact under the pointer, the button tips and
// the button cursor.
#include "LMTreeBase.h"

#include "ButtonBase.h"
#include "ContactViewSupport.h"
#include "ControlFrame.h"
#include "MenuBase.h"
#include "Painter.h"
#include "PickerSupport.h"

#include "mfc/memdc.h"

#include <algorithm>

namespace {

constexpr COLORREF kTransparent = RGB(255, 0, 255);
constexpr UINT kNameFormat = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS | DT_WORD_ELLIPSIS;
constexpr UINT kLabelFormat = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS;
// Without an ellipsis, because the count and the mark are measured first and the name gives way to
// them.
constexpr UINT kMarkFormat = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX;
constexpr UINT kActivationPoll = 200;

// Callers divide the width into frames and draw by these sizes, so an image that is missing or
// empty is ruled out first.
bool Usable(const CBitmapEx& image)
{
    return image.GetSafeHandle() && image.Width() > 0 && image.Height() > 0;
}

// The result depends on the font selected into dc, so m_font has to be selected before, as
// PaintTree does.
int TextWidth(CDC* dc, const CString& text)
{
    if (text.IsEmpty())
        return 0;
    return dc->GetTextExtent(text).cx;
}

} // namespace

tagLMHoverInfo* CLMTreeBase::GetHoverInfo()
{
    // One record for the whole process; it lives until the process ends, as receivers may
    // read it after the tree that posted it is gone.
    static tagLMHoverInfo* info = new tagLMHoverInfo;
    return info;
}

// --- painting --------------------------------------------------------------------------------

BOOL CLMTreeBase::OnEraseBkgnd(CDC*)
{
    // Reports the background as erased. PaintTree fills the whole client area itself, and erasing
    // it beforehand would flicker.
    return TRUE;
}

void CLMTreeBase::OnPaint()
{
    PaintTree();
}

void CLMTreeBase::UpdateHoverDrawing(CWnd* mainWindow)
{
    const HWND main = mainWindow ? mainWindow->GetSafeHwnd() : nullptr;
    // Without a main window, or with another window in front, hover drawing is off and the code
    // below starts the activation timer.
    if (main && ::GetForegroundWindow() == main) {
        m_bHoverDraw = 1;
        return;
    }
    m_bHoverDraw = 0;
    // Instead of repainting over and over until the main window comes to the front, the
    // tree looks at the activation now and then and repaints once when it has changed.
    m_hLastForeground = ::GetForegroundWindow();
    if (!m_bActivationTimer && m_hWnd) {
        SetTimer(kLMTreeActivationTimer, kActivationPoll, nullptr);
        m_bActivationTimer = true;
    }
}

void CLMTreeBase::OnActivationTimer()
{
    if (::GetForegroundWindow() == m_hLastForeground)
        return;
    // Stops after one change. The repaint runs UpdateHoverDrawing again in the derived trees,
    // which starts a new timer if the main window is still not in front.
    KillTimer(kLMTreeActivationTimer);
    m_bActivationTimer = false;
    Invalidate(FALSE);
}

// The room the vertical bar takes while the rows overflow (the window layer keeps a range
// even when every row fits, so the page is compared with it).
int CLMTreeBase::ScrollAllowance() const
{
    SCROLLINFO info{};
    info.cbSize = sizeof(info);
    info.fMask = SIF_RANGE | SIF_PAGE;
    if (!::GetScrollInfo(m_hWnd, SB_VERT, &info) || info.nMin >= info.nMax)
        return 0;
    // With a range of 0 to 9 there are 10 rows: a page of 10 holds them and gives 0, a page of 8
    // does not and gives 16. The comparison is evaluated before the conditional.
    return info.nPage == 0 || info.nMax - info.nMin + 1 > int(info.nPage) ? 16 : 0;
}

// Reads the pointer at the moment of painting and not from the last mouse message, so the
// highlight is right after the rows have moved under a resting pointer.
bool CLMTreeBase::RowHovered(const CRect& row) const
{
    CPoint cursor;
    ::GetCursorPos(&cursor);
    ::ScreenToClient(m_hWnd, &cursor);
    return row.PtInRect(cursor) != FALSE;
}

void CLMTreeBase::PaintTree()
{
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    CMemDC mem(&dc, client);
    CFont* oldFont = mem.SelectObject(&m_font);
    tagLMTreeControlResource* skin = m_pLMTreeControlResource;
    mem.FillSolidRect(&client, skin ? skin->crBkgnd : RGB(255, 255, 255));
    mem.SetBkMode(TRANSPARENT);

    const int scroll = ScrollAllowance();
    // The cached edges hold for one paint, since scrolling or a changed tree moves the labels.
    m_ParentLeft.clear();
    HTREEITEM item = GetFirstVisibleItem();
    // GetVisibleCount counts the rows that fit completely; the extra one covers a row cut off at
    // the bottom edge.
    for (UINT n = GetVisibleCount() + 1; item && n > 0; --n, item = GetNextVisibleItem(item)) {
        CRect row;
        if (!GetItemRect(item, &row, FALSE))
            continue;
        LMTREEITEMDATA* record = GetRecord(item);
        // A row with children is painted as a group even without a record, which is why
        // PaintGroupRow checks record for null. A childless row without a record is left blank.
        if (ItemHasChildren(item) || (record && record->kind != eLMItem_Contact))
            PaintGroupRow(&mem, item, record, row, scroll);
        else if (record)
            PaintContactRow(&mem, item, record, row, scroll);
    }

    // m_font outlives this paint, so it must not stay selected in a device context that is about
    // to go.
    mem.SelectObject(oldFont);
}

void CLMTreeBase::PaintHighlight(CDC* dc, const CRect& r, bool selected, bool groupRow, int scroll)
{
    PaintTreeRowLook(dc, r, selected, scroll != 0, groupRow || selected ? 5 : 4);
}

// The left edge rows under a parent start from: the parent's label left, 3 pixels further
// left for each ancestor above the parent, 8 pixels in from there.
int CLMTreeBase::ArrowLeft(HTREEITEM item, const CRect& row)
{
    HTREEITEM parent = GetParentItem(item);
    if (!parent)
        return row.left + 9;
    // Every row under one parent starts there: asked once per paint.
    if (auto known = m_ParentLeft.find(parent); known != m_ParentLeft.end())
        return known->second;
    CRect label;
    if (!GetItemRect(parent, &label, TRUE))
        return row.left + 9;
    int above = 0;
    for (HTREEITEM p = GetParentItem(parent); p; p = GetParentItem(p))
        ++above;
    // With the parent's label at 60 and one ancestor above the parent, the edge is 60 - 3 - 8 =
    // 49.
    return m_ParentLeft[parent] = label.left - 3 * above - 8;
}

void CLMTreeBase::PaintGroupRow(CDC* dc, HTREEITEM item, LMTREEITEMDATA* record, const CRect& row, int scroll)
{
    tagLMTreeControlResource* skin = m_pLMTreeControlResource;
    if (skin && m_bHoverDraw && !m_bScrolling && RowHovered(row))
        PaintHighlight(dc, row, false, true, scroll);

    const int x = ArrowLeft(item, row);
    const bool expanded = GetItemState(item, TVIS_EXPANDED) & TVIS_EXPANDED;
    if (skin && Usable(skin->GroupArrowInUse)) {
        // The image holds two arrows side by side, the collapsed one first. In an image 32 wide
        // the expanded arrow starts at 16.
        const int w = skin->GroupArrowInUse.Width() / 2, h = skin->GroupArrowInUse.Height();
        skin->GroupArrowInUse.DrawTransparent(dc, x, row.top + (row.Height() - h) / 2, expanded ? w : 0, 0, w, h,
                                              kTransparent);
    }
    CRect label(x + 16, row.top, row.right, row.bottom);
    // While the name is being edited the row shows the edit window, 150 wide and 20 high, and no
    // text of its own. Moving it on each paint keeps it on the row.
    if (record && record->kind == eLMItem_Group && (record->flags & (kLMItemAdding | kLMItemRenaming))) {
        label.right = x + 166;
        if (record->editWindow)
            ::MoveWindow(record->editWindow, label.left, label.top + (label.Height() - 20) / 2, label.Width(), 20,
                         TRUE);
        return;
    }
    const CString name = GetItemText(item);
    CString count;
    count.Format(L"[%d]", record ? record->contactCount : 0);
    const int countWidth = TextWidth(dc, count);
    const int nameWidth = TextWidth(dc, name);
    CRect countRect(label.left + nameWidth, row.top, row.right, row.bottom);
    // The count stays whole and the name is shortened. With the row ending at 200, a count 30 wide
    // and 16 for the bar, the name may reach 154; one starting at 40 and 130 wide would end at
    // 170, so it is cut at 154 and the count starts there.
    if (label.left + nameWidth > row.right - countWidth - scroll) {
        label.right = row.right - countWidth - scroll;
        countRect.left = label.right;
    } else {
        label.right = label.left + nameWidth;
    }
    dc->SetTextColor(RGB(0, 0, 0));
    dc->DrawText(name, &label, kLabelFormat);
    dc->DrawText(count, &countRect, kMarkFormat);
}

// Besides drawing, this stores nameRect, headRect, dialRect and smRect in the record. OnMouseMove
// tests the pointer against them, so its hits follow the most recent paint of the row.
void CLMTreeBase::PaintContactRow(CDC* dc, HTREEITEM item, LMTREEITEMDATA* record, const CRect& row, int scroll)
{
    tagLMTreeControlResource* skin = m_pLMTreeControlResource;
    const bool selected = GetSelectedItem() == item;
    const bool hovered = m_bHoverDraw && !m_bScrolling && RowHovered(row);
    if (selected)
        PaintHighlight(dc, row, true, false, scroll);
    else if (hovered)
        PaintHighlight(dc, row, false, false, scroll);
    const bool buttons = selected || hovered;

    CRect label;
    GetItemRect(item, &label, TRUE);
    record->nameRect = label;
    // The image has three frames, 0 to 2, so larger values are brought down to the last one, in
    // the record itself as well.
    if (record->sex > 2)
        record->sex = 2;
    const bool sexImage = skin && Usable(skin->SexImageListInUse);
    const int w = sexImage ? skin->SexImageListInUse.Width() / 3 : 16;
    const int h = sexImage ? skin->SexImageListInUse.Height() : 16;
    const int x = ArrowLeft(item, row);
    const int top = row.top + (row.Height() - h) / 2 + 1;
    record->headRect = CRect(x, top, label.left, top + h);
    if (sexImage)
        skin->SexImageListInUse.DrawTransparent(dc, x, top, std::clamp(record->sex, 0, 2) * w, 0, w, h, kTransparent);
    record->nameRect.right = row.Width();

    const CString text = GetItemText(item);
    if (!text.IsEmpty()) {
        CRect textRect(record->headRect.left + w + 10, row.top, record->nameRect.right - scroll, row.bottom);
        // The buttons drawn below start 35 and 60 pixels from the right edge. Taking off 38 or 63
        // ends the name 3 pixels before the leftmost one, with more to spare when the bar takes
        // room.
        if (buttons && record->hasPhone && record->hasMobile)
            textRect.right -= 63;
        else if (buttons && record->hasPhone)
            textRect.right -= 38;
        CString name = record->contactName.IsEmpty() ? text : record->contactName;
        if (!record->extraText.IsEmpty()) {
            CString extra;
            extra.Format(L"(%s)", record->extraText.GetString());
            name += extra;
        }
        if (record->confirmed == 0) {
            const CString mark = L"(待确认)";
            const int markWidth = TextWidth(dc, mark);
            CRect markRect(textRect.left + TextWidth(dc, name), row.top, row.right, row.bottom);
            // With the row ending at 300, a mark 60 wide and no bar, the mark must start by 240.
            // After a name ending at 250 it is put at 300 - 60 - 44 = 196, and the name is cut
            // there too.
            if (markRect.left > row.right - markWidth - scroll) {
                markRect.left = row.right - markWidth - scroll - 44;
                textRect.right = markRect.left;
            }
            dc->SetTextColor(RGB(150, 150, 150));
            dc->DrawText(mark, &markRect, kMarkFormat);
        }
        dc->SetTextColor(RGB(0, 0, 0));
        dc->DrawText(name, &textRect, kNameFormat);
    }

    if (!skin || !(selected || (m_bHoverDraw && !m_bScrolling && hovered)))
        return;
    if (record->hasPhone) {
        record->dialRect = CRect(CPoint(row.right - 35, row.top + (row.Height() - 16) / 2), CSize(16, 16));
        if (Usable(skin->DPhoneListInUse))
            skin->DPhoneListInUse.DrawTransparent(dc, record->dialRect.left, record->dialRect.top, 0, 0, 16, 16,
                                                  kTransparent);
        // The name area ends where the button begins, so a pointer on the button does not count as
        // being on the name. The message button below moves the edge further left.
        record->nameRect.right = record->dialRect.left;
    }
    if (record->hasMobile) {
        record->smRect = record->dialRect;
        record->smRect.OffsetRect(-25, 0);
        if (Usable(skin->SMImageListInUse))
            skin->SMImageListInUse.DrawTransparent(dc, record->smRect.left, record->smRect.top, 0, 0, 16, 16,
                                                   kTransparent);
        record->nameRect.right = record->smRect.left;
    }
}

void CLMTreeBase::OnNcPaint()
{
    // The default handling comes first, since it draws the scroll bars and the system's frame, and
    // the tree's own frame has to end up on top of that.
    Default();
    const DWORD style = GetStyle(), exStyle = GetExStyle();
    if (!(style & WS_BORDER) && !(exStyle & (WS_EX_CLIENTEDGE | WS_EX_STATICEDGE)))
        return;
    tagLMTreeControlResource* skin = m_pLMTreeControlResource;
    DrawEdgeFrame(m_hWnd, skin ? skin->crFrame : RGB(255, 0, 0));
}

// --- hover -----------------------------------------------------------------------------------

void CLMTreeBase::HideTip()
{
    if (m_ToolTip.GetSafeHwnd() && m_ToolTip.IsWindowVisible())
        m_ToolTip.ShowWindow(SW_HIDE);
}

// Tells the owner what is under the pointer. The high word of wParam carries the kind and the low
// word eLMTree_Hover. The ids and the position are filled in for kLMHoverContact alone; the
// position is the row's top left corner on the screen.
void CLMTreeBase::PostHover(WORD kind, LMTREEITEMDATA* record, HTREEITEM item)
{
    if (!m_hNotifyWnd)
        return;
    // The one shared record is overwritten by each notice, so a receiver that comes late sees the
    // newest hover, and it must not delete the record.
    tagLMHoverInfo* info = GetHoverInfo();
    *info = tagLMHoverInfo();
    info->orgId = 0;
    if (kind == kLMHoverContact && record) {
        info->orgId = record->orgId;
        info->groupId = record->groupId;
        info->contactId = record->contactId;
        info->contactType = record->contactType;
        CRect row;
        if (GetItemRect(item, &row, FALSE)) {
            CPoint corner = row.TopLeft();
            ClientToScreen(&corner);
            info->x = corner.x;
            info->y = corner.y;
        }
    } else if (kind == kLMHoverOff && record) {
        info->contactType = record->contactType;
    }
    ::PostMessageW(m_hNotifyWnd, WM_LMTREE_NOTIFY, WPARAM((DWORD(kind) << 16) + eLMTree_Hover),
                   reinterpret_cast<LPARAM>(info));
}

void CLMTreeBase::ResetHover()
{
    PostHover(kLMHoverOff, nullptr, nullptr);
    HideTip();
}

void CLMTreeBase::OnMouseMove(UINT flags, CPoint point)
{
    // Moving the mouse ends the scrolling state, so highlight and buttons come back with the next
    // paint.
    m_bScrolling = 0;
    // While a menu is enabled the rows below take no part: no notices, no tips, no drag movement.
    if (CMenuBase::s_m_bMenuEnable) {
        m_bButtonCursor = FALSE;
        return;
    }
    HTREEITEM item = HitTest(point);
    LMTREEITEMDATA* record = GetRecord(item);
    if (item && !record) {
        m_bButtonCursor = FALSE;
        return;
    }
    if (record) {
        if (record->kind == eLMItem_Contact && record->contactType != eContactType_Stranger) {
            GetItemPhoneList(record);
            GetItemEmailList(record);
        }
        CRect row;
        if (GetItemRect(item, &row, FALSE) && row.PtInRect(point))
            RefreshInterface();
        if (record->kind == eLMItem_Group || ItemHasChildren(item)) {
            m_bButtonCursor = FALSE;
            PostHover(kLMHoverGroup, nullptr, nullptr);
        } else {
            const bool onName = record->nameRect.PtInRect(point) || record->headRect.PtInRect(point);
            PostHover(onName ? kLMHoverContact : kLMHoverOff, record, item);
            auto showTip = [&](const CRect& button, const wchar_t* tip) {
                CPoint at(button.right, button.bottom);
                ClientToScreen(&at);
                m_ToolTip.ShowTipText(tip, at.x, at.y);
            };
            // A tip already on screen is not shown again on each move; the hand cursor set with it
            // stays until the pointer leaves the buttons.
            const bool tipShown = m_ToolTip.GetSafeHwnd() && m_ToolTip.IsWindowVisible();
            if (record->dialRect.PtInRect(point)) {
                if (!tipShown && record->hasPhone) {
                    m_bButtonCursor = TRUE;
                    showTip(record->dialRect, L"拨打电话");
                }
            } else if (record->smRect.PtInRect(point)) {
                if (!tipShown && record->hasMobile) {
                    m_bButtonCursor = TRUE;
                    showTip(record->smRect, L"发送短信");
                }
            } else {
                m_bButtonCursor = FALSE;
                HideTip();
            }
        }
    } else {
        m_bButtonCursor = FALSE;
        PostHover(kLMHoverOff, nullptr, nullptr);
    }
    // A null m_pTrackMouse marks the first move since the pointer came in. Leave tracking is
    // requested once per visit, and a visible name edit that lost the focus gets it back.
    if (!m_pTrackMouse) {
        m_pTrackMouse = TrackMouseLeave(m_hWnd);
        if (m_pGroupEdit && m_pGroupEdit->GetSafeHwnd() && m_pGroupEdit->IsWindowVisible() &&
            ::GetFocus() != m_pGroupEdit->GetSafeHwnd())
            m_pGroupEdit->SetFocus();
    }
    if (m_bDragging)
        DragMouseMove(point);
    RefreshInterface();
    CTreeCtrl::OnMouseMove(flags, point);
}

void CLMTreeBase::OnMouseLeave()
{
    PostHover(kLMHoverOff, nullptr, nullptr);
    HideTip();
    // Tracking has been used up by this message. Clearing the pointer lets the next OnMouseMove
    // request it again.
    delete m_pTrackMouse;
    m_pTrackMouse = nullptr;
    m_bButtonCursor = FALSE;
    RefreshInterface();
}

BOOL CLMTreeBase::OnSetCursor(CWnd* wnd, UINT hitTest, UINT message)
{
    if (m_bButtonCursor) {
        ::SetCursor(ContactViewHandCursor());
        // TRUE ends the handling here; passing the message on would let the base class replace the
        // hand.
        return TRUE;
    }
    return CTreeCtrl::OnSetCursor(wnd, hitTest, message);
}

LRESULT CLMTreeBase::OnVScrollMessage(WPARAM wParam, LPARAM)
{
    // The edit is a window of its own laid over its row, so the tree is kept still until the name
    // is finished.
    if (m_bAdding || m_bRenaming)
        return 0;
    if (LOWORD(wParam) == SB_ENDSCROLL) {
        m_bScrolling = 0;
    } else {
        // PaintGroupRow and PaintContactRow leave out the hover look while this is set, so the
        // highlight does not jump from row to row during scrolling. The selected row keeps its
        // look.
        m_bScrolling = 1;
        RefreshInterface();
    }
    return Default();
}

BOOL CLMTreeBase::OnMouseWheel(UINT flags, short delta, CPoint point)
{
    // The wheel sends no end notice, so this stays set until the next mouse move or the end of a
    // scroll bar action.
    m_bScrolling = 1;
    RefreshInterface();
    if (m_bAdding || m_bRenaming)
        return TRUE;
    return CTreeCtrl::OnMouseWheel(flags, delta, point);
}

void CLMTreeBase::OnSize(UINT type, int cx, int cy)
{
    CTreeCtrl::OnSize(type, cx, cy);
}
