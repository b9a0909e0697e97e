// A CWnd's tool tips: EnableToolTips, OnToolHitTest and the filter the PreTranslateMessage
// walk runs. They drive a "tooltips_class32" window through its messages only, so the window
// core needs nothing of the control's code.
//
// One tip control serves every window that enabled tips. The pointer's messages, on their
// way through the PreTranslateMessage walk, ask the enabled window which tool lies under
// the pointer; the tip holds that one tool (replaced when the answer changes, so a new id
// asks for its text again) and sees the message relayed to it.

#include "mfc/commctrl.h"
#include "mfc/wnd.h"

namespace {

struct TipHost {
    HWND tip = nullptr;
    HWND owner = nullptr;  // the window whose tool the tip holds
    INT_PTR hit = -1;
    HWND toolHwnd = nullptr;
    UINT_PTR toolId = 0;
};

TipHost& Host()
{
    static TipHost h;
    return h;
}

void DropTool()
{
    TipHost& h = Host();
    if (h.hit != -1 && IsWindow(h.tip)) {
        TOOLINFOW ti;
        ti.hwnd = h.toolHwnd;
        ti.uId = h.toolId;
        SendMessageW(h.tip, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&ti));
    }
    h.hit = -1;
    h.owner = nullptr;
    h.toolHwnd = nullptr;
    h.toolId = 0;
}

} // namespace

constexpr DWORD WF_TOOLTIPS = 0x0001;  // m_nFlags: the pointer over the window asks OnToolHitTest

BOOL CWnd::EnableToolTips(BOOL bEnable)
{
    if (!m_hWnd)
        return FALSE;
    TipHost& h = Host();
    if (!bEnable) {
        m_nFlags &= ~WF_TOOLTIPS;
        if (h.owner == m_hWnd)
            DropTool();
        return TRUE;
    }
    if (!IsWindow(h.tip)) {
        h = TipHost{};
        h.tip = CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP, 0, 0, 0, 0, nullptr, nullptr,
                                nullptr, nullptr);
        if (!h.tip)
            return FALSE;
        SendMessageW(h.tip, TTM_SETMAXTIPWIDTH, 0, 300);
    }
    m_nFlags |= WF_TOOLTIPS;
    return TRUE;
}

HWND CWnd::GetToolTipWindow()
{
    return IsWindow(Host().tip) ? Host().tip : nullptr;
}

INT_PTR CWnd::OnToolHitTest(CPoint point, TOOLINFOW* pTI) const
{
    // The visible child under the point, named by its window; its text comes by TTN_NEEDTEXT.
    HWND child = ::ChildWindowFromPointEx(m_hWnd, point, CWP_SKIPINVISIBLE | CWP_SKIPTRANSPARENT);
    if (!child || child == m_hWnd)
        return -1;
    if (pTI) {
        pTI->hwnd = m_hWnd;
        pTI->uId = reinterpret_cast<UINT_PTR>(child);
        pTI->uFlags |= TTF_IDISHWND;
        pTI->lpszText = LPSTR_TEXTCALLBACKW;
    }
    return ::GetDlgCtrlID(child);
}

void CWnd::FilterToolTipMessage(MSG* pMsg)
{
    TipHost& h = Host();
    if (!(m_nFlags & WF_TOOLTIPS) || !pMsg || !IsWindow(h.tip))
        return;
    UINT m = pMsg->message;
    bool mouse = (m >= WM_MOUSEFIRST && m <= WM_MOUSELAST) || m == WM_NCMOUSEMOVE || m == WM_MOUSELEAVE;
    if (!mouse)
        return;
    if (pMsg->hwnd != m_hWnd && !::IsChild(m_hWnd, pMsg->hwnd))
        return;
    POINT pt{GET_X_LPARAM(pMsg->lParam), GET_Y_LPARAM(pMsg->lParam)};
    bool away = m == WM_MOUSELEAVE || m == WM_NCMOUSEMOVE;
    if (!away)
        ::MapWindowPoints(pMsg->hwnd, m_hWnd, &pt, 1);
    TOOLINFOW ti;
    ti.rect = RECT{0, 0, 0, 0};
    INT_PTR hit = -1;
    if (!away) {
        RECT client;
        ::GetClientRect(m_hWnd, &client);
        if (::PtInRect(&client, pt))
            hit = OnToolHitTest(CPoint(pt), &ti);
    }
    if (!::IsWindow(h.tip))
        return;
    if (hit == -1) {
        if (h.owner == m_hWnd || h.owner == nullptr)
            DropTool();
        return;
    }
    if (!ti.hwnd)
        ti.hwnd = m_hWnd;
    if (!ti.lpszText)
        ti.lpszText = LPSTR_TEXTCALLBACKW;
    if (!(ti.uFlags & TTF_IDISHWND) && ::IsRectEmpty(&ti.rect))
        ::GetClientRect(ti.hwnd, &ti.rect);
    if (h.owner != m_hWnd || h.hit != hit || h.toolHwnd != ti.hwnd || h.toolId != ti.uId) {
        DropTool();
        ti.uFlags &= ~TTF_SUBCLASS;  // the messages come from here
        SendMessageW(h.tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&ti));
        h.owner = m_hWnd;
        h.hit = hit;
        h.toolHwnd = ti.hwnd;
        h.toolId = ti.uId;
    }
    // Relayed as the tool's own window sees it.
    HWND toolWnd = (ti.uFlags & TTF_IDISHWND) ? reinterpret_cast<HWND>(ti.uId) : ti.hwnd;
    POINT at = pt;
    ::MapWindowPoints(m_hWnd, toolWnd, &at, 1);
    MSG relayed = *pMsg;
    relayed.hwnd = toolWnd;
    relayed.lParam = MAKELPARAM(at.x, at.y);
    SendMessageW(h.tip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&relayed));
}
