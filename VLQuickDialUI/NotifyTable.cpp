/*
 * Keeps a mutex-guarded map of notify keys to windows and posts messages to them, with the lock
 * released before the post.
 */
#include "NotifyTable.h"

namespace vlqd {

void CNotifyTable::Set(int key, HWND hwnd)
{
    std::lock_guard lock(m_lock);
    // A null window stays in the map and reads back like an unknown key.
    m_windows[key] = hwnd;
}

HWND CNotifyTable::Get(int key) const
{
    std::lock_guard lock(m_lock);
    auto it = m_windows.find(key);
    return it == m_windows.end() ? nullptr : it->second;
}

BOOL CNotifyTable::Post(int key, UINT msg, WPARAM wParam, LPARAM lParam) const
{
    return PostToWindow(Get(key), msg, wParam, lParam);
}

BOOL PostToWindow(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (!hwnd)
        return FALSE;
    return PostMessageW(hwnd, msg, wParam, lParam);
}

} // namespace vlqd
