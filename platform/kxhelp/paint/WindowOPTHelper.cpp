/*
 * Both helpers check for a live window first and then make one SetWindowPos call, whose flags keep
 * everything else about the window as it was.
 */
#include "WindowOPTHelper.h"

void CWindowOPTHelper::MakeFitWindowSize(CWnd* wnd, int width, int height)
{
    if (!wnd || !::IsWindow(wnd->GetSafeHwnd()))
        return;
    wnd->SetWindowPos(nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CWindowOPTHelper::SetTopWindow(CWnd* wnd, BOOL on)
{
    if (!wnd || !::IsWindow(wnd->GetSafeHwnd()))
        return;
    ::SetWindowPos(wnd->GetSafeHwnd(), on ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                   SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}
