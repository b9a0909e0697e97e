// Scroll bars: the model behind the eight calls, the window's own bars (shown and hidden
// with the range, painted, pressed with arrow auto-repeat and thumb tracking), the
// ScrollBar control, and a handler installed on the window taking the calls first.
#include "mfc_test_util.h"

#include <gtest/gtest.h>

#include <functional>

using mfctest::WindowGuard;
using namespace vl::mfc::test;

namespace {

struct ScrollSeen {
    UINT msg;
    int code;
    int pos;
    HWND bar;
};
std::vector<ScrollSeen> g_scrolls;

LRESULT CALLBACK ScrollLogProc(HWND h, UINT m, WPARAM w, LPARAM l)
{
    if (m == WM_VSCROLL || m == WM_HSCROLL) {
        g_scrolls.push_back({m, LOWORD(w), SHORT(HIWORD(w)), reinterpret_cast<HWND>(l)});
        return 0;
    }
    return DefWindowProcW(h, m, w, l);
}

LPCWSTR ScrollLogClass()
{
    static LPCWSTR name = [] {
        WNDCLASSW wc;
        wc.lpfnWndProc = ScrollLogProc;
        wc.lpszClassName = L"VlScrollLog";
        wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_WINDOW + 1));
        RegisterClassW(&wc);
        return L"VlScrollLog";
    }();
    return name;
}

HWND ScrollWindow(DWORD extra = WS_VSCROLL)
{
    return CreateWindowExW(0, ScrollLogClass(), L"scroll", WS_POPUP | WS_VISIBLE | extra, 60, 60, 200, 150, nullptr,
                           nullptr, nullptr, nullptr);
}

int Count(int code)
{
    int n = 0;
    for (auto& s : g_scrolls)
        n += s.code == code;
    return n;
}

} // namespace

TEST(ScrollBarTest, PositionIsClampedToRangeAndPage)
{
    WindowGuard w(ScrollWindow());
    struct Case {
        int min, max;
        UINT page;
        int pos, expected;
    } cases[] = {
        {0, 100, 0, 150, 100},  // no page: the last position is nMax
        {0, 100, 10, 95, 91},   // a page of 10 ends at nMax
        {0, 100, 10, -5, 0},
        {10, 20, 0, 5, 10},
        {0, 9, 50, 3, 0},       // a page larger than the range: nothing to scroll
        {-50, 50, 1, 50, 50},
    };
    for (const auto& c : cases) {
        SCROLLINFO si;
        si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
        si.nMin = c.min;
        si.nMax = c.max;
        si.nPage = c.page;
        si.nPos = c.pos;
        EXPECT_EQ(SetScrollInfo(w, SB_VERT, &si, TRUE), c.expected) << c.min << ".." << c.max << " page " << c.page;
        SCROLLINFO got;
        got.fMask = SIF_ALL;
        ASSERT_TRUE(GetScrollInfo(w, SB_VERT, &got));
        EXPECT_EQ(got.nPos, c.expected);
        EXPECT_EQ(got.nTrackPos, c.expected);
        EXPECT_LE(got.nPage, UINT(c.max - c.min + 1));
    }
    // SetScrollPos answers the previous position; the range clamps later positions too.
    SetScrollRange(w, SB_VERT, 0, 20, FALSE);
    SetScrollPos(w, SB_VERT, 7, FALSE);
    EXPECT_EQ(SetScrollPos(w, SB_VERT, 99, TRUE), 7);
    EXPECT_EQ(GetScrollPos(w, SB_VERT), 20);
    int lo = -1, hi = -1;
    EXPECT_TRUE(GetScrollRange(w, SB_VERT, &lo, &hi));
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 20);
    // A bar the window cannot have.
    EXPECT_EQ(SetScrollPos(w, SB_CTL, 3, FALSE), 0);
    SCROLLINFO none;
    none.fMask = SIF_POS;
    EXPECT_FALSE(GetScrollInfo(w, SB_CTL, &none));
}

TEST(ScrollBarTest, WindowBarComesAndGoesWithItsRange)
{
    WindowGuard w(ScrollWindow(0));
    RECT before;
    GetClientRect(w, &before);
    SetScrollRange(w, SB_VERT, 0, 50, TRUE);
    EXPECT_TRUE(GetWindowLongW(w, GWL_STYLE) & WS_VSCROLL);
    RECT with;
    GetClientRect(w, &with);
    EXPECT_EQ(with.right, before.right - GetSystemMetrics(SM_CXVSCROLL));

    SetScrollRange(w, SB_VERT, 0, 0, TRUE);
    EXPECT_FALSE(GetWindowLongW(w, GWL_STYLE) & WS_VSCROLL);

    // Asked to stay, the bar stays, disabled.
    SCROLLINFO si;
    si.fMask = SIF_RANGE | SIF_DISABLENOSCROLL;
    si.nMin = 0;
    si.nMax = 0;
    SetScrollInfo(w, SB_VERT, &si, TRUE);
    EXPECT_TRUE(GetWindowLongW(w, GWL_STYLE) & WS_VSCROLL);

    EXPECT_TRUE(ShowScrollBar(w, SB_BOTH, FALSE));
    EXPECT_FALSE(GetWindowLongW(w, GWL_STYLE) & (WS_VSCROLL | WS_HSCROLL));
    EXPECT_TRUE(ShowScrollBar(w, SB_HORZ, TRUE));
    EXPECT_TRUE(GetWindowLongW(w, GWL_STYLE) & WS_HSCROLL);
}

TEST(ScrollBarTest, ArrowPressRepeatsUntilReleased)
{
    WindowGuard w(ScrollWindow());
    SetScrollRange(w, SB_VERT, 0, 100, TRUE);
    PumpMessages(20);
    RECT rc;
    GetClientRect(w, &rc);
    // The down arrow: the last square of the bar right of the client area.
    int x = rc.right + 8, y = rc.bottom - 8;
    g_scrolls.clear();
    MouseDown(w, x, y);
    ASSERT_EQ(g_scrolls.size(), 1u);
    EXPECT_EQ(g_scrolls[0].msg, UINT(WM_VSCROLL));
    EXPECT_EQ(g_scrolls[0].code, SB_LINEDOWN);
    EXPECT_EQ(g_scrolls[0].bar, nullptr);
    // Nothing more before the first delay; then it repeats while the button is held.
    PumpMessages(100);
    EXPECT_EQ(Count(SB_LINEDOWN), 1);
    EXPECT_TRUE(PumpUntil([] { return Count(SB_LINEDOWN) >= 4; }, 3000));
    // Moved off the arrow, the press stops repeating (and does not end).
    MouseMove(w, rc.right / 2, rc.bottom / 2);
    PumpMessages(10);
    int held = Count(SB_LINEDOWN);
    PumpMessages(200);
    EXPECT_EQ(Count(SB_LINEDOWN), held);
    EXPECT_EQ(Count(SB_ENDSCROLL), 0);
    MouseUp(w, rc.right / 2, rc.bottom / 2);
    EXPECT_EQ(Count(SB_ENDSCROLL), 1);
    EXPECT_EQ(g_scrolls.back().code, SB_ENDSCROLL);
    PumpMessages(150);
    EXPECT_EQ(Count(SB_LINEDOWN), held);
    EXPECT_EQ(GetCapture(), nullptr);
}

TEST(ScrollBarTest, PagePressAndThumbDrag)
{
    WindowGuard w(ScrollWindow());
    SCROLLINFO si;
    si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    si.nMin = 0;
    si.nMax = 99;
    si.nPage = 10;
    si.nPos = 0;
    SetScrollInfo(w, SB_VERT, &si, TRUE);
    RECT rc;
    GetClientRect(w, &rc);
    int x = rc.right + 8;
    // Below the thumb (at the top): page down, then the end.
    g_scrolls.clear();
    MouseDown(w, x, rc.bottom - 30);
    MouseUp(w, x, rc.bottom - 30);
    ASSERT_EQ(g_scrolls.size(), 2u);
    EXPECT_EQ(g_scrolls[0].code, SB_PAGEDOWN);
    EXPECT_EQ(g_scrolls[1].code, SB_ENDSCROLL);

    // The thumb sits just below the up arrow; dragged to the far end it tracks to the
    // last position, and the release reports it.
    g_scrolls.clear();
    int arrow = GetSystemMetrics(SM_CXVSCROLL);
    MouseDown(w, x, arrow + 3);
    EXPECT_TRUE(g_scrolls.empty());
    MouseMove(w, x, rc.bottom / 2);
    SCROLLINFO t;
    t.fMask = SIF_TRACKPOS | SIF_POS;
    GetScrollInfo(w, SB_VERT, &t);
    EXPECT_GT(t.nTrackPos, 0);
    EXPECT_EQ(t.nPos, 0);  // the window moves the position itself
    MouseMove(w, x, rc.bottom + 40);
    MouseUp(w, x, rc.bottom + 40);
    ASSERT_GE(g_scrolls.size(), 3u);
    EXPECT_EQ(g_scrolls[0].code, SB_THUMBTRACK);
    EXPECT_EQ(g_scrolls[g_scrolls.size() - 2].code, SB_THUMBPOSITION);
    EXPECT_EQ(g_scrolls[g_scrolls.size() - 2].pos, 90);
    EXPECT_EQ(g_scrolls.back().code, SB_ENDSCROLL);
}

TEST(ScrollBarTest, ControlTellsItsParentAndAnswersItsMessages)
{
    WindowGuard parent(ScrollWindow(0));
    HWND bar = CreateWindowExW(0, L"SCROLLBAR", nullptr, WS_CHILD | WS_VISIBLE | SBS_HORZ, 10, 10, 150, 17, parent,
                               reinterpret_cast<HMENU>(7), nullptr, nullptr);
    ASSERT_TRUE(bar);
    EXPECT_EQ(SendMessageW(bar, SBM_SETRANGE, 0, 10), 0);
    SendMessageW(bar, SBM_SETPOS, 4, TRUE);
    EXPECT_EQ(GetScrollPos(bar, SB_CTL), 4);
    EXPECT_EQ(SendMessageW(bar, SBM_GETPOS, 0, 0), 4);
    g_scrolls.clear();
    MouseDown(bar, 145, 8);  // the right arrow
    MouseUp(bar, 145, 8);
    ASSERT_EQ(g_scrolls.size(), 2u);
    EXPECT_EQ(g_scrolls[0].msg, UINT(WM_HSCROLL));
    EXPECT_EQ(g_scrolls[0].code, SB_LINERIGHT);
    EXPECT_EQ(g_scrolls[0].bar, bar);
    EXPECT_EQ(g_scrolls[1].code, SB_ENDSCROLL);

    // Both arrows disabled: presses do nothing.
    EXPECT_TRUE(EnableScrollBar(bar, SB_CTL, ESB_DISABLE_BOTH));
    g_scrolls.clear();
    MouseDown(bar, 145, 8);
    MouseUp(bar, 145, 8);
    EXPECT_TRUE(g_scrolls.empty());

    // The face is drawn in the classic colours.
    PumpMessages(30);
    EXPECT_EQ(SurfacePixel(bar, 75, 8), GetSysColor(COLOR_SCROLLBAR));
    EXPECT_EQ(SurfacePixel(bar, 3, 3), GetSysColor(COLOR_3DFACE));
}

TEST(ScrollBarTest, ParentDestroyingTheBarInItsNotificationEndsTracking)
{
    static HWND s_bar;
    struct Local {
        static LRESULT CALLBACK Proc(HWND h, UINT m, WPARAM w, LPARAM l)
        {
            if (m == WM_HSCROLL && IsWindow(s_bar))
                DestroyWindow(s_bar);
            return DefWindowProcW(h, m, w, l);
        }
    };
    WNDCLASSW wc;
    wc.lpfnWndProc = Local::Proc;
    wc.lpszClassName = L"VlScrollKiller";
    RegisterClassW(&wc);
    WindowGuard parent(CreateWindowExW(0, L"VlScrollKiller", L"", WS_POPUP | WS_VISIBLE, 40, 40, 200, 100, nullptr,
                                       nullptr, nullptr, nullptr));
    s_bar = CreateWindowExW(0, L"ScrollBar", nullptr, WS_CHILD | WS_VISIBLE, 10, 10, 150, 17, parent, nullptr,
                            nullptr, nullptr);
    MouseDown(s_bar, 145, 8);
    EXPECT_FALSE(IsWindow(s_bar));
    MouseMove(parent, 50, 50);
    MouseUp(parent, 50, 50);
    PumpMessages(300);
    EXPECT_EQ(GetCapture(), nullptr);
}

namespace {

// A skin's handler: keeps its own position, paints the bar in one colour, and says
// where the bar is.
struct SkinHandler : vl::mfc::ScrollBarHandler {
    int pos = 0;
    int paints = 0;
    int presses = 0;
    bool SetScrollInfo(HWND, int nBar, const SCROLLINFO& si, BOOL, int& newPos) override
    {
        if (nBar != SB_VERT)
            return false;
        if (si.fMask & SIF_POS)
            pos = si.nPos;
        newPos = pos;
        return true;
    }
    bool GetScrollInfo(HWND, int nBar, SCROLLINFO& si, BOOL& result) override
    {
        if (nBar != SB_VERT)
            return false;
        si.nPos = pos;
        result = TRUE;
        return true;
    }
    bool PaintScrollBar(HWND, HDC hdc, int, const RECT& r) override
    {
        ++paints;
        HBRUSH b = CreateSolidBrush(RGB(200, 0, 200));
        FillRect(hdc, &r, b);
        DeleteObject(b);
        return true;
    }
    bool TrackScrollBar(HWND, int, POINT) override
    {
        ++presses;
        return true;
    }
};

} // namespace

TEST(ScrollBarTest, InstalledHandlerIsAskedFirst)
{
    WindowGuard w(ScrollWindow());
    auto skin = std::make_shared<SkinHandler>();
    ASSERT_TRUE(vl::mfc::SetScrollBarHandler(w, skin));
    EXPECT_EQ(vl::mfc::GetScrollBarHandler(w), skin);
    EXPECT_EQ(SetScrollPos(w, SB_VERT, 1234, TRUE), 0);
    EXPECT_EQ(skin->pos, 1234);  // no clamping: the handler decides
    EXPECT_EQ(GetScrollPos(w, SB_VERT), 1234);
    PumpMessages(30);
    EXPECT_GT(skin->paints, 0);
    RECT rc;
    GetClientRect(w, &rc);
    // A press goes to the skin, not the layer.
    POINT at{rc.right + 8, rc.bottom / 2};
    g_scrolls.clear();
    MouseDown(w, at.x, at.y);
    MouseUp(w, at.x, at.y);
    EXPECT_EQ(skin->presses, 1);
    EXPECT_TRUE(g_scrolls.empty());
    // Removed, the layer's own model answers again.
    vl::mfc::SetScrollBarHandler(w, nullptr);
    SetScrollRange(w, SB_VERT, 0, 10, FALSE);
    EXPECT_EQ(SetScrollPos(w, SB_VERT, 1234, FALSE), 0);
    EXPECT_EQ(GetScrollPos(w, SB_VERT), 10);
}

TEST(ScrollBarTest, ADisabledVerticalBarDrawsNoThumb)
{
    // Each case leaves a vertical bar (a window's own, or a control) disabled in one way; the
    // middle of its track then shows the track colour, never a thumb's face.
    struct Case {
        const char* name;
        bool control;
        std::function<void(HWND owner, HWND bar)> disable;
    } cases[] = {
        {"window disabled", false, [](HWND owner, HWND) { EnableWindow(owner, FALSE); }},
        {"both arrows disabled", false, [](HWND owner, HWND) { EnableScrollBar(owner, SB_VERT, ESB_DISABLE_BOTH); }},
        {"nothing to scroll, kept disabled", false,
         [](HWND owner, HWND) {
             SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE | SIF_DISABLENOSCROLL, 0, 9, 10, 0, 0};
             SetScrollInfo(owner, SB_VERT, &si, TRUE);
         }},
        {"control disabled", true, [](HWND, HWND bar) { EnableWindow(bar, FALSE); }},
        {"control, both arrows disabled", true,
         [](HWND, HWND bar) { EnableScrollBar(bar, SB_CTL, ESB_DISABLE_BOTH); }},
        {"control, nothing to scroll", true,
         [](HWND, HWND bar) {
             SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE | SIF_DISABLENOSCROLL, 0, 9, 10, 0, 0};
             SetScrollInfo(bar, SB_CTL, &si, TRUE);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WindowGuard owner(ScrollWindow(c.control ? 0 : WS_VSCROLL));
        HWND bar = nullptr;
        SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS, 0, 99, 80, 0, 0};
        if (c.control) {
            bar = CreateWindowExW(0, L"SCROLLBAR", nullptr, WS_CHILD | WS_VISIBLE | SBS_VERT, 10, 10, 17, 120, owner,
                                  nullptr, nullptr, nullptr);
            SetScrollInfo(bar, SB_CTL, &si, TRUE);
        } else {
            SetScrollInfo(owner, SB_VERT, &si, TRUE);
        }
        // Where the thumb of a bar with a large page is, while it is enabled.
        HWND drawn = c.control ? bar : HWND(owner);
        RECT wr{};
        GetWindowRect(drawn, &wr);
        POINT probe = c.control ? POINT{8, 60} : POINT{int(wr.right - wr.left) - 8, int(wr.bottom - wr.top) / 2};
        auto pixel = [&] {
            PumpMessages(20);
            if (c.control)
                return SurfacePixel(bar, probe.x, probe.y);
            HDC dc = GetWindowDC(owner);
            COLORREF at = GetPixel(dc, probe.x, probe.y);
            ReleaseDC(owner, dc);
            return at;
        };
        ASSERT_EQ(pixel(), GetSysColor(COLOR_3DFACE)) << "the enabled bar's thumb";
        c.disable(owner, bar);
        EXPECT_EQ(pixel(), GetSysColor(COLOR_SCROLLBAR));
    }
}
