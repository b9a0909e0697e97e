/*
 * Drives the layer's windows from test code by sending synthetic Qt events, and reads back what
 * they painted. Mouse input is given in client coordinates, turned into screen coordinates and
 * delivered to the top-level host's QWindow or to a host widget; keys and text go to the window
 * with the focus. Events are sent synchronously, so handlers have run when a call returns, while
 * posted work and timers need one of the pump functions. The pressed mouse buttons are kept in one
 * state shared by all windows, so each press needs its release.
 */
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QTimer>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include "mfc/testkit/testkit.h"

#include "mfc/core/core.h"
#include "mfc/core/host_widget.h"
#include "mfc/wingdi.h"

namespace vl::mfc::test {

using namespace vl::mfc::core;

void PumpMessages(int ms)
{
    // A nested event loop runs for about ms milliseconds; a negative time counts as 0.
    QEventLoop loop;
    QTimer::singleShot(std::max(ms, 0), &loop, &QEventLoop::quit);
    loop.exec();
}

bool PumpUntil(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        // At the deadline the condition is asked once more and that answer returned. With a
        // timeout of 0 nothing is pumped, and otherwise the wait can overrun by about one 5 ms
        // slice.
        if (clock.elapsed() >= timeoutMs)
            return done();
        PumpMessages(5);
    }
    return true;
}

namespace {

Qt::MouseButtons g_buttons;

struct Target {
    QObject* receiver = nullptr;
    QPointF local;
    QPointF global;
};

// Where a point of the window's client area lies for Qt: the top-level host's window
// when it has one (so that Qt's own enter/leave tracking runs), else the host itself.
Target Locate(HWND hwnd, int x, int y)
{
    // The receiver stays null when the window is unknown or its root has no host; SendMouse then
    // drops the event.
    Target t;
    auto w = Peek(hwnd);
    if (!w)
        return t;
    POINT screen{x, y};
    ClientToScreen(hwnd, &screen);
    t.global = QPointF(screen.x, screen.y);
    auto root = RootOf(w);
    if (!root->host)
        return t;
    if (QWindow* win = root->host->windowHandle(); win && root->host->isVisible()) {
        t.receiver = win;
        // Relative to the root's corner, not to the child: with the root at (100, 50), a child's
        // point at screen (130, 90) becomes (30, 40).
        t.local = QPointF(screen.x - root->rect.left, screen.y - root->rect.top);
        return t;
    }
    t.receiver = w->host;
    t.local = QPointF(screen.x - WindowRectOnScreen(w).left, screen.y - WindowRectOnScreen(w).top);
    return t;
}

void SendMouse(HWND hwnd, int x, int y, QEvent::Type type, Qt::MouseButton button)
{
    Target t = Locate(hwnd, x, y);
    if (!t.receiver)
        return;
    // Qt expects the state after the change: a press event includes its own button in buttons(), a
    // release event no longer does. Moves leave the state alone, so a move between the two reads
    // as a drag.
    if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick)
        g_buttons |= button;
    else if (type == QEvent::MouseButtonRelease)
        g_buttons &= ~Qt::MouseButtons(button);
    QMouseEvent e(type, t.local, t.global, button, g_buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(t.receiver, &e);
}

QObject* KeyReceiver(HWND hwnd)
{
    // The focus window wins over hwnd, which serves only when no window known to the layer has the
    // focus. To type into a given window, focus it first.
    auto w = Peek(GetFocus());
    if (!w)
        w = Peek(hwnd);
    return w && w->host ? static_cast<QObject*>(w->host.data()) : nullptr;
}

} // namespace

QWindow* HostWindow(HWND hwnd)
{
    auto w = Peek(hwnd);
    return w && w->host ? w->host->windowHandle() : nullptr;
}

void MouseMove(HWND hwnd, int x, int y)
{
    SendMouse(hwnd, x, y, QEvent::MouseMove, Qt::NoButton);
}

void MouseDown(HWND hwnd, int x, int y, Qt::MouseButton button)
{
    SendMouse(hwnd, x, y, QEvent::MouseButtonPress, button);
}

void MouseUp(HWND hwnd, int x, int y, Qt::MouseButton button)
{
    SendMouse(hwnd, x, y, QEvent::MouseButtonRelease, button);
}

void Click(HWND hwnd, int x, int y, Qt::MouseButton button)
{
    MouseDown(hwnd, x, y, button);
    MouseUp(hwnd, x, y, button);
}

void DoubleClick(HWND hwnd, int x, int y, Qt::MouseButton button)
{
    Click(hwnd, x, y, button);
    // The second press arrives as a double-click event in place of a plain press, the order Qt
    // itself uses: press, release, double-click, release.
    SendMouse(hwnd, x, y, QEvent::MouseButtonDblClick, button);
    MouseUp(hwnd, x, y, button);
}

void MouseLeave(HWND hwnd)
{
    auto w = Peek(hwnd);
    if (!w)
        return;
    auto root = RootOf(w);
    if (!root->host)
        return;
    QEvent leave(QEvent::Leave);
    // Goes to the same kind of receiver as the mouse moves, the root's QWindow where there is one,
    // so that Qt's enter/leave tracking sees both.
    if (QWindow* win = root->host->windowHandle())
        QCoreApplication::sendEvent(win, &leave);
    else
        QCoreApplication::sendEvent(root->host, &leave);
}

void KeyDown(HWND hwnd, int qtKey, Qt::KeyboardModifiers modifiers, const QString& text)
{
    if (QObject* r = KeyReceiver(hwnd)) {
        QKeyEvent e(QEvent::KeyPress, qtKey, modifiers, text);
        QCoreApplication::sendEvent(r, &e);
    }
}

void KeyUp(HWND hwnd, int qtKey, Qt::KeyboardModifiers modifiers)
{
    if (QObject* r = KeyReceiver(hwnd)) {
        QKeyEvent e(QEvent::KeyRelease, qtKey, modifiers);
        QCoreApplication::sendEvent(r, &e);
    }
}

void KeyPress(HWND hwnd, int qtKey, Qt::KeyboardModifiers modifiers, const QString& text)
{
    KeyDown(hwnd, qtKey, modifiers, text);
    KeyUp(hwnd, qtKey, modifiers);
}

void TypeText(HWND hwnd, const std::wstring& text)
{
    if (QObject* r = KeyReceiver(hwnd)) {
        QInputMethodEvent e;
        // The whole text arrives as one input method commit, without key presses or releases; use
        // KeyPress for code that reacts to keys.
        e.setCommitString(QString::fromStdWString(text));
        QCoreApplication::sendEvent(r, &e);
    }
}

COLORREF SurfacePixel(HWND hwnd, int x, int y)
{
    auto w = Peek(hwnd);
    if (!w || x < 0 || y < 0 || x >= w->ClientWidth() || y >= w->ClientHeight())
        return CLR_INVALID;
    EnsureSurface(w);
    // The surface covers the frame too, so client coordinates are shifted by the client area's
    // offset within the window.
    QRgb p = w->surface.pixel(x + w->client.left, y + w->client.top);
    return RGB(qRed(p), qGreen(p), qBlue(p));
}

bool HasSurface(HWND hwnd)
{
    auto w = Peek(hwnd);
    return w && !w->surface.isNull();
}

int InkedPixels(HWND hwnd, const RECT& area, int below)
{
    int inked = 0;
    for (int y = area.top; y < area.bottom; ++y)
        for (int x = area.left; x < area.right; ++x) {
            const COLORREF c = SurfacePixel(hwnd, x, y);
            // Counts pixels whose channel sum, 0 for black to 765 for white, lies under the limit.
            // A point outside the client area gives CLR_INVALID, whose channels sum to 765, so it
            // is not counted as ink for limits up to 765.
            inked += GetRValue(c) + GetGValue(c) + GetBValue(c) < below;
        }
    return inked;
}

bool SaveWindowPng(HWND hwnd, const std::string& path)
{
    auto w = Peek(hwnd);
    if (!w)
        return false;
    QString file = QString::fromStdString(path);
    // A window with a host is rendered through its widget; one without is saved from its own
    // surface, brought up first by EnsureSurface.
    if (w->host)
        return w->host->grab().save(file, "PNG");
    EnsureSurface(w);
    return w->surface.save(file, "PNG");
}

bool SaveScreenPng(const std::string& path)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen && screen->grabWindow(0).save(QString::fromStdString(path), "PNG");
}

bool CompositorRunning()
{
    // The qualification is needed: the bare name would find this function and recurse without end.
    return vl::mfc::core::CompositorRunning();
}

size_t TemporaryWrappers()
{
    return vl::mfc::core::TemporaryCount();
}

} // namespace vl::mfc::test
