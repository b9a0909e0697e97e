// The group-mail recipient tree: a group-mail tree whose rows carry up to three check boxes
// at their right edge, one per recipient column of the group-mail window. Ticking a box on a
// group ticks it on every member below and the group's box follows its members; each change
// goes to the notify window as a WM_GMTREE_NOTIFY packet. The user's own recipient groups
// can be renamed in place; right clicks on groups and the contact menu's commands are
// passed to the window.
#pragma once

#include "EditLimitText.h"
#include "GMBaseTree.h"

#include <memory>

// Sent (never posted); the packet is the tree's and is deleted as soon as the call returns,
// so the window copies what it keeps. wParam is the code as well.
constexpr UINT WM_GMTREE_NOTIFY = 0x60C;
// The contact menu's commands passed on (sent): wParam the right-clicked record, lParam the
// phone index 0 to 15 or 0.
constexpr UINT WM_LMTREE_MAKEPHONE = 0x465;
constexpr UINT WM_LMTREE_LOOKDETAIL = 0x466;

enum eGMTreeNotify : int {
    eGMTree_Checked = 0,      // box `value` became ticked
    eGMTree_Cleared = 1,      // box `value` became empty
    eGMTree_GroupMenu = 2,    // right click on a group; point = the click point
    eGMTree_RenameStart = 3,  // renaming of a group starts
    eGMTree_Renamed = 4,      // a group got a new name (label and name already changed)
};

struct tagGMTreeNotify {
    INT code = 0;
    INT value = -1;
    INT ctrlId = 0;
    CPoint* point = nullptr;  // code 2 only
    tagGMTreeItemPMData* record = nullptr;
};

constexpr UINT IDB_PICKER_CHECK = 1055;  // eight 15 x 15: state + 4 x checked
constexpr UINT kGMTreeEditId = 3001;
constexpr int kGMTreeNameLimit = 15;
constexpr UINT ID_GMTREE_PHONE_FIRST = 32921, ID_GMTREE_PHONE_LAST = 32936, ID_GMTREE_LOOKDETAIL = 32940;

class VL_EXPORT CGMPMTree : public CGMBaseTree {
    DECLARE_DYNAMIC(CGMPMTree)
public:
    CGMPMTree();
    ~CGMPMTree() override;

    void SetNotifyWnd(HWND hwnd) { m_hNotifyWnd = hwnd; }
    void SetCurOrgID(LONG orgId) { m_lCurOrgId = orgId; }
    void ClickItem(HTREEITEM item, int box, int flag, int notify);
    void SetCheckEnable(tagGMTreeItemPMData* record, int flag);
    void UpdateGMGroupLMCount(HTREEITEM item, int levels, int add);
    static int ChangeMainHead(int sex);
    void EnableGroupItemEdit(int flag);
    void SetEditMode(int mode);

    // Box 0's rectangle of the item (0 and an empty rectangle without record).
    BOOL GetItemCheckBRect(HTREEITEM item, CRect& rect);
    // Box `box` of the item, FALSE when hidden or without record.
    BOOL GetBoxRect(HTREEITEM item, int box, CRect& rect);
    int SetCheckWithMsg(tagGMTreeItemPMData* record, int box, int value, int notify);
    void VerifEnableChildren(HTREEITEM item, int enable);
    void VerifEnableParents(HTREEITEM item);
    BOOL IsAllChildDisable(HTREEITEM item);

    CEditLimitText* GetGroupEdit() const { return m_pEdit.get(); }
    int IsEditing() const { return m_bEditing; }
    tagGMTreeItemPMData* GetRightClickedRecord() const { return m_pRClickRecord; }
    HTREEITEM GetHoverItem() const { return m_hHoverItem; }

    void DrawFrontOther(CDC* dc, HTREEITEM item) override;
    int GetAddTextRight() override;
    INT_PTR OnToolHitTest(CPoint point, TOOLINFOW* info) const override;

    virtual void DisplyGroupItemMenu(CPoint point);
    virtual void DisplyItemMenu(CPoint) {}
    virtual void DisplySpaceMenu(CPoint) {}

protected:
    void PreSubclassWindow() override;
    int OnCreate(LPCREATESTRUCT cs);
    void OnLButtonDown(UINT flags, CPoint point);
    void OnLButtonDblClk(UINT flags, CPoint point);
    void OnRButtonDown(UINT flags, CPoint point);
    void OnMouseMove(UINT flags, CPoint point);
    void OnMouseLeave();
    void OnKillFocus(CWnd* newWnd);
    LRESULT OnEditNotify(WPARAM wParam, LPARAM lParam);
    void OnMakePhone(UINT id);
    void OnLookDetail();
    BOOL OnToolTipText(UINT id, NMHDR* hdr, LRESULT* result);
    DECLARE_MESSAGE_MAP()

protected:
    int SetItemAndChildrenFull(HTREEITEM item, int box, int notify);
    int SetItemAndChildrenEmpty(HTREEITEM item, int box, int notify);
    BOOL IsAllChildFull(HTREEITEM item, int box);
    void VerifFullParents(HTREEITEM item, int box);

private:
    void Notify(int code, int value, tagGMTreeItemPMData* record, CPoint* point = nullptr);
    void ResetBoxes(HTREEITEM item);
    void RepaintRow(HTREEITEM item);

    HWND m_hNotifyWnd = nullptr;
    LONG m_lCurOrgId = 0;
    std::unique_ptr<CEditLimitText> m_pEdit;
    int m_bGroupEdit = 0;
    int m_bEditing = 0;
    HTREEITEM m_hEditItem = nullptr;
    CImageList m_CheckImages;
    tagGMTreeItemPMData* m_pRClickRecord = nullptr;
    int m_nReservedRight = 0;
    HTREEITEM m_hHoverItem = nullptr;
    int m_bTracking = 0;
    CString m_strTip;
};
