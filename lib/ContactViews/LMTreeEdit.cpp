// The contact tree's two direct manipulations: naming a new group or renaming one in an edit
// laid over its row, and reordering groups by dragging them. Both only change the tree or
// notify the owner; the owner changes the address book.
#include "LMTreeBase.h"

#include "MenuEx.h"

#include <algorithm>
#include <new>

// --- group editing ---------------------------------------------------------------------------

void CLMTreeBase::AddNewGroup()
{
    // The command is posted, so the new row appears once the message loop reaches
    // ID_LMTREE_ADDGROUP, after the caller has finished its own work.
    PostMessage(WM_COMMAND, ID_LMTREE_ADDGROUP, 0);
}

// The conditional covers the whole && chain: the result is 1 when the edit holds the focus and an
// add or a rename is under way. An open edit that has lost the focus gives 0.
int CLMTreeBase::IsAddGroupOrModifyGroupMode()
{
    if (!m_pGroupEdit || !m_pGroupEdit->GetSafeHwnd())
        return 0;
    return ::GetFocus() == m_pGroupEdit->GetSafeHwnd() && (m_bAdding || m_bRenaming) ? 1 : 0;
}

// Runs on the trimmed name before the duplicate check, so the look-up and the owner see the same
// spelling. "A（1）；B" becomes "A(1);B" and "a//b" becomes "a/b", while the apostrophe goes the
// other way, to its full-width form.
CString CLMTreeBase::ExceptionalCharTransferred(const CString& text)
{
    CString out = text;
    out.Replace(L"'", L"＇");
    out.Replace(L"；", L";");
    out.Replace(L"（", L"(");
    out.Replace(L"）", L")");
    out.Replace(L"//", L"/");
    return out;
}

// Both callers check that the edit window exists before they come here, and both repaint the row
// afterwards. The notify window is taken away first and set again last, so the text and focus
// changes in between happen with none set.
void CLMTreeBase::StartEdit(LMTREEITEMDATA* record, const CString& text)
{
    m_pGroupEdit->SetNotifyWnd(nullptr);
    m_pGroupEdit->SetWindowText(text);
    // PaintGroupRow moves this window over the row's label while the adding or renaming flag is
    // set, so the handle has to be stored before the row is painted.
    record->editWindow = m_pGroupEdit->GetSafeHwnd();
    m_pGroupEdit->ShowWindow(SW_SHOW);
    m_pGroupEdit->SetSel(0, -1);
    m_pGroupEdit->SetFocus();
    m_pGroupEdit->SetNotifyWnd(m_hWnd);
}

void CLMTreeBase::OnMenuAddGroup()
{
    m_pMenuItem = nullptr;
    // The placeholder is a real row of the tree. Its kLMItemAdding flag makes PaintGroupRow place
    // the edit there instead of drawing a name, and ResetAddGroup deletes the row again.
    LMTREEITEMDATA* placeholder =
        InternalAddNewGroup(0, -1, 0, 0, L"请输入分组名称...", 0, 1, 0, 64, kLMItemAdding);
    if (!placeholder) {
        ::MessageBoxW(m_hWnd, L"添加分组失败!", L"添加组", MB_OK | MB_ICONINFORMATION);
        return;
    }
    if (!m_pGroupEdit || !m_pGroupEdit->GetSafeHwnd())
        return;
    m_pPlaceholder = placeholder;
    m_bAdding = true;
    // PaintTree walks just the rows on screen, so a placeholder further down would not get the
    // edit moved onto it.
    EnsureVisible(placeholder->hItem);
    StartEdit(placeholder, L"新建组");
    RepaintItem(placeholder->hItem);
}

void CLMTreeBase::OnMenuReNameGroup()
{
    if (!m_pMenuItem || !m_pGroupEdit || !m_pGroupEdit->GetSafeHwnd())
        return;
    // OnEditNotifyMessage tests m_bAdding before it looks at the edited group, so a leftover add
    // has to be cleared or the new name would be posted as a new group.
    m_pPlaceholder = nullptr;
    m_bAdding = false;
    LMTREEITEMDATA* group = m_pMenuItem;
    group->flags = kLMItemRenaming;
    StartEdit(group, group->groupName);
    RepaintItem(group->hItem);
    m_pEditedGroup = group;
    m_bRenaming = true;
}

void CLMTreeBase::ShowEditMessage(const wchar_t* text)
{
    ::MessageBoxW(m_hWnd, text, L"添加组", MB_OK | MB_ICONINFORMATION);
    // The message box ran its own message loop, so the edit is checked again before use. Setting
    // the notify window here also undoes the SetNotifyWnd(nullptr) that the duplicate-name path
    // makes before its box.
    if (m_pGroupEdit && m_pGroupEdit->GetSafeHwnd()) {
        m_pGroupEdit->SetFocus();
        m_pGroupEdit->SetNotifyWnd(m_hWnd);
    }
}

void CLMTreeBase::ResetAddGroup()
{
    if (m_pGroupEdit && m_pGroupEdit->GetSafeHwnd())
        m_pGroupEdit->ShowWindow(SW_HIDE);
    if (LMTREEITEMDATA* placeholder = m_pPlaceholder) {
        // The member is cleared before the row goes, so nothing reached through DelItem finds a
        // pointer to the record being removed.
        m_pPlaceholder = nullptr;
        DelItem(placeholder->hItem, TRUE);
    }
    m_bAdding = false;
}

void CLMTreeBase::ResetModifyGroup()
{
    // Flag and window are reset before the repaint, so PaintGroupRow takes its normal branch and
    // draws name and count again. The name itself is not touched here; changing it is left to the
    // owner.
    if (m_pEditedGroup) {
        m_pEditedGroup->flags = kLMItemDefault;
        m_pEditedGroup->editWindow = nullptr;
        RepaintItem(m_pEditedGroup->hItem);
    }
    if (m_pGroupEdit && m_pGroupEdit->GetSafeHwnd())
        m_pGroupEdit->ShowWindow(SW_HIDE);
    m_pEditedGroup = nullptr;
    m_bRenaming = false;
}

// Takes the typed name through trimming, character conversion, the empty check and the duplicate
// check, then tells the owner. A rejected name leaves the edit open for another try; an accepted
// one closes it through ResetAddGroup or ResetModifyGroup.
LRESULT CLMTreeBase::OnEditNotifyMessage(WPARAM, LPARAM)
{
    if (!m_pGroupEdit || !m_pGroupEdit->GetSafeHwnd() || !(m_bAdding || m_bRenaming))
        return 0;
    CString name;
    m_pGroupEdit->GetWindowText(name);
    name.Trim();
    name = ExceptionalCharTransferred(name);
    if (name.IsEmpty()) {
        ShowEditMessage(L"请输入组名!");
        return 0;
    }
    if (LMTREEITEMDATA* found = FindGroupByName(name)) {
        // Renaming a group to the name it already has finds the group itself. That is no conflict:
        // the edit closes and the owner is not told.
        const bool self = m_bRenaming && found == m_pEditedGroup;
        if (!self) {
            m_pGroupEdit->SetNotifyWnd(nullptr);
            ShowEditMessage(L"您输入的分组名称已经存在,请重新输入!");
            return 0;
        }
        ResetModifyGroup();
        return 0;
    }
    if (m_bAdding) {
        // This packet is posted and read after the method has returned, so it has to live on the
        // heap, unlike the one for a rename.
        auto* packet = new (std::nothrow) tagLMTreeNewGroup;
        if (packet) {
            packet->orgId = m_pPlaceholder ? m_pPlaceholder->orgId : 0;
            packet->parentGroupId = m_pPlaceholder ? m_pPlaceholder->parentGroupId : -1;
            vl::CopyText(packet->name, std::wstring_view(name.GetString(), size_t(name.GetLength())));
            PostNotify(eLMTree_AddGroup, reinterpret_cast<LPARAM>(packet));
        }
        // Has to follow the filling of the packet, because it deletes the placeholder whose orgId
        // and parentGroupId were copied above.
        ResetAddGroup();
        return 0;
    }
    if (m_pEditedGroup && m_hNotifyWnd) {
        tagLMTreeRenameGroup packet;
        packet.orgId = m_pEditedGroup->orgId;
        packet.parentGroupId = m_pEditedGroup->parentGroupId;
        packet.groupId = m_pEditedGroup->groupId;
        vl::CopyText(packet.name, std::wstring_view(name.GetString(), size_t(name.GetLength())));
        // No AddRef is made here, in contrast to OnMenuDelGroup: SendMessageW returns after the
        // receiver has handled the packet, and the record holds the object until then.
        packet.object = m_pEditedGroup->object;
        // Sent: the packet lives on this stack and stays the tree's.
        ::SendMessageW(m_hNotifyWnd, WM_LMTREE_NOTIFY, eLMTree_RenameGroup, reinterpret_cast<LPARAM>(&packet));
    }
    ResetModifyGroup();
    return 0;
}

// Asks the owner to delete the group and leaves the row in place. Groups with an id of 0 or less,
// and groups already waiting for deletion, are passed over.
void CLMTreeBase::OnMenuDelGroup()
{
    LMTREEITEMDATA* group = m_pMenuItem;
    if (!group || group->kind != eLMItem_Group || group->groupId <= 0 || group->deletePending)
        return;
    // An empty group is deleted without a question, because && skips the box when the row has no
    // children.
    if (ItemHasChildren(group->hItem) &&
        ::MessageBoxW(m_hWnd, L"选定分组将被删除，组内联系人也将一起删除。\r\n您确定要删除分组吗？", L"删除联系人组",
                      MB_YESNO | MB_ICONINFORMATION) != IDYES)
        return;
    // The box runs a message loop in which the menu's item or the notify window can change. The
    // pointers are compared before group is read again.
    if (m_pMenuItem != group || !m_hNotifyWnd)
        return;
    auto* packet = new (std::nothrow) tagLMTreeDelGroup;
    if (!packet)
        return;
    packet->orgId = group->orgId;
    packet->parentGroupId = group->parentGroupId;
    packet->groupId = group->groupId;
    packet->object = group->object;
    // The posted packet is read later, when the record may have gone, so it carries a reference of
    // its own to the object.
    if (packet->object)
        packet->object->AddRef();
    if (!PostNotify(eLMTree_DelGroup, reinterpret_cast<LPARAM>(packet)))
        return;
    // Set only after the post has succeeded, so a failed request can be repeated. From here on a
    // second call returns early and CPLMTree switches off its delete item.
    group->deletePending = 1;
}

void CLMTreeBase::OnNMKillfocus(NMHDR*, LRESULT* result)
{
    *result = 0;
}

// --- drag ------------------------------------------------------------------------------------

namespace {

// Groups with these names keep their place: OnTvnBegindrag refuses to pick them up and OnLButtonUp
// refuses them as a target.
bool IsFixedGroupName(const CString& name)
{
    return name.CompareNoCase(L"我的好友") == 0 || name.CompareNoCase(L"陌生人") == 0;
}

} // namespace

// Gives the highest position the bar can reach. With nMax 99 and a page of 20 that is 99 - 19 =
// 80; with no page it is nMax itself, and without scroll information it is 0.
int CLMTreeBase::ScrollLimit(int bar) const
{
    SCROLLINFO info{};
    info.cbSize = sizeof(info);
    info.fMask = SIF_RANGE | SIF_PAGE;
    if (!::GetScrollInfo(m_hWnd, bar, &info))
        return 0;
    return std::max(0, info.nMax - std::max(int(info.nPage) - 1, 0));
}

// Turns a row and a point into a target row and a side. For a row from 40 to 60 the centre is 50:
// y 49 means before the row and y 50 after it. The lower half of an expanded group means before
// its first child, so the drop lands inside the group.
HTREEITEM CLMTreeBase::GetDragTarget(HTREEITEM item, CPoint point, BOOL& before)
{
    CRect r;
    if (!item || !GetItemRect(item, &r, FALSE)) {
        before = TRUE;
        return item;
    }
    const int centre = r.top + r.Height() / 2;
    if (point.y >= centre) {
        if (ItemHasChildren(item) && (GetItemState(item, TVIS_EXPANDED) & TVIS_EXPANDED)) {
            before = TRUE;
            return GetChildItem(item);
        }
        before = FALSE;
        return item;
    }
    before = TRUE;
    return item;
}

void CLMTreeBase::OnTvnBegindrag(NMHDR* nm, LRESULT* result)
{
    *result = 0;
    auto* tv = reinterpret_cast<NMTREEVIEW*>(nm);
    HTREEITEM item = tv->itemNew.hItem;
    if (!item)
        return;
    SelectItem(item);
    LMTREEITEMDATA* record = GetRecord(item);
    if (!record || record->kind == eLMItem_Contact || IsFixedGroupName(record->groupName))
        return;
    // Collapsing takes the group's own rows off the screen as drop targets when the drag starts,
    // and the flag is cleared to keep the record in step with the tree.
    if (GetItemState(item, TVIS_EXPANDED) & TVIS_EXPANDED) {
        Expand(item, TVE_COLLAPSE);
        record->flags &= ~kLMItemExpanded;
        RepaintItem(item);
    }
    CImageList* image = CreateDragImage(item);
    if (!image)
        return;
    // CreateDragImage hands the image list to its caller, so the tree owns it until
    // TidyUpEndOfDrag deletes it. An earlier one is freed once the new one exists.
    delete m_pDragImage;
    m_pDragImage = image;
    m_hDragItem = item;
    image->BeginDrag(0, CPoint(6, 6));
    CImageList::DragEnter(this, tv->ptDrag);
    m_bDragging = true;
    // The image stands for the pointer while the drag lasts.
    ::SetCursor(nullptr);
    SetCapture();
    m_hDropTarget = nullptr;
    // The timer drives OnDragTimer, which scrolls the tree even while the mouse rests outside it
    // and sends no moves.
    SetTimer(kLMTreeDragTimer, 25, nullptr);
    m_bDragTimer = true;
}

// Each move starts the 1000 ms hold timer afresh, so OnHoldTimer runs only once the pointer has
// rested that long, and m_ptDrag tells it where.
void CLMTreeBase::DragMouseMove(CPoint point)
{
    if (m_bHoldTimer)
        KillTimer(kLMTreeHoldTimer);
    CImageList::DragMove(point);
    SetTimer(kLMTreeHoldTimer, 1000, nullptr);
    m_bHoldTimer = true;
    m_ptDrag = point;
    if (HTREEITEM over = HitTest(point)) {
        // The drag image is taken off while the tree scrolls and repaints under it, as drawing
        // beneath a shown image would leave traces.
        CImageList::DragLeave(this);
        BOOL before = TRUE;
        HTREEITEM target = GetDragTarget(over, point, before);
        if (target != m_hDropTarget || before != m_bDropBefore) {
            SelectDropTarget(target);
            m_hDropTarget = target;
            m_bDropBefore = before;
            EnsureVisible(target);
            UpdateWindow();
        }
        CImageList::DragEnter(this, point);
    }
    if (::GetScrollPos(m_hWnd, SB_HORZ) > 0 && ScrollLimit(SB_VERT) > 0)
        RefreshInterface();
    CImageList::DragShowNolock(TRUE);
}

void CLMTreeBase::OnDragTimer()
{
    if (!m_bDragging)
        return;
    CPoint point;
    ::GetCursorPos(&point);
    ScreenToClient(&point);
    CRect client;
    GetClientRect(&client);
    if (HTREEITEM over = HitTest(point)) {
        BOOL before = TRUE;
        HTREEITEM target = GetDragTarget(over, point, before);
        if (target != m_hDropTarget) {
            CImageList::DragShowNolock(FALSE);
            EnsureVisible(target);
            SelectDropTarget(target);
            CImageList::DragShowNolock(TRUE);
            m_hDropTarget = target;
            m_bDropBefore = before;
        }
    } else {
        HTREEITEM taken = nullptr;
        if (point.y < client.top - 5 && ::GetScrollPos(m_hWnd, SB_VERT) > 0) {
            taken = GetPrevVisibleItem(GetFirstVisibleItem());
        } else if (point.y > client.bottom + 5 && ::GetScrollPos(m_hWnd, SB_VERT) < ScrollLimit(SB_VERT)) {
            // Stepping on from the first visible row by the number of visible rows reaches the one
            // just below them: with 10 in view, the eleventh. If the rows run out, taken becomes
            // null and nothing scrolls.
            const UINT visible = GetVisibleCount();
            taken = GetFirstVisibleItem();
            for (UINT i = 0; taken && i < visible; ++i)
                taken = GetNextVisibleItem(taken);
        }
        if (taken) {
            CImageList::DragShowNolock(FALSE);
            EnsureVisible(taken);
            BOOL before = TRUE;
            m_hDropTarget = GetDragTarget(taken, point, before);
            m_bDropBefore = before;
            SelectDropTarget(m_hDropTarget);
            UpdateWindow();
            CImageList::DragShowNolock(TRUE);
        }
        if (point.x < client.left && ::GetScrollPos(m_hWnd, SB_HORZ) > 0)
            SendMessage(WM_HSCROLL, SB_LINELEFT);
        else if (point.x > client.right && ::GetScrollPos(m_hWnd, SB_HORZ) < ScrollLimit(SB_HORZ))
            SendMessage(WM_HSCROLL, SB_LINERIGHT);
        UpdateWindow();
    }
    CImageList::DragMove(point);
}

void CLMTreeBase::OnHoldTimer()
{
    KillTimer(kLMTreeHoldTimer);
    m_bHoldTimer = false;
    if (!m_bDragging)
        return;
    if (HTREEITEM over = HitTest(m_ptDrag)) {
        CImageList::DragShowNolock(FALSE);
        Expand(over, TVE_TOGGLE);
        BOOL before = TRUE;
        // The toggle changes what the same point means: the lower half of a collapsed group meant
        // after the group, and once it is expanded it means before its first child.
        m_hDropTarget = GetDragTarget(over, m_ptDrag, before);
        m_bDropBefore = before;
        SelectDropTarget(m_hDropTarget);
        UpdateWindow();
        CImageList::DragShowNolock(TRUE);
    }
}

void CLMTreeBase::OnLButtonUp(UINT flags, CPoint point)
{
    if (m_bDragging && m_hDropTarget) {
        if (LMTREEITEMDATA* target = GetRecord(m_hDropTarget)) {
            // Dropping on a contact or a fixed group ends the drag without a move.
            CompleteDrag(target->kind == eLMItem_Group && !IsFixedGroupName(target->groupName));
            return;
        }
    }
    CTreeCtrl::OnLButtonUp(flags, point);
}

// Undoes what OnTvnBegindrag set up, but leaves m_hDragItem and m_hDropTarget alone, since
// CompleteDrag and SuccessfulDrag still read them afterwards.
void CLMTreeBase::TidyUpEndOfDrag()
{
    if (m_bDragTimer)
        KillTimer(kLMTreeDragTimer);
    if (m_bHoldTimer)
        KillTimer(kLMTreeHoldTimer);
    m_bDragTimer = m_bHoldTimer = false;
    ReleaseCapture();
    ::SetCursor(::LoadCursorW(nullptr, IDC_ARROW));
    m_bDragging = false;
    CImageList::DragLeave(this);
    CImageList::EndDrag();
    delete m_pDragImage;
    m_pDragImage = nullptr;
    SelectDropTarget(nullptr);
}

void CLMTreeBase::CompleteDrag(BOOL accept)
{
    TidyUpEndOfDrag();
    if (!accept) {
        if (m_hDragItem)
            EnsureVisible(m_hDragItem);
        RefreshInterface();
        return;
    }
    if (m_hDropTarget)
        SuccessfulDrag();
}

void CLMTreeBase::SaveFirstAndLastVisibleItems()
{
    m_hFirstVisible = GetFirstVisibleItem();
    HTREEITEM last = m_hFirstVisible;
    for (UINT i = 1; last && i < GetVisibleCount(); ++i)
        if (HTREEITEM next = GetNextVisibleItem(last))
            last = next;
    m_hLastVisible = last;
}

void CLMTreeBase::ResetVisibleItems(HTREEITEM newItem, HTREEITEM oldItem, HTREEITEM)
{
    // By now the old row is deleted, so its handle must not be used. If it was one of the two
    // remembered rows, the scroll position is not restored and only the new row is brought into
    // view.
    if (m_hFirstVisible != oldItem && m_hLastVisible != oldItem) {
        if (m_hFirstVisible)
            EnsureVisible(m_hFirstVisible);
        if (m_hLastVisible)
            EnsureVisible(m_hLastVisible);
    }
    SetRedraw(TRUE);
    EnsureVisible(newItem);
}

void CLMTreeBase::SuccessfulDrag()
{
    SaveFirstAndLastVisibleItems();
    HTREEITEM dragged = m_hDragItem, target = m_hDropTarget;
    bool move = target && dragged && target != dragged;
    // Drops that change nothing are left out. With A directly above B, putting A before B or B
    // after A keeps the order.
    if (move && m_bDropBefore && GetNextSiblingItem(dragged) == target)
        move = false;
    if (move && !m_bDropBefore && GetPrevSiblingItem(dragged) == target)
        move = false;
    // Walks up from the target to the root; meeting the dragged row means the drop lies in its own
    // subtree, which would be deleted with it.
    for (HTREEITEM p = target; move && p; p = GetParentItem(p))
        if (p == dragged)
            move = false;
    if (move) {
        SetRedraw(FALSE);
        HTREEITEM newItem = InsertItemAndSubtree(GetParentItem(target));
        if (newItem) {
            // The order matters: the copy has taken over the records and the selection before the
            // old row is deleted.
            SelectItem(newItem);
            DeleteItem(dragged);
            ResetVisibleItems(newItem, dragged, nullptr);
        }
    }
    SetRedraw(TRUE);
    RefreshInterface();
}

HTREEITEM CLMTreeBase::InsertItemAndSubtree(HTREEITEM parent)
{
    HTREEITEM after = nullptr;
    if (!m_bDropBefore)
        after = m_hDropTarget;
    else
        after = GetPrevSiblingItem(m_hDropTarget);
    if (!after || after == parent)
        after = TVI_FIRST;
    HTREEITEM newItem = InsertItem(L"dummy", parent ? parent : TVI_ROOT, after);
    if (!newItem)
        return nullptr;
    CopyItem(newItem, m_hDragItem);
    CopySubtree(newItem, m_hDragItem);
    return newItem;
}

void CLMTreeBase::CopySubtree(HTREEITEM newParent, HTREEITEM oldParent)
{
    for (HTREEITEM child = GetChildItem(oldParent); child; child = GetNextSiblingItem(child)) {
        HTREEITEM copy = InsertItem(L"dest child", newParent, TVI_LAST);
        if (!copy)
            continue;
        CopyItem(copy, child);
        CopySubtree(copy, child);
    }
    // Expanding has to wait until the children are in place, because a row without children does
    // not expand.
    if (GetItemState(oldParent, TVIS_EXPANDED) & TVIS_EXPANDED)
        Expand(newParent, TVE_EXPAND);
}

void CLMTreeBase::CopyItem(HTREEITEM newItem, HTREEITEM oldItem)
{
    TVITEMW item{};
    item.mask = TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_STATE | TVIF_PARAM;
    item.hItem = oldItem;
    item.stateMask = ~0u;
    GetItem(&item);
    item.hItem = newItem;
    item.state &= ~TVIS_EXPANDED;
    SetItem(&item);
    SetItemText(newItem, GetItemText(oldItem));
    SetCheck(newItem, GetCheck(oldItem));
    // The record is moved, not copied. The registry key and record->hItem change together, and the
    // old row no longer has a record when SuccessfulDrag deletes it.
    if (LMTREEITEMDATA* record = m_Registry.Lookup(oldItem)) {
        m_Registry.Rekey(oldItem, newItem);
        record->hItem = newItem;
    }
}
