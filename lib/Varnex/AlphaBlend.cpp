/*
 * Turns a window's translucency on by setting its layered style and then its alpha or colour key,
 * and off by removing that style through one shared helper.
 */
#include "AlphaBlend.h"

namespace {

// Removing the style also drops the window's alpha and key, so switching on again has to supply
// both anew.
int Off(HWND hWnd)
{
    if (!::IsWindow(hWnd))
        return 0;
    ::SetWindowLongPtrW(hWnd, GWL_EXSTYLE, ::GetWindowLongPtrW(hWnd, GWL_EXSTYLE) & ~LONG_PTR(WS_EX_LAYERED));
    ::InvalidateRect(hWnd, nullptr, TRUE);
    return 1;
}

} // namespace

// A failed call of the layer answers 0, so the caller learns the window stayed as it was.
int CAlphaBlend::SetTransparent(HWND hWnd, BYTE bAlpha, int bOn)
{
    if (!bOn)
        return Off(hWnd);
    if (!::IsWindow(hWnd))
        return 0;
    ::SetWindowLongPtrW(hWnd, GWL_EXSTYLE, ::GetWindowLongPtrW(hWnd, GWL_EXSTYLE) | WS_EX_LAYERED);
    return ::SetLayeredWindowAttributes(hWnd, 0, bAlpha, LWA_ALPHA) ? 1 : 0;
}

int CAlphaBlend::SetTransparentDialog(HWND hWnd, COLORREF crKey, BYTE bAlpha, DWORD dwFlags, int bOn)
{
    if (!bOn)
        return Off(hWnd);
    if (!::IsWindow(hWnd))
        return 0;
    ::SetWindowLongPtrW(hWnd, GWL_EXSTYLE, ::GetWindowLongPtrW(hWnd, GWL_EXSTYLE) | WS_EX_LAYERED);
    // With LWA_ALPHA alone the key is passed as 0; any other flag value lets crKey through.
    const COLORREF key = dwFlags == LWA_ALPHA ? 0 : crKey;
    return ::SetLayeredWindowAttributes(hWnd, key, bAlpha, dwFlags) ? 1 : 0;
}
