/*
 * Gives control tests a parent window whose procedure logs WM_COMMAND and WM_NOTIFY, then offers
 * every message to the handler the test registered for it. A window property ties the HWND to its
 * object; messages that arrive before the constructor has set it get default handling only.
 */
#include "ctl_test_util.h"

namespace ctltest {

namespace {

LPCWSTR ParentClass()
{
    // The static initialiser registers the class once, at the first parent; later parents reuse
    // the name.
    static LPCWSTR name = [] {
        WNDCLASSW wc;
        wc.lpfnWndProc = &Parent::Proc;
        wc.lpszClassName = L"VlControlTestParent";
        wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
        wc.style = CS_DBLCLKS;
        RegisterClassW(&wc);
        return wc.lpszClassName;
    }();
    return name;
}

} // namespace

Parent::Parent(int w, int h)
{
    m_hwnd = CreateWindowExW(0, ParentClass(), L"parent", WS_POPUP | WS_VISIBLE, 40, 40, w, h, nullptr, nullptr,
                             nullptr, nullptr);
    SetPropW(m_hwnd, L"VlTestParent", this);
}

Parent::~Parent()
{
    if (IsWindow(m_hwnd)) {
        // With the property gone first, messages sent during destruction no longer reach this
        // object or the test's handlers.
        RemovePropW(m_hwnd, L"VlTestParent");
        DestroyWindow(m_hwnd);
    }
}

HWND Parent::Create(LPCWSTR cls, DWORD style, int x, int y, int w, int h, int id, DWORD exStyle, LPCWSTR text)
{
    return CreateWindowExW(exStyle, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h, m_hwnd,
                           reinterpret_cast<HMENU>(uintptr_t(id)), nullptr, nullptr);
}

std::vector<UINT> Parent::Commands(UINT id) const
{
    std::vector<UINT> out;
    for (auto& h : heard)
        if (h.msg == WM_COMMAND && h.id == id)
            out.push_back(h.code);
    return out;
}

LRESULT CALLBACK Parent::Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    auto* self = static_cast<Parent*>(GetPropW(hwnd, L"VlTestParent"));
    if (self) {
        if (msg == WM_COMMAND)
            self->heard.push_back(Heard{msg, HIWORD(wParam), LOWORD(wParam)});
        else if (msg == WM_NOTIFY) {
            auto* hdr = reinterpret_cast<NMHDR*>(lParam);
            self->heard.push_back(Heard{msg, hdr->code, UINT(hdr->idFrom)});
        }
        // Recording is already done, so an answered message is in the log as well. The flag starts
        // true: a handler must set it to false to let default handling follow.
        auto it = self->on.find(msg);
        if (it != self->on.end()) {
            bool handled = true;
            LRESULT r = it->second(wParam, lParam, handled);
            if (handled)
                return r;
        }
    }
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

} // namespace ctltest
