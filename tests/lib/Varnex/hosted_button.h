// A skin button over a child window of a spy, subclassed as a dialog item would be, with the
// owner-draw request its parent would relay and a look at its pixels. A test's own fixture
// derives from it to set the button up and then lets the first paint run.
#pragma once

#include "common/skin_fake.h"

#include <utility>
#include <vector>

namespace vxtest {

template <class Button>
struct HostedButton {
    Spy spy;
    Button button;
    HostedButton(LPCWSTR caption, int w, int h, std::vector<UINT> watch = {WM_COMMAND})
        : spy(400, 300, std::move(watch))
    {
        HWND hwnd = spy.Child(L"BUTTON", BS_PUSHBUTTON, 10, 10, w, h, 101, caption);
        button.SubclassWindow(hwnd);
    }
    HWND hwnd() const { return button.GetSafeHwnd(); }
    COLORREF At(int x, int y) const { return kit::SurfacePixel(hwnd(), x, y); }
    // An owner-draw request with the given item state.
    void Request(UINT itemState)
    {
        DRAWITEMSTRUCT dis{};
        dis.CtlType = ODT_BUTTON;
        dis.hwndItem = hwnd();
        dis.itemState = itemState;
        dis.hDC = ::GetDC(hwnd());
        ::GetClientRect(hwnd(), &dis.rcItem);
        button.DrawItem(&dis);
        ::ReleaseDC(hwnd(), dis.hDC);
    }
    bool Shows(int x, int y, COLORREF c) const
    {
        return kit::PumpUntil([&] { return At(x, y) == c; }, 1000);
    }
};

} // namespace vxtest
