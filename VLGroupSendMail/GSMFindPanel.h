// The search box of the group-mail window: the contact search bar with a search/clear button
// and an Enter button, over a drop-down of group-mail rows. The bar does not search by itself:
// 100 ms after the user stops typing it asks its host with WM_FINDPANEL_SEARCH, and the host
// hands the matches back with ShowResults. The list reports the user's choice straight to the
// host.
#pragma once

#include "ButtonBase.h"
#include "ContactSearchBar.h"
#include "DisplyGroupMailFindListBox.h"
#include "ModeButton.h"

#include "mfc/afx.h"

#include <vector>

namespace gsm {

// Sent: wParam the search text (valid during the call), lParam the panel's control id.
constexpr UINT WM_FINDPANEL_SEARCH = 0x1105;
constexpr UINT WM_POPUP_CLOSE = WM_SEARCHBAR_POPUP_CLOSE;
constexpr UINT IDC_FINDPANEL_EDIT = kSearchBarEditId;
constexpr UINT IDC_FINDPANEL_SEARCH = 1122;
constexpr UINT IDC_FINDPANEL_ENTER = 1124;
constexpr UINT IDC_FINDPANEL_LIST = 1160;
constexpr UINT IDB_FINDPANEL_ENTER = 201;
constexpr UINT_PTR kFindPanelTimer = kSearchBarTimer;

class CFindLMDropDownPanel : public CContactSearchDropDownOf<CDisplyGroupMailFindListBox> {
public:
    CFindLMDropDownPanel();
    ~CFindLMDropDownPanel() override;

    void ResetContentEx() { List().ResetContentEx(); }
    void SetNotifyWnd(HWND hwnd, int value) { List().SetNotifyWnd(hwnd, value); }

protected:
    void OnMouseMove(UINT flags, CPoint point);
    LRESULT OnMouseLeave(WPARAM, LPARAM);
    void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    TRACKMOUSEEVENT* m_pTrack = nullptr;
};

class CFindLMPanel : public CContactSearchBar {
public:
    CFindLMPanel();
    ~CFindLMPanel() override;

    BOOL Create(LPCWSTR cls, LPCWSTR title, DWORD style, const RECT& rect, CWnd* host, UINT id);
    void SetNotifyWnd(HWND hwnd, int value);
    // The list takes the rows over.
    void ShowResults(const std::vector<tagGroupMailFindLBItemData*>& rows);
    void SetDropDownRect(const CRect& rect) { m_rcDropDown = rect; }

    int SearchMode() const { return HasText() ? 1 : 0; }
    CFindLMDropDownPanel& DropDown() { return m_dropDown; }
    CContactSearchDropDown* SearchDropDown() override { return &m_dropDown; }
    CButtonEx& EnterButton() { return m_btnEnter; }
    CManualModeButton& SearchButton() { return m_btnSearch; }

protected:
    void OnSearchClicked();
    void OnEnterClicked();
    void OnDestroy();
    DECLARE_MESSAGE_MAP()

    void CreateParts() override;
    void Layout(const CRect& client) override;
    int DropWidth(const CRect&) const override { return m_rcDropDown.Width() + 1; }
    void Ask(const CString& text) override;
    void TextMode(bool hasText) override;
    void SearchActive(bool active) override;

private:
    HWND m_hNotifyWnd = nullptr;
    CManualModeButton m_btnSearch;
    CButtonEx m_btnEnter;
    CFindLMDropDownPanel m_dropDown;
    CRect m_rcDropDown;
};

} // namespace gsm
