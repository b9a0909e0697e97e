/*
 * Shows a picture as a layered window and pulses its opacity. The window must exist before
 * SetImage can attach the picture to it; Create does both in that order. Follow then places the
 * window around another one and presents it, and each pulse tick steps the alpha and presents
 * again.
 */
#include "ShadowWindow.h"

void tagPulse::Step()
{
    if (fadeIn) {
        alpha += 3;
        if (alpha >= 256) {
            alpha = 255;
            fadeIn = false;
            fadeOut = true;
        }
    }
    // Runs in the same call as the turn at the top: 253 becomes 256, is cut to 255 and leaves as
    // 252. At the bottom 30 falls to 27, is set back to 30, and the climb starts with the next
    // call.
    if (fadeOut) {
        alpha -= 3;
        if (alpha < 30) {
            alpha = 30;
            fadeIn = true;
            fadeOut = false;
        }
    }
}

BEGIN_MESSAGE_MAP(CLayeredShadowWnd, CWnd)
ON_WM_TIMER()
ON_WM_PAINT()
END_MESSAGE_MAP()

CLayeredShadowWnd::~CLayeredShadowWnd()
{
    m_layered.Release();
    if (m_hWnd)
        DestroyWindow();
}

BOOL CLayeredShadowWnd::CreatePopup(DWORD exStyle)
{
    return CreateEx(exStyle,
        AfxRegisterWndClass(CS_DBLCLKS, ::LoadCursor(nullptr, IDC_ARROW), ::GetSysColorBrush(COLOR_BTNFACE)), L"",
        WS_POPUP, 0, 0, 305, 205, nullptr, nullptr);
}

BOOL CLayeredShadowWnd::SetImage(std::shared_ptr<const vl::mfc::TgaPixels> image)
{
    if (!m_hWnd || !image || image->width <= 0 || image->height <= 0)
        return FALSE;
    m_image = std::move(image);
    if (!m_layered.SetRows(m_image->width, m_image->height, m_image->argb))
        return FALSE;
    m_layered.Attach(m_hWnd);
    return m_layered.CreateDib() != nullptr;
}

BOOL CLayeredShadowWnd::Create(std::shared_ptr<const vl::mfc::TgaPixels> image)
{
    if (!image || image->width <= 0 || image->height <= 0)
        return FALSE;
    if (!CreatePopup(WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE))
        return FALSE;
    return SetImage(std::move(image));
}

BOOL CLayeredShadowWnd::Present()
{
    if (!m_hWnd)
        return FALSE;
    // Alpha has to lie within 0 to 255 here, because the cast keeps only the low eight bits: 256
    // would come out as 0.
    m_bPresented = m_layered.Present(BYTE(m_pulse.alpha)) != FALSE;
    return m_bPresented;
}

void CLayeredShadowWnd::Follow(CWnd* window, BOOL topmost)
{
    if (!m_hWnd || !window)
        return;
    CRect rc;
    window->GetWindowRect(&rc);
    ::SetWindowPos(m_hWnd, topmost ? HWND_TOPMOST : HWND_NOTOPMOST, rc.left - kMargin, rc.top - kMargin,
        rc.Width() + 2 * kMargin, rc.Height() + 2 * kMargin, SWP_NOACTIVATE | SWP_SHOWWINDOW);
    Present();
}

void CLayeredShadowWnd::StartPulse()
{
    KillTimer(kPulseTimer);
    // Windows raises an interval of 1 to its own timer minimum of 10 ms. The alpha goes on from
    // where the last pulse stopped.
    SetTimer(kPulseTimer, 1, nullptr);
}

void CLayeredShadowWnd::StopPulse()
{
    KillTimer(kPulseTimer);
}

void CLayeredShadowWnd::OnTimer(UINT_PTR id)
{
    if (id != kPulseTimer) {
        CWnd::OnTimer(id);
        return;
    }
    m_pulse.Step();
    Present();
}

void CLayeredShadowWnd::OnPaint()
{
    // Constructing the paint DC validates the window; without it WM_PAINT would keep coming.
    CPaintDC dc(this); // the layered picture is the window's content
}
