// The soft shadow under the hover card: the skin library's layered shadow window with the
// skin's shadow picture (or its opaque black fallback) at constant opacity 120, as a tool
// popup registered with the program's popups. The card moves, shows and hides it.
#pragma once

#include "ShadowImage.h"
#include "ShadowWindow.h"

#include "mfc/afx.h"

namespace shell {

class CShadowWnd : public CLayeredShadowWnd {
public:
    static constexpr BYTE kConstantAlpha = 120;

    CShadowWnd() = default;
    ~CShadowWnd() override;

    // The window (305 x 205 at the origin, hidden) with the picture of `skinFolder` (UTF-8,
    // ending in '/'), or the fallback; true when the window exists.
    BOOL CreateShadow(const std::string& skinFolder);

protected:
    void OnSize(UINT type, int cx, int cy);
    LRESULT OnPopupClose(WPARAM, LPARAM) { return 0; }
    DECLARE_MESSAGE_MAP()
};

} // namespace shell
