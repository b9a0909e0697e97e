// What only a real X server shows: the layer's own move/size loop under a pointer drag
// with no window manager, the pointer grab of SetCapture, the application losing the
// focus to another program, and the caret's blinks on the screen.
#include <QBackingStore>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include "mfc/afx.h"
#include "mfc/core/caret.h"
#include "mfc/testkit/testkit.h"

#include <gtest/gtest.h>

#include "xtest.h"
#include "common/other_x_client.h"

#include <xcb/xcb.h>

#include <QImage>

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
    OtherXClient other;
    ASSERT_TRUE(other.Connected());
    PumpMessages(100);
    other.TakeFocus();
    EXPECT_TRUE(PumpUntil([&] { return Heard(main, FALSE) && Heard(popup, FALSE); }, 3000));
    EXPECT_FALSE(Heard(main, TRUE));

    // The desktop gives the focus back to the program's window.
    g_activateApp.clear();
    other.FocusTo(xcb_window_t(HostWindow(main)->winId()));
    EXPECT_TRUE(PumpUntil([&] { return Heard(main, TRUE) && Heard(popup, TRUE); }, 3000));
    DestroyWindow(popup);
    DestroyWindow(main);
}

// --- layered windows, with and without a compositing manager -----------------------------------

namespace {

// A 32-bit top-down DIB in a memory DC, filled by rows.
struct Picture {
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ old = nullptr;
    uint32_t* bits = nullptr;
    int width, height;
    Picture(int w, int h) : width(w), height(h)
    {
        BITMAPINFO bi{};
        bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        bi.bmiHeader.biWidth = w;
        bi.bmiHeader.biHeight = -h;
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 32;
        bi.bmiHeader.biCompression = BI_RGB;
        dc = CreateCompatibleDC(nullptr);
        void* p = nullptr;
        bitmap = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &p, nullptr, 0);
        bits = static_cast<uint32_t*>(p);
        old = SelectObject(dc, bitmap);
    }
    ~Picture()
    {
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    // Premultiplied B, G, R, A as UpdateLayeredWindow reads them.
    void Rows(int from, int to, uint32_t argb)
    {
        for (int y = from; y < to; ++y)
            std::fill_n(bits + ptrdiff_t(y) * width, width, argb);
    }
};

QColor ScreenAt(const std::string& png, int x, int y)
{
    return QImage(QString::fromStdString(png)).pixelColor(x, y);
}

void ExpectNear(const QColor& c, int r, int g, int b)
{
    EXPECT_NEAR(c.red(), r, 8) << c.name().toStdString();
    EXPECT_NEAR(c.green(), g, 8) << c.name().toStdString();
    EXPECT_NEAR(c.blue(), b, 8) << c.name().toStdString();
}

constexpr RECT kBackdrop{200, 200, 500, 500};
constexpr POINT kLayerAt{250, 250};

} // namespace

TEST_F(XvfbTest, LayeredPixelsShowBlendedWithACompositorAndShapedWithoutOne)
{
    // A white window under the layered ones stands for the desktop.
    HWND backdrop = CreateWindowExW(0, DragClass(), L"backdrop", WS_POPUP | WS_VISIBLE, kBackdrop.left, kBackdrop.top,
                                    300, 300, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(Shown(backdrop));

    // A shadow: opaque red above, black at a quarter of alpha below.
    Picture shadow(100, 100);
    shadow.Rows(0, 50, 0xFFFF0000u);
    shadow.Rows(50, 100, 0x40000000u);
    HWND layered = CreateWindowExW(WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, DragClass(), L"shadow",
                                   WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    auto present = [&](BYTE constant) {
        POINT at = kLayerAt, src{0, 0};
        SIZE size{100, 100};
        BLENDFUNCTION blend{AC_SRC_OVER, 0, constant, AC_SRC_ALPHA};
        EXPECT_TRUE(UpdateLayeredWindow(layered, nullptr, &at, &size, shadow.dc, &src, 0, &blend, ULW_ALPHA));
        ShowWindow(layered, SW_SHOWNOACTIVATE);
        EXPECT_TRUE(Shown(layered));
        PumpMessages(400);  // the compositor's turn
    };
    const int top = kLayerAt.y + 20, bottom = kLayerAt.y + 80, x = kLayerAt.x + 50;
    {
        xtest::Compositor compositor;
        ASSERT_TRUE(compositor.Started() && PumpUntil(CompositorRunning, 3000)) << "xcompmgr did not start";
        present(255);
        std::string png = xtest::PngPath("layered-shadow-composited.png");
        ASSERT_TRUE(SaveScreenPng(png));
        ExpectNear(ScreenAt(png, x, top), 255, 0, 0);
        ExpectNear(ScreenAt(png, x, bottom), 191, 191, 191);  // white under a quarter of black

        // Fading: the constant alpha over the per-pixel one.
        present(128);
        png = xtest::PngPath("layered-fade-composited.png");
        ASSERT_TRUE(SaveScreenPng(png));
        ExpectNear(ScreenAt(png, x, top), 255, 127, 127);
        ExpectNear(ScreenAt(png, x, bottom), 223, 223, 223);
        compositor.Stop();
        ASSERT_TRUE(PumpUntil([] { return !CompositorRunning(); }, 3000));
    }
    // No compositor: the faint half is outside the window, the desktop shows through it.
    present(255);
    std::string png = xtest::PngPath("layered-shadow-plain.png");
    ASSERT_TRUE(SaveScreenPng(png));
    ExpectNear(ScreenAt(png, x, top), 255, 0, 0);
    ExpectNear(ScreenAt(png, x, bottom), 255, 255, 255);
    DestroyWindow(layered);
    DestroyWindow(backdrop);
}

TEST_F(XvfbTest, AFadeWindowShowsThePixelsItWasGivenNotItsOwnPaint)
{
    // The fade copies a window's pixels into a grey static and lowers the alpha.
    HWND source = CreateWindowExW(0, DragClass(), L"source", WS_POPUP | WS_VISIBLE, 220, 220, 120, 90, nullptr,
                                  nullptr, nullptr, nullptr);
    ASSERT_TRUE(Shown(source));
    HDC sdc = GetWindowDC(source);
    RECT blue{0, 0, 120, 90};
    HBRUSH brush = CreateSolidBrush(RGB(0, 0, 255));
    FillRect(sdc, &blue, brush);
    DeleteObject(brush);
    HWND fade = CreateWindowExW(WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TRANSPARENT | WS_EX_TOPMOST, L"STATIC", L"",
                                WS_POPUP | WS_VISIBLE, 220, 220, 120, 90, nullptr, nullptr, nullptr, nullptr);
    SIZE size{120, 90};
    POINT from{0, 0};
    BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, 0};
    ASSERT_TRUE(UpdateLayeredWindow(fade, nullptr, nullptr, &size, sdc, &from, 0, &blend, ULW_ALPHA));
    ReleaseDC(source, sdc);
    // The source goes; what shows is the copy, whatever the static would paint.
    ShowWindow(source, SW_HIDE);
    InvalidateRect(fade, nullptr, TRUE);
    ASSERT_TRUE(Shown(fade));
    PumpMessages(300);
    std::string png = xtest::PngPath("layered-fade-plain.png");
    ASSERT_TRUE(SaveScreenPng(png));
    ExpectNear(ScreenAt(png, 280, 260), 0, 0, 255);
    DestroyWindow(fade);
    DestroyWindow(source);
}

namespace {

QColor OnScreen(int x, int y)
{
    return QGuiApplication::primaryScreen()->grabWindow(0, x, y, 1, 1).toImage().pixelColor(0, 0);
}

} // namespace

TEST_F(XvfbTest, ABlinkingCaretShowsOnTheScreenAndStaysInWhatQtShowsLater)
{
    const UINT blinkTime = GetCaretBlinkTime();
    SetCaretBlinkTime(600000);  // the blinks are driven by hand
    HWND top = CreateWindowExW(0, DragClass(), L"caret", WS_POPUP | WS_VISIBLE, 300, 300, 200, 120, nullptr, nullptr,
                               nullptr, nullptr);
    HWND field = CreateWindowExW(0, DragClass(), L"", WS_CHILD | WS_VISIBLE, 40, 30, 100, 40, top, nullptr, nullptr,
                                 nullptr);
    ASSERT_TRUE(Shown(top));
    PumpMessages(100);
    ASSERT_TRUE(CreateCaret(field, nullptr, 2, 14));
    ASSERT_TRUE(SetCaretPos(10, 8));
    ASSERT_TRUE(ShowCaret(field));
    PumpMessages(100);
    // The caret's column on the screen, and a white one beside it.
    const int x = 300 + 40 + 10, y = 300 + 30 + 12;
    QWidget* host = QWidget::find(HostWindow(top)->winId());
    ASSERT_NE(host, nullptr);
    // Qt puts its backing store on the screen again whenever the window is exposed.
    auto showStoreAgain = [&] {
        host->backingStore()->flush(QRegion(0, 0, 200, 120), host->windowHandle());
        PumpMessages(30);
    };
    struct Step {
        const char* what;
        bool blink;
        bool lit;
    };
    for (const Step& step : {Step{"shown", false, true}, Step{"first blink", true, false},
                             Step{"second blink", true, true}, Step{"third blink", true, false},
                             Step{"fourth blink", true, true}}) {
        if (step.blink)
            vl::mfc::core::BlinkCaret();
        ASSERT_EQ(vl::mfc::core::CaretLit(), step.lit) << step.what;
        SCOPED_TRACE(step.what);
        const int shade = step.lit ? 0 : 255;
        ExpectNear(OnScreen(x, y), shade, shade, shade);
        ExpectNear(OnScreen(x + 1, y), shade, shade, shade);
        ExpectNear(OnScreen(x + 3, y), 255, 255, 255);
        showStoreAgain();
        ExpectNear(OnScreen(x, y), shade, shade, shade);
    }
    // A repaint under the lit caret leaves it lit on the screen too.
    InvalidateRect(field, nullptr, TRUE);
    UpdateWindow(field);
    PumpMessages(100);
    ExpectNear(OnScreen(x, y), 0, 0, 0);
    vl::mfc::core::BlinkCaret();
    ExpectNear(OnScreen(x, y), 255, 255, 255);
    DestroyCaret();
    SetCaretBlinkTime(blinkTime);
    DestroyWindow(top);
}
