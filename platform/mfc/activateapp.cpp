// Switching between the client and another application: Qt tells when the application as a
// whole gains or loses the activation, and every top-level window of the client hears it
// as WM_ACTIVATEAPP (wParam TRUE on gaining, FALSE on losing; no other thread id to give).
// Drop-down windows close on the loss, as on Windows.

#include "mfc/core.h"

#include <QGuiApplication>

namespace {

BOOL CALLBACK TellWindow(HWND hwnd, LPARAM active)
{
    ::SendMessageW(hwnd, WM_ACTIVATEAPP, WPARAM(active), 0);
    return TRUE;
}

void FollowApplicationState()
{
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app)
        return;
    QObject::connect(app, &QGuiApplication::applicationStateChanged, app, [](Qt::ApplicationState state) {
        static bool s_active = false;
        const bool active = state == Qt::ApplicationActive;
        if (active == s_active)
            return;
        s_active = active;
        ::EnumWindows(&TellWindow, active ? TRUE : FALSE);
    });
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(FollowApplicationState)
