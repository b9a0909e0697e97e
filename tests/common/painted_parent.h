// A window that paints a colour of its own when erased, for checking what a child shows of
// what lies under it: a child of `owner`, or a popup of its own without one.
#pragma once

#include "mfc/afx.h"

class PaintedParent : public CWnd {
public:
    static constexpr COLORREF kColour = RGB(250, 200, 40);
    explicit PaintedParent(CWnd* owner = nullptr)
    {
        CreateEx(0, AfxRegisterWndClass(0), L"parent", (owner ? WS_CHILD : WS_POPUP) | WS_VISIBLE, 0, 0, 300, 40,
                 owner ? owner->GetSafeHwnd() : nullptr, nullptr);
    }
    ~PaintedParent() override { DestroyWindow(); }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_ERASEBKGND) {
            CRect rc;
            GetClientRect(&rc);
            CDC::FromHandle(reinterpret_cast<HDC>(wParam))->FillSolidRect(&rc, kColour);
            return TRUE;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
};
