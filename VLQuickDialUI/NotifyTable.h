// Notify key -> window, written by the window thread while workers and event threads read
// it. A look-up never adds a key; a key never set has no window, and nothing is posted to
// it (a null window would mean the posting thread's own queue).
#pragma once

#include "mfc/afx.h"

#include <map>
#include <mutex>

namespace vlqd {

class CNotifyTable {
public:
    void Set(int key, HWND hwnd);
    HWND Get(int key) const;
    // Posts to the key's window; FALSE when the key has no window or the post failed (a
    // destroyed window).
    BOOL Post(int key, UINT msg, WPARAM wParam = 0, LPARAM lParam = 0) const;

private:
    mutable std::mutex m_lock;
    std::map<int, HWND> m_windows;
};

// Posts to a window; FALSE for a null window.
BOOL PostToWindow(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

} // namespace vlqd
