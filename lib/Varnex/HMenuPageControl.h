// The page bar: a horizontal row of page buttons drawn as icons from the skin record (type
// 330), each with its caption as a hover tip and optionally a drop-down arrow for a page menu.
// Choosing a page, or pressing the selected page's arrow, is posted to the owner with
// WM_HMENUPAGE_NOTIFY.
#pragma once

#include "SkinResourceManager.h"
#include "ToolTipEx.h"

#include <memory>
#include <vector>

constexpr UINT WM_HMENUPAGE_NOTIFY = WM_USER + 321;
// What the notice says in wParam; lParam is the page.
enum : WPARAM { eHMPageNotice_Chosen = 0, eHMPageNotice_Menu = 1 };

// Page state flags.
enum : DWORD {
    eHMPageNormal = 0x1,
    eHMPageHover = 0x2,
    eHMPageSelected = 0x4,
    eHMPage10 = 0x10,
    eHMPage20 = 0x20,
    eHMPageArrowPressed = 0x40,
};

// The page types whose icons the skin record holds; the owner may add pages of other types.
enum : DWORD { eHMPagePersonal = 1, eHMPageEnterprise = 2, eHMPageRecent = 3 };

struct VL_EXPORT tagHMenuPageControlPage {
    CString strCaption;
    DWORD dwType = 0;
    DWORD dwState = 0;
    CRect rcPage;
    CRect rcArrow;
    CRect rcIcon;
    int bHasMenu = 0;
};

class VL_EXPORT CHMenuPageControl : public CWnd, public CSkinResourceBase {
    DECLARE_DYNAMIC(CHMenuPageControl)
public:
    CHMenuPageControl();
    ~CHMenuPageControl() override;

    void SetBkgndColor(COLORREF colour) { m_crBkgnd = colour; }
    void SetNotifyWnd(HWND hwnd) { m_hNotifyWnd = hwnd; }
    // Always 1; a type already in the bar is ignored.
    BOOL AddPage(DWORD type, DWORD state, CString caption, int hasMenu);
    void SelPage(DWORD type);
    int GetPage() const;
    void ResetMenuItemState();
    void SetCurrentFirstPage(DWORD type);

    // Read-outs for owners and tests.
    int GetPageCount() const { return int(m_pages.size()); }
    const tagHMenuPageControlPage* GetPageAt(int i) const
    {
        return i >= 0 && i < GetPageCount() ? m_pages[size_t(i)].get() : nullptr;
    }
    CToolTipCtrlEx& GetToolTip() { return m_tip; }

    BOOL PreTranslateMessage(MSG* msg) override;

protected:
    void PreSubclassWindow() override;
    void PostNcDestroy() override;
    void ReConfigureAllItem();
    void DrawPage(CDC* dc, tagHMenuPageControlPage* page);
    void DrawArrow(CDC* dc, CRect rect, int look);

    int OnCreate(LPCREATESTRUCT cs);
    void OnSize(UINT type, int cx, int cy);
    void OnPaint();
    void OnMouseMove(UINT flags, CPoint point);
    void OnLButtonDown(UINT flags, CPoint point);
    void OnMouseLeave();
    DECLARE_MESSAGE_MAP()

private:
    tagHMenuPageControlPage* FindPageByType(DWORD type) const;
    tagHMenuPageControlPage* FindPageByState(DWORD mask) const;
    void InvalidatePage(const tagHMenuPageControlPage* page);
    void PostNotify(WPARAM code, tagHMenuPageControlPage* page);
    void DropPendingNotices();
    tagHMenuPageControlResource* Record() const;

    COLORREF m_crBkgnd = RGB(103, 201, 245);
    HWND m_hNotifyWnd = nullptr;
    std::vector<std::unique_ptr<tagHMenuPageControlPage>> m_pages;
    int m_nArrowRowLen[4] = {7, 5, 3, 1};
    CToolTipCtrlEx m_tip;
    int m_bToolTipEnabled = 1;
    TRACKMOUSEEVENT* m_pTrack = nullptr;
};
