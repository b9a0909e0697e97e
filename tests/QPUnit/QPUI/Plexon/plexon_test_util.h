// Fixtures of the control library's tests: a parent window that records the notices its
// children send or post, a memory surface, and the strip cells the test pictures hold.
#pragma once

#include "mfc/afx.h"
#include "mfc/testkit/testkit.h"
#include "common/surface.h"

#include <functional>
#include <vector>

namespace pxtest {

namespace kit = vl::mfc::test;

// The cells of the tests' strips (res/make_test_res.py), in order.
inline const COLORREF kCells[] = {RGB(200, 0, 0), RGB(0, 160, 0), RGB(0, 0, 200),
                                  RGB(200, 200, 0), RGB(0, 200, 200), RGB(120, 60, 0)};
constexpr COLORREF kKey = RGB(255, 0, 255);
constexpr UINT kStrip90 = 2001, kStrip6x91 = 2002, kStrip79 = 2003;

struct Notice {
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
};

// A visible top-level window recording the messages named in `watch` (all when empty). A sent
// message is recorded before the sending call returns, a posted one only once the loop runs.
// `onNotice` runs for each while it is handled, for packets valid only during a sent call.
class Spy {
public:
    explicit Spy(std::vector<UINT> watch = {WM_COMMAND}, int w = 400, int h = 300) : m_watch(std::move(watch))
    {
        static ATOM atom = [] {
            WNDCLASSW wc{};
            wc.style = CS_DBLCLKS;
            wc.lpfnWndProc = &Spy::Proc;
            wc.lpszClassName = L"PlexonSpy";
            wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
            return RegisterClassW(&wc);
        }();
        (void)atom;
        m_hwnd = CreateWindowExW(0, L"PlexonSpy", L"spy", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, w, h,
                                 nullptr, nullptr, nullptr, nullptr);
        SetWindowLongPtrW(m_hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    }
    ~Spy()
    {
        if (m_frame.GetSafeHwnd())
            m_frame.UnsubclassWindow();
        DestroyWindow(m_hwnd);
    }
    Spy(const Spy&) = delete;
    Spy& operator=(const Spy&) = delete;

    HWND hwnd() const { return m_hwnd; }
    CWnd* wnd() const { return CWnd::FromHandle(m_hwnd); }
    HWND Child(LPCWSTR cls, DWORD style, int x, int y, int w, int h, int id, LPCWSTR text = L"")
    {
        return CreateWindowExW(0, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h, m_hwnd,
                               reinterpret_cast<HMENU>(INT_PTR(id)), nullptr, nullptr);
    }
    std::vector<Notice> Of(UINT msg) const
    {
        std::vector<Notice> out;
        for (const Notice& n : heard)
            if (n.msg == msg)
                out.push_back(n);
        return out;
    }
    // WM_COMMAND notices with code `code` from control `id`.
    int Commands(int id, int code = BN_CLICKED) const
    {
        int n = 0;
        for (const Notice& m : Of(WM_COMMAND))
            n += (LOWORD(m.wParam) == id && HIWORD(m.wParam) == code) ? 1 : 0;
        return n;
    }

    // The spy as a framework window, so that its children's notices come back to them
    // reflected; what they leave to the parent still reaches the record.
    void Framework()
    {
        if (!m_frame.GetSafeHwnd())
            m_frame.SubclassWindow(m_hwnd);
    }

    std::vector<Notice> heard;
    std::function<void(const Notice&)> onNotice;

private:
    static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
    {
        auto* self = reinterpret_cast<Spy*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        if (self) {
            bool watched = self->m_watch.empty();
            for (UINT w : self->m_watch)
                watched = watched || w == msg;
            if (watched) {
                Notice n{msg, wp, lp};
                self->heard.push_back(n);
                if (self->onNotice)
                    self->onNotice(n);
            }
        }
        return DefWindowProcW(hwnd, msg, wp, lp);
    }
    HWND m_hwnd = nullptr;
    std::vector<UINT> m_watch;
    CWnd m_frame;
};

using vltest::Surface;

inline COLORREF Pixel(HWND hwnd, int x, int y)
{
    return kit::SurfacePixel(hwnd, x, y);
}

// Waits until the window's pixel shows `c` (painting may be queued).
inline bool Shows(HWND hwnd, int x, int y, COLORREF c, int ms = 1000)
{
    return kit::PumpUntil([&] { return kit::SurfacePixel(hwnd, x, y) == c; }, ms);
}

} // namespace pxtest
