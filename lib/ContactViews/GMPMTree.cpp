/*
 * Gives tree rows up to three tick boxes and handles ticking, menus, group renaming and tips for
 * cut names. A click on a box runs through ClickItem to the item and its descendants, then up to
 * recompute the ancestors. Ticks and box states live in the records, and painting and the mouse
 * handlers place the boxes through GetBoxRect. Renaming uses a single edit child: a double-click
 * opens it and SetEditMode(0) takes the text over, but EnableGroupItemEdit must first have created
 * it. Notices are sent synchronously, so the receiver may close the tree before a call returns.
 */
#include "GMPMTree.h"

#include "PickerSupport.h"
#include "SPMTree.h"

#include <algorithm>
#include <cwchar>

IMPLEMENT_DYNAMIC(CGMPMTree, CGMBaseTree)

BEGIN_MESSAGE_MAP(CGMPMTree, CGMBaseTree)
    ON_WM_CREATE()
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONDBLCLK()
    ON_WM_RBUTTONDOWN()
    ON_WM_MOUSEMOVE()
    ON_WM_MOUSELEAVE()
    ON_WM_KILLFOCUS()
    ON_MESSAGE(WM_EDIT_NOTIFY, OnEditNotify)
    ON_COMMAND_RANGE(ID_GMTREE_PHONE_FIRST, ID_GMTREE_PHONE_LAST, OnMakePhone)
    ON_COMMAND(ID_GMTREE_LOOKDETAIL, OnLookDetail)
    ON_NOTIFY_EX_RANGE(TTN_NEEDTEXTW, 0, 0xFFFF, OnToolTipText)
END_MESSAGE_MAP()

namespace {

constexpr int kBox = 15;

bool Usable(const tagGMCheckBox& box)
{
    return box.shown && box.state != eBtnDisabled;
}

} // namespace

CGMPMTree::CGMPMTree()
{
    m_bSelMovePaint = 1;
    LoadImageStrip(m_CheckImages, IDB_PICKER_CHECK, 8, RGB(255, 0, 255));
}

CGMPMTree::~CGMPMTree()
{
    if (m_pEdit && m_pEdit->GetSafeHwnd())
        m_pEdit->DestroyWindow();
}

void CGMPMTree::PreSubclassWindow()
{
    CGMBaseTree::PreSubclassWindow();
    // A tree attached to an existing control gets no WM_CREATE, so OnCreate alone would leave it
    // without tooltips.
    EnableToolTips(TRUE);
}

int CGMPMTree::OnCreate(LPCREATESTRUCT cs)
{
    if (CGMBaseTree::OnCreate(cs) == -1)
        return -1;
    EnableToolTips(TRUE);
    return 0;
}

int CGMPMTree::ChangeMainHead(int sex)
{
    return CSPMTree::ChangeMainHead(sex);
}

// SendMessage returns once the receiver is done, and the packet is freed right after; the receiver
// must copy what it wants to keep, including the point, which belongs to the caller.
void CGMPMTree::Notify(int code, int value, tagGMTreeItemPMData* record, CPoint* point)
{
    if (!m_hNotifyWnd)
        return;
    auto packet = std::make_unique<tagGMTreeNotify>();
    packet->code = code;
    packet->value = value;
    packet->ctrlId = GetDlgCtrlID();
    packet->point = point;
    packet->record = record;
    ::SendMessageW(m_hNotifyWnd, WM_GMTREE_NOTIFY, WPARAM(code), reinterpret_cast<LPARAM>(packet.get()));
}

// --- boxes -------------------------------------------------------------------------------------

BOOL CGMPMTree::GetBoxRect(HTREEITEM item, int box, CRect& rect)
{
    rect.SetRectEmpty();
    tagGMTreeItemPMData* record = GetRecord(item);
    CRect row;
    if (!record || box < 0 || box > 2 || !GetItemRect(item, &row, FALSE))
        return FALSE;
    const int s = ScrollBarShown() ? 17 : 0;
    // Adding the scroll bar's 17 back keeps the columns still when the bar comes or goes. With
    // row.right 300 and no bar, three shown boxes start at 260, 230 and 200; with the bar
    // row.right is 283, and 283 + 17 gives the same places. A hidden box takes no column.
    int x = row.right + s - kBox - 25;
    const int y = row.top + (row.Height() - kBox) / 2;
    for (int i = 0; i <= box; ++i) {
        if (!record->checkBox[i].shown)
            continue;
        if (i == box) {
            rect = CRect(x, y, x + kBox, y + kBox);
            return TRUE;
        }
        x -= kBox + 15;
    }
    return FALSE;
}

BOOL CGMPMTree::GetItemCheckBRect(HTREEITEM item, CRect& rect)
{
    rect.SetRectEmpty();
    tagGMTreeItemPMData* record = GetRecord(item);
    CRect row;
    if (!record || !GetItemRect(item, &row, FALSE))
        return FALSE;
    const int s = ScrollBarShown() ? 17 : 0;
    const int x = row.right + s - kBox - 25, y = row.top + (row.Height() - kBox) / 2;
    rect = CRect(x, y, x + kBox, y + kBox);
    return TRUE;
}

void CGMPMTree::DrawFrontOther(CDC* dc, HTREEITEM item)
{
    tagGMTreeItemPMData* record = GetRecord(item);
    CRect row;
    if (!dc || !record || !GetItemRect(item, &row, FALSE))
        return;
    for (int i = 0; i < 3; ++i) {
        CRect box;
        if (!GetBoxRect(item, i, box))
            continue;
        const tagGMCheckBox& b = record->checkBox[i];
        DrawStripImage(dc, m_CheckImages, std::clamp(b.state, 0, 3) + 4 * (b.checked ? 1 : 0), box.left, box.top);
        // The last shown box is the leftmost, so its value stands: boxes at 260, 230 and 200 in a
        // row ending at 300 reserve 100. GetAddTextRight hands this to the base class's text
        // drawing.
        m_nReservedRight = row.right - box.left;
    }
}

int CGMPMTree::GetAddTextRight()
{
    if (m_nReservedRight)
        return m_nReservedRight;
    return ScrollBarShown() ? 17 : 0;
}

// A disabled box keeps its tick and answers 0. The notice goes out even when the value was already
// set, so the receiver must not count notices as changes.
int CGMPMTree::SetCheckWithMsg(tagGMTreeItemPMData* record, int box, int value, int notify)
{
    if (!record || box < 0 || box > 2 || record->checkBox[box].state == eBtnDisabled)
        return 0;
    record->checkBox[box].checked = value;
    if (notify)
        Notify(value ? eGMTree_Checked : eGMTree_Cleared, box, record);
    return 1;
}

void CGMPMTree::SetCheckEnable(tagGMTreeItemPMData* record, int flag)
{
    if (!record)
        return;
    for (tagGMCheckBox& b : record->checkBox)
        b.state = flag ? eBtnNormal : eBtnDisabled;
}

// Ticks the item, then everything below it, the children of a disabled item too. An empty group is
// ticked and then cleared again, so with notify the receiver sees both; the 0 tells ClickItem to
// leave the ancestors alone.
int CGMPMTree::SetItemAndChildrenFull(HTREEITEM item, int box, int notify)
{
    tagGMTreeItemPMData* record = GetRecord(item);
    if (!record)
        return 0;
    SetCheckWithMsg(record, box, 1, notify);
    for (HTREEITEM child = GetChildItem(item); child; child = GetNextSiblingItem(child))
        SetItemAndChildrenFull(child, box, notify);
    // A group without members cannot stay ticked.
    if (record->kind == ePickerItem_Group && record->groupData && record->groupData->memberCount == 0) {
        SetCheckWithMsg(record, box, 0, notify);
        return 0;
    }
    return 1;
}

int CGMPMTree::SetItemAndChildrenEmpty(HTREEITEM item, int box, int notify)
{
    tagGMTreeItemPMData* record = GetRecord(item);
    if (!record)
        return 0;
    SetCheckWithMsg(record, box, 0, notify);
    for (HTREEITEM child = GetChildItem(item); child; child = GetNextSiblingItem(child)) {
        tagGMTreeItemPMData* childRecord = GetRecord(child);
        if (!childRecord)
            break;
        SetCheckWithMsg(childRecord, box, 0, notify);
        SetItemAndChildrenEmpty(child, box, notify);
    }
    return 1;
}

// Looks at direct children only; deeper levels count through their groups' own ticks. Disabled
// children don't stand in the way, and an item without children is full. The box must already be 0
// to 2, since it indexes without a check.
BOOL CGMPMTree::IsAllChildFull(HTREEITEM item, int box)
{
    for (HTREEITEM child = GetChildItem(item); child; child = GetNextSiblingItem(child)) {
        tagGMTreeItemPMData* record = GetRecord(child);
        if (!record)
            return TRUE;
        if (record->checkBox[box].checked || record->checkBox[box].state == eBtnDisabled)
            continue;
        return FALSE;
    }
    return TRUE;
}

// Works upwards, because each group's tick depends on the level below: ticking the last open
// member fills its group, which may then fill the department above. These changes are made without
// notices, so the receiver hears of the clicked branch alone.
void CGMPMTree::VerifFullParents(HTREEITEM item, int box)
{
    for (HTREEITEM up = GetParentItem(item); up; up = GetParentItem(up)) {
        tagGMTreeItemPMData* record = GetRecord(up);
        if (!record)
            break;
        SetCheckWithMsg(record, box, IsAllChildFull(up, box) ? 1 : 0, 0);
    }
}

void CGMPMTree::ClickItem(HTREEITEM item, int box, int flag, int notify)
{
    if (!GetRecord(item) || box < 0 || box > 2)
        return;
    const int done = flag ? SetItemAndChildrenFull(item, box, notify) : SetItemAndChildrenEmpty(item, box, notify);
    // The notices may have led the receiver to destroy the window; nothing below may touch it
    // then.
    if (!m_hWnd)
        return;
    // With group editing on, the ancestors keep their ticks as they are.
    if (done && !m_bGroupEdit)
        VerifFullParents(item, box);
    Invalidate(FALSE);
}

void CGMPMTree::VerifEnableChildren(HTREEITEM item, int enable)
{
    tagGMTreeItemPMData* record = GetRecord(item);
    if (!record)
        return;
    // Judged by the child items, not memberCount: a group with no items under it stays disabled
    // even when enabling.
    const bool emptyGroup = record->kind == ePickerItem_Group && !GetChildItem(item);
    for (tagGMCheckBox& b : record->checkBox)
        b.state = enable && !emptyGroup ? eBtnNormal : eBtnDisabled;
    for (HTREEITEM child = GetChildItem(item); child; child = GetNextSiblingItem(child))
        VerifEnableChildren(child, enable);
}

// Box 0 stands for all three, as the methods here that enable or disable give the three one state.
// A child without a record is passed over.
BOOL CGMPMTree::IsAllChildDisable(HTREEITEM item)
{
    for (HTREEITEM child = GetChildItem(item); child; child = GetNextSiblingItem(child)) {
        tagGMTreeItemPMData* record = GetRecord(child);
        if (record && record->checkBox[0].state != eBtnDisabled)
            return FALSE;
    }
    return TRUE;
}

// Starts above the item, so its own boxes must be set first. It goes bottom up, as a group
// disabled here counts as a disabled child one level higher; one usable child enables the whole
// chain above it.
void CGMPMTree::VerifEnableParents(HTREEITEM item)
{
    for (HTREEITEM up = GetParentItem(item); up; up = GetParentItem(up)) {
        tagGMTreeItemPMData* record = GetRecord(up);
        if (!record)
            break;
        const int state = IsAllChildDisable(up) ? eBtnDisabled : eBtnNormal;
        for (tagGMCheckBox& b : record->checkBox)
            b.state = state;
    }
}

// Counts one member more or fewer in up to levels ancestors, nearest first. With levels 2, adding
// a contact to a team inside a department raises both counts, but not that of a group above them.
void CGMPMTree::UpdateGMGroupLMCount(HTREEITEM item, int levels, int add)
{
    if (!item)
        return;
    HTREEITEM up = GetParentItem(item);
    for (int level = 0; up && level < levels; ++level) {
        tagGMTreeItemPMData* record = GetRecord(up);
        if (!record)
            return;
        if (tagGMTreeGroupData* group = record->groupData) {
            if (add) {
                ++group->memberCount;
                RepaintRow(up);
            } else if (--group->memberCount < 0) {
                group->memberCount = 0;
            }
        }
        // The climb goes on from the record's hItem, so the owner must have filled it; without it
        // the counting ends at this level.
        if (!record->hItem)
            return;
        up = GetParentItem(record->hItem);
    }
}

void CGMPMTree::RepaintRow(HTREEITEM item)
{
    CRect row;
    if (m_hWnd && item && GetItemRect(item, &row, FALSE))
        InvalidateRect(&row, FALSE);
}

// Every shown, enabled box of the item back to normal, the row repainted.
void CGMPMTree::ResetBoxes(HTREEITEM item)
{
    tagGMTreeItemPMData* record = GetRecord(item);
    if (!record)
        return;
    for (tagGMCheckBox& b : record->checkBox)
        if (Usable(b))
            b.state = eBtnNormal;
    RepaintRow(item);
}

// --- mouse -------------------------------------------------------------------------------------

void CGMPMTree::OnLButtonDown(UINT flags, CPoint point)
{
    HTREEITEM item = HitTest(point);
    if (item) {
        tagGMTreeItemPMData* record = GetRecord(item);
        if (!record)
            return;
        for (int i = 0; i < 3; ++i) {
            tagGMCheckBox& b = record->checkBox[i];
            CRect box;
            if (!Usable(b) || !GetBoxRect(item, i, box))
                continue;
            if (box.PtInRect(point)) {
                ClickItem(item, i, b.checked ? 0 : 1, 1);
                // The notices may have closed the window. Otherwise the click goes straight to
                // CTreeCtrl, so ticking a box doesn't also toggle the group.
                if (m_hWnd)
                    CTreeCtrl::OnLButtonDown(flags, point);
                return;
            }
            if (b.state != eBtnNormal) {
                b.state = eBtnNormal;
                InvalidateRect(&box, FALSE);
            }
        }
        if (record->kind == ePickerItem_Group) {
            const bool expanded = (CTreeCtrl::GetItemState(item, TVIS_EXPANDED) & TVIS_EXPANDED) != 0;
            CTreeCtrl::Expand(item, expanded ? TVE_COLLAPSE : TVE_EXPAND);
        }
        SelectItem(item);
        Invalidate(FALSE);
    }
    if (m_bGroupEdit) {
        SetEditMode(0);
        CGMBaseTree::OnLButtonDown(flags, point);
    } else {
        CTreeCtrl::OnLButtonDown(flags, point);
    }
}

void CGMPMTree::OnMouseMove(UINT flags, CPoint point)
{
    if (HTREEITEM item = HitTest(point)) {
        // TrackMouseEvent answers with one WM_MOUSELEAVE and then stops, so the flag, cleared in
        // OnMouseLeave, has it armed again on the next entry.
        if (!m_bTracking) {
            TRACKMOUSEEVENT track{};
            track.cbSize = sizeof(track);
            track.dwFlags = TME_LEAVE | TME_HOVER;
            track.hwndTrack = m_hWnd;
            track.dwHoverTime = HOVER_DEFAULT;
            m_bTracking = ::TrackMouseEvent(&track) ? 1 : 0;
        }
        tagGMTreeItemPMData* record = GetRecord(item);
        if (!record)
            return;
        for (int i = 0; i < 3; ++i) {
            tagGMCheckBox& b = record->checkBox[i];
            CRect box;
            if (!Usable(b) || !GetBoxRect(item, i, box))
                continue;
            const int state = box.PtInRect(point) ? eBtnHover : eBtnNormal;
            if (b.state != state) {
                b.state = state;
                InvalidateRect(&box, FALSE);
            }
        }
        // The row just left gets its boxes back to normal, as the loop above sees only the row
        // under the cursor.
        if (item != m_hHoverItem) {
            ResetBoxes(m_hHoverItem);
            m_hHoverItem = item;
        }
    }
    CTreeCtrl::OnMouseMove(flags, point);
}

void CGMPMTree::OnMouseLeave()
{
    m_bTracking = 0;
    ResetBoxes(m_hHoverItem);
    m_hHoverItem = nullptr;
    Default();
}

void CGMPMTree::OnRButtonDown(UINT, CPoint point)
{
    // Kept after the menu closes, for the commands OnMakePhone and OnLookDetail; cleared first, so
    // a click on empty space leaves no old record behind.
    m_pRClickRecord = nullptr;
    if (HTREEITEM item = HitTest(point)) {
        SelectItem(item);
        m_pRClickRecord = GetRecord(item);
        if (m_pRClickRecord && m_pRClickRecord->kind == ePickerItem_Group)
            DisplyGroupItemMenu(point);
        else if (m_pRClickRecord)
            DisplyItemMenu(point);
    } else {
        DisplySpaceMenu(point);
    }
    if (m_hWnd)
        Invalidate(FALSE);
}

void CGMPMTree::DisplyGroupItemMenu(CPoint point)
{
    Notify(eGMTree_GroupMenu, 0, m_pRClickRecord, &point);
}

void CGMPMTree::OnMakePhone(UINT id)
{
    // The third phone item, ID_GMTREE_PHONE_FIRST + 2, arrives as 2. The record is null if the
    // last right click was on empty space.
    if (m_hNotifyWnd)
        ::SendMessageW(m_hNotifyWnd, WM_LMTREE_MAKEPHONE, reinterpret_cast<WPARAM>(m_pRClickRecord),
                       LPARAM(id - ID_GMTREE_PHONE_FIRST));
}

void CGMPMTree::OnLookDetail()
{
    if (m_hNotifyWnd && m_pRClickRecord)
        ::SendMessageW(m_hNotifyWnd, WM_LMTREE_LOOKDETAIL, reinterpret_cast<WPARAM>(m_pRClickRecord), 0);
}

// --- renaming ----------------------------------------------------------------------------------

void CGMPMTree::EnableGroupItemEdit(int flag)
{
    // The edit is made once and kept when editing is switched off. Called before the window
    // exists, this sets the flag alone, and double-clicks don't rename until a later call creates
    // the edit.
    if (flag && !m_pEdit && m_hWnd) {
        auto edit = std::make_unique<CEditLimitText>();
        if (edit->CreateEx(WS_EX_CLIENTEDGE | WS_EX_NOPARENTNOTIFY, L"Edit", L"",
                           WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL | ES_AUTOVSCROLL | ES_MULTILINE,
                           CRect(0, 0, 0, 0), this, kGMTreeEditId)) {
            edit->LimitText(kGMTreeNameLimit);
            edit->SetRangeLimitText(32, 32, CEditLimitText::eRejectRange);
            edit->ShowWindow(SW_HIDE);
            edit->SetNotifyWnd(m_hWnd);
            m_pEdit = std::move(edit);
        }
    }
    m_bGroupEdit = flag;
}

void CGMPMTree::OnLButtonDblClk(UINT flags, CPoint point)
{
    HTREEITEM item = HitTest(point);
    tagGMTreeItemPMData* record = GetRecord(item);
    if (item && !record)
        return;
    if (record && record->kind == ePickerItem_Group && record->groupData && !record->groupData->editName.IsEmpty() && m_pEdit) {
        CRect edit = record->groupData->labelRect;
        edit.top += 3;
        edit.bottom -= 3;
        CRect label;
        GetItemRect(item, &label, TRUE);
        // At least 100 wide: with the edit from 30 and the item's label ending at 95, 95 + 27 =
        // 122 loses to 130. The double-click must fall inside this box to start a rename.
        edit.right = std::max(edit.left + 100, label.right + 27);
        if (edit.PtInRect(point)) {
            m_pEdit->SetWindowText(GetItemText(item));
            m_pEdit->MoveWindow(&edit);
            m_hEditItem = item;
            SetEditMode(1);
            Invalidate(FALSE);
            return;
        }
    }
    CTreeCtrl::OnLButtonDblClk(flags, point);
}

void CGMPMTree::SetEditMode(int mode)
{
    if (!m_pEdit || !m_pEdit->GetSafeHwnd())
        return;
    if (mode) {
        if (!m_bEditing && m_hEditItem)
            Notify(eGMTree_RenameStart, 0, GetRecord(m_hEditItem));
        m_pEdit->ShowWindow(SW_SHOW);
        m_bEditing = 1;
        m_pEdit->SetFocus();
        return;
    }
    if (m_bEditing && m_hEditItem) {
        const HTREEITEM item = m_hEditItem;
        // Cleared first, because hiding the edit moves the focus and can bring a second
        // SetEditMode(0), which then finds nothing to take over.
        m_hEditItem = nullptr;
        CString text;
        m_pEdit->GetWindowText(text);
        if (!text.IsEmpty() && text != GetItemText(item)) {
            SetItemText(item, text);
            tagGMTreeItemPMData* record = GetRecord(item);
            // The name field holds 63 characters and the terminator; a longer text changes the
            // item but not the record.
            if (record && text.GetLength() < int(std::size(record->name)))
                std::wcscpy(record->name, text.GetString());
            Notify(eGMTree_Renamed, 0, record);
        }
        if (m_hWnd)
            Invalidate(FALSE);
    }
    // Tested again, since the receiver of the notice may have torn the tree down.
    if (m_pEdit && m_pEdit->GetSafeHwnd())
        m_pEdit->ShowWindow(SW_HIDE);
    m_bEditing = 0;
}

LRESULT CGMPMTree::OnEditNotify(WPARAM wParam, LPARAM)
{
    // The notice is posted: one that arrives after the edit took the focus again is stale.
    if (wParam == eEditFocusLost && m_pEdit && ::GetFocus() != m_pEdit->GetSafeHwnd())
        SetEditMode(0);
    return 0;
}

void CGMPMTree::OnKillFocus(CWnd* newWnd)
{
    CTreeCtrl::OnKillFocus(newWnd);
    // Focus moving into the edit is the start of a rename, not its end; any other target, or none,
    // ends it.
    if (!m_pEdit || !newWnd || newWnd->GetSafeHwnd() != m_pEdit->GetSafeHwnd())
        SetEditMode(0);
}

// --- tooltips ----------------------------------------------------------------------------------

INT_PTR CGMPMTree::OnToolHitTest(CPoint point, TOOLINFOW* info) const
{
    HTREEITEM item = HitTest(point);
    const tagGMTreeItemPMData* record = GetRecord(item);
    // The truncated mark comes from the last paint, so a tip is offered for rows whose text was
    // found cut then.
    return CutRowToolHit(this, item, record && record->truncated, info);
}

BOOL CGMPMTree::OnToolTipText(UINT, NMHDR* hdr, LRESULT* result)
{
    auto* info = reinterpret_cast<NMTTDISPINFOW*>(hdr);
    if (!info || ((info->uFlags & TTF_IDISHWND) && reinterpret_cast<HWND>(hdr->idFrom) == m_hWnd))
        return FALSE;
    const DWORD pos = ::GetMessagePos();
    // The signed casts keep coordinates negative on a monitor left of or above the primary one.
    CPoint point(short(LOWORD(pos)), short(HIWORD(pos)));
    ScreenToClient(&point);
    HTREEITEM item = HitTest(point);
    if (!item)
        item = reinterpret_cast<HTREEITEM>(hdr->idFrom);
    // Held in a member, so that the text outlives this handler while the tip shows it.
    m_strTip = GetItemText(item);
    AnswerTipRequest(info, m_strTip, result);
    return TRUE;
}
