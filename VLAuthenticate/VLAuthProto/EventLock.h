// The lock classes of the authentication deliverables. A CEventLock is an auto-reset event
// created signalled plus a held mark: it belongs to no thread (any thread may unlock it)
// and is not re-entrant, so no operation takes a lock it already holds.
#pragma once

#include "win/kernel.h"

#include <atomic>

namespace vlap {

class CAuotoLockBase {
public:
    virtual void Lock() {}
    virtual void Unlock() {}
    virtual bool Refresh() { return true; }
    virtual bool IsLocked() const { return false; }
    virtual ~CAuotoLockBase() = default;
};

class CEventLock : public CAuotoLockBase {
public:
    CEventLock() : m_event(CreateEvent(nullptr, FALSE, TRUE, nullptr)) {}
    ~CEventLock() override
    {
        if (m_held.exchange(false))
            SetEvent(m_event);
        CloseHandle(m_event);
    }
    CEventLock(const CEventLock&) = delete;
    CEventLock& operator=(const CEventLock&) = delete;

    void Lock() override
    {
        WaitForSingleObject(m_event, INFINITE);
        m_held = true;
    }
    void Unlock() override
    {
        if (m_held.exchange(false))
            SetEvent(m_event);
    }
    bool Refresh() override { return true; }
    bool IsLocked() const override { return m_held; }

private:
    HANDLE m_event;
    std::atomic<bool> m_held{false};
};

// Scoped guard: Lock on construction, Unlock on destruction.
class CAutoLock {
public:
    explicit CAutoLock(CAuotoLockBase& lock) : m_lock(lock) { m_lock.Lock(); }
    ~CAutoLock() { m_lock.Unlock(); }
    CAutoLock(const CAutoLock&) = delete;
    CAutoLock& operator=(const CAutoLock&) = delete;

private:
    CAuotoLockBase& m_lock;
};

} // namespace vlap
