/*
 * Two pieces for choosing a value in a list cell, both reporting to another window through
 * synchronous, argument-free messages. The combo turns its choice callbacks and a real loss of
 * focus into "complete" or "cancel" for the list. The list window pairs a list box with a separate
 * scroll bar, so keys, scroll messages and the first layout each have to bring the two into step
 * by hand. It must be created before ShowList is called; the first ShowList sizes everything and
 * starts the timer that lets the selection follow the mouse.
 */
#include "XCombo.h"

#include "DropWnd.h"
#include "SkinResourceManager.h"

#include <algorithm>

// --- the in-cell combo ---------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CXCombo, CAdvComboBox)

BEGIN_MESSAGE_MAP(CXCombo, CAdvComboBox)
    ON_WM_KILLFOCUS()
END_MESSAGE_MAP()

CXCombo::CXCombo(CWnd* listCtrl)
    : CAdvComboBox(listCtrl), m_hListCtrl(listCtrl ? listCtrl->GetSafeHwnd() : nullptr)
{
}

CXCombo::~CXCombo() = default;

void CXCombo::Report(UINT message)
{
    if (m_hListCtrl)
        ::SendMessageW(m_hListCtrl, message, 0, 0);
}

void CXCombo::OnCancelChoice()
{
    Report(WM_XCOMBOLIST_VK_ESCAPE);
}

void CXCombo::OnCompleteChoice()
{
    Report(WM_XCOMBOLIST_COMPLETE);
}

// Focus moving into the combo's own drop-down is still part of choosing, so that case stays
// silent. Focus going anywhere else, or to no window at all, ends the choice as complete, not as
// cancelled.
void CXCombo::OnKillFocus(CWnd* newWnd)
{
    CAdvComboBox::OnKillFocus(newWnd);
    CDropWnd* drop = GetDropWnd();
    const HWND gaining = newWnd ? newWnd->GetSafeHwnd() : nullptr;
    if (!drop || gaining != drop->GetSafeHwnd())
        Report(WM_XCOMBOLIST_COMPLETE);
}

// --- the list window -----------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CXComboList, CWnd)

BEGIN_MESSAGE_MAP(CXComboList, CWnd)
    ON_WM_CREATE()
    ON_WM_LBUTTONDOWN()
    ON_WM_KILLFOCUS()
    ON_MESSAGE(WM_VSCROLL, OnVScroll)
    ON_WM_TIMER()
    ON_WM_DESTROY()
END_MESSAGE_MAP()

CXComboList::CXComboList(CWnd* owner) : m_hOwner(owner ? owner->GetSafeHwnd() : nullptr) {}

CXComboList::~CXComboList() = default;

void CXComboList::Tell(UINT message)
{
    if (m_hOwner)
        ::SendMessageW(m_hOwner, message, 0, 0);
}

CScrollBar* CXComboList::GetListScrollBar(int)
{
    return &m_wndSBVert;
}

int CXComboList::OnCreate(LPCREATESTRUCT cs)
{
    if (CWnd::OnCreate(cs) == -1)
        return -1;
    // Both children start with empty rectangles because the row height is only measured in
    // ShowList, which then gives them their places.
    m_ListBox.Create(WS_CHILD | WS_VISIBLE | LBS_NOINTEGRALHEIGHT, CRect(0, 0, 0, 0), this, 0);
    m_wndSBVert.Create(WS_CHILD | WS_VISIBLE | SBS_VERT, CRect(0, 0, 0, 0), this, 0);
    if (CWnd* parent = GetParent())
        if (CFont* font = parent->GetFont()) {
            m_ListBox.SetFont(font, FALSE);
            m_wndSBVert.SetFont(font, FALSE);
        }
    return 0;
}

// Returns 0 while the list box does not exist, otherwise 1. Every call moves the focus to the list
// box, but the layout, the scroll range and the timer are set up on the first call only, so a
// later change in the number of items does not reach the scroll bar from here.
int CXComboList::ShowList(int scrollBarWidth)
{
    if (!m_ListBox.GetSafeHwnd())
        return 0;
    m_ListBox.SetFocus();
    if (!m_bFirstShow)
        return 1;
    m_bFirstShow = FALSE;
    // The lower bound of 1 keeps the divisions below valid when the list box answers with an error
    // or a zero height.
    const int h = std::max(1, m_ListBox.GetItemHeight(0));
    CRect client;
    GetClientRect(&client);
    CRect list = client;
    list.left += 1;
    list.top += 1;
    list.right -= scrollBarWidth;
    CRect window;
    GetWindowRect(&window);
    // Rounds down to whole rows, so that no row is cut off: a window 100 high with rows of 16
    // gives 100 / 16 = 6 rows, a list 96 high, and below a window of 96 + 4 = 100.
    list.bottom = list.top + window.Height() / h * h;
    const int visible = list.Height() / h;

    SetWindowPos(nullptr, 0, 0, window.Width(), list.Height() + 4, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    m_ListBox.MoveWindow(&list);
    m_ListBox.BringWindowToTop();
    m_wndSBVert.MoveWindow(list.right, list.top, scrollBarWidth, list.Height());

    SCROLLINFO si{};
    si.cbSize = sizeof(si);
    si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    const int count = m_ListBox.GetCount();
    si.nMin = 0;
    // GetCount gives a negative value on error; the range then falls back to 0..1.
    si.nMax = count < 0 ? 1 : count;
    si.nPage = UINT(visible);
    si.nPos = std::max(0, m_ListBox.GetCurSel());
    m_wndSBVert.SetScrollInfo(&si);
    // Scrolls so that one row above the selected one stays in view, or to the top when the first
    // row is selected.
    m_ListBox.SetTopIndex(std::max(0, si.nPos - 1));
    m_wndSBVert.SetScrollPos(si.nPos);
    SetTimer(kHoverTimer, 80, nullptr);
    return 1;
}

// Looks at keys before the list box gets them and predicts the row they lead to, so the scroll bar
// can follow. Apart from reporting, it swallows nothing: the message goes on to the base class,
// and the list box still moves its own selection.
BOOL CXComboList::PreTranslateMessage(MSG* msg)
{
    if (msg->message == WM_KEYDOWN && m_wndSBVert.GetSafeHwnd()) {
        SCROLLINFO si{};
        si.cbSize = sizeof(si);
        si.fMask = SIF_ALL;
        ::GetScrollInfo(m_wndSBVert.GetSafeHwnd(), SB_CTL, &si);
        const int sel = std::max(0, m_ListBox.GetCurSel());
        int pos = 0;
        bool found = true;
        const UINT key = UINT(msg->wParam);
        switch (key) {
        case VK_RETURN:
            Tell(WM_XCOMBOLIST_VK_RETURN);
            found = false;
            break;
        case VK_ESCAPE:
            Tell(WM_XCOMBOLIST_VK_ESCAPE);
            found = false;
            break;
        // A page step keeps one row in common: with 6 visible rows and row 10 selected, Page Up
        // aims at 5 and Page Down at 15.
        case VK_PRIOR: pos = sel - int(si.nPage) + 1; break;
        case VK_NEXT: pos = sel + int(si.nPage) - 1; break;
        case VK_END: pos = si.nMax; break;
        case VK_HOME: pos = 0; break;
        case VK_UP: pos = sel - 1; break;
        case VK_DOWN: pos = sel + 1; break;
        default:
            found = false;
            if (key >= 'A' && key <= 'Z') {
                const wchar_t letter[2] = {wchar_t(key), 0};
                // The search starts behind the selected row and wraps around, so pressing the same
                // letter again walks through the rows that begin with it.
                const int match = m_ListBox.FindString(sel, letter);
                if (match >= 0) {
                    pos = match;
                    found = true;
                }
            }
            break;
        }
        if (found) {
            // The owner hears of the key before the scroll bar moves and before the list box has
            // handled it, so the selection it can read at this point is still the old one.
            Tell(WM_XCOMBOLIST_KEYDOWN);
            pos = std::clamp(pos, 0, std::max(0, si.nMax));
            m_wndSBVert.SetScrollPos(pos);
        }
    } else if (msg->message == WM_LBUTTONUP) {
        Tell(WM_XCOMBOLIST_LBUTTONUP);
    }
    return CWnd::PreTranslateMessage(msg);
}

void CXComboList::OnLButtonDown(UINT flags, CPoint point)
{
    // A press on the window's own area, outside its children, is reported with the same message as
    // a button release.
    Tell(WM_XCOMBOLIST_LBUTTONUP);
    CWnd::OnLButtonDown(flags, point);
}

void CXComboList::OnKillFocus(CWnd* newWnd)
{
    CWnd::OnKillFocus(newWnd);
    // The first two losses of focus are tolerated and the third cancels. The count is never reset,
    // so it runs over the whole life of the window.
    if (++m_nKillFocusCount >= 3)
        Tell(WM_XCOMBOLIST_VK_ESCAPE);
}

// A scroll bar control does not move its own thumb. The request therefore goes to the list box
// first and is then worked out again here for the bar, limited to 0..nMax.
LRESULT CXComboList::OnVScroll(WPARAM wParam, LPARAM lParam)
{
    if (!GetSafeHwnd())
        return 0;
    if (m_ListBox.GetSafeHwnd())
        m_ListBox.SendMessage(WM_VSCROLL, wParam, lParam);
    SCROLLINFO si{};
    si.cbSize = sizeof(si);
    si.fMask = SIF_ALL;
    ::GetScrollInfo(m_wndSBVert.GetSafeHwnd(), SB_CTL, &si);
    int pos = si.nPos;
    switch (LOWORD(wParam)) {
    case SB_LINEUP: pos -= 1; break;
    case SB_LINEDOWN: pos += 1; break;
    case SB_PAGEUP: pos -= int(si.nPage); break;
    case SB_PAGEDOWN: pos += int(si.nPage); break;
    case SB_TOP: pos = 0; break;
    case SB_BOTTOM: pos = si.nMax; break;
    case SB_THUMBPOSITION:
    // The thumb position travels in the upper 16 bits of wParam.
    case SB_THUMBTRACK: pos = int(short(HIWORD(wParam))); break;
    default: break;
    }
    m_wndSBVert.SetScrollPos(std::clamp(pos, 0, std::max(0, si.nMax)));
    return 0;
}

// Polls the cursor instead of waiting for mouse messages, which go to the list box and not to this
// window.
void CXComboList::OnTimer(UINT_PTR id)
{
    if (id != kHoverTimer || !m_ListBox.GetSafeHwnd()) {
        CWnd::OnTimer(id);
        return;
    }
    CPoint p;
    ::GetCursorPos(&p);
    m_ListBox.ScreenToClient(&p);
    BOOL outside = TRUE;
    const UINT hit = m_ListBox.ItemFromPoint(p, outside);
    CRect c;
    m_ListBox.GetClientRect(&c);
    const int i = int(LOWORD(hit));
    // Selecting only on a change avoids repainting the row on every tick, and the count check
    // rejects the index reported for an empty list.
    if (!outside && c.PtInRect(p) && i != m_ListBox.GetCurSel() && i < m_ListBox.GetCount())
        m_ListBox.SetCurSel(i);
}

void CXComboList::OnDestroy()
{
    // The timer stops before the list box goes, so no tick is left to work on it.
    KillTimer(kHoverTimer);
    if (m_ListBox.GetSafeHwnd())
        m_ListBox.DestroyWindow();
    CWnd::OnDestroy();
}
