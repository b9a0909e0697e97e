// The check-box selection tree: groups and their members, each row with a check box, for
// choosing several recipients at once. The owner makes every item and its record and
// registers the record with SetItemData; the tree keeps the records in a registry for its
// searches, paints every visible row itself (dotted connectors, expand box, check image,
// group icon or head picture, name), toggles check states on clicks, keeps the states of
// parents and children consistent and tells its notify window of each check-box click.
// The records stay the owner's: the tree never frees them.
#pragma once

#include "TreeItemKinds.h"
#include "mfc/afx.h"
#include "mfc/afxcmn.h"
#include "kxhelp/PhoneHelper.h"

#include <vector>

// Sent (never posted) to the notify window after a check-box click: wParam the tree's
// control id, lParam the clicked item's record (the owner's; nothing is allocated).
constexpr UINT WM_SBASETREE_CLICK = 0x4CA;

// The library's bitmaps of the selection tree.
constexpr UINT IDB_SBASETREE_CHECK = 1037;   // two 13 x 13: empty box, ticked box
constexpr UINT IDB_SBASETREE_BOX = 1038;     // two 9 x 9: plus (collapsed), minus (expanded)
constexpr UINT IDB_SBASETREE_GROUP = 1039;   // one 15 x 13 folder
constexpr UINT IDB_SBASETREE_HEADS = 1040;   // three 14 x 18: grey, blue, pink figure

// Member extension (the owner's). The tree writes hItem when the member's box is clicked
// and reads the head picture, the ids and the phone.
struct tagSTreeMemberData {
    HTREEITEM hItem = nullptr;
    INT headIndex = 0;  // 0 to 2; any other value draws picture 0
    LONG contactId = 0;
    LONG orgId = 0;
    LONG mapUserId = 0;  // the owner's
    INT contactType = 0; // the owner's
    BYTE status = 0;     // the owner's
    INT reserved = 0;
    tagPhoneInfoNode* phone = nullptr;  // may be null
};

// Group extension (the owner's): the member count kept by CSPMTree::UpdateGroupLMCount
// (never drawn here), the group's item written on a box click, and the group id.
struct tagSTreeGroupData {
    INT reserved = 0;
    INT memberCount = 0;
    HTREEITEM hItem = nullptr;
    LONG groupId = 0;
};

// One record per item, allocated and filled by the owner; the tree writes only padPending,
// hItem, truncated and checkLeft.
struct tagTreeItemData {
    INT padPending = 1;  // cleared once the tree has widened the item's label
    INT kind = 0;        // 0 group, 1 member
    INT reserved = 0;
    HTREEITEM hItem = nullptr;
    INT sortOrder = 0;   // the owner's
    WCHAR name[50] = {};
    INT checkState = ePickerCheck_Empty;  // emPickerCheckState
    INT truncated = 0;   // the name did not fit at the last paint: only then a tooltip
    INT checkLeft = 0;   // left of the check image at the last paint, client coordinates
    IDispatch* object = nullptr;  // the owner holds its reference
    tagSTreeMemberData* memberData = nullptr;
    tagSTreeGroupData* groupData = nullptr;
};

class VL_EXPORT CSBaseTree : public CTreeCtrl {
    DECLARE_DYNAMIC(CSBaseTree)
public:
    CSBaseTree();
    ~CSBaseTree() override;

    // Registers a record for the item (a null record is ignored).
    void SetItemData(HTREEITEM item, DWORD_PTR record);
    // Flag non-zero: the item and its descendants become full; 0: they become empty and
    // the ancestors are re-verified.
    void ClickItem(HTREEITEM item, int flag);
    void VerifFullParents(HTREEITEM item);

    // Searches over the registry, first match in registration order.
    tagTreeItemData* FindMemberById(LONG contactId, LONG orgId);  // orgId -1: any
    tagTreeItemData* FindNextMemberById(tagTreeItemData* record);
    // The only member whose phone matches entry n of `phones` (four strings per entry:
    // country, area, number, extension at positions 4n to 4n + 3); 0 for none or several.
    tagTreeItemData* FindMemberByPhone(const std::vector<CString>& phones, int n);
    tagTreeItemData* FindGroupById(LONG groupId);

    // Replacement strips: the bitmap split into `count` images. The stored sizes stay.
    BOOL SetGroupImage(UINT bitmapId, int count, COLORREF mask);
    BOOL SetMemberImage(UINT bitmapId, int count, COLORREF mask);
    void SetGroupPos(int pixels) { m_nGroupPos = pixels; }
    void SetMemberPos(int pixels) { m_nMemberPos = pixels; }
    void SetSelMovePaint(int on) { m_bSelMovePaint = on; }
    static void GetImageSize(const CImageList& list, CSize& size);
    int GetGroupOffsetPos(HTREEITEM item);

    // The button-down handling at a stored point, as a thread entry: the owner stores the
    // point with SetButtonDownPoint; runs on the window's thread like any click.
    static UINT ButtonDownThread(LPVOID tree);
    void SetButtonDownPoint(CPoint point) { m_ptButtonDown = point; }

    tagTreeItemData* GetRecord(HTREEITEM item) const;
    const std::vector<tagTreeItemData*>& Registry() const { return m_Registry; }
    HWND GetNotifyWnd() const { return m_hNotifyWnd; }
    int IsScrolling() const { return m_bScrolling; }

    INT_PTR OnToolHitTest(CPoint point, TOOLINFOW* info) const override;

    virtual BOOL IsItemSelected(HTREEITEM item);
    virtual BOOL IsItemHover(HTREEITEM item);
    virtual void DrawItem(CDC* dc, HTREEITEM item);
    virtual void DrawGroup(CDC* dc, HTREEITEM item);
    virtual void DrawMember(CDC* dc, HTREEITEM item);
    virtual void DrawSelect(CDC* dc, HTREEITEM item);
    virtual void DrawMouseMove(CDC* dc, HTREEITEM item);
    virtual void DrawOther(CDC*, HTREEITEM) {}

protected:
    void PreSubclassWindow() override;
    void OnPaint();
    BOOL OnEraseBkgnd(CDC* dc);
    void OnLButtonDown(UINT flags, CPoint point);
    void OnMouseMove(UINT flags, CPoint point);
    LRESULT OnVScrollMessage(WPARAM wParam, LPARAM lParam);
    LRESULT OnHScrollMessage(WPARAM wParam, LPARAM lParam);
    BOOL OnToolTipText(UINT id, NMHDR* hdr, LRESULT* result);
    DECLARE_MESSAGE_MAP()

protected:
    // The click on an item: the check box toggles, elsewhere a group opens or closes.
    void LButtonDown(CPoint point);
    void SetItemAndChildrenFull(HTREEITEM item);
    void SetItemAndChildrenEmpty(HTREEITEM item);
    BOOL IsAllChildFull(HTREEITEM item);
    void DrawOtherLine(CDC* dc, HTREEITEM item);
    // One black pixel every second pixel, from `from` up to but not including `to`.
    static void DrawDotLine(CDC* dc, CPoint from, CPoint to);
    bool ScrollBarShown() const;
    void WidenLabel(CDC* dc, HTREEITEM item, tagTreeItemData* record, int textLeft);

    HWND m_hNotifyWnd = nullptr;
    int m_bSelMovePaint = 0;

private:
    void SetState(HTREEITEM item, int state);
    void SetState(HTREEITEM item, tagTreeItemData* record, int state);

    std::vector<tagTreeItemData*> m_Registry;
    CFont m_font;
    CImageList m_BoxImages, m_GroupImages, m_MemberImages, m_CheckImages;
    CSize m_szBox, m_szGroupIcon, m_szCheck;
    int m_nGroupPos = 5;
    int m_nMemberPos = 5;
    int m_bScrolling = 0;
    CPoint m_ptButtonDown;
    CString m_strTip;
};
