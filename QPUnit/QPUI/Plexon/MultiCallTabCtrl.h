// The two tab strips of the multi-party window and the transfer chooser:
// CVLMultiCallTabCtrl, a strip without a window of its own that draws into its owner's DC and
// reacts to the messages the owner relays; CMulitCallLMTabCtrl, a child window of icon
// headers over a panel area that switches the panels of its pages and reports clicks with
// WM_LMTAB_NOTIFY.
#pragma once

#include "BitmapEx.h"
#include "mfc/afx.h"

#include <vector>

// ---- the window-less strip -------------------------------------------------------------------

struct tagVLMultiCallTabItem {
    int nIndex = 0;
    RECT rcItem{};
    UINT uState = 0; // 2 selected, 0 not
    RECT rcText{};
    WCHAR szCaption[128]{};
    DWORD dwOwnerValue = 0;
    HWND hPanel = nullptr;
};

class VL_EXPORT CVLMultiCallTabCtrl {
public:
    static constexpr UINT kSelected = 2;
    static constexpr int kCaptionLimit = 127;

    CVLMultiCallTabCtrl();
    ~CVLMultiCallTabCtrl();
    CVLMultiCallTabCtrl(const CVLMultiCallTabCtrl&) = delete;
    CVLMultiCallTabCtrl& operator=(const CVLMultiCallTabCtrl&) = delete;

    void SetParentWnd(CWnd* owner) { m_hOwner = owner ? owner->GetSafeHwnd() : nullptr; }
    void SetParentWnd(HWND owner) { m_hOwner = owner; }
    int InsertItem(LPCWSTR caption, DWORD ownerValue, UINT state, HWND panel);
    int InsertItem(const tagVLMultiCallTabItem* item);
    BOOL DeleteItem(int index);
    BOOL DeleteAllItems();
    BOOL GetItem(int index, tagVLMultiCallTabItem* item) const;
    BOOL SetItem(int index, const tagVLMultiCallTabItem* item);
    int GetItemCount() const { return int(m_pages.size()); }
    int GetCurSel() const;
    int SetCurSel(int index);
    BOOL AttachItemPanel(int index, HWND panel);
    void Move(const CRect& area);
    BOOL SetItemText(int index, LPCWSTR text);
    void SetPageProperty(int stripHeight, int tabWidth, int tabHeight, int leftMargin, int rightMargin, int gap);
    BOOL SetPageBkgndImage(UINT bitmapId);
    BOOL SetPageBkgndImage(LPCWSTR path);
    void RelayEvent(const MSG* msg);
    void DrawTab(CDC* dc);

    // Read-outs for the owner's tests.
    CRect GetStripRect() const { return m_rcStrip; }
    CRect GetClientRect() const { return m_rcClient; }
    int GetFirstVisible() const { return m_nFirstVisible; }
    int GetLastVisible() const { return m_nLastVisible; }

private:
    void Layout();
    void PlacePanels();
    void Repaint(const RECT& rect);

    HWND m_hOwner = nullptr;
    CRect m_rcArea;
    CRect m_rcStrip;
    int m_nStripHeight = 30, m_nTabWidth = 129, m_nTabHeight = 28, m_nLeftMargin = 80, m_nRightMargin = 80, m_nGap = 2;
    std::vector<tagVLMultiCallTabItem*> m_pages;
    int m_nFirstVisible = 0;
    int m_nLastVisible = 0;
    CRect m_rcClient;
    CBitmapEx m_bmpTab;
    CFont m_font;
};

// ---- the contact-source tabs -------------------------------------------------------------------

// The control -> its notify window (posted): wParam 0 a page was clicked, 1 the arrow of the
// selected page; lParam the page record, the control's, valid while the page exists.
constexpr UINT WM_LMTAB_NOTIFY = 0x8141;

enum : UINT {
    eLMTabMade = 1,
    eLMTabHover = 2,
    eLMTabSelected = 4,
    eLMTabExcluded = 8,
    eLMTabFlag10 = 0x10,
    eLMTabFlag20 = 0x20,
    eLMTabArrowDown = 0x40,
};

struct tagMultiCallLMTabPageItem {
    CString strCaption;
    UINT uKey = 0;
    UINT uFlags = eLMTabMade;
    CRect rcHeader;
    CRect rcArrow;
    CRect rcIcon;
    BOOL bArrow = FALSE;
    HICON hIcon1 = nullptr; // owned
    int cxIcon1 = 16, cyIcon1 = 16;
    HICON hIcon2 = nullptr; // owned
    int cxIcon2 = 16, cyIcon2 = 16;
    HWND hPanel = nullptr;
};

class VL_EXPORT CMulitCallLMTabCtrl : public CWnd {
    DECLARE_DYNAMIC(CMulitCallLMTabCtrl)
public:
    static constexpr int kHeaderHeight = 34;

    CMulitCallLMTabCtrl();
    ~CMulitCallLMTabCtrl() override;

    BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
    void SetNotifyWnd(HWND hwnd) { m_hNotify = hwnd; }
    BOOL AddPage(UINT key, UINT flags, LPCWSTR caption, BOOL arrow);
    void SelPage(UINT key);
    UINT GetSelPage() const;
    BOOL AttachItemPanel(UINT key, HWND panel);
    void ResetMenuItemState();
    void SetCurrentFirstPage(UINT key);
    tagMultiCallLMTabPageItem* FindPageByType(UINT key) const;
    tagMultiCallLMTabPageItem* FindPageByState(UINT mask) const;

    // Read-outs for the owner's tests.
    int GetPageCount() const { return int(m_pages.size()); }
    tagMultiCallLMTabPageItem* GetPage(int i) const;
    CRect GetPanelRect() const { return m_rcPanel; }

protected:
    void OnPaint();
    BOOL OnEraseBkgnd(CDC*) { return TRUE; }
    void OnSize(UINT type, int cx, int cy);
    void OnMouseMove(UINT flags, CPoint point);
    void OnMouseLeave();
    void OnLButtonDown(UINT flags, CPoint point);
    void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    void LayoutHeaders();
    void PlacePanels();
    void RepaintHeader(const tagMultiCallLMTabPageItem& page, BOOL erase = FALSE);
    void DrawArrow(CDC* dc, const tagMultiCallLMTabPageItem& page);
    void Post(WPARAM code, tagMultiCallLMTabPageItem* page);
    void FreePages();

    COLORREF m_crBkgnd = RGB(159, 225, 255);
    HWND m_hNotify = nullptr;
    std::vector<tagMultiCallLMTabPageItem*> m_pages;
    CRect m_rcHeader;
    CRect m_rcPanel;
    TRACKMOUSEEVENT* m_pTrack = nullptr;
};
