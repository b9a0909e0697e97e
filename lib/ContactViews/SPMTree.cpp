/*
 * Ties the picker's selection to the check states and lets a row be dragged as a flat block of
 * values. The setters write the record's state, then go through the base tree's ClickItem and
 * VerifFullParents so that children and ancestors agree with it. A drag starts in OnTvnBegindrag,
 * which looks up the row's record, has MakeDragPayload copy it into global memory and offers that
 * through an OLE data source; ReadDragPayload is the receiving half.
 */
#include "SPMTree.h"

#include "SkinResourceManager.h"
#include "mfc/afxole.h"
#include "win/text_copy.h"

#include <algorithm>
#include <cstring>
#include <cwchar>

IMPLEMENT_DYNAMIC(CSPMTree, CSBaseTree)

BEGIN_MESSAGE_MAP(CSPMTree, CSBaseTree)
    ON_NOTIFY_REFLECT(TVN_BEGINDRAG, OnTvnBegindrag)
END_MESSAGE_MAP()

CSPMTree::CSPMTree()
{
    m_bSelMovePaint = 1;
}

CSPMTree::~CSPMTree() = default;

// Returns the raw check state, so any non-zero state counts as selected; an item without a record
// does not.
BOOL CSPMTree::IsItemSelected(HTREEITEM item)
{
    tagTreeItemData* record = GetRecord(item);
    return record ? record->checkState : 0;
}

void CSPMTree::SetItemSelect(HTREEITEM item, int state)
{
    tagTreeItemData* record = GetRecord(item);
    if (!record)
        return;
    record->checkState = state;
    ClickItem(item, state);
    // ClickItem re-verifies the ancestors only when it clears; this call brings them up to date
    // after a tick as well.
    VerifFullParents(item);
}

void CSPMTree::SetItemSelect(LONG orgId, ULONG contactId, int state)
{
    // The registry may grow while the owner reacts; the matches are taken first.
    std::vector<tagTreeItemData*> matches;
    // Both ids must match exactly: orgId -1 is no wildcard here, unlike in FindMemberById.
    for (tagTreeItemData* r : Registry())
        if (r && r->kind == ePickerItem_Member && r->memberData && ULONG(r->memberData->contactId) == contactId &&
            r->memberData->orgId == orgId)
            matches.push_back(r);
    for (tagTreeItemData* r : matches)
        SetItemSelect(r->hItem, state);
}

int CSPMTree::ChangeMainHead(int sex)
{
    switch (sex) {
    case 0:
        return 1;
    case 1:
        return 2;
    default:
        return 0;
    }
}

void CSPMTree::UpdateGroupLMCount(HTREEITEM item, int add)
{
    if (!item)
        return;
    // Starts at the parent, so the item's own count is untouched, and stops at the first ancestor
    // without a record. Ancestors without a group extension are passed over. Lowering a count of 0
    // gives -1, which is put back to 0.
    for (HTREEITEM up = GetParentItem(item); up;) {
        tagTreeItemData* record = GetRecord(up);
        if (!record)
            return;
        if (tagSTreeGroupData* group = record->groupData) {
            if (add)
                ++group->memberCount;
            else if (--group->memberCount < 0)
                group->memberCount = 0;
        }
        if (!record->hItem)
            return;
        up = GetParentItem(record->hItem);
    }
}

HGLOBAL CSPMTree::MakeDragPayload(const tagTreeItemData* record)
{
    if (!record)
        return nullptr;
    tagSPMTreeDragItem item;
    item.kind = record->kind;
    item.sortOrder = record->sortOrder;
    // Copies 49 characters and sets the last one to zero, so the copy ends even if the record's
    // name fills its array.
    std::wmemcpy(item.name, record->name, 49);
    item.name[49] = 0;
    item.checkState = record->checkState;
    if (const tagSTreeMemberData* member = record->memberData) {
        item.hasMember = 1;
        item.headIndex = member->headIndex;
        item.contactId = member->contactId;
        item.orgId = member->orgId;
        item.mapUserId = member->mapUserId;
        item.contactType = member->contactType;
        if (member->phone) {
            vl::CopyText(item.country, member->phone->strCountryCode);
            vl::CopyText(item.area, member->phone->strAreaCode);
            vl::CopyText(item.number, member->phone->strPhoneNumber);
            vl::CopyText(item.extension, member->phone->strExtention);
        }
    }
    if (const tagSTreeGroupData* group = record->groupData) {
        item.hasGroup = 1;
        item.memberCount = group->memberCount;
        item.groupId = group->groupId;
    }
    HGLOBAL block = ::GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(item));
    if (!block)
        return nullptr;
    void* bytes = ::GlobalLock(block);
    if (!bytes) {
        ::GlobalFree(block);
        return nullptr;
    }
    std::memcpy(bytes, &item, sizeof(item));
    ::GlobalUnlock(block);
    return block;
}

bool CSPMTree::ReadDragPayload(HGLOBAL block, tagSPMTreeDragItem& out)
{
    if (!block || ::GlobalSize(block) != sizeof(tagSPMTreeDragItem))
        return false;
    const void* bytes = ::GlobalLock(block);
    if (!bytes)
        return false;
    std::memcpy(&out, bytes, sizeof(out));
    ::GlobalUnlock(block);
    // The bytes are taken as they come, so each string is cut at its last element before a caller
    // reads it as text.
    out.name[49] = 0;
    out.country[15] = out.area[15] = out.extension[15] = 0;
    out.number[63] = 0;
    return true;
}

void CSPMTree::OnTvnBegindrag(NMHDR* nm, LRESULT* result)
{
    *result = 0;
    auto* tv = reinterpret_cast<NMTREEVIEW*>(nm);
    tagTreeItemData* record = GetRecord(tv->itemNew.hItem);
    if (!record || !g_cfSPMTreeItem)
        return;
    HGLOBAL block = MakeDragPayload(record);
    if (!block)
        return;
    COleDataSource source;
    // The data source owns the block from here on, so it is not freed in this method.
    source.CacheGlobalData(CLIPFORMAT(g_cfSPMTreeItem), block);
    // The resulting effect is not looked at: even a move leaves the dragged item in the tree.
    source.DoDragDrop(DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK);
}
