#include "LockClass.h"

CVLInterlockLock::CVLInterlockLock(const CVLInterlockLock& other)
    : CVLAuotoLockBase(other), m_lCount(InterlockedExchangeAdd(const_cast<volatile LONG*>(&other.m_lCount), 0))
{
}

CVLInterlockLock& CVLInterlockLock::operator=(const CVLInterlockLock& other)
{
    if (this != &other)
        InterlockedExchange(&m_lCount, InterlockedExchangeAdd(const_cast<volatile LONG*>(&other.m_lCount), 0));
    return *this;
}

CVLInterlockLock::~CVLInterlockLock()
{
    InterlockedExchange(&m_lCount, 0);
}

void CVLInterlockLock::Lock()
{
    InterlockedIncrement(&m_lCount);
}

void CVLInterlockLock::UnLock()
{
    InterlockedDecrement(&m_lCount);
}

bool CVLInterlockLock::TryLock()
{
    Lock();
    return true;
}

bool CVLInterlockLock::IsLock()
{
    return InterlockedExchangeAdd(&m_lCount, 0) != 0;
}

CVLCriticalSectionLock::CVLCriticalSectionLock()
{
    InitializeCriticalSection(&m_cs);
}

CVLCriticalSectionLock::~CVLCriticalSectionLock()
{
    // Only the holder can leave the section; a lock still held by this thread is released whole.
    while (m_lDepth > 0 && m_dwOwner == GetCurrentThreadId())
        UnLock();
    DeleteCriticalSection(&m_cs);
}

void CVLCriticalSectionLock::Lock()
{
    EnterCriticalSection(&m_cs);
    __atomic_store_n(&m_dwOwner, GetCurrentThreadId(), __ATOMIC_SEQ_CST);
    InterlockedIncrement(&m_lDepth);
}

void CVLCriticalSectionLock::UnLock()
{
    if (__atomic_load_n(&m_dwOwner, __ATOMIC_SEQ_CST) != GetCurrentThreadId() || m_lDepth <= 0)
        return;
    if (InterlockedDecrement(&m_lDepth) == 0)
        __atomic_store_n(&m_dwOwner, 0, __ATOMIC_SEQ_CST);
    LeaveCriticalSection(&m_cs);
}

bool CVLCriticalSectionLock::TryLock()
{
    if (IsLock())
        return false;
    if (!TryEnterCriticalSection(&m_cs))
        return false;
    __atomic_store_n(&m_dwOwner, GetCurrentThreadId(), __ATOMIC_SEQ_CST);
    InterlockedIncrement(&m_lDepth);
    return true;
}

bool CVLCriticalSectionLock::IsLock()
{
    return InterlockedExchangeAdd(&m_lDepth, 0) > 0;
}

CVLAutoLock::CVLAutoLock(CVLAuotoLockBase* pLock) : m_pLock(pLock)
{
    if (m_pLock)
        m_pLock->Lock();
}

CVLAutoLock::~CVLAutoLock()
{
    if (m_pLock)
        m_pLock->UnLock();
}
