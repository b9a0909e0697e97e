/*
 * Keeps router copies in a queue stamped with their arrival tick and frees them from a window
 * timer once their hold time is over. Hold adds at the back, OnTimer leads to FreeExpired, which
 * takes from the front, and the destructor frees what remains. The queue is shared under m_lock,
 * and copies are freed outside it.
 */
#include "AutoFreeRouterMsg.h"

#include <vector>

namespace shell {

BEGIN_MESSAGE_MAP(CAutoFreeRouterMsg, CWnd)
    ON_WM_TIMER()
END_MESSAGE_MAP()

CAutoFreeRouterMsg::~CAutoFreeRouterMsg()
{
    std::deque<std::pair<DWORD, tagRouterMessage*>> left;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        left.swap(m_held);
    }
    for (auto& [tick, copy] : left)
        FreeRouterMessage(copy);
    if (GetSafeHwnd() && IsWindow(GetSafeHwnd()))
        DestroyWindow();
}

bool CAutoFreeRouterMsg::EnsureWindow()
{
    if (GetSafeHwnd())
        return true;
    // The same kind of window as the service layer's own.
    LPCWSTR cls = AfxRegisterWndClass(CS_DBLCLKS, LoadCursor(nullptr, IDC_ARROW),
        reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1));
    // A message-only window is never shown but still receives WM_TIMER, provided that the creating
    // thread runs a message loop.
    return CreateEx(0, cls, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr) != FALSE;
}

void CAutoFreeRouterMsg::Hold(tagRouterMessage* copy)
{
    if (!copy)
        return;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_held.emplace_back(GetTickCount(), copy);
    }
    if (EnsureWindow())
        SetTimer(kTimerId, 1000, nullptr);
}

void CAutoFreeRouterMsg::FreeExpired()
{
    FreeExpired(GetTickCount());
}

// The unsigned subtraction stays right when the tick count wraps: a copy stamped 0xFFFFF000 has
// been held for 5096 ms at tick 1000 and is freed.
void CAutoFreeRouterMsg::FreeExpired(DWORD now)
{
    std::vector<tagRouterMessage*> expired;
    bool empty = false;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // Entries are queued in the order they came, so the old ones are at the front.
        while (!m_held.empty() && now - m_held.front().first >= kHoldMs) {
            expired.push_back(m_held.front().second);
            m_held.pop_front();
        }
        empty = m_held.empty();
    }
    for (tagRouterMessage* copy : expired)
        FreeRouterMessage(copy);
    if (empty && GetSafeHwnd())
        KillTimer(kTimerId);
}

size_t CAutoFreeRouterMsg::HeldCount()
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_held.size();
}

void CAutoFreeRouterMsg::OnTimer(UINT_PTR id)
{
    if (id == kTimerId)
        FreeExpired();
}

} // namespace shell
