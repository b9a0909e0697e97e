// The group-mail tree: groups (departments, the user's contact groups, saved recipient
// groups) with their contacts. A group row shows an expand triangle, its name and its member
// count "[n]"; a member row a head picture and the name. No connector lines and no check
// boxes here: CGMPMTree adds the three boxes, renaming and notifications. The owner makes one
// record per item and registers it with SetItemData; the tree never frees records.
#pragma once

#include "ButtonStates.h"
#include "SkinResourceManager.h"
#include "TreeItemKinds.h"
#include "mfc/afxcmn.h"

#include <vector>

constexpr UINT IDB_GMTREE_TRIANGLE = 1056;  // two 9 x 9: pointing right, pointing down

// Member extension (the owner's).
struct tagGMTreeMemberData {
    HTREEITEM hParentItem = nullptr;
    INT headIndex = 0;  // 0 to 2
    LONG contactId = 0;
    LONG orgId = 0;
    INT contactType = 0;  // 0 a stranger
    INT status = 0;
    INT reserved = 0;
    CString email;
    INT owner = 0;
    IDispatch* object = nullptr;  // the owner holds its reference
};

// Group extension (the owner's); the tree writes the label rectangle at each paint.
struct tagGMTreeGroupData {
    INT memberCount = 0;
    LONG groupId = 0;
    INT owner = 0;
    CString editName;  // non-empty only for groups the user may rename
    IDispatch* object = nullptr;
    CRect labelRect;
};

// One recipient column's box of a row: shown, visual state (EBTNSTATUS) and checked.
struct tagGMCheckBox {
    INT shown = 1;
    INT state = eBtnNormal;
    INT checked = 0;
};

struct tagGMTreeItemPMData {
    INT kind = 0;  // 0 group, 1 member
    INT reserved = 0;
    INT sortOrder = 0;
    WCHAR name[64] = {};  // a renamed group's new name is written here
    tagGMTreeMemberData* memberData = nullptr;
    tagGMTreeGroupData* groupData = nullptr;
    INT truncated = 0;
    HTREEITEM hItem = nullptr;  // the owner fills it
    INT reserved2 = 1;
    tagGMCheckBox checkBox[3];
};

class VL_EXPORT CGMBaseTree : public CTreeCtrl, public CSkinResourceBase {
    DECLARE_DYNAMIC(CGMBaseTree)
public:
    CGMBaseTree();
    ~CGMBaseTree() override;

    void SetItemData(HTREEITEM item, DWORD_PTR record);
    void SetInitItemText(const CString& text) { m_strInitText = text; }
    void EnableInitItemText(int on) { m_bInitText = on; }
    void EnableSelGroup(int on) { m_bSelGroup = on; }
    void SetGroupPos(int pixels) { m_nGroupPos = pixels; }
    void SetMemberPos(int pixels) { m_nMemberPos = pixels; }
    void SetSelMovePaint(int on) { m_bSelMovePaint = on; }
    BOOL SetGroupImage(UINT bitmapId, int count, COLORREF mask);
    BOOL SetMemberImage(UINT bitmapId, int count, COLORREF mask);
    UINT GetItemState(HTREEITEM item, UINT mask) const { return CTreeCtrl::GetItemState(item, mask); }
    BOOL Expand(HTREEITEM item, UINT code) { return CTreeCtrl::Expand(item, code); }

    tagGMTreeItemPMData* FindMemberById(LONG contactId, LONG orgId);  // orgId -1: any
    tagGMTreeItemPMData* FindStrangerByName(const CString& text);
    tagGMTreeItemPMData* FindMemberByLMObject(IDispatch* object);
    tagGMTreeItemPMData* FindGroupById(LONG groupId);

    tagGMTreeItemPMData* GetRecord(HTREEITEM item) const;
    const std::vector<tagGMTreeItemPMData*>& Registry() const { return m_Registry; }

    virtual void DrawFrontOther(CDC*, HTREEITEM) {}
    virtual void DrawItem(CDC* dc, HTREEITEM item);
    virtual void DrawGroup(CDC* dc, HTREEITEM item);
    virtual void DrawMember(CDC* dc, HTREEITEM item);
    virtual void DrawSelect(CDC* dc, HTREEITEM item);
    virtual void DrawMouseMove(CDC* dc, HTREEITEM item);
    virtual void DrawBackOther(CDC*, HTREEITEM) {}
    virtual BOOL IsItemSelected(HTREEITEM item);
    virtual BOOL IsItemHover(HTREEITEM item);
    // The width kept free at the right of the text.
    virtual int GetAddTextRight();

protected:
    int OnCreate(LPCREATESTRUCT cs);
    void OnDestroy();
    void OnPaint();
    BOOL OnEraseBkgnd(CDC* dc);
    void OnLButtonDown(UINT flags, CPoint point);
    LRESULT OnVScrollMessage(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

protected:
    // Where the rows under the item's parent start: the parent's label left + 3, three
    // pixels further left for each ancestor above the parent.
    int ParentIndent(HTREEITEM item);
    bool ScrollBarShown() const;

    int m_bSelMovePaint = 0;
    int m_bScrolling = 0;

private:
    std::vector<tagGMTreeItemPMData*> m_Registry;
    CString m_strInitText;
    int m_bInitText = 0;
    int m_bSelGroup = 0;
    CFont m_fontBold, m_font;
    CImageList m_ExpandImages, m_MemberImages;
    int m_nGroupPos = 5, m_nMemberPos = 5;
};
