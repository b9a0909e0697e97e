// The time-out list: the deadline of every sent request, and one thread per process that
// answers each request whose deadline has passed (with the time-out result, through the owner).
#pragma once

#include "EventLock.h"

#include "win/kernel.h"

#include <atomic>
#include <cstdint>
#include <map>

namespace vlap {

class CRPacketTimeouter {
public:
    static CRPacketTimeouter& Instance();
    ~CRPacketTimeouter();

    // Serial 0 is refused; a serial already listed keeps its first deadline.
    bool Add(uint32_t serial, int64_t deadline);
    void Remove(uint32_t serial);
    // The lowest serial whose deadline lies strictly before the current second, or 0.
    uint32_t FindExpired();
    bool IsEmpty();

    // Starts the thread when it is not running; a thread stopped before is started anew.
    bool StartThread();
    // Expired requests are answered only while the list is enabled (from link state 4
    // until the protocol stops).
    void Enable();
    // Disables the list and drops every deadline.
    void Clear();
    // Stops the thread and waits for it, then drops every deadline.
    void StopThread();

    // The thread's poll interval while requests wait and none has expired.
    static constexpr DWORD kPollMs = 100;

private:
    CRPacketTimeouter();
    void Wake();
    static DWORD WINAPI ThreadMain(LPVOID self);
    void Run(uint32_t generation);

    std::atomic<bool> m_running{false};
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_enabled{false};
    // Each started thread runs while the generation it was started under is current.
    std::atomic<uint32_t> m_generation{0};
    CEventLock m_lock;
    std::map<uint32_t, int64_t> m_deadlines;
    // Start and stop are serialised among themselves, apart from the list's lock.
    CEventLock m_threadLock;
    HANDLE m_thread = nullptr;
    DWORD m_threadId = 0;
    HANDLE m_wake;
};

} // namespace vlap
