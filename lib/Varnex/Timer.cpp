/*
 * Keeps a count of seconds and paints it as a clock in a child window. SetTimeBegin picks the
 * direction and the start value, Run starts a one-second window timer, and each tick moves
 * m_nCount by one and invalidates the window so that OnPaint draws the new value. Pause kills the
 * timer but keeps the count, while Stop and Reset return to the start through SetBack. Call
 * SetTimeBegin before Run, because it is ignored while the clock runs or is paused.
 */
#include "Timer.h"

#include <algorithm>

IMPLEMENT_DYNAMIC(CTimer, CWnd)

BEGIN_MESSAGE_MAP(CTimer, CWnd)
    ON_WM_TIMER()
    ON_WM_PAINT()
END_MESSAGE_MAP()

namespace {

CString Shown(int count)
{
    CString text;
    // A count of 3661 gives 01:01:01. Hours do not wrap, so 360000 prints as 100:00:00.
    text.Format(L"%02d:%02d:%02d", count / 3600, (count % 3600) / 60, count % 60);
    return text;
}

} // namespace

CTimer::CTimer(HWND hParent)
{
    m_font.CreateFont(12, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                      CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FF_SWISS, L"宋体");
    const CString cls = AfxRegisterWndClass(CS_DBLCLKS, ::LoadCursorW(nullptr, IDC_ARROW),
                                            ::GetSysColorBrush(COLOR_BTNFACE), nullptr);
    CreateEx(0, cls, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 0, 0), CWnd::FromHandle(hParent), 0);
}

CTimer::~CTimer()
{
    if (GetSafeHwnd())
        DestroyWindow();
}

void CTimer::SetTimeBegin(int nHours, int nMinutes, int nSeconds)
{
    if (m_bRunning || m_bPaused)
        return;
    m_nHours = std::clamp(nHours, 0, 23);
    m_nMinutes = std::clamp(nMinutes, 0, 60);
    m_nSeconds = std::clamp(nSeconds, 0, 60);
    // One part above zero is enough for a countdown: 0, 1, 30 starts at 90 seconds. Zeros, or
    // negatives clamped to zero, count up from 0.
    if (m_nHours > 0 || m_nMinutes > 0 || m_nSeconds > 0) {
        m_bCountUp = false;
        m_nStartTotal = m_nHours * 3600 + m_nMinutes * 60 + m_nSeconds;
        m_nCount = m_nStartTotal;
    } else {
        m_bCountUp = true;
        m_nStartTotal = 0;
        m_nCount = 0;
    }
    if (GetSafeHwnd())
        Invalidate();
}

void CTimer::Run()
{
    // A paused clock still has m_bRunning set, so both flags are tested; that lets Run resume from
    // the count Pause left.
    if (m_bRunning && !m_bPaused)
        return;
    KillTimer(0);
    SetTimer(0, 1000, nullptr);
    m_bRunning = true;
    m_bPaused = false;
}

void CTimer::Pause()
{
    if (!m_bRunning)
        return;
    KillTimer(0);
    m_bPaused = true;
}

void CTimer::SetBack()
{
    if (!m_bCountUp && m_nStartTotal > 0) {
        m_nCount = m_nStartTotal;
    } else {
        m_nStartTotal = 0;
        m_nCount = 0;
    }
}

void CTimer::Stop()
{
    if (!m_bRunning && !m_bPaused)
        return;
    KillTimer(0);
    SetBack();
    m_bRunning = false;
    m_bPaused = false;
    Invalidate();
}

void CTimer::Reset()
{
    if (m_bRunning || m_bPaused) {
        KillTimer(0);
        SetBack();
    }
    m_bRunning = false;
    m_bPaused = false;
    Invalidate();
}

LPCWSTR CTimer::GetTimeSpanString()
{
    // Kept in a member because the returned pointer refers to its buffer; the next call replaces
    // the text.
    m_strShown = Shown(m_nCount);
    return m_strShown;
}

DWORD CTimer::GetTimeSpanDword() const
{
    return DWORD(m_nCount);
}

void CTimer::OnTimer(UINT_PTR nIDEvent)
{
    if (nIDEvent == 0) {
        m_nCount += m_bCountUp ? 1 : -1;
        // Counting up goes from 0 to 1 on its first tick, so this ends a countdown, leaving
        // 00:00:00 on display.
        if (m_nCount == 0)
            KillTimer(0);
        Invalidate();
    }
    CWnd::OnTimer(nIDEvent);
}

void CTimer::OnPaint()
{
    CPaintDC dc(this);
    CRect client;
    GetClientRect(&client);
    dc.FillSolidRect(client, m_crBkgnd);
    CFont* old = dc.SelectObject(&m_font);
    dc.SetTextColor(RGB(255, 255, 255));
    dc.SetBkMode(TRANSPARENT);
    dc.DrawText(Shown(m_nCount), &client, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    dc.SelectObject(old);
}
