/*
 * Creates the hover card's shadow popup, registers it with the program's popups, gives it the skin
 * picture and keeps its outline rounded whenever its size changes.
 */
#include "ShadowWnd.h"

#include "WindowRegistries.h"

namespace shell {

BEGIN_MESSAGE_MAP(CShadowWnd, CLayeredShadowWnd)
    ON_WM_SIZE()
    ON_MESSAGE(WM_POPUP_CLOSE, OnPopupClose)
END_MESSAGE_MAP()

CShadowWnd::~CShadowWnd()
{
    if (m_hWnd)
        DestroyWindow();
}

BOOL CShadowWnd::CreateShadow(const std::string& skinFolder)
{
    if (!CreatePopup(WS_EX_TOOLWINDOW))
        return FALSE;
    AddPopupWindow(m_hWnd);
    SetAlpha(kConstantAlpha);
    // A picture whose bitmap cannot be built leaves the window without layered content.
    if (SetImage(std::make_shared<const tagShadowImage>(LoadShadowImage(skinFolder))))
        Present();
    return ::IsWindow(m_hWnd);
}

void CShadowWnd::OnSize(UINT type, int cx, int cy)
{
    CLayeredShadowWnd::OnSize(type, cx, cy);
    CRect rc;
    // The region uses window coordinates, hence the window's size and not cx, cy.
    GetWindowRect(&rc);
    ::SetWindowRgn(m_hWnd, ::CreateRoundRectRgn(0, 0, rc.Width(), rc.Height(), 5, 5), TRUE);
}

} // namespace shell
