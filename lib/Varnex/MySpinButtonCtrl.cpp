/*
 * Paints an up-down control and greys the arrow that can go no further. UpdateSpinState reads
 * buddy, style, range and position out of the control into members, and OnPaint draws from them,
 * so a change of range or buddy has to pass through it; WindowProc sees to that. Arrow clicks
 * reach OnDeltaPos as UDN_DELTAPOS, and CallWndProc turns text typed in an edit buddy into the
 * same notification with a zero delta. The objects share one hook and one map from edit to spin
 * button, and DetachBuddy has to run before the stored buddy handle is overwritten.
 */
#include "MySpinButtonCtrl.h"

#include "mfc/memdc.h"

#include <algorithm>
#include <climits>
#include <cwchar>
#include <string>
#include <cwctype>
#include <vector>

// The key is the edit and the value the spin button following it. An edit has one follower, so
// registering a second spin button for it replaces the first.
std::map<HWND, HWND> CMySpinButtonCtrl::s_mapBuddy;
HHOOK CMySpinButtonCtrl::s_hHook = nullptr;

IMPLEMENT_DYNAMIC(CMySpinButtonCtrl, CSpinButtonCtrl)

BEGIN_MESSAGE_MAP(CMySpinButtonCtrl, CSpinButtonCtrl)
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONUP()
    ON_NOTIFY_REFLECT_EX(UDN_DELTAPOS, OnDeltaPos)
    ON_WM_DESTROY()
END_MESSAGE_MAP()

CMySpinButtonCtrl::CMySpinButtonCtrl() = default;

CMySpinButtonCtrl::~CMySpinButtonCtrl()
{
    // An object destroyed with its window still up never sees WM_DESTROY through its own map.
    DetachBuddy();
    for (HPEN pen : {m_penLight, m_penDarkShadow, m_penShadow, m_penHighlight, m_penFace})
        if (pen)
            ::DeleteObject(pen);
}

// Deletes a pen before making its replacement, so a repeated call leaks nothing. The pens keep the
// system colours of the moment they were made.
void CMySpinButtonCtrl::CreatePens()
{
    auto make = [](HPEN& pen, int index) {
        if (pen)
            ::DeleteObject(pen);
        pen = ::CreatePen(PS_SOLID, 1, ::GetSysColor(index));
    };
    make(m_penLight, COLOR_3DLIGHT);
    make(m_penDarkShadow, COLOR_3DDKSHADOW);
    make(m_penShadow, COLOR_BTNSHADOW);
    make(m_penHighlight, COLOR_BTNHIGHLIGHT);
    make(m_penFace, COLOR_BTNFACE);
}

// MFC calls this for a newly created control and for one attached to an existing window, so both
// begin with pens and a first reading of their state.
void CMySpinButtonCtrl::PreSubclassWindow()
{
    CreatePens();
    UpdateSpinState();
    CSpinButtonCtrl::PreSubclassWindow();
}

BOOL CMySpinButtonCtrl::SetLimitArrows(BOOL bActive)
{
    const BOOL old = m_bActive;
    m_bActive = bActive != FALSE;
    // The reading may take the setting back: a control with UDS_WRAP runs round and has no end to
    // show, so m_bActive is false afterwards even when TRUE was passed.
    UpdateSpinState();
    return old;
}

void CMySpinButtonCtrl::UpdateSpinState()
{
    if (!m_hWnd)
        return;
    m_hBuddy = reinterpret_cast<HWND>(SendMessage(UDM_GETBUDDY));
    const DWORD style = GetStyle();
    if (style & UDS_WRAP)
        m_bActive = false;
    // With the limit display off nothing below is refreshed, and an edit buddy is not registered
    // for tracking.
    if (!m_bActive)
        return;
    if (style & UDS_ALIGNRIGHT)
        m_nBuddySide = 1;
    else if (style & UDS_ALIGNLEFT)
        m_nBuddySide = 2;
    if (style & UDS_HORZ)
        m_bVertical = false;

    SendMessage(UDM_GETRANGE32, reinterpret_cast<WPARAM>(&m_nLower), reinterpret_cast<LPARAM>(&m_nUpper));
    // Keeps m_nLower <= m_nUpper, which the clamp in OnDeltaPos relies on. A range set as lower
    // 100, upper 0 is stored as 0 and 100 with m_bReversed true, and OnPaint then swaps the arrows
    // it greys.
    if (m_nLower < m_nUpper) {
        m_bReversed = false;
    } else {
        std::swap(m_nLower, m_nUpper);
        m_bReversed = true;
    }
    GetClientRect(&m_rcClient);
    m_nPos = int(SendMessage(UDM_GETPOS32));
    if (m_nPos < m_nLower || m_nPos > m_nUpper)
        m_nPos = m_nLower;
    // The lower end is tested first, so a range of a single value reads as eSpinLimit_Lower here.
    m_nLimitState = m_nPos == m_nLower ? eSpinLimit_Lower : (m_nPos == m_nUpper ? eSpinLimit_Upper : eSpinLimit_Inside);

    if (m_hBuddy && ::IsWindow(m_hBuddy)) {
        // Four characters compared: "Edit" and any longer class name that starts so.
        wchar_t cls[5] = {};
        ::GetClassNameW(m_hBuddy, cls, 5);
        std::wstring name(cls);
        for (wchar_t& c : name)
            c = wchar_t(std::towlower(wint_t(c)));
        if (name == L"edit") {
            m_bBuddyIsEdit = true;
            // One hook on the current thread serves all registered edits, so it is installed just
            // for the first of them.
            if (!s_hHook)
                s_hHook = ::SetWindowsHookExW(WH_CALLWNDPROC, &CallWndProc, nullptr, ::GetCurrentThreadId());
            s_mapBuddy[m_hBuddy] = m_hWnd;
        }
    }
    Invalidate(FALSE);
}

// Takes the edit out of the map and drops the hook with the last entry. It finds the entry through
// m_hBuddy, so that member must still hold the old buddy.
void CMySpinButtonCtrl::DetachBuddy()
{
    if (!m_bBuddyIsEdit)
        return;
    auto it = s_mapBuddy.find(m_hBuddy);
    // Another spin button may have taken over the same edit since; its entry has to stay.
    if (it != s_mapBuddy.end() && it->second == m_hWnd)
        s_mapBuddy.erase(it);
    if (s_mapBuddy.empty() && s_hHook) {
        ::UnhookWindowsHookEx(s_hHook);
        s_hHook = nullptr;
    }
    m_bBuddyIsEdit = false;
}

LRESULT CMySpinButtonCtrl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // Must come before the base class handles the message, because UpdateSpinState then replaces
    // m_hBuddy and the old entry could no longer be found.
    if (message == UDM_SETBUDDY)
        DetachBuddy();
    const LRESULT result = CSpinButtonCtrl::WindowProc(message, wParam, lParam);
    switch (message) {
    case UDM_SETRANGE:
    case UDM_SETRANGE32:
        UpdateSpinState();
        break;
    case UDM_SETBUDDY:
        UpdateSpinState();
        // Puts the spin button directly behind its buddy in the Z order, which is also the order
        // of keyboard tabbing.
        if (HWND buddy = reinterpret_cast<HWND>(wParam); buddy && ::IsWindow(buddy))
            ::SetWindowPos(m_hWnd, buddy, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        break;
    default:
        break;
    }
    return result;
}

// Sees messages sent to windows of this thread before they are handled. An edit sends EN_UPDATE to
// its parent after its text has changed, with its own handle in lParam, which is the key looked up
// in the map.
LRESULT CALLBACK CMySpinButtonCtrl::CallWndProc(int nCode, WPARAM wParam, LPARAM lParam)
{
    const auto* cwp = reinterpret_cast<const CWPSTRUCT*>(lParam);
    if (nCode >= 0 && cwp && cwp->message == WM_COMMAND && HIWORD(cwp->wParam) == EN_UPDATE) {
        auto it = s_mapBuddy.find(reinterpret_cast<HWND>(cwp->lParam));
        if (it != s_mapBuddy.end()) {
            HWND edit = it->first;
            HWND spin = it->second;
            const int length = ::GetWindowTextLengthW(edit);
            std::vector<wchar_t> buffer(size_t(length) + 1, L'\0');
            ::GetWindowTextW(edit, buffer.data(), length + 1);
            // Digit groups may be kept apart by no-break spaces.
            std::wstring text;
            for (wchar_t c : buffer)
                if (c && c != L'\x00A0')
                    text += c;
            NMUPDOWN nm;
            nm.hdr.hwndFrom = spin;
            nm.hdr.idFrom = UINT_PTR(::GetDlgCtrlID(spin));
            nm.hdr.code = UDN_DELTAPOS;
            // Text that does not start with a number gives 0. For example, "1234" written with a
            // no-break space after the 1 has lost that space above and gives 1234.
            const long value = std::wcstol(text.c_str(), nullptr, 10);
            nm.iPos = int(std::clamp<long>(value, INT_MIN, INT_MAX));
            // A zero delta marks a typed value: OnDeltaPos takes iPos as the new position and
            // shows no arrow as pressed.
            nm.iDelta = 0;
            if (HWND parent = ::GetParent(spin))
                ::SendMessageW(parent, WM_NOTIFY, WPARAM(nm.hdr.idFrom), reinterpret_cast<LPARAM>(&nm));
        }
    }
    return ::CallNextHookEx(s_hHook, nCode, wParam, lParam);
}

// Reflected from the parent. Returning TRUE ends the handling here, while FALSE lets the parent
// handle the notification too; a nonzero *pResult tells the control not to move.
BOOL CMySpinButtonCtrl::OnDeltaPos(NMHDR* pNMHDR, LRESULT* pResult)
{
    auto* nm = reinterpret_cast<NMUPDOWN*>(pNMHDR);
    *pResult = 0;
    if (!m_bActive)
        return FALSE;
    const int next = std::clamp(nm->iPos + nm->iDelta, m_nLower, m_nUpper);
    // With range 0 to 100 and position 99, a step of 1 gives 100 and passes. The next one gives
    // 101, is clamped to 100, equals m_nPos and is refused.
    if (next == m_nPos) {
        *pResult = 1;
        return TRUE;
    }
    if (nm->iDelta != 0)
        m_bPressed = true;
    if (next > m_nLower && next < m_nUpper) {
        m_nLimitState = eSpinLimit_Inside;
    } else if (next == m_nUpper) {
        m_nLimitState = m_nUpper == m_nLower ? eSpinLimit_Both : eSpinLimit_Upper;
        // An arrow that has just reached its end is drawn grey and not pressed.
        m_bPressed = false;
    } else {
        m_nLimitState = eSpinLimit_Lower;
        m_bPressed = false;
    }
    m_nPos = next;
    Invalidate(FALSE);
    return FALSE;
}

// Claims the background as erased, since OnPaint fills the whole area itself and a separate erase
// would flicker.
BOOL CMySpinButtonCtrl::OnEraseBkgnd(CDC*)
{
    return TRUE;
}

void CMySpinButtonCtrl::OnLButtonDown(UINT nFlags, CPoint point)
{
    // Makes the next pressed paint work out afresh which arrow is under the pointer.
    m_rcPressed.SetRectEmpty();
    CSpinButtonCtrl::OnLButtonDown(nFlags, point);
}

void CMySpinButtonCtrl::OnLButtonUp(UINT nFlags, CPoint point)
{
    // Repaints before the base class ends the click. m_bPressed lasts for one paint, so without a
    // new step the arrow comes up raised.
    Invalidate(TRUE);
    UpdateWindow();
    CSpinButtonCtrl::OnLButtonUp(nFlags, point);
}

void CMySpinButtonCtrl::OnDestroy()
{
    // Done while m_hWnd is still set, because DetachBuddy compares it with the map entry. The
    // later call from the destructor then finds nothing to do.
    DetachBuddy();
    CSpinButtonCtrl::OnDestroy();
}

// The glyph of an arrow rectangle redrawn embossed: the black glyph pixels inside the frame
// take the shadow colour, with a highlight copy one pixel right and down.
void CMySpinButtonCtrl::GreyArrow(CDC& dc, const CRect& rc)
{
    CRect inner = rc;
    inner.DeflateRect(1, 1);
    // The glyph pixels are gathered before any is changed, so the scan does not read its own
    // output.
    std::vector<CPoint> glyph;
    for (int y = inner.top; y < inner.bottom; ++y)
        for (int x = inner.left; x < inner.right; ++x)
            if (dc.GetPixel(x, y) == RGB(0, 0, 0))
                glyph.emplace_back(x, y);
    const COLORREF shadow = ::GetSysColor(COLOR_BTNSHADOW);
    const COLORREF highlight = ::GetSysColor(COLOR_BTNHIGHLIGHT);
    for (const CPoint& p : glyph)
        if (p.x + 1 < inner.right + 1 && p.y + 1 < inner.bottom + 1)
            dc.SetPixel(p.x + 1, p.y + 1, highlight);
    // Drawn after the highlights so that the shadow wins where they overlap: for glyph pixels
    // (5,5) and (6,6) the first one's highlight falls on (6,6) and is covered here.
    for (const CPoint& p : glyph)
        dc.SetPixel(p.x, p.y, shadow);
}

void CMySpinButtonCtrl::DrawPressed(CDC& dc, const CRect& rc)
{
    // b is already the last row, while r is one past the last column. LineTo leaves out its end
    // point, which is why many targets below lie one pixel beyond the line wanted.
    const int l = rc.left, t = rc.top, r = rc.right, b = rc.bottom - 1;
    // Shifts the drawn arrow one pixel right and down within its own rectangle, before the sunken
    // edges are drawn over it.
    dc.BitBlt(l + 1, t + 1, rc.Width() - 1, rc.Height() - 1, &dc, l, t, SRCCOPY);
    HGDIOBJ old = ::SelectObject(dc, m_penShadow);
    dc.MoveTo(l, b - 1);
    dc.LineTo(l, t);
    dc.LineTo(r - 1, t);
    ::SelectObject(dc, m_penHighlight);
    dc.LineTo(r - 1, b);
    dc.LineTo(l - 1, b);
    ::SelectObject(dc, m_penDarkShadow);
    dc.MoveTo(l + 1, b - 2);
    dc.LineTo(l + 1, t + 1);
    dc.LineTo(r - 2, t + 1);
    ::SelectObject(dc, m_penLight);
    dc.LineTo(r - 2, b - 1);
    dc.LineTo(l, b - 1);
    ::SelectObject(dc, m_penFace);
    dc.MoveTo(l + 2, b - 2);
    dc.LineTo(l + 2, t + 2);
    dc.LineTo(r - 2, t + 2);
    ::SelectObject(dc, old);
}

void CMySpinButtonCtrl::OnPaint()
{
    if (!m_bActive) {
        Default();
        return;
    }
    if (!m_penShadow)
        CreatePens();
    CPaintDC paint(this);
    // Works from the rectangle UpdateSpinState stored; it is empty if the window had no size at
    // that time, and then the current one is read.
    CRect R = m_rcClient;
    if (R.IsRectEmpty())
        GetClientRect(&R);
    const CRect C = R;
    CMemDC mem(&paint, C);
    mem.FillSolidRect(C, ::GetSysColor(COLOR_BTNFACE));

    const bool joined = m_hBuddy && ::IsWindow(m_hBuddy) && m_nBuddySide != 0;
    // Leaves two pixels at the top, bottom and outer side for the frame drawn further down. The
    // side towards the buddy stays open.
    if (joined) {
        R.top += 2;
        R.bottom -= 2;
        if (m_nBuddySide == 1)
            R.right -= 2;
        else
            R.left += 2;
    }
    CRect A, B;
    if (m_bVertical) {
        // An odd height leaves one background row between the arrows: 21 gives two halves of 10.
        const int half = R.Height() / 2;
        A.SetRect(R.left, R.top, R.right, R.top + half);
        B.SetRect(R.left, R.bottom - half, R.right, R.bottom);
        mem.DrawFrameControl(&A, DFC_SCROLL, DFCS_SCROLLUP);
        mem.DrawFrameControl(&B, DFC_SCROLL, DFCS_SCROLLDOWN);
    } else {
        const int half = R.Width() / 2;
        A.SetRect(R.left, R.top, R.left + half, R.bottom);
        B.SetRect(R.right - half, R.top, R.right, R.bottom);
        mem.DrawFrameControl(&A, DFC_SCROLL, DFCS_SCROLLLEFT);
        mem.DrawFrameControl(&B, DFC_SCROLL, DFCS_SCROLLRIGHT);
    }

    if (joined) {
        const int l = C.left, t = C.top, r = C.right, b = C.bottom;
        // Continues a sunken edit border around the spin button so that both look like one field.
        // Each LineTo goes on from where the last one stopped, also after a change of pen.
        HGDIOBJ old = ::SelectObject(mem, m_penShadow);
        if (m_nBuddySide == 1) {
            mem.MoveTo(l, t);
            mem.LineTo(r, t);
            ::SelectObject(mem, m_penDarkShadow);
            mem.MoveTo(l, t + 1);
            mem.LineTo(r - 1, t + 1);
            ::SelectObject(mem, m_penHighlight);
            mem.LineTo(r - 1, b - 1);
            mem.LineTo(l - 1, b - 1);
        } else {
            mem.MoveTo(r, t);
            mem.LineTo(l, t);
            mem.LineTo(l, b);
            ::SelectObject(mem, m_penDarkShadow);
            mem.MoveTo(r, t + 1);
            mem.LineTo(l + 1, t + 1);
            mem.LineTo(l + 1, b - 1);
            ::SelectObject(mem, m_penHighlight);
            mem.LineTo(r + 1, b - 1);
        }
        ::SelectObject(mem, old);
    }

    // Which arrow has reached its end: the upper end is A's direction unless the range runs
    // the other way.
    const CRect* upper = m_bVertical ? &A : &B;
    const CRect* lower = m_bVertical ? &B : &A;
    if (m_bReversed)
        std::swap(upper, lower);
    if (m_nLimitState == eSpinLimit_Upper)
        GreyArrow(mem, *upper);
    else if (m_nLimitState == eSpinLimit_Lower)
        GreyArrow(mem, *lower);

    if (m_bPressed) {
        if (m_rcPressed.IsRectEmpty()) {
            const DWORD pos = ::GetMessagePos();
            // The casts to short keep the sign, as screen coordinates are negative on a monitor
            // left of or above the primary one.
            CPoint p(short(LOWORD(pos)), short(HIWORD(pos)));
            ScreenToClient(&p);
            if (A.PtInRect(p))
                m_rcPressed = A;
            else if (B.PtInRect(p))
                m_rcPressed = B;
        }
        if (!m_rcPressed.IsRectEmpty())
            DrawPressed(mem, m_rcPressed);
        // Each step sets the flag again in OnDeltaPos, while m_rcPressed keeps its arrow until the
        // next button press, even if the pointer drifts off.
        m_bPressed = false;
    }
}
