// The search box of the group-mail window: a prompt edit in a rounded frame with a
// search/clear button and an Enter button, and a drop-down under it that lists matches. The
// panel does not search by itself: 100 ms after the user stops typing it asks its host with
// WM_FINDPANEL_SEARCH, and the host hands the matches back with ShowResults. The list reports
// the user's choice straight to the host.
#pragma once

#include "ButtonBase.h"
#include "DisplyGroupMailFindListBox.h"
#include "ModeButton.h"
#include "PromptEdit.h"

#include "mfc/afx.h"

#include <vector>

namespace gsm {

// Sent: wParam the search text (valid during the call), lParam the panel's control id.
constexpr UINT WM_FINDPANEL_SEARCH = 0x1105;
constexpr UINT WM_POPUP_CLOSE = 0x916;
constexpr UINT IDC_FINDPANEL_EDIT = 1121;
constexpr UINT IDC_FINDPANEL_SEARCH = 1122;
constexpr UINT IDC_FINDPANEL_ENTER = 1124;
constexpr UINT IDC_FINDPANEL_LIST = 1160;
constexpr UINT IDB_FINDPANEL_ENTER = 201;
constexpr UINT kFindPanelTimer = 1;

class CFindLMDropDownPanel : public CWnd {
public:
    CFindLMDropDownPanel();
    ~CFindLMDropDownPanel() override;

    void ShowDropDown(int x, int y, int width);
    void HideIfMouseOutside();
    CDisplyGroupMailFindListBox& List() { return m_list; }
    void ResetContentEx() { m_list.ResetContentEx(); }
    void NextItem() { m_list.NextItem(); }
    void PreItem() { m_list.PreItem(); }
    void EnterKeySendMsg() { m_list.EnterKeySendMsg(); }
    void SetNotifyWnd(HWND hwnd, int value) { m_list.SetNotifyWnd(hwnd, value); }
    BOOL PreTranslateMessage(MSG* msg) override;

protected:
    int OnCreate(LPCREATESTRUCT cs);
    void OnSize(UINT type, int cx, int cy);
    void OnPaint();
    void OnMouseMove(UINT flags, CPoint point);
    LRESULT OnMouseLeave(WPARAM, LPARAM);
    void OnKillFocus(CWnd* newWnd);
    void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    COLORREF m_crBkgnd = RGB(255, 255, 255);
    CDisplyGroupMailFindListBox m_list;
    TRACKMOUSEEVENT* m_pTrack = nullptr;
};

class CFindLMPanel : public CWnd {
public:
    CFindLMPanel();
    ~CFindLMPanel() override;

    BOOL Create(LPCWSTR cls, LPCWSTR title, DWORD style, const RECT& rect, CWnd* host, UINT id);
    void SetPromptText(const CString& text);
    void SetNotifyWnd(HWND hwnd, int value);
    // The list takes the rows over.
    void ShowResults(const std::vector<tagGroupMailFindLBItemData*>& rows);
    void SetDropDownRect(const CRect& rect) { m_rcDropDown = rect; }

    int SearchMode() const { return m_nSearchMode; }
    CPromptEdit& Edit() { return m_edit; }
    CFindLMDropDownPanel& DropDown() { return m_dropDown; }
    CButtonEx& EnterButton() { return m_btnEnter; }
    CManualModeButton& SearchButton() { return m_btnSearch; }
    BOOL PreTranslateMessage(MSG* msg) override;

protected:
    int OnCreate(LPCREATESTRUCT cs);
    void OnSize(UINT type, int cx, int cy);
    void OnPaint();
    BOOL OnEraseBkgnd(CDC* dc);
    void OnTimer(UINT_PTR id);
    void OnDestroy();
    void OnEditUpdate();
    void OnSearchClicked();
    void OnEnterClicked();
    LRESULT OnEditNotify(WPARAM wParam, LPARAM lParam);
    LRESULT OnPopupClose(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    // The edit's text without spaces; empty also when it equals the prompt.
    CString SearchText() const;
    void Idle();

    HWND m_hNotifyWnd = nullptr;
    COLORREF m_crBkgnd = RGB(232, 247, 254);
    COLORREF m_crBorder = RGB(224, 229, 233);
    CPromptEdit m_edit;
    CManualModeButton m_btnSearch;
    CButtonEx m_btnEnter;
    CFindLMDropDownPanel m_dropDown;
    CRect m_rcDropDown;
    int m_bCopyBkgnd = 1;
    int m_bBkgndCaptured = 0;
    CBitmap m_bkgnd;  // the captured pixels
    int m_nSearchMode = 0;
    CString m_strPrompt = L"搜索联系人";
};

} // namespace gsm
