/*
 * Fades a layered window by timer: In and Out first stop both timers so that one direction runs at
 * a time, and OnTimer moves the shared alpha one step per tick.
 */
#include "WindowFade.h"

namespace shell {

void CWindowFade::Apply(CWnd& window)
{
    ::SetLayeredWindowAttributes(window.m_hWnd, 0, m_alpha, LWA_ALPHA);
}

void CWindowFade::Stop(CWnd& window)
{
    window.KillTimer(m_inTimer);
    window.KillTimer(m_outTimer);
}

void CWindowFade::In(CWnd& window)
{
    Stop(window);
    window.ShowWindow(SW_SHOWNOACTIVATE);
    window.SetTimer(m_inTimer, 10, nullptr);
}

void CWindowFade::Out(CWnd& window)
{
    Stop(window);
    if (window.IsWindowVisible() || m_alpha > 20)
        window.SetTimer(m_outTimer, 50, nullptr);
}

void CWindowFade::Hide(CWnd& window)
{
    Stop(window);
    m_alpha = 0;
    Apply(window);
    window.ShowWindow(SW_HIDE);
}

bool CWindowFade::OnTimer(CWnd& window, UINT_PTR id, bool* hidden)
{
    if (hidden)
        *hidden = false;
    if (id == m_inTimer) {
        // From 0, twelve ticks reach 240 and the thirteenth stops the timer. Below 235, adding 20
        // cannot overflow the byte.
        if (m_alpha < 235) {
            m_alpha = BYTE(m_alpha + 20);
            Apply(window);
        } else {
            window.KillTimer(m_inTimer);
        }
        return true;
    }
    if (id == m_outTimer) {
        // From 240, twelve ticks reach 0; the thirteenth hides the window and reports it.
        if (m_alpha >= 20) {
            m_alpha = BYTE(m_alpha - 20);
            Apply(window);
        } else {
            window.KillTimer(m_outTimer);
            window.ShowWindow(SW_HIDE);
            if (hidden)
                *hidden = true;
        }
        return true;
    }
    return false;
}

} // namespace shell
