// What only a real X server shows: the layer's own move/size loop under a pointer drag
// with no window manager, the pointer grab of SetCapture, and the application losing the
// focus to another program.
#include <QGuiApplication>
#include <QWindow>

#include "mfc/afx.h"
#include "mfc/testkit/testkit.h"

#include <gtest/gtest.h>

#include "xtest.h"

#include <xcb/xcb.h>

#include <algorithm>

using namespace vl::mfc::test;
namespace xtest = vl::mfc::xtest;

namespace {

struct Seen {
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
    RECT rect;
};

std::vector<Seen> g_seen;
int g_clampLeft = 0;   // WM_MOVING keeps the left edge at or left of this, when set
POINT g_minTrack{0, 0};

LRESULT CALLBACK DragProc(HWND h, UINT m, WPARAM w, LPARAM l)
{
    switch (m) {
    case WM_ENTERSIZEMOVE:
    case WM_EXITSIZEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
        g_seen.push_back({m, w, l, {}});
        break;
    case WM_MOVING: {
        auto* r = reinterpret_cast<RECT*>(l);
        if (g_clampLeft && r->left > g_clampLeft)
            OffsetRect(r, g_clampLeft - r->left, 0);
        g_seen.push_back({m, w, l, *r});
        return TRUE;
    }
    case WM_SIZING:
        g_seen.push_back({m, w, l, *reinterpret_cast<RECT*>(l)});
        return TRUE;
    case WM_GETMINMAXINFO: {
        auto* mmi = reinterpret_cast<MINMAXINFO*>(l);
        if (g_minTrack.x)
            mmi->ptMinTrackSize = g_minTrack;
        return 0;
    }
    }
    return DefWindowProcW(h, m, w, l);
}

LPCWSTR DragClass()
{
    static bool ok = [] {
        WNDCLASSW wc;
        wc.lpfnWndProc = DragProc;
        wc.lpszClassName = L"VlXvfbDrag";
        wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
        wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
        return RegisterClassW(&wc) != 0;
    }();
    EXPECT_TRUE(ok);
    return L"VlXvfbDrag";
}

std::vector<UINT> Order()
{
    std::vector<UINT> out;
    for (auto& s : g_seen)
        if (out.empty() || out.back() != s.msg)
            out.push_back(s.msg);
    return out;
}

bool Shown(HWND hwnd)
{
    return PumpUntil([&] {
        QWindow* w = HostWindow(hwnd);
        return w && w->isExposed();
    });
}

// A left-button drag by the real pointer, in steps, from one screen point to another.
void Drag(POINT from, POINT to)
{
    xtest::MoveTo(from.x, from.y);
    PumpMessages(60);
    xtest::Button(1, true);
    PumpMessages(60);
    for (int i = 1; i <= 5; ++i) {
        xtest::MoveTo(from.x + (to.x - from.x) * i / 5, from.y + (to.y - from.y) * i / 5);
        PumpMessages(40);
    }
    xtest::Button(1, false);
    PumpUntil([] { return !g_seen.empty() && g_seen.back().msg == WM_EXITSIZEMOVE; }, 2000);
}

class XvfbTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (std::string why = xtest::Unavailable(); !why.empty())
            GTEST_SKIP() << why;
        g_seen.clear();
        g_clampLeft = 0;
        g_minTrack = POINT{0, 0};
    }
};

} // namespace

TEST_F(XvfbTest, ACaptionDragRunsTheMoveLoopAndHoldsTheWindowAtTheClamp)
{
    HWND w = CreateWindowExW(0, DragClass(), L"drag", WS_POPUP | WS_CAPTION | WS_THICKFRAME | WS_VISIBLE, 100, 100,
                             300, 200, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(Shown(w));
    g_clampLeft = 150;
    // The caption lies above the client area, inside the frame.
    Drag(POINT{100 + 60, 100 + 12}, POINT{100 + 60 + 100, 100 + 12 + 40});
    auto order = Order();
    ASSERT_GE(order.size(), 3u);
    EXPECT_EQ(order.front(), UINT(WM_ENTERSIZEMOVE));
    EXPECT_EQ(order[1], UINT(WM_MOVING));
    EXPECT_EQ(order.back(), UINT(WM_EXITSIZEMOVE));
    EXPECT_EQ(std::count(order.begin(), order.end(), UINT(WM_ENTERSIZEMOVE)), 1);
    RECT r;
    GetWindowRect(w, &r);
    EXPECT_EQ(r.left, 150);
    EXPECT_EQ(r.top, 140);
    EXPECT_EQ(r.right - r.left, 300);
    // The X window went there too.
    EXPECT_EQ(HostWindow(w)->geometry().topLeft(), QPoint(150, 140));
    DestroyWindow(w);
}

TEST_F(XvfbTest, AnEdgeDragStopsAtTheMinimumTrackingSize)
{
    HWND w = CreateWindowExW(0, DragClass(), L"size", WS_POPUP | WS_CAPTION | WS_THICKFRAME | WS_VISIBLE, 100, 100,
                             300, 200, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(Shown(w));
    g_minTrack = POINT{250, 150};
    Drag(POINT{100 + 298, 100 + 198}, POINT{100 + 98, 100 + 48});
    auto order = Order();
    ASSERT_GE(order.size(), 3u);
    EXPECT_EQ(order.front(), UINT(WM_ENTERSIZEMOVE));
    EXPECT_EQ(order.back(), UINT(WM_EXITSIZEMOVE));
    auto sizing = std::find_if(g_seen.begin(), g_seen.end(), [](const Seen& s) { return s.msg == WM_SIZING; });
    ASSERT_NE(sizing, g_seen.end());
    EXPECT_EQ(sizing->wParam, WPARAM(WMSZ_BOTTOMRIGHT));
    for (auto& s : g_seen)
        if (s.msg == WM_SIZING) {
            EXPECT_GE(s.rect.right - s.rect.left, 250);
            EXPECT_GE(s.rect.bottom - s.rect.top, 150);
        }
    RECT r;
    GetWindowRect(w, &r);
    EXPECT_EQ(CRect(r), CRect(100, 100, 350, 250));
    DestroyWindow(w);
}

TEST_F(XvfbTest, APopupHoldingCaptureGetsAClickOnTheBareDesktop)
{
    HWND popup = CreateWindowExW(0, DragClass(), L"popup", WS_POPUP | WS_VISIBLE, 300, 300, 100, 80, nullptr,
                                 nullptr, nullptr, nullptr);
    ASSERT_TRUE(Shown(popup));
    SetCapture(popup);
    PumpMessages(50);
    g_seen.clear();
    // No button is down: the click lands outside every window of the program.
    xtest::MoveTo(50, 60);
    PumpMessages(50);
    xtest::Button(1, true);
    PumpMessages(50);
    xtest::Button(1, false);
    ASSERT_TRUE(PumpUntil([] { return !g_seen.empty() && g_seen.back().msg == WM_LBUTTONUP; }, 2000));
    auto down = std::find_if(g_seen.begin(), g_seen.end(), [](const Seen& s) { return s.msg == WM_LBUTTONDOWN; });
    ASSERT_NE(down, g_seen.end());
    EXPECT_EQ(CPoint(down->lParam), CPoint(50 - 300, 60 - 300));
    ReleaseCapture();
    // Released, the desktop's clicks are no longer the popup's.
    g_seen.clear();
    xtest::Button(1, true);
    xtest::Button(1, false);
    PumpMessages(100);
    EXPECT_TRUE(g_seen.empty());
    DestroyWindow(popup);
}

namespace {

// A window that, as a skinned main window does, posts itself a command on a button press and
// then drags itself by the press; the command opens a focused pop-up that goes away when it
// loses the focus, as a menu of the skin does.
constexpr UINT kOpenPopup = WM_APP + 7;
HWND g_popup = nullptr;
int g_popupCommands = 0;

LRESULT CALLBACK PopupProc(HWND h, UINT m, WPARAM w, LPARAM l)
{
    switch (m) {
    case WM_KILLFOCUS:
        ShowWindow(h, SW_HIDE);
        return 0;
    case WM_LBUTTONUP:
        ++g_popupCommands;
        return 0;
    }
    return DefWindowProcW(h, m, w, l);
}

LRESULT CALLBACK PressOpensProc(HWND h, UINT m, WPARAM w, LPARAM l)
{
    switch (m) {
    case WM_LBUTTONDOWN: {
        PostMessageW(h, kOpenPopup, 0, 0);
        POINT p{GET_X_LPARAM(l), GET_Y_LPARAM(l)};
        ClientToScreen(h, &p);
        SendMessageW(h, WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(p.x, p.y));
        return 0;
    }
    case kOpenPopup:
        SetWindowPos(g_popup, HWND_TOPMOST, 200, 260, 120, 60, SWP_SHOWWINDOW);
        SetForegroundWindow(g_popup);
        SetFocus(g_popup);
        return 0;
    }
    return DefWindowProcW(h, m, w, l);
}

LPCWSTR RegisteredClass(LPCWSTR name, WNDPROC proc)
{
    WNDCLASSW wc{};
    wc.lpfnWndProc = proc;
    wc.lpszClassName = name;
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    RegisterClassW(&wc);
    return name;
}

} // namespace

TEST_F(XvfbTest, APopupOpenedByAPressKeepsTheFocusOverTheRelease)
{
    HWND owner = CreateWindowExW(0, RegisteredClass(L"VlXvfbPressOpens", PressOpensProc), L"owner",
                                 WS_POPUP | WS_VISIBLE, 100, 100, 300, 200, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(Shown(owner));
    g_popup = CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, RegisteredClass(L"VlXvfbFocusPopup", PopupProc),
                              L"popup", WS_POPUP, 0, 0, 0, 0, owner, nullptr, nullptr, nullptr);
    ASSERT_TRUE(g_popup);
    SetForegroundWindow(owner);
    PumpMessages(100);
    g_popupCommands = 0;

    struct Case {
        const char* name;
        int pauseMs;  // between the press and the release
    };
    for (const Case& c : {Case{"a quick click", 30}, Case{"a slow click", 400}}) {
        SCOPED_TRACE(c.name);
        ShowWindow(g_popup, SW_HIDE);
        SetForegroundWindow(owner);
        PumpMessages(100);
        xtest::MoveTo(100 + 40, 100 + 30);
        PumpMessages(60);
        xtest::Button(1, true);
        PumpMessages(c.pauseMs);
        xtest::Button(1, false);
        PumpMessages(300);
        EXPECT_TRUE(IsWindowVisible(g_popup));
        EXPECT_EQ(GetFocus(), g_popup);
        EXPECT_EQ(GetActiveWindow(), g_popup);
        RECT r;
        GetWindowRect(owner, &r);
        EXPECT_EQ(CRect(r), CRect(100, 100, 400, 300)) << "the press did not move the owner";
    }
    // The pop-up takes a click of its own.
    xtest::MoveTo(200 + 20, 260 + 20);
    PumpMessages(60);
    xtest::Button(1, true);
    PumpMessages(40);
    xtest::Button(1, false);
    EXPECT_TRUE(PumpUntil([] { return g_popupCommands == 1; }, 2000));
    DestroyWindow(g_popup);
    g_popup = nullptr;
    DestroyWindow(owner);
}

namespace {

std::vector<std::pair<HWND, WPARAM>> g_activateApp;

LRESULT CALLBACK ActivateAppProc(HWND h, UINT m, WPARAM w, LPARAM l)
{
    if (m == WM_ACTIVATEAPP)
        g_activateApp.push_back({h, w});
    return DefWindowProcW(h, m, w, l);
}

bool Heard(HWND h, WPARAM active)
{
    return std::find(g_activateApp.begin(), g_activateApp.end(), std::make_pair(h, active)) != g_activateApp.end();
}

} // namespace

TEST_F(XvfbTest, AnotherProgramTakingTheFocusTellsEveryTopLevelWindowTheApplicationLostIt)
{
    WNDCLASSW wc{};
    wc.lpfnWndProc = ActivateAppProc;
    wc.lpszClassName = L"VlXvfbActivateApp";
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    RegisterClassW(&wc);
    // The main window, and a pop-up that is not shown (a drop-down list waiting to open).
    HWND main = CreateWindowExW(0, L"VlXvfbActivateApp", L"main", WS_POPUP | WS_VISIBLE, 100, 100, 200, 150, nullptr,
                                nullptr, nullptr, nullptr);
    HWND popup = CreateWindowExW(WS_EX_TOOLWINDOW, L"VlXvfbActivateApp", L"drop", WS_POPUP, 120, 250, 100, 80, main,
                                 nullptr, nullptr, nullptr);
    ASSERT_TRUE(Shown(main));
    SetForegroundWindow(main);
    ASSERT_TRUE(PumpUntil([&] { return QGuiApplication::applicationState() == Qt::ApplicationActive; }, 3000));

    // A second X client maps a window of its own and takes the keyboard focus.
    g_activateApp.clear();
    xcb_connection_t* other = xcb_connect(nullptr, nullptr);
    ASSERT_FALSE(xcb_connection_has_error(other));
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(other)).data;
    xcb_window_t theirs = xcb_generate_id(other);
    xcb_create_window(other, XCB_COPY_FROM_PARENT, theirs, screen->root, 500, 400, 120, 90, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
    xcb_map_window(other, theirs);
    xcb_flush(other);
    PumpMessages(100);
    xcb_set_input_focus(other, XCB_INPUT_FOCUS_POINTER_ROOT, theirs, XCB_CURRENT_TIME);
    xcb_flush(other);
    EXPECT_TRUE(PumpUntil([&] { return Heard(main, FALSE) && Heard(popup, FALSE); }, 3000));
    EXPECT_FALSE(Heard(main, TRUE));

    // The desktop gives the focus back to the program's window.
    g_activateApp.clear();
    xcb_set_input_focus(other, XCB_INPUT_FOCUS_POINTER_ROOT, xcb_window_t(HostWindow(main)->winId()),
                        XCB_CURRENT_TIME);
    xcb_flush(other);
    EXPECT_TRUE(PumpUntil([&] { return Heard(main, TRUE) && Heard(popup, TRUE); }, 3000));
    xcb_destroy_window(other, theirs);
    xcb_disconnect(other);
    DestroyWindow(popup);
    DestroyWindow(main);
}
