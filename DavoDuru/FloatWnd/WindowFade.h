// The shell's fades of its own layered windows (the floating window, the pop-ups): in by 20
// alpha units every 10 ms up to 255, out by 20 every 50 ms until the window hides. The
// window keeps one, names the two timer ids it gives it, and hands it each tick.
#pragma once

#include "mfc/afx.h"

namespace shell {

class CWindowFade {
public:
    CWindowFade(UINT_PTR inTimer, UINT_PTR outTimer) : m_inTimer(inTimer), m_outTimer(outTimer) {}

    BYTE Alpha() const { return m_alpha; }
    // Shows the window without activating it and fades it in from where it stands.
    void In(CWnd& window);
    // Fades out a window that is visible or not yet faded.
    void Out(CWnd& window);
    // Stops both fades where they are.
    void Stop(CWnd& window);
    // Hides the window at once, fully transparent.
    void Hide(CWnd& window);
    // One tick of a fade timer: false for another timer; `hidden` is set when this tick ended
    // a fade-out and hid the window.
    bool OnTimer(CWnd& window, UINT_PTR id, bool* hidden = nullptr);

private:
    void Apply(CWnd& window);

    UINT_PTR m_inTimer, m_outTimer;
    BYTE m_alpha = 0;
};

} // namespace shell
