// Focus, capture, activation and enabling: the window layer keeps them itself and
// sends the Win32 messages in the Win32 order; Qt only follows (keyboard focus of the
// host widget, window activation on a real display).

#include <QGuiApplication>
#include <QWidget>

#include "mfc/core/host_widget.h"

#include "mfc/core/control_core.h"
#include "mfc/core/core.h"

namespace vl::mfc::core {

namespace {

HWND g_focus = nullptr;
HWND g_capture = nullptr;
HWND g_active = nullptr;
bool g_activating = false;
// The window we last asked Qt to activate: Qt's activation events up to it are echoes
// of the layer's own requests, not the user's.
HWND g_requested = nullptr;

void ReleaseGrab()
{
    if (MoveSizeActive())
        return;  // the move/size loop holds the pointer until its button comes up
    if (auto* grabber = dynamic_cast<HostWidget*>(QWidget::mouseGrabber()))
        grabber->releaseMouse();
}

} // namespace

HWND FocusWindow()
{
    if (g_focus && !Peek(g_focus))
        g_focus = nullptr;
    return g_focus;
}

HWND CaptureWindow()
{
    if (g_capture && !Peek(g_capture))
        g_capture = nullptr;
    return g_capture;
}

HWND ActiveWindow()
{
    if (g_active && !Peek(g_active))
        g_active = nullptr;
    return g_active;
}

void Activate(const WindowPtr& root, bool byClick)
{
    if (!root || root->IsChild() || root->messageOnly || g_activating)
        return;
    HWND old = ActiveWindow();
    if (old == root->hwnd)
        return;
    g_activating = true;
    g_active = root->hwnd;
    if (auto o = Peek(old)) {
        CallProc(o, WM_NCACTIVATE, FALSE, 0);
        if (Peek(old))
            CallProc(o, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, o->minimized ? 1 : 0),
                     reinterpret_cast<LPARAM>(root->hwnd));
    }
    if (Peek(root->hwnd) && g_active == root->hwnd) {
        CallProc(root, WM_NCACTIVATE, TRUE, 0);
        if (Peek(root->hwnd))
            CallProc(root, WM_ACTIVATE, MAKEWPARAM(byClick ? WA_CLICKACTIVE : WA_ACTIVE, root->minimized ? 1 : 0),
                     reinterpret_cast<LPARAM>(old));
        if (root->host && root->host->isVisible()) {
            g_requested = root->hwnd;
            root->host->activateWindow();
        }
    }
    g_activating = false;
}

void ActivatedByQt(const WindowPtr& w)
{
    if (g_requested) {
        // An echo of a request: the last one ends the echoes, earlier ones are stale.
        if (g_requested == w->hwnd || !Peek(g_requested))
            g_requested = nullptr;
        return;
    }
    if (!w->IsChild() && ActiveWindow() != w->hwnd && !(w->exStyle & WS_EX_NOACTIVATE))
        Activate(w, false);
}

void ApplicationActivated(bool active)
{
    static bool s_active = false;
    if (active == s_active)
        return;
    s_active = active;
    // Every thread's top-level windows hear it, shown or not, as on Windows; the other
    // side is another program, whose thread has no id here.
    for (auto& w : AllWindows())
        if (!w->IsChild() && !w->messageOnly && !w->destroying && Peek(w->hwnd))
            CallProc(w, WM_ACTIVATEAPP, active ? TRUE : FALSE, 0);
}

void WatchApplicationState()
{
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app)
        return;
    QObject::connect(app, &QGuiApplication::applicationStateChanged, app, [](Qt::ApplicationState state) {
        ApplicationActivated(state == Qt::ApplicationActive);
    });
}

void ActivateOnShow(const WindowPtr& w)
{
    if (!(w->exStyle & WS_EX_NOACTIVATE))
        Activate(w, false);
}

void DropInputState(HWND hwnd)
{
    if (g_focus == hwnd)
        g_focus = nullptr;
    if (g_capture == hwnd) {
        g_capture = nullptr;
        ReleaseGrab();
    }
    if (g_active == hwnd) {
        g_active = nullptr;
        // The owner takes over, as Windows hands activation back to it.
        if (auto w = Peek(hwnd); w && w->owner)
            if (auto o = Peek(w->owner); o && (o->style & WS_VISIBLE) && !o->destroying)
                Activate(o, false);
    }
}

} // namespace vl::mfc::core

using namespace vl::mfc::core;

HWND SetFocus(HWND hWnd)
{
    if (!RequireGuiThread())
        return nullptr;
    HWND old = FocusWindow();
    if (!hWnd) {
        g_focus = nullptr;
        if (auto o = Peek(old))
            CallProc(o, WM_KILLFOCUS, 0, 0);
        return old;
    }
    auto w = Get(hWnd);
    if (!w || w->destroying)
        return nullptr;
    if (hWnd == old)
        return old;
    auto root = RootOf(w);
    if (root->hwnd != ActiveWindow())
        Activate(root, false);
    if (!Peek(hWnd))
        return nullptr;
    old = FocusWindow();
    if (old == hWnd)
        return old;
    g_focus = hWnd;
    if (auto o = Peek(old))
        CallProc(o, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hWnd), 0);
    if (g_focus == hWnd && Peek(hWnd)) {
        if (w->host)
            w->host->setFocus(Qt::OtherFocusReason);
        CallProc(w, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
    }
    return old;
}

HWND GetFocus()
{
    return OnGuiThread() ? FocusWindow() : nullptr;
}

HWND SetCapture(HWND hWnd)
{
    if (!RequireGuiThread())
        return nullptr;
    HWND old = CaptureWindow();
    auto w = Get(hWnd);
    if (!w)
        return old;
    g_capture = hWnd;
    // The pointer is grabbed: a press outside every window of the program reaches the
    // capturing window too.
    if (auto root = RootOf(w); root->host && root->host->isVisible() && QWidget::mouseGrabber() != root->host)
        root->host->grabMouse();
    if (old && old != hWnd)
        if (auto o = Peek(old))
            CallProc(o, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hWnd));
    return old;
}

HWND GetCapture()
{
    return OnGuiThread() ? CaptureWindow() : nullptr;
}

BOOL ReleaseCapture()
{
    if (!RequireGuiThread())
        return FALSE;
    HWND old = CaptureWindow();
    g_capture = nullptr;
    ReleaseGrab();
    if (auto o = Peek(old))
        CallProc(o, WM_CAPTURECHANGED, 0, 0);
    return TRUE;
}

HWND SetActiveWindow(HWND hWnd)
{
    if (!RequireGuiThread())
        return nullptr;
    HWND old = ActiveWindow();
    auto w = Get(hWnd);
    if (!w)
        return nullptr;
    Activate(RootOf(w), false);
    return old;
}

HWND GetActiveWindow()
{
    return OnGuiThread() ? ActiveWindow() : nullptr;
}

BOOL SetForegroundWindow(HWND hWnd)
{
    auto w = Get(hWnd);
    if (!w || !RequireGuiThread())
        return FALSE;
    auto root = RootOf(w);
    Activate(root, false);
    if (root->host && root->host->isVisible())
        RaiseTopLevel(root);
    return TRUE;
}

HWND GetForegroundWindow()
{
    return ActiveWindow();
}

BOOL EnableWindow(HWND hWnd, BOOL bEnable)
{
    auto w = GuiWindow(hWnd);
    if (!w)
        return FALSE;
    BOOL wasDisabled = (w->style & WS_DISABLED) ? TRUE : FALSE;
    if (bEnable && wasDisabled) {
        w->style &= ~WS_DISABLED;
        SyncHostEnabled(w);
        RedrawWindowScrollBars(w);
        CallProc(w, WM_ENABLE, TRUE, 0);
    } else if (!bEnable && !wasDisabled) {
        CallProc(w, WM_CANCELMODE, 0, 0);
        if (!Peek(hWnd))
            return wasDisabled;
        w->style |= WS_DISABLED;
        RedrawWindowScrollBars(w);
        // A disabled window gives up the focus and the capture.
        if (FocusWindow() == hWnd || IsChild(hWnd, FocusWindow()))
            SetFocus(nullptr);
        if (CaptureWindow() == hWnd)
            ReleaseCapture();
        SyncHostEnabled(w);
        if (Peek(hWnd))
            CallProc(w, WM_ENABLE, FALSE, 0);
    }
    return wasDisabled;
}

BOOL IsWindowEnabled(HWND hWnd)
{
    auto w = Peek(hWnd);
    return w && !(w->style & WS_DISABLED) ? TRUE : FALSE;
}
