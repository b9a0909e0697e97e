/*
 * Runs a search box and the popup list below it. A text change restarts a short timer, the timer
 * sends the text to the notify window, and ShowResults fills and places the list with what comes
 * back. The keyboard focus can stay in the edit, since the panel passes Up, Down and Enter on to
 * the visible list. m_nSearchMode chooses between the layouts with and without the Enter button,
 * and a posted WM_SIZE applies it. The prompt text counts as an empty box throughout.
 */
#include "GSMFindPanel.h"

#include "EditEx.h"
#include "MenuBase.h"
#include "SkinResourceManager.h"

#include "mfc/memdc.h"

namespace gsm {

namespace {

// Works on its own copy, so the caller's string keeps its spaces. "a b" becomes "ab"; tabs and
// other white space stay.
CString WithoutSpaces(CString text)
{
    text.Remove(L' ');
    return text;
}

} // namespace

// ---- The drop-down -----------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CFindLMDropDownPanel, CWnd)
    ON_WM_CREATE()
    ON_WM_SIZE()
    ON_WM_PAINT()
    ON_WM_MOUSEMOVE()
    ON_MESSAGE(WM_MOUSELEAVE, OnMouseLeave)
    ON_WM_KILLFOCUS()
    ON_WM_DESTROY()
END_MESSAGE_MAP()

CFindLMDropDownPanel::CFindLMDropDownPanel()
{
    const CString cls = AfxRegisterWndClass(CS_DBLCLKS, ::LoadCursorW(nullptr, IDC_ARROW),
                                            reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1));
    // The popup is created without WS_VISIBLE and stays hidden until ShowDropDown. OnCreate runs
    // inside this call, so the list exists when the constructor returns.
    CreateEx(WS_EX_TOOLWINDOW, cls, L"", WS_POPUP, 0, 0, 300, 300, nullptr, nullptr);
}

CFindLMDropDownPanel::~CFindLMDropDownPanel()
{
    delete m_pTrack;
    if (m_hWnd)
        DestroyWindow();
}

int CFindLMDropDownPanel::OnCreate(LPCREATESTRUCT cs)
{
    if (CWnd::OnCreate(cs) == -1)
        return -1;
    m_list.Create(WS_CHILD | WS_VISIBLE | WS_VSCROLL | LBS_NOTIFY | LBS_SORT | LBS_OWNERDRAWVARIABLE | LBS_HASSTRINGS |
                      LBS_NOINTEGRALHEIGHT,
                  CRect(0, 0, 0, 0), this, IDC_FINDPANEL_LIST);
    m_list.ModifyStyleEx(0, WS_EX_NOPARENTNOTIFY);
    CSkinResourceManager::SkinControl(eSRT_SearchLMResultListBox, &m_list);
    return 0;
}

void CFindLMDropDownPanel::OnSize(UINT type, int cx, int cy)
{
    CWnd::OnSize(type, cx, cy);
    CRgn round;
    round.CreateRoundRectRgn(0, 0, cx + 1, cy + 1, 5, 5);
    // Once SetWindowRgn has taken the region the system owns it. Detach keeps the destructor of
    // round from deleting it.
    SetWindowRgn(static_cast<HRGN>(round.Detach()), TRUE);
    // The list leaves a border of 5 pixels on each side: a client area of 300 by 75 gives it 290
    // by 65. Sizes below 10 are held at 0 instead of turning negative.
    if (m_list.m_hWnd)
        m_list.MoveWindow(5, 5, std::max(0, cx - 10), std::max(0, cy - 10));
}

void CFindLMDropDownPanel::OnPaint()
{
    CPaintDC dc(this);
    CRect r;
    GetClientRect(&r);
    CMemDC mem(&dc, r);
    mem.FillSolidRect(r, m_crBkgnd);
    CRgn round;
    round.CreateRoundRectRgn(0, 0, r.Width(), r.Height(), 5, 5);
    CBrush frame(RGB(113, 177, 213));
    mem.FrameRgn(&round, &frame, 1, 1);
}

BOOL CFindLMDropDownPanel::PreTranslateMessage(MSG* msg)
{
    if ((msg->message == WM_KEYDOWN || msg->message == WM_KEYUP) &&
        (msg->wParam == VK_ESCAPE || msg->wParam == VK_CANCEL))
        return TRUE;
    return CWnd::PreTranslateMessage(msg);
}

void CFindLMDropDownPanel::ShowDropDown(int x, int y, int width)
{
    const int n = m_list.m_hWnd ? m_list.GetCount() : 0;
    // Three rows give 100 pixels; from 13 rows on the height is a fixed 200 and the list scrolls.
    // SWP_NOACTIVATE in the next call leaves the focus in the edit, so typing can go on while the
    // list is open.
    const int height = n > 12 ? 200 : 25 * n + 25;
    ::SetWindowPos(m_hWnd, HWND_TOPMOST, x, y, width, height, SWP_SHOWWINDOW | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    Invalidate(FALSE);
}

void CFindLMDropDownPanel::HideIfMouseOutside()
{
    if (!m_hWnd || !IsWindowVisible())
        return;
    CRect r;
    GetWindowRect(&r);
    // A strip of 5 pixels above the window counts as inside, so the list stays while the mouse
    // crosses from the search box. With the top at 200, a cursor at 196 keeps it open.
    r.top -= 5;
    CPoint cursor;
    ::GetCursorPos(&cursor);
    if (!r.PtInRect(cursor))
        ShowWindow(SW_HIDE);
}

void CFindLMDropDownPanel::OnMouseMove(UINT flags, CPoint point)
{
    // m_pTrack doubles as the flag that a leave message has been asked for. Windows ends the
    // tracking with each WM_MOUSELEAVE, so OnMouseLeave clears the pointer and the next move asks
    // again.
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
    // The leave message also comes when the mouse goes from the border onto the child list. The
    // check of the real cursor position keeps the popup open in that case.
    HideIfMouseOutside();
    return 0;
}

void CFindLMDropDownPanel::OnKillFocus(CWnd* newWnd)
{
    CWnd::OnKillFocus(newWnd);
    if (!CMenuBase::s_m_bMenuEnable)
        HideIfMouseOutside();
}

void CFindLMDropDownPanel::OnDestroy()
{
    delete m_pTrack;
    m_pTrack = nullptr;
    CWnd::OnDestroy();
}

// ---- The panel ---------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CFindLMPanel, CWnd)
    ON_WM_CREATE()
    ON_WM_SIZE()
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_TIMER()
    ON_WM_DESTROY()
    ON_EN_UPDATE(IDC_FINDPANEL_EDIT, OnEditUpdate)
    ON_BN_CLICKED(IDC_FINDPANEL_SEARCH, OnSearchClicked)
    ON_BN_CLICKED(IDC_FINDPANEL_ENTER, OnEnterClicked)
    ON_MESSAGE(WM_EDIT_NOTIFY, OnEditNotify)
    ON_MESSAGE(WM_POPUP_CLOSE, OnPopupClose)
END_MESSAGE_MAP()

CFindLMPanel::CFindLMPanel() = default;

// Destroying the window here, while the object is still a CFindLMPanel, lets its message map route
// WM_DESTROY to OnDestroy, which needs the drop-down member alive.
CFindLMPanel::~CFindLMPanel()
{
    if (m_hWnd)
        DestroyWindow();
}

BOOL CFindLMPanel::Create(LPCWSTR cls, LPCWSTR title, DWORD style, const RECT& rect, CWnd* host, UINT id)
{
    return CWnd::Create(cls, title, style, rect, host, id);
}

int CFindLMPanel::OnCreate(LPCREATESTRUCT cs)
{
    if (CWnd::OnCreate(cs) == -1)
        return -1;
    m_crBkgnd = RGB(255, 255, 255);
    m_edit.Create(WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL | ES_MULTILINE, CRect(0, 0, 0, 0), this,
                  IDC_FINDPANEL_EDIT);
    m_edit.SetPromptText(m_strPrompt);
    m_edit.SetPromptColor(RGB(128, 128, 128));
    m_edit.EnableLBDNotify(TRUE);
    m_edit.SetNotifyWnd(m_hWnd);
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
    // Until SetDropDownRect replaces it, the panel's own size at creation serves here; ShowResults
    // takes just the width from it.
    GetWindowRect(&m_rcDropDown);
    return 0;
}

// Has an effect only after the window was created. The stored copy is what SearchText and
// OnSearchClicked compare against to tell the prompt from typed text, so it must match what the
// edit shows.
void CFindLMPanel::SetPromptText(const CString& text)
{
    if (text.IsEmpty() || !m_hWnd)
        return;
    m_edit.SetPromptText(text);
    m_strPrompt = text;
}

void CFindLMPanel::SetNotifyWnd(HWND hwnd, int value)
{
    m_hNotifyWnd = hwnd;
    m_dropDown.SetNotifyWnd(hwnd, value);
}

void CFindLMPanel::OnSize(UINT type, int cx, int cy)
{
    CWnd::OnSize(type, cx, cy);
    CRgn round;
    round.CreateRoundRectRgn(0, 0, cx + 1, cy + 1, 2, 2);
    SetWindowRgn(static_cast<HRGN>(round.Detach()), TRUE);
    // The layout reads the client area itself, because the WM_SIZE that the panel posts to itself
    // carries 0 for both sizes.
    CRect r;
    GetClientRect(&r);
    const int height = r.Height();
    int e = 0;
    // For a client area of 200 by 29 in mode 1, e is 166: Enter starts at 166, the search button
    // at 144, and the edit runs from 4 to 143. In the other mode e is 197, Enter shrinks to
    // nothing, and the edit gains 31 pixels.
    if (m_nSearchMode == 1) {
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

// With m_bCopyBkgnd set, what the DC holds at this moment is copied into m_bkgnd, and OnPaint
// later puts it under the rounded frame. Returning TRUE tells Windows that the erasing is done.
BOOL CFindLMPanel::OnEraseBkgnd(CDC* dc)
{
    if (!m_bCopyBkgnd)
        return TRUE;
    CRect r;
    GetClientRect(&r);
    m_bkgnd.DeleteObject();
    m_bkgnd.CreateCompatibleBitmap(dc, std::max(1, r.Width()), std::max(1, r.Height()));
    CDC mem;
    mem.CreateCompatibleDC(dc);
    CBitmap* old = mem.SelectObject(&m_bkgnd);
    mem.BitBlt(0, 0, r.Width(), r.Height(), dc, 0, 0, SRCCOPY);
    mem.SelectObject(old);
    m_bBkgndCaptured = 1;
    // The captured picture now fills the corners, so the rounded window region gives way to the
    // full rectangle. FALSE avoids asking for a repaint in the middle of erasing.
    SetWindowRgn(::CreateRectRgn(0, 0, r.Width(), r.Height()), FALSE);
    return TRUE;
}

void CFindLMPanel::OnPaint()
{
    CPaintDC dc(this);
    CRect r;
    GetClientRect(&r);
    CMemDC mem(&dc, r);
    if (m_bBkgndCaptured) {
        CDC captured;
        captured.CreateCompatibleDC(&dc);
        CBitmap* oldCaptured = captured.SelectObject(&m_bkgnd);
        mem.BitBlt(0, 0, r.Width(), r.Height(), &captured, 0, 0, SRCCOPY);
        captured.SelectObject(oldCaptured);
    } else
        mem.FillSolidRect(r, m_crBkgnd);
    CRgn outer;
    outer.CreateRoundRectRgn(r.left, r.top, r.right, r.bottom, 2, 2);
    CBrush frame(RGB(29, 159, 219));
    mem.FrameRgn(&outer, &frame, 1, 1);
    CPen pen(PS_SOLID, 1, m_crBorder);
    CBrush fill(m_crBkgnd);
    CPen* oldPen = mem.SelectObject(&pen);
    CBrush* oldBrush = mem.SelectObject(&fill);
    mem.RoundRect(r.left + 2, r.top + 2, r.right - 2, r.bottom - 2, 2, 2);
    mem.SelectObject(oldPen);
    mem.SelectObject(oldBrush);
}

// Returns the text without spaces, or an empty string when the box is blank or shows the prompt.
// Callers use the empty result as the sign that there is nothing to search for.
CString CFindLMPanel::SearchText() const
{
    CString text;
    const_cast<CPromptEdit&>(m_edit).GetWindowTextW(text);
    text = WithoutSpaces(text);
    if (text.IsEmpty() || text.CompareNoCase(m_strPrompt) == 0)
        return {};
    return text;
}

void CFindLMPanel::Idle()
{
    m_nSearchMode = 0;
    m_btnSearch.SetToolTipText(L"搜索");
    // Posted, not called, so the new layout is made after the current message; OnSize then reads
    // m_nSearchMode.
    PostMessage(WM_SIZE, SIZE_RESTORED, 0);
    if (m_dropDown.m_hWnd)
        m_dropDown.ShowWindow(SW_HIDE);
    m_btnSearch.SetMaunalMode(eManualMode0);
}

void CFindLMPanel::OnEditUpdate()
{
    if (!IsWindowVisible() || !m_dropDown.m_hWnd) {
        Idle();
        return;
    }
    if (!SearchText().IsEmpty()) {
        m_btnSearch.SetToolTipText(L"删除");
        m_nSearchMode = 1;
        PostMessage(WM_SIZE, SIZE_RESTORED, 0);
        // Setting a timer with the same ID restarts it. Five letters typed 50 ms apart lead to one
        // search, 100 ms after the last.
        SetTimer(kFindPanelTimer, 100, nullptr);
    } else {
        KillTimer(kFindPanelTimer);
        Idle();
    }
}

void CFindLMPanel::OnTimer(UINT_PTR id)
{
    if (id != kFindPanelTimer) {
        CWnd::OnTimer(id);
        return;
    }
    // Stopped before the search goes out, which makes the timer fire once per text change. The
    // text is read afresh, since it may have changed after the timer was set, and the local copy
    // stays valid while SendMessage runs.
    KillTimer(kFindPanelTimer);
    const CString text = SearchText();
    if (!text.IsEmpty()) {
        m_btnSearch.SetMaunalMode(eManualMode1);
        if (m_hNotifyWnd)
            ::SendMessage(m_hNotifyWnd, WM_FINDPANEL_SEARCH, reinterpret_cast<WPARAM>(LPCWSTR(text)),
                          LPARAM(GetDlgCtrlID()));
    } else {
        if (m_dropDown.m_hWnd)
            m_dropDown.ShowWindow(SW_HIDE);
        m_btnSearch.SetMaunalMode(eManualMode0);
    }
}

void CFindLMPanel::ShowResults(const std::vector<tagGroupMailFindLBItemData*>& rows)
{
    m_btnSearch.SetMaunalMode(eManualMode1);
    // The old rows go first. The count, and with it the height that ShowDropDown works out, is
    // right only after the new rows are in, and an empty result hides the list.
    m_dropDown.ResetContentEx();
    for (tagGroupMailFindLBItemData* row : rows)
        m_dropDown.List().AppendItem(row);
    const int n = m_dropDown.List().GetCount();
    if (n > 0) {
        CRect r;
        GetWindowRect(&r);
        m_dropDown.ShowDropDown(r.left - 5, r.bottom, m_rcDropDown.Width() + 1);
        m_dropDown.NextItem();
    } else {
        m_dropDown.ShowWindow(SW_HIDE);
    }
}

void CFindLMPanel::OnSearchClicked()
{
    CString text;
    m_edit.GetWindowTextW(text);
    // Tests the raw text, unlike SearchText: a box holding nothing but spaces counts as filled
    // here and gets cleared.
    if (text.IsEmpty() || text.CompareNoCase(m_strPrompt) == 0) {
        m_dropDown.ShowWindow(SW_HIDE);
        return;
    }
    m_btnSearch.SetToolTipText(L"搜索");
    m_nSearchMode = 0;
    PostMessage(WM_SIZE, SIZE_RESTORED, 0);
    m_dropDown.ShowWindow(SW_HIDE);
    m_edit.Reset();
    m_btnSearch.SetMaunalMode(eManualMode0);
}

void CFindLMPanel::OnEnterClicked()
{
    m_dropDown.EnterKeySendMsg();
}

BOOL CFindLMPanel::PreTranslateMessage(MSG* msg)
{
    // MFC offers a child's key messages to its parents too, so keys typed in the edit pass through
    // here. While the list is visible the arrows and Enter act on it; otherwise they go on to the
    // edit.
    if (msg->message == WM_KEYDOWN && m_dropDown.m_hWnd && m_dropDown.IsWindowVisible()) {
        if (msg->wParam == VK_DOWN) {
            m_dropDown.NextItem();
            return TRUE;
        }
        if (msg->wParam == VK_UP) {
            m_dropDown.PreItem();
            return TRUE;
        }
        if (msg->wParam == VK_RETURN) {
            m_dropDown.EnterKeySendMsg();
            return TRUE;
        }
    }
    // Swallowed whether or not the list is open, since a dialog around the panel would take Esc as
    // Cancel.
    if ((msg->message == WM_KEYDOWN || msg->message == WM_KEYUP) &&
        (msg->wParam == VK_ESCAPE || msg->wParam == VK_CANCEL))
        return TRUE;
    return CWnd::PreTranslateMessage(msg);
}

LRESULT CFindLMPanel::OnEditNotify(WPARAM wParam, LPARAM)
{
    if (wParam != WM_LBUTTONDOWN)
        return 0;
    // A click into the edit brings a hidden list back by running the same timed search again,
    // provided there is text to search for.
    if (!IsWindowVisible() || !m_dropDown.m_hWnd || m_dropDown.IsWindowVisible() || SearchText().IsEmpty())
        return 0;
    CRect r;
    m_edit.GetWindowRect(&r);
    CPoint cursor;
    ::GetCursorPos(&cursor);
    if (r.PtInRect(cursor))
        SetTimer(kFindPanelTimer, 100, nullptr);
    return 0;
}

LRESULT CFindLMPanel::OnPopupClose(WPARAM, LPARAM)
{
    m_dropDown.HideIfMouseOutside();
    return 0;
}

void CFindLMPanel::OnDestroy()
{
    // The list is emptied while its window still exists, before the base class goes on with the
    // destruction.
    m_dropDown.ResetContentEx();
    CWnd::OnDestroy();
}

} // namespace gsm
