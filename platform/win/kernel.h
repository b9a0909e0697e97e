// Win32 kernel services over POSIX: threads, events, mutexes and waits, critical sections,
// interlocked operations, clocks and time, the last-error code and thread message queues.
//
// A HANDLE here is an id in one process-wide table, not an address: a handle used after
// CloseHandle fails with ERROR_INVALID_HANDLE. Thread ids are kernel tids.
#pragma once

#include "win/error.h"
#include "win/types.h"

#include <pthread.h>

// --- last error ---------------------------------------------------------------------------

DWORD GetLastError();
void SetLastError(DWORD dwErrCode);

// --- handles ------------------------------------------------------------------------------

// Ends the caller's claim on a kernel object (thread, event, mutex, file). The object
// itself goes when its last user is done: a thread runs on after its handle is closed.
BOOL CloseHandle(HANDLE hObject);

// --- threads ------------------------------------------------------------------------------

using THREAD_START_ROUTINE = DWORD(WINAPI*)(LPVOID lpThreadParameter);
using LPTHREAD_START_ROUTINE = THREAD_START_ROUTINE;

#define CREATE_SUSPENDED 0x00000004u
#define STILL_ACTIVE 259u

#define THREAD_PRIORITY_IDLE (-15)
#define THREAD_PRIORITY_LOWEST (-2)
#define THREAD_PRIORITY_BELOW_NORMAL (-1)
#define THREAD_PRIORITY_NORMAL 0
#define THREAD_PRIORITY_ABOVE_NORMAL 1
#define THREAD_PRIORITY_HIGHEST 2
#define THREAD_PRIORITY_TIME_CRITICAL 15
#define THREAD_PRIORITY_ERROR_RETURN 0x7FFFFFFF

// The new thread has a message queue from its first instruction, so PostThreadMessage
// to the returned id cannot race the thread's own first PeekMessage.
HANDLE CreateThread(LPSECURITY_ATTRIBUTES lpThreadAttributes, SIZE_T dwStackSize,
                    LPTHREAD_START_ROUTINE lpStartAddress, LPVOID lpParameter,
                    DWORD dwCreationFlags, LPDWORD lpThreadId);
// Returns the previous suspend count, (DWORD)-1 on a bad handle.
DWORD ResumeThread(HANDLE hThread);
// STILL_ACTIVE while the thread runs, then the routine's return value.
BOOL GetExitCodeThread(HANDLE hThread, LPDWORD lpExitCode);
DWORD GetThreadId(HANDLE hThread);
// Priorities are remembered and reported back but not applied: raising one needs
// privileges a desktop program does not have.
BOOL SetThreadPriority(HANDLE hThread, int nPriority);
int GetThreadPriority(HANDLE hThread);

DWORD GetCurrentThreadId();
DWORD GetCurrentProcessId();
// Pseudo handles, accepted by SetThreadPriority / GetThreadPriority; never need closing.
HANDLE GetCurrentThread();
HANDLE GetCurrentProcess();

// --- events, mutexes, waits -----------------------------------------------------------------

#define WAIT_OBJECT_0 0x00000000u
#define WAIT_ABANDONED 0x00000080u
#define WAIT_ABANDONED_0 0x00000080u
#define WAIT_TIMEOUT 0x00000102u
#define WAIT_FAILED 0xFFFFFFFFu
#define MAXIMUM_WAIT_OBJECTS 64

// Events are unnamed in this process whatever lpName says.
HANDLE CreateEventW(LPSECURITY_ATTRIBUTES lpEventAttributes, BOOL bManualReset, BOOL bInitialState,
                    LPCWSTR lpName);
HANDLE CreateEventA(LPSECURITY_ATTRIBUTES lpEventAttributes, BOOL bManualReset, BOOL bInitialState,
                    LPCSTR lpName);
inline HANDLE CreateEvent(LPSECURITY_ATTRIBUTES a, BOOL manual, BOOL initial, LPCWSTR name)
{
    return CreateEventW(a, manual, initial, name);
}
BOOL SetEvent(HANDLE hEvent);
BOOL ResetEvent(HANDLE hEvent);

// Recursive mutexes owned by a thread. A named mutex is one object per name in this
// process; across processes only its existence is shared: a second process creating
// the same name gets a mutex of its own and ERROR_ALREADY_EXISTS (what a single-instance
// check needs). A mutex whose owner ends without releasing it stays owned.
HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES lpMutexAttributes, BOOL bInitialOwner, LPCWSTR lpName);
HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES lpMutexAttributes, BOOL bInitialOwner, LPCSTR lpName);
inline HANDLE CreateMutex(LPSECURITY_ATTRIBUTES a, BOOL initialOwner, LPCWSTR name)
{
    return CreateMutexW(a, initialOwner, name);
}
BOOL ReleaseMutex(HANDLE hMutex);

// Threads, events and mutexes are waitable. Time-outs are in milliseconds or INFINITE.
// Wait-any returns WAIT_OBJECT_0 + the lowest signalled index; wait-all takes every
// object at once or none. A bad handle gives WAIT_FAILED and ERROR_INVALID_HANDLE.
DWORD WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds);
DWORD WaitForMultipleObjects(DWORD nCount, const HANDLE* lpHandles, BOOL bWaitAll, DWORD dwMilliseconds);

// --- critical sections ------------------------------------------------------------------------

// Recursive, as on Windows. The fields besides the mutex are for debugging only.
struct CRITICAL_SECTION {
    pthread_mutex_t mutex;
    LONG RecursionCount;
    DWORD OwningThread;
};
using LPCRITICAL_SECTION = CRITICAL_SECTION*;
using PCRITICAL_SECTION = CRITICAL_SECTION*;

void InitializeCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
BOOL InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION lpCriticalSection, DWORD dwSpinCount);
void EnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
BOOL TryEnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
void LeaveCriticalSection(LPCRITICAL_SECTION lpCriticalSection);
void DeleteCriticalSection(LPCRITICAL_SECTION lpCriticalSection);

// --- interlocked operations (full barriers, like Windows) ---------------------------------

inline LONG InterlockedIncrement(LONG volatile* addend)
{
    return __atomic_add_fetch(addend, 1, __ATOMIC_SEQ_CST);
}
inline LONG InterlockedDecrement(LONG volatile* addend)
{
    return __atomic_sub_fetch(addend, 1, __ATOMIC_SEQ_CST);
}
inline LONG InterlockedExchange(LONG volatile* target, LONG value)
{
    return __atomic_exchange_n(target, value, __ATOMIC_SEQ_CST);
}
// Returns the previous value; stores exchange only when it was comparand.
inline LONG InterlockedCompareExchange(LONG volatile* destination, LONG exchange, LONG comparand)
{
    __atomic_compare_exchange_n(destination, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
    return comparand;
}
// Returns the previous value.
inline LONG InterlockedExchangeAdd(LONG volatile* addend, LONG value)
{
    return __atomic_fetch_add(addend, value, __ATOMIC_SEQ_CST);
}
inline LONGLONG InterlockedIncrement64(LONGLONG volatile* addend)
{
    return __atomic_add_fetch(addend, 1, __ATOMIC_SEQ_CST);
}
inline LONGLONG InterlockedDecrement64(LONGLONG volatile* addend)
{
    return __atomic_sub_fetch(addend, 1, __ATOMIC_SEQ_CST);
}
inline PVOID InterlockedExchangePointer(PVOID volatile* target, PVOID value)
{
    return __atomic_exchange_n(target, value, __ATOMIC_SEQ_CST);
}
inline PVOID InterlockedCompareExchangePointer(PVOID volatile* destination, PVOID exchange, PVOID comparand)
{
    __atomic_compare_exchange_n(destination, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
    return comparand;
}

// --- clocks and time -----------------------------------------------------------------------

// Sleep(0) gives up the rest of the time slice.
void Sleep(DWORD dwMilliseconds);
// Milliseconds of a monotonic clock; the 32-bit one wraps after 49.7 days.
DWORD GetTickCount();
ULONGLONG GetTickCount64();

// Local time follows the process time zone (TZ, re-read on each call); system time is UTC.
void GetLocalTime(LPSYSTEMTIME lpSystemTime);
void GetSystemTime(LPSYSTEMTIME lpSystemTime);
void GetSystemTimeAsFileTime(FILETIME* lpSystemTimeAsFileTime);
// FILETIME counts 100 ns since 1601-01-01. Out-of-range fields fail with
// ERROR_INVALID_PARAMETER; wDayOfWeek is ignored going in and filled coming out.
BOOL SystemTimeToFileTime(const SYSTEMTIME* lpSystemTime, FILETIME* lpFileTime);
BOOL FileTimeToSystemTime(const FILETIME* lpFileTime, LPSYSTEMTIME lpSystemTime);

// --- thread message queues ----------------------------------------------------------------

#define PM_NOREMOVE 0x0000u
#define PM_REMOVE 0x0001u
#define PM_NOYIELD 0x0002u

// A thread's queue exists from CreateThread, or from its first PeekMessage/GetMessage.
// Posting to a thread without one fails with ERROR_INVALID_THREAD_ID.
BOOL PostThreadMessageW(DWORD idThread, UINT Msg, WPARAM wParam, LPARAM lParam);
inline BOOL PostThreadMessage(DWORD idThread, UINT Msg, WPARAM wParam, LPARAM lParam)
{
    return PostThreadMessageW(idThread, Msg, wParam, lParam);
}
// Blocks for the next message of the calling thread in [wMsgFilterMin, wMsgFilterMax]
// (0, 0: any). hWnd null takes every message; (HWND)-1 only those posted without a
// window; another value only that window's. Returns 0 for WM_QUIT, else nonzero.
BOOL GetMessageW(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax);
inline BOOL GetMessage(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax)
{
    return GetMessageW(lpMsg, hWnd, wMsgFilterMin, wMsgFilterMax);
}
BOOL PeekMessageW(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax, UINT wRemoveMsg);
inline BOOL PeekMessage(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax, UINT wRemoveMsg)
{
    return PeekMessageW(lpMsg, hWnd, wMsgFilterMin, wMsgFilterMax, wRemoveMsg);
}
// WM_QUIT with the exit code, seen once every message posted before is taken.
void PostQuitMessage(int nExitCode);
// Blocks until the calling thread's queue holds a message.
BOOL WaitMessage();

namespace vl {

// Puts a message, window included, into the queue of thread `threadId` (the window
// layer's PostMessage goes through here). FALSE with ERROR_INVALID_THREAD_ID when that
// thread has no queue.
BOOL PostToThreadQueue(DWORD threadId, const MSG& msg);

// Gives the calling thread its message queue if it has none yet (what its first
// PeekMessage or GetMessage does).
void EnsureThreadQueue();

} // namespace vl
