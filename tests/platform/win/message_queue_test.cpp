/*
 * Exercises the message queue each thread has behind PostThreadMessage, GetMessage and
 * PeekMessage: the order of posts, the quit message, filters, and the error for a thread without a
 * queue. Some tests post to a worker, started through vltest::Threads or as a plain std::thread,
 * and read the outcome from its exit code or an atomic. Two post to the thread they run on, whose
 * queue outlives a single test, so they drain it first.
 */
#include "test_threads.h"
#include "win/kernel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// A received message cut down to what a post carries. The defaulted comparison lets a whole vector
// be checked at once.
struct Posted {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    bool operator==(const Posted&) const = default;
};

// Empties the calling thread's queue so that tests on the main thread start clean.
void Drain()
{
    MSG msg;
    // PeekMessage returns FALSE on an empty queue, where GetMessage would block. The range 0, 0
    // lets everything through, a leftover quit message included.
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
}

TEST(ThreadMessages, WorkerLoopGetsPostsInOrderUntilQuit)
{
    // Declared before threads and so destroyed after it: the destructor of threads waits for the
    // worker, which writes to this vector.
    std::vector<Posted> received;
    vltest::Threads threads;
    DWORD tid = 0;
    HANDLE worker = threads.Start(
        [&] {
            MSG msg;
            BOOL r;
            // GetMessage returns 0 for WM_QUIT. That ends the loop and leaves the quit message's
            // wParam in msg, from where it becomes the exit code.
            while ((r = GetMessage(&msg, nullptr, 0, 0)) != 0) {
                EXPECT_EQ(msg.hwnd, nullptr);
                received.push_back({msg.message, msg.wParam, msg.lParam});
            }
            return static_cast<DWORD>(msg.wParam);
        },
        0, &tid);
    ASSERT_NE(worker, nullptr);

    // The queue exists as soon as CreateThread returns.
    EXPECT_TRUE(PostThreadMessage(tid, WM_APP + 0x64, 1, 2));
    EXPECT_TRUE(PostThreadMessage(tid, 0x402, 3, -4));
    EXPECT_TRUE(PostThreadMessage(tid, WM_QUIT, 9, 0));
    // Once the worker has ended it adds nothing more, so received can be read below without a
    // lock.
    ASSERT_EQ(WaitForSingleObject(worker, 5000), WAIT_OBJECT_0);
    DWORD code = 0;
    GetExitCodeThread(worker, &code);
    EXPECT_EQ(code, 9u);
    // WM_APP is 0x8000, so the first post reads back as 0x8064. The quit message is not in the
    // list, as the loop ends before storing it.
    EXPECT_EQ(received, (std::vector<Posted> {{0x8064, 1, 2}, {0x402, 3, -4}}));

    // The ended thread has no queue any more.
    SetLastError(0);
    EXPECT_FALSE(PostThreadMessage(tid, WM_USER, 0, 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_THREAD_ID));
}

TEST(ThreadMessages, SuspendedThreadAlreadyHasItsQueue)
{
    vltest::Threads threads;
    DWORD tid = 0;
    HANDLE worker = threads.Start(
        [] {
            MSG msg;
            GetMessage(&msg, nullptr, 0, 0);
            return static_cast<DWORD>(msg.message);
        },
        CREATE_SUSPENDED, &tid);
    // The worker has not run any of its body yet, so the queue cannot come from a call of its own.
    EXPECT_TRUE(PostThreadMessage(tid, WM_USER + 5, 0, 0));
    ResumeThread(worker);
    ASSERT_EQ(WaitForSingleObject(worker, 5000), WAIT_OBJECT_0);
    DWORD code = 0;
    GetExitCodeThread(worker, &code);
    EXPECT_EQ(code, static_cast<DWORD>(WM_USER + 5));
}

TEST(ThreadMessages, OtherThreadsGetAQueueWithTheirFirstPeek)
{
    // A thread not made by CreateThread has no queue until it asks for messages.
    HANDLE checked = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // The two events order the threads: checked holds the worker back until the failing post has
    // been seen, peeked holds the test back until the worker has its queue.
    HANDLE peeked = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::atomic<DWORD> tid{0};
    std::atomic<UINT> got{0};
    std::thread plain([&] {
        tid = GetCurrentThreadId();
        WaitForSingleObject(checked, 5000);
        MSG msg;
        // Called only for its side effect, the queue; the result does not matter.
        PeekMessage(&msg, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
        SetEvent(peeked);
        if (GetMessage(&msg, nullptr, 0, 0))
            got = msg.message;
    });
    // The worker stores its id first, so a value other than 0 means that it runs and can be posted
    // to.
    while (tid == 0)
        Sleep(1);
    SetLastError(0);
    EXPECT_FALSE(PostThreadMessage(tid, WM_USER + 3, 0, 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_THREAD_ID));
    SetEvent(checked);
    ASSERT_EQ(WaitForSingleObject(peeked, 5000), WAIT_OBJECT_0);
    EXPECT_TRUE(PostThreadMessage(tid, WM_USER + 3, 0, 0));
    plain.join();
    EXPECT_EQ(got, static_cast<UINT>(WM_USER + 3));
    CloseHandle(checked);
    CloseHandle(peeked);
}

TEST(ThreadMessages, PostQuitMessageComesAfterThePostedMessages)
{
    MSG msg;
    Drain();
    EXPECT_FALSE(PeekMessage(&msg, nullptr, WM_USER, WM_USER, PM_NOREMOVE));
    const DWORD self = GetCurrentThreadId();
    EXPECT_TRUE(PostThreadMessage(self, WM_USER + 1, 0, 0));
    // Posted between two messages, the quit still waits until no other message is left: the reads
    // below get WM_USER + 1, WM_USER + 2 and then WM_QUIT with wParam 7.
    PostQuitMessage(7);
    EXPECT_TRUE(PostThreadMessage(self, WM_USER + 2, 0, 0));

    EXPECT_TRUE(GetMessage(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_USER + 1));
    EXPECT_TRUE(GetMessage(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_USER + 2));
    EXPECT_FALSE(GetMessage(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
    EXPECT_EQ(msg.wParam, 7u);
    // The quit message is handed out once; after it the queue is empty.
    EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST(ThreadMessages, PeekLeavesOrTakesAndFiltersByRange)
{
    MSG msg;
    Drain();
    const DWORD self = GetCurrentThreadId();
    PostThreadMessage(self, WM_USER + 1, 11, 0);
    PostThreadMessage(self, WM_APP + 1, 22, 0);

    EXPECT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(msg.wParam, 11u);
    EXPECT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(msg.wParam, 11u);

    // A range passes over earlier messages outside it.
    EXPECT_TRUE(PeekMessage(&msg, nullptr, WM_APP, 0xBFFF, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 22u);
    // The WM_USER + 1 message is still queued, but lies below the range, so the filtered peek
    // finds nothing.
    EXPECT_FALSE(PeekMessage(&msg, nullptr, WM_APP, 0xBFFF, PM_REMOVE));

    EXPECT_TRUE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 11u);
    EXPECT_FALSE(PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST(ThreadMessages, PostingToAThreadWithoutQueueFails)
{
    // Cleared first, so that the error checked below can only come from this post.
    SetLastError(0);
    EXPECT_FALSE(PostThreadMessage(0, WM_USER, 0, 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_THREAD_ID));
}

} // namespace
