// A self-painted tree of groups and their members, found by text: each item carries a record
// with a hover flag, a group flag and the member's status (its icon in a strip of three).
// Drawn with the colours of a tree skin record: background, hovered and selected member.
#pragma once

#include "BitmapEx.h"
#include "SkinResourceManager.h"
#include "mfc/afx.h"

struct TREEITEMINFO {
    int nHover = 0;
    int nGroup = 0;
    int nEnable = 2;
    int nStatus = -1;
};

class VL_EXPORT CTreeCtrlEx : public CTreeCtrl, public CSkinResourceBase {
    DECLARE_DYNAMIC(CTreeCtrlEx)
public:
    CTreeCtrlEx();
    ~CTreeCtrlEx() override;

    // Null when an item of that text exists anywhere in the tree.
    HTREEITEM InsertGroup(CString strAccount, void* pData, UINT nStatus);
    HTREEITEM InsertItemExx(HTREEITEM hParent, CString strAccount, void* pData, UINT nStatus);
    HTREEITEM InsertItemEx(CString strGroup, CString strAccount, void* pData, UINT nStatus, int bCreateGroup);
    int DeleteItemEx(CString strGroup, CString strAccount);
    int DeleteGroup(CString strGroup, int bWithMembers);
    void RemoveItemChild(HTREEITEM hItem);
    void DestroyItemChildData(HTREEITEM hItem);
    void DestroyTreeData();
    int GetItemDataEx(HTREEITEM hItem) const;
    BOOL SetRootItemBkgnd(CString strExpanded, CString strCollapsed);
    BOOL SetItemBkgnd(CString strIcons);
    void SetFrameBorderColor(COLORREF color);

    HTREEITEM GetHoverItem() const { return m_hHoverItem; }

protected:
    void PreSubclassWindow() override;
    int OnCreate(LPCREATESTRUCT lpCreateStruct);
    void OnPaint();
    BOOL OnEraseBkgnd(CDC* pDC);
    void OnLButtonDown(UINT nFlags, CPoint point);
    void OnMouseMove(UINT nFlags, CPoint point);
    void OnMouseLeave();
    void OnNcPaint();
    void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    HTREEITEM FindItemByAccont(LPCWSTR pszAccount, HTREEITEM hFrom = nullptr) const;
    HTREEITEM TravelChild(HTREEITEM hItem, LPCWSTR pszAccount) const;
    BOOL IsItemRoot(HTREEITEM hItem) const;
    TREEITEMINFO* Info(HTREEITEM hItem) const;
    void DeleteItemData(HTREEITEM hItem);
    void ForgetHover(HTREEITEM hItem);
    void DrawRootItem(CDC* pDC, HTREEITEM hItem);
    void DrawItem(CDC* pDC, HTREEITEM hItem);
    void DrawPlate(CDC* pDC, const CRect& rc, COLORREF back, COLORREF outline);

    CFont m_font;
    CBitmapEx m_bmpExpanded;
    CBitmapEx m_bmpCollapsed;
    CBitmapEx m_bmpIcons;
    HTREEITEM m_hHoverItem = nullptr;
    TRACKMOUSEEVENT* m_pTrack = nullptr;
};
