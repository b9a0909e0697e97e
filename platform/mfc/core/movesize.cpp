// The move/size loop of caption and edge drags, run by the layer itself: the window is
// told (WM_ENTERSIZEMOVE, WM_MOVING / WM_SIZING with a rectangle it may change, its
// WM_GETMINMAXINFO limits, WM_EXITSIZEMOVE) and placed by the layer, so dragging works
// with or without a window manager. Only where clients cannot place their own windows
// (Wayland) is the drag left to the compositor.

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QWindow>

#include "mfc/core/core.h"
#include "mfc/core/host_widget.h"

namespace vl::mfc::core {

namespace {

struct Loop {
    bool active = false;
    HWND hwnd = nullptr;
    UINT edge = 0;  // WMSZ_*, 0 for a move
    QPoint start;
    RECT startRect{};
    QPointer<HostWidget> grab;
};

Loop g_loop;

bool ClientsPlaceWindows()
{
    return !QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

UINT EdgeOf(LRESULT ht)
{
    switch (ht) {
    case HTLEFT: return WMSZ_LEFT;
    case HTRIGHT: return WMSZ_RIGHT;
    case HTTOP: return WMSZ_TOP;
    case HTTOPLEFT: return WMSZ_TOPLEFT;
    case HTTOPRIGHT: return WMSZ_TOPRIGHT;
    case HTBOTTOM: return WMSZ_BOTTOM;
    case HTBOTTOMLEFT: return WMSZ_BOTTOMLEFT;
    case HTBOTTOMRIGHT: return WMSZ_BOTTOMRIGHT;
    }
    return 0;
}

Qt::Edges QtEdges(UINT edge)
{
    switch (edge) {
    case WMSZ_LEFT: return Qt::LeftEdge;
    case WMSZ_RIGHT: return Qt::RightEdge;
    case WMSZ_TOP: return Qt::TopEdge;
    case WMSZ_TOPLEFT: return Qt::TopEdge | Qt::LeftEdge;
    case WMSZ_TOPRIGHT: return Qt::TopEdge | Qt::RightEdge;
    case WMSZ_BOTTOM: return Qt::BottomEdge;
    case WMSZ_BOTTOMLEFT: return Qt::BottomEdge | Qt::LeftEdge;
    case WMSZ_BOTTOMRIGHT: return Qt::BottomEdge | Qt::RightEdge;
    }
    return {};
}

bool Moves(UINT edge, Qt::Edge which)
{
    return QtEdges(edge).testFlag(which);
}

// The rectangle the pointer asks for, within the window's size limits; the edges that do
// not move stay where they were.
RECT Proposed(const WindowPtr& w, QPoint at)
{
    int dx = at.x() - g_loop.start.x();
    int dy = at.y() - g_loop.start.y();
    RECT r = g_loop.startRect;
    if (!g_loop.edge) {
        OffsetRect(&r, dx, dy);
        return r;
    }
    if (Moves(g_loop.edge, Qt::LeftEdge))
        r.left += dx;
    if (Moves(g_loop.edge, Qt::RightEdge))
        r.right += dx;
    if (Moves(g_loop.edge, Qt::TopEdge))
        r.top += dy;
    if (Moves(g_loop.edge, Qt::BottomEdge))
        r.bottom += dy;
    MINMAXINFO mmi;
    mmi.ptMinTrackSize = POINT{GetSystemMetrics(SM_CXMIN), GetSystemMetrics(SM_CYMIN)};
    mmi.ptMaxTrackSize = POINT{0x7FFF, 0x7FFF};
    CallProc(w, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
    int cx = std::clamp<int>(r.right - r.left, mmi.ptMinTrackSize.x, std::max(mmi.ptMinTrackSize.x, mmi.ptMaxTrackSize.x));
    int cy = std::clamp<int>(r.bottom - r.top, mmi.ptMinTrackSize.y, std::max(mmi.ptMinTrackSize.y, mmi.ptMaxTrackSize.y));
    if (Moves(g_loop.edge, Qt::LeftEdge))
        r.left = r.right - cx;
    else
        r.right = r.left + cx;
    if (Moves(g_loop.edge, Qt::TopEdge))
        r.top = r.bottom - cy;
    else
        r.bottom = r.top + cy;
    return r;
}

void Track(QPoint at)
{
    auto w = Peek(g_loop.hwnd);
    if (!w)
        return;
    RECT r = Proposed(w, at);
    // The window may change the rectangle in place.
    CallProc(w, g_loop.edge ? WM_SIZING : WM_MOVING, g_loop.edge, reinterpret_cast<LPARAM>(&r));
    if (!Peek(g_loop.hwnd))
        return;
    UINT flags = SWP_NOZORDER | SWP_NOACTIVATE | (g_loop.edge ? 0 : SWP_NOSIZE);
    SetWindowPos(g_loop.hwnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, flags);
}

} // namespace

bool MoveSizeActive()
{
    return g_loop.active;
}

void EndMoveSize()
{
    if (!g_loop.active)
        return;
    g_loop.active = false;
    if (g_loop.grab)
        g_loop.grab->releaseMouse();
    g_loop.grab = nullptr;
    HWND hwnd = g_loop.hwnd;
    g_loop.hwnd = nullptr;
    if (auto w = Peek(hwnd))
        CallProc(w, WM_EXITSIZEMOVE, 0, 0);
    WakeSoon();
}

void BeginMoveSize(const WindowPtr& w, LRESULT ht, POINT at)
{
    if (w->IsChild() || !w->host || g_loop.active)
        return;
    UINT edge = EdgeOf(ht);
    if (!edge && ht != HTCAPTION)
        return;
    if (!ClientsPlaceWindows()) {
        if (QWindow* win = w->host->windowHandle()) {
            if (edge)
                win->startSystemResize(QtEdges(edge));
            else
                win->startSystemMove();
        }
        return;
    }
    g_loop.active = true;
    g_loop.hwnd = w->hwnd;
    g_loop.edge = edge;
    g_loop.start = QPoint(at.x, at.y);
    g_loop.startRect = w->rect;
    CallProc(w, WM_ENTERSIZEMOVE, 0, 0);
    if (!Peek(g_loop.hwnd) || !g_loop.active) {
        EndMoveSize();
        return;
    }
    // The pointer belongs to the loop until the button is released, wherever it goes.
    if (w->host->isVisible()) {
        w->host->grabMouse();
        g_loop.grab = w->host;
    }
    // On its own thread's stack the caller waits for the end of the drag, as the
    // window's code expects from DefWindowProc; the thread's messages run meanwhile.
    if (auto fiber = RunningFiberThread())
        FiberPump(fiber, [] { return !g_loop.active; });
}

bool MoveSizeMouse(QMouseEvent* e)
{
    if (!g_loop.active)
        return false;
    if (!Peek(g_loop.hwnd)) {
        EndMoveSize();
        return true;
    }
    switch (e->type()) {
    case QEvent::MouseMove:
        if (e->buttons() & Qt::LeftButton)
            Track(e->globalPosition().toPoint());
        else
            EndMoveSize();  // the release happened where the loop could not see it
        return true;
    case QEvent::MouseButtonRelease:
        Track(e->globalPosition().toPoint());
        EndMoveSize();
        return true;
    default:
        return true;
    }
}

} // namespace vl::mfc::core
