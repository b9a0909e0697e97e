// The contact windows' self-drawn tab strip. Type 0: the page tabs of the add/modify-contact
// and contact-detail windows, 44-pixel tabs on a tiled background. Type 1: the settings
// window's page header, tabs as wide as the widest caption that scroll behind two arrows
// when they do not fit. It draws the tabs and tells its owner which page was chosen; the
// owner shows the pages.
#pragma once

#include "BitmapEx.h"
#include "mfc/afx.h"

#include <vector>

// Posted to the notify window with wParam the page index, lParam 0: by type-0 clicks and
// by SetCurrentSelPage (0x5F9), by type-1 clicks (0x5FA).
constexpr UINT WM_AMTAB_SELCHANGE = 0x5F9;
constexpr UINT WM_AMTAB_SELCHANGE2 = 0x5FA;

// The strip's own bitmaps: tiled background, selected type-0 tab, type-1 arrows.
constexpr UINT IDB_AMTAB_BKGND = 1015;
constexpr UINT IDB_AMTAB_SELECTED = 1016;
constexpr UINT IDB_AMTAB_LEFTARROW = 1032;
constexpr UINT IDB_AMTAB_RIGHTARROW = 1033;

// A page's state, as owners pass it to AddPage.
enum emAMTabPageState : int { eAMTabPage_Normal = 1, eAMTabPage_Selected = 2 };
// SetTabType: the editor windows' page tabs, or the settings window's scrolling header.
enum emAMTabType : int { eAMTabType_Pages = 0, eAMTabType_Header = 1 };

struct tagAMTabContrlPage {
    int nIndex = 0;
    CString strCaption;
    CRect rcTab;
    int nState = eAMTabPage_Normal;
};

class VL_EXPORT CAMLinkManTabCtrl : public CWnd {
    DECLARE_DYNAMIC(CAMLinkManTabCtrl)
public:
    static constexpr int kArrowSize = 15;

    CAMLinkManTabCtrl();
    ~CAMLinkManTabCtrl() override;

    void AddPage(const CString& caption, int state);
    // Selects the page; when it was not selected before, posts WM_AMTAB_SELCHANGE with its
    // index whatever the type and the notification switch.
    void SetCurrentSelPage(int index);
    void SetNotifyWnd(HWND hwnd) { m_hNotifyWnd = hwnd; }
    void SetTabType(int type) { m_nTabType = type; }
    void SetTabDownPos(int pos) { m_nDownPos = pos; }
    // Asks that the selected page be scrolled into view at the next size change.
    void SetTabLeftPos(int on) { m_bPlaceSelected = on; }
    void SetSendNoftify(int on) { m_bSendNotify = on; }
    void SetBkColor(COLORREF colour);
    void SetTextColor(COLORREF colour);
    void SetBkngdBitmap(UINT bitmapId);
    tagAMTabContrlPage* FindDownItem();

    // Type 1 only: lets a click on a tab select it. The owner writes it directly.
    BOOL m_bTabsClickable = FALSE;

    // Read-outs for owners and tests.
    int GetPageCount() const { return int(m_pages.size()); }
    const tagAMTabContrlPage& GetPage(int i) const { return m_pages[size_t(i)]; }
    int GetFirstShownPage() const { return m_nFirstShown; }
    BOOL AreArrowsShown() const { return m_bArrowsShown; }
    CRect GetLeftArrowRect() const { return m_rcLeftArrow; }
    CRect GetRightArrowRect() const { return m_rcRightArrow; }
    int GetTabWidth() const { return m_nTabWidth; }

protected:
    int OnCreate(LPCREATESTRUCT cs);
    void OnPaint();
    BOOL OnEraseBkgnd(CDC* dc);
    void OnSize(UINT type, int cx, int cy);
    void OnLButtonDown(UINT flags, CPoint point);
    BOOL OnSetCursor(CWnd* wnd, UINT hitTest, UINT message);
    void PostNcDestroy() override;
    DECLARE_MESSAGE_MAP()

private:
    void Layout();
    void LayoutFrom(int firstShown);
    void PlaceSelected();
    int SelectedIndex() const;
    void Select(int index, UINT message);
    void RepaintTab(int index);

    HWND m_hNotifyWnd = nullptr;
    int m_bSendNotify = 1;
    COLORREF m_crBkgnd = RGB(250, 0, 0);
    COLORREF m_crText = 0;
    CFont m_font;
    UINT m_nBkgndId = IDB_AMTAB_BKGND;
    CBitmapEx m_bmpBkgnd;
    CBitmapEx m_bmpSelected;
    CBitmapEx m_bmpLeft;
    CBitmapEx m_bmpRight;
    CRect m_rcLeftArrow;
    CRect m_rcRightArrow;
    CRect m_rcSelected;
    CRect m_rcFree;
    int m_nDownPos = 0;
    BOOL m_bArrowsShown = FALSE;
    std::vector<tagAMTabContrlPage> m_pages;
    int m_nTabWidth = 0;
    int m_nFirstShown = 0;
    BOOL m_bScrolled = FALSE;
    BOOL m_bSelLineShown = TRUE;
    int m_bPlaceSelected = 0;
    CString m_strSelCaption;
    int m_nTabType = eAMTabType_Pages;
};
