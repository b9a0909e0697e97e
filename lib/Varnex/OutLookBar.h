// The settings window's page list: named groups of named items, one group expanded at a
// time (the groups above it at the top, those below it at the bottom of the bar). Choosing a
// group selects its first item; each choice is sent to the parent as
// WM_OUTLOOKBAR_SELCHANGE (group id, item id). The group buttons come from the skin record
// (type 180): without one the bar draws nothing.
#pragma once

#include "SkinResourceManager.h"

constexpr UINT WM_OUTLOOKBAR_SELCHANGE = WM_USER + 8000;

struct tagOutLookbarItem;

struct VL_EXPORT tagOutLookbarGroup {
    wchar_t szName[30] = {};
    int nID = 0;
    CRect rcButton;
    CRect rcArrow;
    int nState = 0;  // bit 0 expanded, bit 1 under the mouse
    tagOutLookbarItem* pFirstItem = nullptr;
    tagOutLookbarItem* pLastItem = nullptr;
    tagOutLookbarGroup* pNext = nullptr;
};

struct VL_EXPORT tagOutLookbarItem {
    wchar_t szText[30] = {};
    int nID = 0;
    CRect rcItem;
    int nState = 0;  // bit 0 under the mouse, bit 1 selected
    tagOutLookbarItem* pNext = nullptr;
};

// Hit-test result flags.
enum { eOLBHitNowhere = 1, eOLBHitGroup = 2, eOLBHitItem = 0x40 };

struct VL_EXPORT tagOutLookbarHitTest {
    CPoint pt;
    int nFlags = eOLBHitNowhere;
    tagOutLookbarGroup* pGroup = nullptr;
    tagOutLookbarItem* pItem = nullptr;
};

struct VL_EXPORT tagOutLookbarDrawButtonInfo {
    tagOutLookbarGroup* pGroup = nullptr;
    CDC* pDC = nullptr;
};

struct VL_EXPORT tagOutLookbarDrawItemInfo {
    tagOutLookbarItem* pItem = nullptr;
    CDC* pDC = nullptr;
};

class VL_EXPORT COutLookBar : public CWnd, public CSkinResourceBase {
    DECLARE_DYNAMIC(COutLookBar)
public:
    // Names and texts keep at most this many characters; longer ones are cut.
    static constexpr int kMaxName = 29;

    COutLookBar();
    ~COutLookBar() override;

    virtual void DrawControlBtn(tagOutLookbarDrawButtonInfo* info);
    virtual void DrawItem(tagOutLookbarDrawItemInfo* info);

    // The new group's id; -1 for a null name or a name already there (the user is told).
    int InsertGroup(const wchar_t* name, int state = 0);
    BOOL InsertItem(int groupId, const wchar_t* text);
    BOOL InsertItem(const wchar_t* groupName, const wchar_t* text);
    void SetItemSel(int groupId, int itemId);
    tagOutLookbarGroup* FindExpandGroup() const;
    void SetDefClientRect(int left, int top, int right, int bottom);
    void SetItemBkgndColor(COLORREF normal, COLORREF hover, COLORREF selected);
    void SetItemTextColor(COLORREF normal, COLORREF hover, COLORREF selected);
    void SetGroupTextColor(COLORREF normal, COLORREF hover, COLORREF selected);
    void SetGroupBtnBkgnd(const wchar_t*, const wchar_t*) {}
    void SetGroupArrowBitmap(const wchar_t*, const wchar_t*) {}

    // Read-outs for owners and tests.
    int GetGroupCount() const { return m_nGroupCount; }
    tagOutLookbarGroup* GetFirstGroup() const { return m_pFirstGroup; }
    tagOutLookbarGroup* FindGroup(int id) const;
    tagOutLookbarGroup* FindGroup(const wchar_t* name) const;
    tagOutLookbarItem* GetSelItem() const { return m_pSelItem; }
    int GetGroupButtonHeight() const;
    int GetItemHeight() const;

protected:
    void PreSubclassWindow() override;
    void PostNcDestroy() override;
    void ReLayout();
    void HitTest(tagOutLookbarHitTest& hit) const;

    int OnCreate(LPCREATESTRUCT cs);
    void OnSize(UINT type, int cx, int cy);
    void OnPaint();
    void OnMouseMove(UINT flags, CPoint point);
    void OnLButtonDown(UINT flags, CPoint point);
    void OnMouseLeave();
    DECLARE_MESSAGE_MAP()

private:
    tagOptionControlPanelResource* Record() const;
    void FreeAll();
    void CancelMouseOverItem(tagOutLookbarItem* item);
    void CancelSelItem(tagOutLookbarItem* item);
    void InvalidateGroup(tagOutLookbarGroup* group);
    void InvalidateItem(tagOutLookbarItem* item);
    void Select(tagOutLookbarGroup* group, tagOutLookbarItem* item, bool report);

    int m_nGroupCount = 0;
    tagOutLookbarGroup* m_pFirstGroup = nullptr;
    tagOutLookbarGroup* m_pLastGroup = nullptr;
    CFont m_fontItem;
    CFont m_fontGroup;
    COLORREF m_crItemBkgnd[3] = {RGB(255, 255, 255), RGB(255, 0, 0), RGB(0, 255, 0)};
    COLORREF m_crItemText[3] = {RGB(0, 0, 0), RGB(0, 0, 0), RGB(255, 255, 255)};
    COLORREF m_crGroupText[3] = {RGB(0, 0, 0), RGB(0, 0, 0), RGB(0, 0, 0)};
    TRACKMOUSEEVENT* m_pTrack = nullptr;
    CRect m_rcDefClient;
    tagOutLookbarItem* m_pHoverItem = nullptr;
    tagOutLookbarItem* m_pSelItem = nullptr;
    tagOutLookbarGroup* m_pHoverGroup = nullptr;
    tagOutLookbarHitTest m_hit;
};
