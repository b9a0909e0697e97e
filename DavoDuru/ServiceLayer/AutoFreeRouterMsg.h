// Router copies kept for a while and then freed: a copy handed to this holder is released
// once it has been held for the hold time, by the holder's own invisible window's timer.
#pragma once

#include "mfc/afx.h"

#include "MessageRouter.h"

#include <deque>
#include <mutex>
#include <utility>

namespace shell {

class CAutoFreeRouterMsg : public CWnd {
public:
    static constexpr DWORD kHoldMs = 5000;
    static constexpr UINT_PTR kTimerId = 10;

    CAutoFreeRouterMsg() = default;
    ~CAutoFreeRouterMsg() override;

    // Takes the copy; its window (made on the first copy) checks the queue every second.
    void Hold(tagRouterMessage* copy);
    // Frees the copies held for the hold time or longer; stops the timer once none is left.
    virtual void FreeExpired();
    void FreeExpired(DWORD now);
    size_t HeldCount();

protected:
    void OnTimer(UINT_PTR id);
    DECLARE_MESSAGE_MAP()

private:
    bool EnsureWindow();

    std::mutex m_lock;
    std::deque<std::pair<DWORD, tagRouterMessage*>> m_held;
};

} // namespace shell
