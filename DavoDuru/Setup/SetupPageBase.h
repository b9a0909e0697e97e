// What every page of the settings window shares with the window: an owner (the settings
// window, set right after the page is made), a pending-changes flag, the white page
// background with the skin's frame band across the top, and the change notice
// WM_SETUPPAGE_CHANGED that enables the window's OK and Apply buttons. Also the table of
// the ten pages: their index, their place on the window's outlook bar and their template.
#pragma once

#include "mfc/afx.h"

#ifndef WM_SETUPPAGE_CHANGED
// A settings page tells its owner that the user changed something (wParam 0), or that the
// page has nothing pending any more (wParam 1, the password page); lParam 0.
#define WM_SETUPPAGE_CHANGED 0x915
#endif

namespace shell {

// The pages by index (g_nSetupPageIndex).
enum eSetupPage : int {
    eSetupPage_BaseInfo = 0,
    eSetupPage_PersonCard = 1,
    eSetupPage_CorpCard = 2,
    eSetupPage_Password = 3,
    eSetupPage_Base = 4,
    eSetupPage_Capture = 5,
    eSetupPage_Sound = 6,
    eSetupPage_HotKey = 7,
    eSetupPage_AreaCode = 8,
    eSetupPage_Message = 9,
    eSetupPage_Count = 10,
};

// One page: its outlook-bar group and item (from 1), their texts and its dialog template.
struct tagSetupPageEntry {
    int nIndex;
    int nGroup;
    int nItem;
    const wchar_t* pszGroup;
    const wchar_t* pszItem;
    UINT nTemplateId;
};

// The ten pages in index order. Index 2 shows the not-a-member panel (114) in place of the
// enterprise card page (115) for an account of at most one organisation.
extern const tagSetupPageEntry g_SetupPageTable[eSetupPage_Count];

// The entry of an index; null outside 0 to 9.
const tagSetupPageEntry* SetupPageEntry(int index);
// The index the outlook bar's group and item stand for: group 1 item 1, 2, 3, other → 0, 1,
// 2, 3; group 2 item 1, 2, 3, other → 4, 5, 7, 6; group 3 → 8; group 4 → 9; -1 for any other
// group.
int SetupPageIndexOf(int group, int item);

class CSetupPageBase : public CDialog {
public:
    explicit CSetupPageBase(UINT templateId, CWnd* parent = nullptr);
    ~CSetupPageBase() override;

    void SetOwnerWnd(HWND owner) { m_hOwnerWnd = owner; }
    HWND GetOwnerWnd() const { return m_hOwnerWnd; }
    LONG IsModified() const { return m_bModified; }
    void SetModified(LONG modified) { m_bModified = modified ? 1 : 0; }
    COLORREF GetBkgndColor() const { return m_crBkgnd; }

    // Posts WM_SETUPPAGE_CHANGED (wParam, 0) to the owner when there is one.
    virtual void NotifyOwner(WPARAM wParam = 0);
    // The user changed something: the flag is set and the owner told (wParam 0).
    void MarkChanged();

    // Enter, Escape and Space pressed on a page never close the settings window.
    BOOL PreTranslateMessage(MSG* msg) override;

protected:
    // The page colour, with the skin's frame band stretched across the top when the skin
    // has one (m_bDrawTopImage).
    void OnPaint();
    BOOL OnEraseBkgnd(CDC* dc);
    HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT type);
    DECLARE_MESSAGE_MAP()

protected:
    HWND m_hOwnerWnd = nullptr;
    LONG m_bModified = 0;
    COLORREF m_crBkgnd = RGB(255, 255, 255);
    CBrush m_brBkgnd;
    bool m_bDrawTopImage = true;
};

} // namespace shell
