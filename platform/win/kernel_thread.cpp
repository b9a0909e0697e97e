// Threads: std::thread underneath, a waitable handle object on top.

#include "win/kernel_object.h"

#include <system_error>
#include <thread>
#include <unistd.h>

using vl::kernel::SyncLock;

namespace {

class ThreadObject final : public vl::kernel::Waitable {
public:
    bool IsSignaledFor(DWORD) const override { return m_exited; }

    // Guarded by SyncLock.
    std::condition_variable m_stateChanged;
    DWORD m_threadId = 0;
    DWORD m_suspendCount = 0;
    bool m_exited = false;
    DWORD m_exitCode = STILL_ACTIVE;
    int m_priority = THREAD_PRIORITY_NORMAL;
};

// The pseudo handles of Windows, which are never table ids.
const HANDLE kCurrentProcess = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1));
const HANDLE kCurrentThread = reinterpret_cast<HANDLE>(static_cast<intptr_t>(-2));

thread_local int t_ownPriority = THREAD_PRIORITY_NORMAL;

void RunThread(std::shared_ptr<ThreadObject> self, LPTHREAD_START_ROUTINE routine, LPVOID parameter)
{
    vl::EnsureThreadQueue();
    {
        std::unique_lock lock(SyncLock());
        self->m_threadId = GetCurrentThreadId();
        self->m_stateChanged.notify_all();
        self->m_stateChanged.wait(lock, [&] { return self->m_suspendCount == 0; });
    }
    DWORD code = routine(parameter);
    vl::kernel::DropThreadQueue();
    std::lock_guard lock(SyncLock());
    self->m_exitCode = code;
    self->m_exited = true;
    self->WakeWaiters();
}

} // namespace

HANDLE CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T, LPTHREAD_START_ROUTINE lpStartAddress, LPVOID lpParameter,
                    DWORD dwCreationFlags, LPDWORD lpThreadId)
{
    if (!lpStartAddress) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto thread = std::make_shared<ThreadObject>();
    thread->m_suspendCount = (dwCreationFlags & CREATE_SUSPENDED) ? 1 : 0;
    HANDLE h = vl::kernel::AddKernelObject(thread);
    if (!h)
        return nullptr;
    try {
        std::thread(RunThread, thread, lpStartAddress, lpParameter).detach();
    } catch (const std::system_error&) {
        CloseHandle(h);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    // The id is the new thread's kernel tid, known once it runs.
    std::unique_lock lock(SyncLock());
    thread->m_stateChanged.wait(lock, [&] { return thread->m_threadId != 0; });
    if (lpThreadId)
        *lpThreadId = thread->m_threadId;
    return h;
}

DWORD ResumeThread(HANDLE hThread)
{
    auto thread = vl::kernel::LookUp<ThreadObject>(hThread);
    if (!thread)
        return static_cast<DWORD>(-1);
    std::lock_guard lock(SyncLock());
    DWORD previous = thread->m_suspendCount;
    if (previous > 0 && --thread->m_suspendCount == 0)
        thread->m_stateChanged.notify_all();
    return previous;
}

BOOL GetExitCodeThread(HANDLE hThread, LPDWORD lpExitCode)
{
    auto thread = vl::kernel::LookUp<ThreadObject>(hThread);
    if (!thread)
        return FALSE;
    if (!lpExitCode) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::lock_guard lock(SyncLock());
    *lpExitCode = thread->m_exitCode;
    return TRUE;
}

DWORD GetThreadId(HANDLE hThread)
{
    if (hThread == kCurrentThread)
        return GetCurrentThreadId();
    auto thread = vl::kernel::LookUp<ThreadObject>(hThread);
    if (!thread)
        return 0;
    std::lock_guard lock(SyncLock());
    return thread->m_threadId;
}

BOOL SetThreadPriority(HANDLE hThread, int nPriority)
{
    if (hThread == kCurrentThread) {
        t_ownPriority = nPriority;
        return TRUE;
    }
    auto thread = vl::kernel::LookUp<ThreadObject>(hThread);
    if (!thread)
        return FALSE;
    std::lock_guard lock(SyncLock());
    thread->m_priority = nPriority;
    return TRUE;
}

int GetThreadPriority(HANDLE hThread)
{
    if (hThread == kCurrentThread)
        return t_ownPriority;
    auto thread = vl::kernel::LookUp<ThreadObject>(hThread);
    if (!thread)
        return THREAD_PRIORITY_ERROR_RETURN;
    std::lock_guard lock(SyncLock());
    return thread->m_priority;
}

DWORD GetCurrentThreadId()
{
    thread_local const DWORD tid = static_cast<DWORD>(::gettid());
    return tid;
}

DWORD GetCurrentProcessId()
{
    return static_cast<DWORD>(::getpid());
}

HANDLE GetCurrentThread()
{
    return kCurrentThread;
}

HANDLE GetCurrentProcess()
{
    return kCurrentProcess;
}
