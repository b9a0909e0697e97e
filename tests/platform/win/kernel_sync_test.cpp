/*
 * Checks that the Win32-style calls for events, mutexes, critical sections, threads, waits and
 * interlocked arithmetic behave as on Windows. Most tests create an object, act on it from a
 * second thread started through vltest::Threads, and read the outcome from a wait result, an exit
 * code or the last error. Short sleeps give other threads time to reach their wait, and long
 * timeouts only bound a failing run. Auto-reset events and mutexes are changed by a successful
 * wait, so the order of the checks matters.
 */
#include "test_threads.h"
#include "win/codepage.h"
#include "win/files.h"
#include "win/kernel.h"
#include "win/program_folder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// Uses a steady clock, which clock changes do not move, and drops fractions of a millisecond.
long long MillisecondsSince(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// Polls until the condition holds or two seconds pass.
template <typename Pred>
bool Eventually(Pred pred)
{
    // 400 sleeps of 5 ms make up the two seconds. The condition is called many times and once more
    // after the loop, so it should only read state.
    for (int i = 0; i < 400 && !pred(); ++i)
        Sleep(5);
    return pred();
}

TEST(Wait, TimesOutAfterTheAskedTime)
{
    // Nothing sets this event, so each wait can end only by its timeout. A timeout of 0 tests the
    // state without blocking.
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(event, nullptr);
    for (DWORD asked : {0u, 20u, 100u}) {
        auto start = Clock::now();
        EXPECT_EQ(WaitForSingleObject(event, asked), WAIT_TIMEOUT) << asked;
        auto elapsed = MillisecondsSince(start);
        // Two milliseconds of slack below allow for rounding, and 200 above allow for a busy
        // machine.
        EXPECT_GE(elapsed, static_cast<long long>(asked) - 2) << asked;
        EXPECT_LT(elapsed, static_cast<long long>(asked) + 200) << asked;
    }
    CloseHandle(event);
}

TEST(Wait, WakesWhenAnotherThreadSets)
{
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    vltest::Threads threads;
    threads.Start([&] {
        Sleep(30);
        SetEvent(event);
        return 0u;
    });
    auto start = Clock::now();
    EXPECT_EQ(WaitForSingleObject(event, 5000), WAIT_OBJECT_0);
    // Well below the 5000 ms timeout, so the wait was ended by the set and not by time running
    // out.
    EXPECT_LT(MillisecondsSince(start), 2000);
    CloseHandle(event);
}

TEST(Event, InitialStateAndResetEvent)
{
    // The second argument selects manual reset and the third the initial state. Manual reset lets
    // both waits below succeed, since a wait does not clear the event.
    HANDLE manual = CreateEvent(nullptr, TRUE, TRUE, L"ignored name");
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(ResetEvent(manual));
    EXPECT_TRUE(ResetEvent(manual)); // resetting a reset event still succeeds
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_TIMEOUT);

    // With auto reset the first successful wait takes the signal, so the second one times out.
    HANDLE automatic = CreateEvent(nullptr, FALSE, TRUE, nullptr);
    EXPECT_EQ(WaitForSingleObject(automatic, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(automatic, 0), WAIT_TIMEOUT);
    // Many sets without a waiter leave one signal, not many.
    for (int i = 0; i < 100; ++i)
        SetEvent(automatic);
    EXPECT_EQ(WaitForSingleObject(automatic, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(automatic, 0), WAIT_TIMEOUT);
    CloseHandle(manual);
    CloseHandle(automatic);
}

// Starts `count` threads that each wait once on the event and count a success.
void StartWaiters(vltest::Threads& threads, HANDLE event, int count, std::atomic<int>& woken)
{
    for (int i = 0; i < count; ++i) {
        // The handle is copied, but the counter is captured by reference and must outlive the
        // threads.
        threads.Start([event, &woken] {
            if (WaitForSingleObject(event, 5000) == WAIT_OBJECT_0)
                ++woken;
            return 0u;
        });
    }
}

TEST(Event, AutoResetWakesExactlyOneOfTwoWaiters)
{
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    // Declared before the threads object and so destroyed after it.
    std::atomic<int> woken{0};
    vltest::Threads threads;
    StartWaiters(threads, event, 2, woken);
    // Lets both waiters block first, so that the set meets two waiting threads.
    Sleep(30);
    SetEvent(event);
    ASSERT_TRUE(Eventually([&] { return woken == 1; }));
    // Leaves time for a wrongly woken second waiter to show itself before the count is checked
    // again.
    Sleep(100);
    EXPECT_EQ(woken, 1);
    SetEvent(event);
    EXPECT_TRUE(Eventually([&] { return woken == 2; }));
    // Each of the two sets was used up by one waiter, so no signal is left over.
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
    CloseHandle(event);
}

TEST(Event, ManualResetWakesAllWaitersAndStaysSet)
{
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::atomic<int> woken{0};
    vltest::Threads threads;
    StartWaiters(threads, event, 3, woken);
    Sleep(30);
    SetEvent(event);
    EXPECT_TRUE(Eventually([&] { return woken == 3; }));
    // No waiter cleared the signal; only ResetEvent would.
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
    CloseHandle(event);
}

// Gives each test three fresh auto-reset events, all unset. Because a successful wait clears them,
// a later wait shows which ones an earlier wait has taken.
class WaitMany : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (auto& e : events)
            e = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    }
    void TearDown() override
    {
        for (auto& e : events)
            CloseHandle(e);
    }
    HANDLE events[3] {};
};

TEST_F(WaitMany, AnyReturnsTheLowestSignalledIndex)
{
    SetEvent(events[2]);
    EXPECT_EQ(WaitForMultipleObjects(3, events, FALSE, 0), WAIT_OBJECT_0 + 2);
    // With 1 and 2 both set, the first wait returns 1 and leaves 2 for the wait after it.
    SetEvent(events[1]);
    SetEvent(events[2]);
    EXPECT_EQ(WaitForMultipleObjects(3, events, FALSE, 0), WAIT_OBJECT_0 + 1);
    // Only the one returned was taken.
    EXPECT_EQ(WaitForMultipleObjects(3, events, FALSE, 0), WAIT_OBJECT_0 + 2);
    EXPECT_EQ(WaitForMultipleObjects(3, events, FALSE, 10), WAIT_TIMEOUT);
}

TEST_F(WaitMany, AnyWakesOnALaterSet)
{
    vltest::Threads threads;
    threads.Start([&] {
        Sleep(30);
        SetEvent(events[1]);
        return 0u;
    });
    // The result carries the index of the event set, here 1, and not just the fact that something
    // was signalled.
    EXPECT_EQ(WaitForMultipleObjects(3, events, FALSE, 5000), WAIT_OBJECT_0 + 1);
}

TEST_F(WaitMany, AllTakesEveryObjectOrNone)
{
    SetEvent(events[0]);
    SetEvent(events[1]);
    // events[2] is still unset, so the wait for all must time out even though two of three are
    // ready.
    EXPECT_EQ(WaitForMultipleObjects(3, events, TRUE, 20), WAIT_TIMEOUT);
    // The partial wait took nothing.
    EXPECT_EQ(WaitForSingleObject(events[0], 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(events[1], 0), WAIT_OBJECT_0);

    vltest::Threads threads;
    threads.Start([&] {
        Sleep(30);
        // The events are set one by one, and the waiter may return only after the last. It then
        // clears all three together, which the loop at the end confirms.
        for (auto e : events)
            SetEvent(e);
        return 0u;
    });
    EXPECT_EQ(WaitForMultipleObjects(3, events, TRUE, 5000), WAIT_OBJECT_0);
    for (auto e : events)
        EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_TIMEOUT);
}

TEST_F(WaitMany, RefusesBadArguments)
{
    // One more handle than a wait accepts. The same array serves the duplicate case, as its
    // entries are all one event.
    HANDLE many[MAXIMUM_WAIT_OBJECTS + 1];
    for (auto& h : many)
        h = events[0];
    struct Case {
        DWORD count;
        const HANDLE* handles;
        BOOL all;
    } cases[] = {
        {0, events, FALSE},
        {MAXIMUM_WAIT_OBJECTS + 1, many, FALSE},
        {1, nullptr, FALSE},
        {2, many, TRUE}, // the same object twice in one wait-all
    };
    for (const auto& c : cases) {
        // Cleared before each call so that the code left by the previous case cannot satisfy the
        // check.
        SetLastError(0);
        EXPECT_EQ(WaitForMultipleObjects(c.count, c.handles, c.all, 0), WAIT_FAILED) << c.count;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER)) << c.count;
    }
}

TEST(Handle, StaleOrWrongHandleFailsWithInvalidHandle)
{
    // Created set, so a wait on the live object would succeed at once; a failure below therefore
    // means the handle itself was refused.
    HANDLE event = CreateEventW(nullptr, TRUE, TRUE, nullptr);
    ASSERT_TRUE(CloseHandle(event));

    SetLastError(0);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    SetLastError(0);
    EXPECT_FALSE(SetEvent(event));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    SetLastError(0);
    EXPECT_FALSE(CloseHandle(event));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));

    // A new object never takes over the closed handle's value.
    HANDLE next = CreateEventW(nullptr, TRUE, TRUE, nullptr);
    EXPECT_NE(next, event);
    // The old value stays invalid even while a newer object exists.
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_FAILED);

    // An event is not a mutex.
    SetLastError(0);
    EXPECT_FALSE(ReleaseMutex(next));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    CloseHandle(next);

    // Neither the null handle nor INVALID_HANDLE_VALUE names an object to wait on.
    for (HANDLE bad : {HANDLE(nullptr), INVALID_HANDLE_VALUE}) {
        SetLastError(0);
        EXPECT_EQ(WaitForSingleObject(bad, 0), WAIT_FAILED);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    }
}

// A file handle is valid for file calls, but a wait refuses it with the same error as a closed
// handle.
TEST(Handle, FileHandleIsNotWaitable)
{
    std::wstring path = vl::Utf8ToWide(vl::ProgramFolder() + "wait-on-file");
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    EXPECT_EQ(WaitForSingleObject(file, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    CloseHandle(file);
    // Removes the file that CREATE_ALWAYS made, after its handle has been closed.
    vl::DeleteFile(path);
}

// Turns the start parameter into the exit code, keeping its low 32 bits, so the test can see that
// 42 went in and came out.
DWORD WINAPI ReturnParameter(LPVOID p)
{
    return static_cast<DWORD>(reinterpret_cast<uintptr_t>(p));
}

TEST(Thread, HandleSignalsAtExitWithTheExitCode)
{
    DWORD tid = 0;
    HANDLE thread = CreateThread(nullptr, 0, ReturnParameter, reinterpret_cast<LPVOID>(uintptr_t{42}), 0, &tid);
    ASSERT_NE(thread, nullptr);
    EXPECT_NE(tid, 0u);
    EXPECT_NE(tid, GetCurrentThreadId());
    EXPECT_EQ(GetThreadId(thread), tid);
    EXPECT_EQ(WaitForSingleObject(thread, 5000), WAIT_OBJECT_0);
    // Stays signalled: a thread ends once.
    EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_OBJECT_0);
    DWORD code = 0;
    // The exit code can be read after the thread has ended, as long as its handle is open.
    EXPECT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, 42u);
    EXPECT_TRUE(CloseHandle(thread));
}

TEST(Thread, SuspendedThreadRunsOnlyAfterResume)
{
    // Both atomics are written by the new thread and are declared before the threads object, so
    // they outlive it.
    std::atomic<bool> ran{false};
    std::atomic<DWORD> idInside{0};
    DWORD tid = 0;
    vltest::Threads threads;
    HANDLE thread = threads.Start(
        [&] {
            idInside = GetCurrentThreadId();
            ran = true;
            return 7u;
        },
        CREATE_SUSPENDED, &tid);
    ASSERT_NE(thread, nullptr);
    // Gives a thread that wrongly started at once the time to set the flag.
    Sleep(30);
    EXPECT_FALSE(ran);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(thread, &code));
    // A thread that has not finished, suspended ones included, reports STILL_ACTIVE instead of an
    // exit code.
    EXPECT_EQ(code, STILL_ACTIVE);
    EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_TIMEOUT);

    // Returns the suspend count before the call: 1 for the thread created suspended. After the
    // thread has ended the same call returns 0.
    EXPECT_EQ(ResumeThread(thread), 1u);
    EXPECT_EQ(WaitForSingleObject(thread, 5000), WAIT_OBJECT_0);
    EXPECT_TRUE(ran);
    EXPECT_EQ(idInside, tid);
    EXPECT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, 7u);
    EXPECT_EQ(ResumeThread(thread), 0u);
}

TEST(Thread, WaitAnyAmongThreadsReturnsTheOneThatEnded)
{
    HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    vltest::Threads threads;
    HANDLE handles[2];
    // Stays blocked until release is set, which leaves the second thread as the only one that can
    // end first.
    handles[0] = threads.Start([&] { return WaitForSingleObject(release, 5000); });
    handles[1] = threads.Start([] { return 0u; });
    EXPECT_EQ(WaitForMultipleObjects(2, handles, FALSE, 5000), WAIT_OBJECT_0 + 1);
    // One thread has ended and one has not, so a wait for all times out; it succeeds once release
    // lets the first one go.
    EXPECT_EQ(WaitForMultipleObjects(2, handles, TRUE, 20), WAIT_TIMEOUT);
    SetEvent(release);
    EXPECT_EQ(WaitForMultipleObjects(2, handles, TRUE, 5000), WAIT_OBJECT_0);
    CloseHandle(release);
}

TEST(Thread, PriorityIsAcceptedAndReported)
{
    vltest::Threads threads;
    // Starts suspended so that the thread cannot end before its priority has been set and read
    // back.
    HANDLE thread = threads.Start([] { return 0u; }, CREATE_SUSPENDED);
    EXPECT_TRUE(SetThreadPriority(thread, THREAD_PRIORITY_ABOVE_NORMAL));
    EXPECT_EQ(GetThreadPriority(thread), THREAD_PRIORITY_ABOVE_NORMAL);
    EXPECT_TRUE(SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_NORMAL));
    // Without this the thread would stay suspended and never end.
    ResumeThread(thread);
}

TEST(LastError, IsPerThread)
{
    SetLastError(ERROR_ACCESS_DENIED);
    vltest::Threads threads;
    // Starts at a value that is neither 0 nor an error used here, so reading 0 later proves that
    // the thread ran and found its own error clear.
    std::atomic<DWORD> seen{12345};
    HANDLE h = threads.Start([&] {
        seen = GetLastError();
        SetLastError(ERROR_FILE_NOT_FOUND);
        return 0u;
    });
    // The thread must be done before its result is read and before this thread's error is checked
    // for being untouched.
    WaitForSingleObject(h, 5000);
    EXPECT_EQ(seen, 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
}

TEST(Mutex, IsRecursiveAndOwnedByOneThread)
{
    // Created already owned by this thread, so the wait below makes the hold count 2 and two
    // releases are needed to free it.
    HANDLE mutex = CreateMutexW(nullptr, TRUE, nullptr);
    ASSERT_NE(mutex, nullptr);
    EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0); // the owner takes it again

    vltest::Threads threads;
    // Tries the mutex from another thread, since the owner itself would always get it. If it
    // succeeds it releases the mutex again, so the attempt leaves the ownership as it was.
    auto otherTakes = [&](DWORD ms) {
        std::atomic<DWORD> result{0};
        HANDLE h = threads.Start([&] {
            DWORD r = WaitForSingleObject(mutex, ms);
            if (r == WAIT_OBJECT_0)
                ReleaseMutex(mutex);
            result = r;
            return 0u;
        });
        // The thread writes to a local of this lambda by reference, so it has to finish before the
        // lambda returns.
        WaitForSingleObject(h, 5000);
        return result.load();
    };
    EXPECT_EQ(otherTakes(10), WAIT_TIMEOUT);
    EXPECT_TRUE(ReleaseMutex(mutex));
    EXPECT_EQ(otherTakes(10), WAIT_TIMEOUT); // still held once
    EXPECT_TRUE(ReleaseMutex(mutex));
    EXPECT_EQ(otherTakes(10), WAIT_OBJECT_0);

    SetLastError(0);
    // The mutex is free by now, and releasing one that the caller does not hold fails with
    // ERROR_NOT_OWNER.
    EXPECT_FALSE(ReleaseMutex(mutex));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_OWNER));
    CloseHandle(mutex);
}

TEST(Mutex, SameNameInOneProcessIsOneMutex)
{
    // Named per process: names are seen across processes too.
    const std::wstring name = L"vl-test-one-mutex-" + std::to_wstring(::getpid());
    HANDLE first = CreateMutexW(nullptr, TRUE, name.c_str());
    ASSERT_NE(first, nullptr);
    // A successful creation also sets the last error: ERROR_SUCCESS for a new mutex,
    // ERROR_ALREADY_EXISTS when the name was already there.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    // Asks for initial ownership too, but for an existing mutex the request has no effect and the
    // hold count stays 1. The two releases below show this: the first succeeds and the second
    // fails.
    HANDLE second = CreateMutexW(nullptr, TRUE, name.c_str());
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    EXPECT_NE(second, first);

    // Held through the first handle, so another thread cannot take it through the second.
    vltest::Threads threads;
    std::atomic<DWORD> result{0};
    HANDLE h = threads.Start([&] {
        result = WaitForSingleObject(second, 10);
        return 0u;
    });
    WaitForSingleObject(h, 5000);
    EXPECT_EQ(result, WAIT_TIMEOUT);
    EXPECT_TRUE(ReleaseMutex(second)); // same object, same owner
    EXPECT_FALSE(ReleaseMutex(first)); // the second creation did not take it again
    CloseHandle(first);
    CloseHandle(second);

    // Closing both handles ended the mutex and freed its name, so this call creates a new one and
    // reports no earlier one.
    HANDLE again = CreateMutexW(nullptr, FALSE, name.c_str());
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    CloseHandle(again);
}

TEST(CriticalSection, IsRecursiveAndExcludesOtherThreads)
{
    CRITICAL_SECTION cs;
    InitializeCriticalSection(&cs);
    EnterCriticalSection(&cs);
    // The owner may enter again, which makes the depth 2; each entry needs its own leave.
    EXPECT_TRUE(TryEnterCriticalSection(&cs));

    vltest::Threads threads;
    // Reports whether another thread can enter right now. It must be another thread, because this
    // one would simply go one level deeper, and it leaves again at once if it got in.
    auto otherEnters = [&] {
        std::atomic<bool> entered{false};
        HANDLE h = threads.Start([&] {
            if (TryEnterCriticalSection(&cs)) {
                entered = true;
                LeaveCriticalSection(&cs);
            }
            return 0u;
        });
        WaitForSingleObject(h, 5000);
        return entered.load();
    };
    EXPECT_FALSE(otherEnters());
    LeaveCriticalSection(&cs);
    // One of the two entries is still open, so the section is not yet free.
    EXPECT_FALSE(otherEnters());
    LeaveCriticalSection(&cs);
    EXPECT_TRUE(otherEnters());
    DeleteCriticalSection(&cs);
}

TEST(CriticalSection, KeepsCountsExact)
{
    CRITICAL_SECTION cs;
    InitializeCriticalSection(&cs);
    // A plain int on purpose: only the section keeps its increments apart. Four threads of 5000
    // rounds must give 20000, and a lost update would give less.
    int counter = 0;
    vltest::Threads threads;
    HANDLE handles[4];
    for (auto& h : handles) {
        h = threads.Start([&] {
            for (int i = 0; i < 5000; ++i) {
                EnterCriticalSection(&cs);
                ++counter;
                LeaveCriticalSection(&cs);
            }
            return 0u;
        });
    }
    // Wait for all four threads before reading the counter and deleting the section they use.
    EXPECT_EQ(WaitForMultipleObjects(4, handles, TRUE, 30000), WAIT_OBJECT_0);
    EXPECT_EQ(counter, 20000);
    DeleteCriticalSection(&cs);
}

TEST(Interlocked, ReturnValuesFollowWindows)
{
    LONG volatile v = 5;
    // Increment and decrement return the new value, while the exchange calls return the old one.
    EXPECT_EQ(InterlockedIncrement(&v), 6);
    EXPECT_EQ(InterlockedDecrement(&v), 5);
    EXPECT_EQ(InterlockedExchangeAdd(&v, 10), 5); // the old value
    EXPECT_EQ(v, 15);
    EXPECT_EQ(InterlockedExchange(&v, 1), 15);
    // The second argument is the new value and the third the one expected. Here v is 1 and not 2,
    // so 9 is not stored; the next call expects 1 and stores it.
    EXPECT_EQ(InterlockedCompareExchange(&v, 9, 2), 1); // no match: unchanged
    EXPECT_EQ(v, 1);
    EXPECT_EQ(InterlockedCompareExchange(&v, 9, 1), 1);
    EXPECT_EQ(v, 9);
    // The largest 32-bit signed value; adding one gives 0x80000000, which reads as -2147483648.
    LONG volatile top = 0x7FFFFFFF;
    EXPECT_EQ(InterlockedIncrement(&top), static_cast<LONG>(0x80000000u)); // wraps like Windows
}

TEST(Interlocked, CountsExactlyUnderContention)
{
    // No lock guards it, so the 4 x 10000 increments add up to 40000 only if each one is atomic.
    LONG volatile counter = 0;
    vltest::Threads threads;
    HANDLE handles[4];
    for (auto& h : handles) {
        h = threads.Start([&] {
            for (int i = 0; i < 10000; ++i)
                InterlockedIncrement(&counter);
            return 0u;
        });
    }
    EXPECT_EQ(WaitForMultipleObjects(4, handles, TRUE, 30000), WAIT_OBJECT_0);
    EXPECT_EQ(counter, 40000);
}

TEST(ProcessId, IsThisProcess)
{
    EXPECT_EQ(GetCurrentProcessId(), static_cast<DWORD>(::getpid()));
}

} // namespace
