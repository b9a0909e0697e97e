// Monitors, the work area and drawing attention to a window, from Qt's screens and the
// window manager's urgency hint.

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include "mfc/core/core.h"
#include "mfc/core/host_widget.h"

#include <climits>

using namespace vl::mfc::core;

namespace {

// A monitor handle is the screen's place in Qt's list, plus one.
QScreen* ScreenOf(HMONITOR h)
{
    // Handle 1 is the first screen, so null can mean no monitor; null and numbers past the end
    // give nullptr. The number is a position, so after screens come or go an old handle may name
    // another screen or none.
    auto screens = QGuiApplication::screens();
    auto i = reinterpret_cast<uintptr_t>(h);
    return i >= 1 && i <= uintptr_t(screens.size()) ? screens[qsizetype(i - 1)] : nullptr;
}

HMONITOR HandleOf(QScreen* s)
{
    qsizetype i = QGuiApplication::screens().indexOf(s);
    return i < 0 ? nullptr : reinterpret_cast<HMONITOR>(uintptr_t(i + 1));
}

RECT ToRect(const QRect& r)
{
    // Qt's right() is left + width - 1, but a RECT's right edge lies one past the last pixel, so
    // the edges are built from the size: a screen at 0 with width 1920 gives right = 1920, not
    // 1919.
    return RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

// The screen sharing most of the rectangle; when none does, the nearest or the primary
// one as asked.
HMONITOR Pick(const QRect& r, DWORD flags)
{
    QScreen* best = nullptr;
    long long bestArea = 0;
    long long bestDistance = LLONG_MAX;
    QScreen* nearest = nullptr;
    for (QScreen* s : QGuiApplication::screens()) {
        QRect g = s->geometry();
        QRect common = g.intersected(r);
        long long area = common.isEmpty() ? 0 : (long long)common.width() * common.height();
        // An empty rectangle, such as the one MonitorFromPoint passes, shares no area with a
        // screen, so it matches by containing its top-left corner. The match then counts as area
        // 1, which keeps bestArea above zero.
        if (area > bestArea || (area == 0 && r.isEmpty() && g.contains(r.topLeft()))) {
            bestArea = std::max(area, 1LL);
            best = s;
        }
        // The squared distance from the rectangle's top-left corner to the screen, zero along an
        // axis where the corner lies within it. For x = 2000 and a screen spanning 0 to 1919, dx
        // is 81. The strict comparison below keeps the earlier screen on a tie.
        long long dx = std::max({0, g.left() - r.left(), r.left() - g.right()});
        long long dy = std::max({0, g.top() - r.top(), r.top() - g.bottom()});
        if (dx * dx + dy * dy < bestDistance) {
            bestDistance = dx * dx + dy * dy;
            nearest = s;
        }
    }
    if (best)
        return HandleOf(best);
    // Reached when no screen matched. Nearest is tested before primary and so wins if both bits
    // are set; with no screens at all, nearest is null and HandleOf turns it into a null handle.
    if (flags & MONITOR_DEFAULTTONEAREST)
        return HandleOf(nearest);
    if (flags & MONITOR_DEFAULTTOPRIMARY)
        return HandleOf(QGuiApplication::primaryScreen());
    return nullptr;
}

} // namespace

HMONITOR MonitorFromPoint(POINT pt, DWORD dwFlags)
{
    return Pick(QRect(pt.x, pt.y, 0, 0), dwFlags);
}

HMONITOR MonitorFromRect(LPCRECT lprc, DWORD dwFlags)
{
    if (!lprc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return Pick(QRect(lprc->left, lprc->top, lprc->right - lprc->left, lprc->bottom - lprc->top), dwFlags);
}

HMONITOR MonitorFromWindow(HWND hwnd, DWORD dwFlags)
{
    // Without a window there is no rectangle to measure from, so both default flags lead to the
    // primary screen.
    auto w = Peek(hwnd);
    if (!w)
        return (dwFlags & (MONITOR_DEFAULTTOPRIMARY | MONITOR_DEFAULTTONEAREST))
                   ? HandleOf(QGuiApplication::primaryScreen())
                   : nullptr;
    // A child window is placed by the rectangle of its root, so a child and its top-level window
    // report the same monitor.
    RECT r = WindowRectOnScreen(RootOf(w));
    return MonitorFromRect(&r, dwFlags);
}

BOOL GetMonitorInfoW(HMONITOR hMonitor, LPMONITORINFO lpmi)
{
    QScreen* s = ScreenOf(hMonitor);
    // Everything is checked before the first write, so a failed call leaves the caller's structure
    // as it was.
    if (!s || !lpmi || lpmi->cbSize < sizeof(MONITORINFO)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    lpmi->rcMonitor = ToRect(s->geometry());
    lpmi->rcWork = ToRect(s->availableGeometry());
    lpmi->dwFlags = s == QGuiApplication::primaryScreen() ? MONITORINFOF_PRIMARY : 0;
    return TRUE;
}

BOOL SystemParametersInfoW(UINT uiAction, UINT, PVOID pvParam, UINT)
{
    switch (uiAction) {
    case SPI_GETWORKAREA: {
        QScreen* s = QGuiApplication::primaryScreen();
        if (!pvParam || !s) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        *static_cast<RECT*>(pvParam) = ToRect(s->availableGeometry());
        return TRUE;
    }
    }
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
}

BOOL FlashWindowEx(PFLASHWINFO pfwi)
{
    if (!pfwi || pfwi->cbSize < sizeof(FLASHWINFO)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // A child may be named, but the hint belongs to the native window of its root.
    auto w = GuiWindow(pfwi->hwnd);
    if (!w)
        return FALSE;
    auto root = RootOf(w);
    BOOL wasActive = ActiveWindow() == root->hwnd ? TRUE : FALSE;
    QWindow* win = root->host ? root->host->windowHandle() : nullptr;
    if (!win)
        return wasActive;
    // FLASHW_STOP is zero, so it has to be compared for equality; a bit test would never find it.
    if (pfwi->dwFlags == FLASHW_STOP) {
        // The hint goes at the next turn of the loop.
        win->alert(1);
    } else if (pfwi->dwFlags & FLASHW_TIMER) {
        win->alert(0);  // until the window is activated
    } else if (!wasActive) {
        // The flash count becomes one length of time, since the hint takes a duration: 3 flashes
        // with no timeout given last 3 * 500 = 1500 ms. A count of zero is taken as one, and the
        // length is capped at a minute.
        DWORD each = pfwi->dwTimeout ? pfwi->dwTimeout : 500;  // the caret's blink time
        win->alert(int(std::min<DWORD>(std::max<UINT>(pfwi->uCount, 1) * each, 60000)));
    }
    return wasActive;
}

BOOL FlashWindow(HWND hWnd, BOOL bInvert)
{
    FLASHWINFO f;
    f.hwnd = hWnd;
    f.dwFlags = bInvert ? FLASHW_ALL : FLASHW_STOP;
    f.uCount = 1;
    return FlashWindowEx(&f);
}
