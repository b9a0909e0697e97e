// The recipient picker of the group short-message window: a selection tree whose selection
// look is the check state itself (the hover look shows on ticked rows too), with selection
// setters by item and by contact, the groups' member counts, and a drag of an item as a
// value copy of its record.
#pragma once

#include "SBaseTree.h"

// What a drag from the picker carries under the format registered by the name
// "2BA3C38D-1040-4a80-A802-AE7A5D099778" (g_cfSPMTreeItem): a value copy of the dragged
// record and of its extensions' ids, never a pointer, so a drop after the tree or its
// records are gone reads nothing stale. The layer keeps the format inside this process.
struct tagSPMTreeDragItem {
    INT kind = 0;  // 0 group, 1 member
    INT sortOrder = 0;
    WCHAR name[50] = {};
    INT checkState = 0;
    // Member part (hasMember 0: the record had no member extension).
    INT hasMember = 0;
    INT headIndex = 0;
    LONG contactId = 0;
    LONG orgId = 0;
    LONG mapUserId = 0;
    INT contactType = 0;
    WCHAR country[16] = {};
    WCHAR area[16] = {};
    WCHAR number[64] = {};
    WCHAR extension[16] = {};
    // Group part (hasGroup 0: no group extension).
    INT hasGroup = 0;
    INT memberCount = 0;
    LONG groupId = 0;
};

class VL_EXPORT CSPMTree : public CSBaseTree {
    DECLARE_DYNAMIC(CSPMTree)
public:
    CSPMTree();
    ~CSPMTree() override;

    void SetNotifyWnd(HWND hwnd) { m_hNotifyWnd = hwnd; }
    void SetItemSelect(HTREEITEM item, int state);
    // Every registered member of that contact (one contact may sit in several groups).
    void SetItemSelect(LONG orgId, ULONG contactId, int state);
    // The head picture of a sex value: 0 to 1, 1 to 2, 2 to 0, anything else 0.
    static int ChangeMainHead(int sex);
    // Raises (add non-zero) or lowers (never below 0) the member count of every ancestor group.
    void UpdateGroupLMCount(HTREEITEM item, int add);

    // The drag payload of a record, in a new movable block (null for a null record or when
    // the block cannot be made).
    static HGLOBAL MakeDragPayload(const tagTreeItemData* record);
    // Reads a payload back; false unless the block holds exactly one.
    static bool ReadDragPayload(HGLOBAL block, tagSPMTreeDragItem& out);

    BOOL IsItemSelected(HTREEITEM item) override;
    void DrawSelect(CDC*, HTREEITEM) override {}

protected:
    void OnTvnBegindrag(NMHDR* nm, LRESULT* result);
    DECLARE_MESSAGE_MAP()
};
