// The library's lock family: an abstract lock, a counting lock that never blocks, a
// critical-section lock and a guard that holds a lock for its own lifetime. The call-window
// control library exports the same family and builds these files into itself.
#pragma once

#include "win/kernel.h"

// Every lock of the family is used through this interface, and owners delete them through
// it too, so the destructor is virtual.
class VL_EXPORT CVLAuotoLockBase {
public:
    virtual void Lock() = 0;
    virtual void UnLock() = 0;
    virtual bool TryLock() = 0;
    virtual bool IsLock() = 0;
    virtual ~CVLAuotoLockBase() = default;

protected:
    CVLAuotoLockBase() = default;
    CVLAuotoLockBase(const CVLAuotoLockBase&) = default;
    CVLAuotoLockBase& operator=(const CVLAuotoLockBase&) = default;
};

// Counts Lock against UnLock atomically; it excludes nobody. A copy takes the count.
class VL_EXPORT CVLInterlockLock : public CVLAuotoLockBase {
public:
    CVLInterlockLock() = default;
    CVLInterlockLock(const CVLInterlockLock& other);
    CVLInterlockLock& operator=(const CVLInterlockLock& other);
    ~CVLInterlockLock() override;

    void Lock() override;
    void UnLock() override;
    bool TryLock() override;
    bool IsLock() override;

private:
    volatile LONG m_lCount = 0;
};

// Mutual exclusion between threads over a critical section. It remembers the thread that
// holds it and how often that thread entered, so balanced nested Lock/UnLock pairs leave it
// free for the others, and an UnLock from a thread that does not hold it changes nothing.
// A copy would duplicate the section's record, so the lock cannot be copied.
class VL_EXPORT CVLCriticalSectionLock : public CVLAuotoLockBase {
public:
    CVLCriticalSectionLock();
    CVLCriticalSectionLock(const CVLCriticalSectionLock&) = delete;
    CVLCriticalSectionLock& operator=(const CVLCriticalSectionLock&) = delete;
    ~CVLCriticalSectionLock() override;

    void Lock() override;
    void UnLock() override;
    // False while the lock is held, also for the thread that holds it.
    bool TryLock() override;
    bool IsLock() override;

private:
    CRITICAL_SECTION m_cs;
    // Written only by the holder, between entering and leaving; read by anyone.
    volatile DWORD m_dwOwner = 0;
    volatile LONG m_lDepth = 0;
};

// Locks the lock it is given for as long as it lives. The lock is not owned. It cannot be
// copied: a copy would unlock once more than it locked.
class VL_EXPORT CVLAutoLock {
public:
    explicit CVLAutoLock(CVLAuotoLockBase* pLock);
    CVLAutoLock(const CVLAutoLock&) = delete;
    CVLAutoLock& operator=(const CVLAutoLock&) = delete;
    virtual ~CVLAutoLock();

private:
    CVLAuotoLockBase* m_pLock = nullptr;
};
