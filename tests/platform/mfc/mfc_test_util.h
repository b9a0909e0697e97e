// Small helpers shared by the window layer's tests.
#pragma once

#include <QAbstractEventDispatcher>
#include <QDir>
#include <QFile>

#include "mfc/afx.h"
#include "mfc/testkit/testkit.h"

#include <string>
#include <vector>

namespace mfctest {

// The threads of Qt's pools in this process, by the name Qt gives them.
inline int PooledThreads()
{
    int n = 0;
    QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& t : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(t + QStringLiteral("/comm")));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == "Thread (pooled)")
            ++n;
    }
    return n;
}

// A registered class with a white background and DefWindowProc, for plain windows.
inline LPCWSTR PlainClass()
{
    static LPCWSTR name = AfxRegisterWndClass(CS_DBLCLKS, LoadCursor(nullptr, IDC_ARROW),
                                              static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    return name;
}

// A visible top-level popup window at a screen position.
inline HWND TopLevel(int x = 50, int y = 50, int w = 200, int h = 150)
{
    return CreateWindowExW(0, PlainClass(), L"test", WS_POPUP | WS_VISIBLE, x, y, w, h, nullptr, nullptr,
                           nullptr, nullptr);
}

inline HWND Child(HWND parent, int id, int x, int y, int w, int h, DWORD style = WS_VISIBLE, LPCWSTR cls = nullptr)
{
    return CreateWindowExW(0, cls ? cls : PlainClass(), L"", WS_CHILD | style, x, y, w, h, parent,
                           reinterpret_cast<HMENU>(uintptr_t(id)), nullptr, nullptr);
}

// Destroys the window at the end of a test, if it is still there.
struct WindowGuard {
    HWND hwnd;
    explicit WindowGuard(HWND h) : hwnd(h) {}
    ~WindowGuard()
    {
        if (IsWindow(hwnd))
            DestroyWindow(hwnd);
    }
    operator HWND() const { return hwnd; }
};

// Counts how often the GUI thread's loop wakes up.
struct WakeCounter {
    int wakes = 0;
    QMetaObject::Connection connection;
    WakeCounter()
    {
        connection = QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::awake,
                                      [this] { ++wakes; });
    }
    ~WakeCounter() { QObject::disconnect(connection); }
};

} // namespace mfctest
