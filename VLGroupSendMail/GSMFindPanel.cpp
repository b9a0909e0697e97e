#include "GSMFindPanel.h"

#include "SkinResourceManager.h"

#include <algorithm>

namespace gsm {

namespace {

CContactSearchBar::Options GroupMailBar()
{
    CContactSearchBar::Options options;
    options.dropLeft = -5;
    options.snapshot = true;
    return options;
}

} // namespace

// ---- The drop-down -----------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CFindLMDropDownPanel, CContactSearchDropDown)
    ON_WM_MOUSEMOVE()
    ON_MESSAGE(WM_MOUSELEAVE, OnMouseLeave)
    ON_WM_DESTROY()
END_MESSAGE_MAP()

// The pointer may rest on the bar's lower edge, just above the drop-down, without closing it.
CFindLMDropDownPanel::CFindLMDropDownPanel() : CContactSearchDropDownOf(IDC_FINDPANEL_LIST)
{
    m_nKeepAbove = 5;
}

CFindLMDropDownPanel::~CFindLMDropDownPanel()
{
    delete m_pTrack;
}

// The pointer leaving the drop-down closes it, as does its focus going elsewhere.
void CFindLMDropDownPanel::OnMouseMove(UINT flags, CPoint point)
{
    if (!m_pTrack) {
        m_pTrack = new TRACKMOUSEEVENT();
        m_pTrack->cbSize = sizeof(TRACKMOUSEEVENT);
        m_pTrack->dwFlags = TME_LEAVE;
        m_pTrack->hwndTrack = m_hWnd;
        ::TrackMouseEvent(m_pTrack);
    }
    CWnd::OnMouseMove(flags, point);
}

LRESULT CFindLMDropDownPanel::OnMouseLeave(WPARAM, LPARAM)
{
    delete m_pTrack;
    m_pTrack = nullptr;
    HideIfMouseOutside();
    return 0;
}

void CFindLMDropDownPanel::OnDestroy()
{
    delete m_pTrack;
    m_pTrack = nullptr;
    CWnd::OnDestroy();
}

// ---- The panel ---------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CFindLMPanel, CContactSearchBar)
    ON_WM_DESTROY()
    ON_BN_CLICKED(IDC_FINDPANEL_SEARCH, OnSearchClicked)
    ON_BN_CLICKED(IDC_FINDPANEL_ENTER, OnEnterClicked)
END_MESSAGE_MAP()

CFindLMPanel::CFindLMPanel() : CContactSearchBar(GroupMailBar()) {}

CFindLMPanel::~CFindLMPanel()
{
    if (m_hWnd)
        DestroyWindow();
}

BOOL CFindLMPanel::Create(LPCWSTR cls, LPCWSTR title, DWORD style, const RECT& rect, CWnd* host, UINT id)
{
    return CWnd::Create(cls, title, style, rect, host, id);
}

void CFindLMPanel::CreateParts()
{
    m_btnSearch.Create(L"", WS_CHILD | WS_VISIBLE, CRect(0, 0, 0, 0), this, IDC_FINDPANEL_SEARCH);
    m_btnSearch.EnableDrawStretchBkgnd(0);
    m_btnSearch.SetToolTipText(L"搜索");
    m_btnSearch.EnableDrawText(0);
    m_btnSearch.EnableToolTipEx(1);
    CSkinResourceManager::SkinControl(eSRT_SearchButton, &m_btnSearch);
    m_btnEnter.Create(L"", WS_CHILD | WS_VISIBLE, CRect(0, 0, 0, 0), this, IDC_FINDPANEL_ENTER);
    m_btnEnter.EnableDrawStretchBkgnd(0);
    m_btnEnter.SetToolTipText(L"回车");
    m_btnEnter.EnableDrawText(0);
    m_btnEnter.EnableToolTipEx(1);
    m_btnEnter.SetBkgndImage(IDB_FINDPANEL_ENTER, 3, 1);
    GetWindowRect(&m_rcDropDown);
}

void CFindLMPanel::SetNotifyWnd(HWND hwnd, int value)
{
    m_hNotifyWnd = hwnd;
    m_dropDown.SetNotifyWnd(hwnd, value);
}

void CFindLMPanel::Layout(const CRect& r)
{
    const int height = r.Height();
    int e = 0;
    if (HasText()) {
        e = r.right - 34;
        if (m_btnEnter.m_hWnd)
            m_btnEnter.MoveWindow(e, r.top + (height - 21) / 2, 30, 20);
    } else {
        e = r.right - 3;
        if (m_btnEnter.m_hWnd)
            m_btnEnter.MoveWindow(0, 0, 0, 0);
    }
    if (m_btnSearch.m_hWnd)
        m_btnSearch.MoveWindow(e - 22, r.top + (height - 21) / 2, 21, 21);
    if (m_edit.m_hWnd)
        m_edit.MoveWindow(r.left + 4, r.top + 4, std::max(0, e - r.left - 27), std::max(0, height - 8));
}

void CFindLMPanel::TextMode(bool hasText)
{
    m_btnSearch.SetToolTipText(hasText ? L"删除" : L"搜索");
    PostMessage(WM_SIZE, SIZE_RESTORED, 0);
}

void CFindLMPanel::SearchActive(bool active)
{
    m_btnSearch.SetMaunalMode(active ? eManualMode1 : eManualMode0);
}

void CFindLMPanel::Ask(const CString& text)
{
    if (m_hNotifyWnd)
        ::SendMessage(m_hNotifyWnd, WM_FINDPANEL_SEARCH, reinterpret_cast<WPARAM>(LPCWSTR(text)),
                      LPARAM(GetDlgCtrlID()));
}

void CFindLMPanel::ShowResults(const std::vector<tagGroupMailFindLBItemData*>& rows)
{
    SearchActive(true);
    m_dropDown.ResetContentEx();
    for (tagGroupMailFindLBItemData* row : rows)
        m_dropDown.List().AppendItem(row);
    ShowFound(m_dropDown.RowCount());
}

void CFindLMPanel::OnSearchClicked()
{
    if (CurrentSearchText().empty())
        HideDropDown();
    else
        ClearText();
}

void CFindLMPanel::OnEnterClicked()
{
    m_dropDown.EnterRow();
}

void CFindLMPanel::OnDestroy()
{
    m_dropDown.ResetContentEx();
    CWnd::OnDestroy();
}

} // namespace gsm
