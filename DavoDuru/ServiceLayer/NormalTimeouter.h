// The process-wide list of time-outs: a caller registers an id, a deadline in whole seconds
// and a window; once the deadline has passed the worker posts WM_TIMEOUTNOTIFY with the id
// to the window and forgets the entry. In its idle passes the worker writes buffered sent
// group messages and puts back a tray icon the taskbar lost. An empty list with nothing
// buffered has nothing to look at: the worker then sleeps until an entry is added, a record
// is buffered (Wake), or the list is started or stopped.
#pragma once

#include "mfc/afx.h"

#include "Singleton.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <thread>

#define WM_TIMEOUTNOTIFY (WM_USER + 255)

namespace shell {

class CTimeoutData {
public:
    int64_t m_tmTimeout = 0;
    UINT m_uMsg = WM_TIMEOUTNOTIFY;
    HWND m_hWnd = nullptr;

    virtual ~CTimeoutData() = default;
    virtual void OnTimeout(UINT id, UINT msg) { PostMessageW(m_hWnd, m_uMsg, WPARAM(id), 0); }
};

// The current 64-bit time plus the seconds: a deadline for AddTimeout.
int64_t TimeAfterSeconds(INT seconds);

class CNormalTimeouter : public CSingleton<CNormalTimeouter> {
public:
    CNormalTimeouter();
    ~CNormalTimeouter();

    // A free non-zero id, searched under the lock.
    UINT AllocTimeoutId();
    // 0 for id 0 or an id already in the list (the older entry stays); else 1.
    int AddTimeout(UINT id, int64_t deadline, HWND hwnd);
    int RemoveTimeout(UINT id);
    int RemoveAll();
    // Starts the worker when it is not started, and marks the list active.
    void Start();
    void Stop();
    size_t Count();
    bool IsActive() const { return m_bActive.load(); }
    // Work for the idle passes has come (a sent group message was buffered): a worker asleep
    // over the empty list makes a pass now.
    void Wake();

    // The clock the worker compares deadlines with (seconds since 1970); tests set their own.
    static void SetClock(std::function<int64_t()> clock);
    static int64_t Now();

    void TimeoutThreadProc();

private:
    // Under m_csLock: a change the sleeping worker looks at.
    void Changed();
    // Sleeps until Changed() was called after `seen` was read, or until the time is up
    // (nothing: without limit); false once the list is stopped.
    bool SleepUnlessChanged(uint64_t seen, int ms = -1);

    std::mutex m_csLock;
    std::map<UINT, CTimeoutData> m_map;
    UINT m_nNextId = 1;
    std::condition_variable m_changed;
    uint64_t m_changes = 0; // under m_csLock
    std::atomic<bool> m_bStarted {false};
    std::atomic<bool> m_bActive {false};
    std::atomic<bool> m_bStop {false};
    std::thread m_thread;
    std::mutex m_startLock;
};

} // namespace shell
