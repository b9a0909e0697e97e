// Posting and sending across threads, timers, hooks and modal loops.
#include <QTimer>

#include "mfc_test_util.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>

using mfctest::WindowGuard;
using vl::mfc::test::PumpMessages;
using vl::mfc::test::PumpUntil;

namespace {

// Records what its handlers receive. They run on the thread that owns the window, so the map and
// the counter need no lock as long as the test reads them on that thread too.
class CCollector : public CWnd {
public:
    std::map<WPARAM, std::vector<LPARAM>> m_bySender;
    size_t m_count = 0;
    // Set by OnSent, so that the test can compare it with its own thread.
    std::thread::id m_handlerThread;

protected:
    LRESULT OnPosted(WPARAM sender, LPARAM seq)
    {
        // The first post of a sender creates its list; later ones append, which keeps the order of
        // arrival.
        m_bySender[sender].push_back(seq);
        ++m_count;
        return 0;
    }
    LRESULT OnSent(WPARAM w, LPARAM l)
    {
        m_handlerThread = std::this_thread::get_id();
        // The sum shows that both parameters came through and that the result travels back: 40 and
        // 2 give 42.
        return LRESULT(w + l);
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CCollector, CWnd)
ON_MESSAGE(WM_APP, OnPosted)
ON_MESSAGE(WM_APP + 1, OnSent)
END_MESSAGE_MAP()

} // namespace

TEST(DispatchTest, PostsFromWorkersArriveInEachSendersOrder)
{
    CCollector wnd;
    ASSERT_TRUE(wnd.CreateEx(0, mfctest::PlainClass(), L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
    constexpr int kSenders = 4, kEach = 1000;
    std::vector<std::thread> workers;
    std::atomic<int> failures{0};
    // The workers get a copy of the plain handle and leave the CWnd object to the thread that made
    // it.
    HWND h = wnd.m_hWnd;
    for (int s = 0; s < kSenders; ++s)
        workers.emplace_back([h, s, &failures] {
            for (int i = 0; i < kEach; ++i)
                if (!PostMessageW(h, WM_APP, WPARAM(s), LPARAM(i)))
                    ++failures;
        });
    // Four senders with 1000 posts each must bring the counter to 4000. Pumping while the workers
    // still post mixes arrival with posting, which is the situation under test.
    ASSERT_TRUE(PumpUntil([&] { return wnd.m_count == kSenders * kEach; }, 20000)) << wnd.m_count;
    for (auto& t : workers)
        t.join();
    EXPECT_EQ(failures.load(), 0);
    ASSERT_EQ(wnd.m_bySender.size(), size_t(kSenders));
    // Only the order within one sender is checked: its list must read 0 to 999 without a gap or a
    // repeat. How the senders interleave is left open.
    for (auto& [sender, seqs] : wnd.m_bySender) {
        ASSERT_EQ(seqs.size(), size_t(kEach)) << "sender " << sender;
        for (int i = 0; i < kEach; ++i)
            ASSERT_EQ(seqs[size_t(i)], i) << "sender " << sender;
    }
    wnd.DestroyWindow();
}

TEST(DispatchTest, SendFromWorkerRunsOnTheGuiThreadAndReturnsTheAnswer)
{
    CCollector wnd;
    ASSERT_TRUE(wnd.CreateEx(0, mfctest::PlainClass(), L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
    std::atomic<LRESULT> answer{-1};
    std::atomic<bool> done{false};
    HWND h = wnd.m_hWnd;
    std::thread worker([&] {
        answer = SendMessageW(h, WM_APP + 1, 40, 2);
        done = true;
    });
    // A send from another thread is answered when the window's thread looks at its messages.
    // Joining here without pumping would leave both threads waiting for each other.
    ASSERT_TRUE(PumpUntil([&] { return done.load(); }));
    worker.join();
    EXPECT_EQ(answer.load(), 42);
    EXPECT_EQ(wnd.m_handlerThread, std::this_thread::get_id());

    // To a window that is gone: nothing to wait for.
    wnd.DestroyWindow();
    // This thread joins without pumping, so the send has to return by itself. The answer still
    // holds 42 from the first send, and the 0 expected below therefore proves that it was written
    // again.
    std::thread late([&] { answer = SendMessageW(h, WM_APP + 1, 1, 1); });
    late.join();
    EXPECT_EQ(answer.load(), 0);
}

namespace {

constexpr UINT kReadLater = WM_APP + 7;  // wParam: ms to sleep before reading *lParam
std::atomic<int> g_readLaterCalls{0};

// Counts the call before it sleeps and reads the argument after it. A sender that gave up and
// freed the argument in between would make the last line read freed memory.
LRESULT CALLBACK ReadLaterProc(HWND h, UINT msg, WPARAM w, LPARAM l)
{
    if (msg != kReadLater)
        return DefWindowProcW(h, msg, w, l);
    ++g_readLaterCalls;
    Sleep(DWORD(w));
    return *reinterpret_cast<const int*>(l);
}

} // namespace

TEST(DispatchTest, ATimedOutSendFromAWorkerNeverReadsTheSendersFreedArgument)
{
    WNDCLASSW wc{};
    wc.lpfnWndProc = ReadLaterProc;
    wc.lpszClassName = L"VelmorReadLater";
    RegisterClassW(&wc);
    WindowGuard h(CreateWindowExW(0, L"VelmorReadLater", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                                  nullptr));
    ASSERT_TRUE(h.hwnd);
    // Both rows time out after 30 ms. In the first the GUI thread sits in join and cannot start
    // the handler, so the message must be withdrawn: 0 calls. In the second the handler starts and
    // sleeps 200 ms, so the send may report its timeout only after the handler has read the
    // argument: 1 call.
    struct Case {
        const char* name;
        DWORD handlerMs;
        bool guiBusy;  // the GUI thread does not look at its queue until the sender gave up
        int calls;     // times the window's procedure runs
    };
    const Case cases[] = {
        {"not begun when the time ran out: taken back", 0, true, 0},
        {"begun and still running: finishes before the sender's frame goes", 200, false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        g_readLaterCalls = 0;
        std::atomic<bool> done{false};
        LRESULT sent = -1;
        DWORD error = 0;
        std::thread worker([&] {
            // The argument lives on the heap so that a late read is caught.
            auto* arg = new int(7);
            DWORD_PTR answer = 0;
            sent = SendMessageTimeoutW(h, kReadLater, c.handlerMs, reinterpret_cast<LPARAM>(arg), SMTO_NORMAL, 30,
                                       &answer);
            // Taken directly after the send, before delete or anything else can change the
            // thread's last error.
            error = GetLastError();
            delete arg;
            // Set last: sent and error are plain variables, and the GUI thread reads them only
            // after it has seen this flag.
            done = true;
        });
        // Joining before pumping is what keeps the GUI thread busy. In the other row the pump has
        // to run first, or the handler would never begin.
        if (c.guiBusy)
            worker.join();
        ASSERT_TRUE(PumpUntil([&] { return done.load(); }));
        if (!c.guiBusy)
            worker.join();
        // Gives a message left behind in the queue the time to run, which would raise the call
        // count above the expected one.
        PumpMessages(50);
        EXPECT_EQ(sent, 0);
        EXPECT_EQ(error, DWORD(ERROR_TIMEOUT));
        EXPECT_EQ(g_readLaterCalls.load(), c.calls);
    }
}

namespace {

// Notes the time of each tick of timer 5 and ignores other timer ids.
class CTicker : public CWnd {
public:
    std::vector<DWORD> m_ticks;

protected:
    void OnTimer(UINT_PTR id)
    {
        if (id == 5)
            m_ticks.push_back(GetTickCount());
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CTicker, CWnd)
ON_WM_TIMER()
END_MESSAGE_MAP()

int g_procTicks = 0;
void CALLBACK TimerProc(HWND, UINT, UINT_PTR, DWORD)
{
    ++g_procTicks;
}

} // namespace

TEST(DispatchTest, TimerFiresEveryPeriodAndStopsWhenKilled)
{
    CTicker wnd;
    ASSERT_TRUE(wnd.CreateEx(0, mfctest::PlainClass(), L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
    EXPECT_EQ(wnd.SetTimer(5, 100, nullptr), 5u);
    // With a period of 100 ms, ticks fall due at about 100, 200 and so on up to 1000 ms, so ten
    // are expected. The bounds of 5 and 11 leave room for a slow machine.
    PumpMessages(1050);
    size_t fired = wnd.m_ticks.size();
    // A loaded machine may delay ticks (they never pile up), never bring them early.
    ASSERT_GE(fired, 5u);
    EXPECT_LE(fired, 11u);
    // A tick that follows a late one may come sooner than a full period, hence 50 and not 100. The
    // unsigned difference stays right when the tick count wraps to zero.
    for (size_t i = 1; i < fired; ++i)
        EXPECT_GE(wnd.m_ticks[i] - wnd.m_ticks[i - 1], 50u) << "tick " << i;
    // The mean over the gaps: ten ticks from 100 to 1000 ms give 900 / 9 = 100. The check for at
    // least five ticks above keeps the divisor from being zero.
    double period = double(wnd.m_ticks.back() - wnd.m_ticks.front()) / double(fired - 1);
    EXPECT_GE(period, 90.0);
    EXPECT_LE(period, 200.0);
    EXPECT_TRUE(wnd.KillTimer(5));
    // The timer is already gone, so a second kill has to report failure.
    EXPECT_FALSE(wnd.KillTimer(5));
    size_t after = wnd.m_ticks.size();
    PumpMessages(300);
    EXPECT_EQ(wnd.m_ticks.size(), after);

    // A thread timer with a procedure, and a window's timers dying with it.
    g_procTicks = 0;
    // Without a window the system picks the id and disregards the one passed in, so the returned
    // value is the one to kill.
    UINT_PTR id = SetTimer(nullptr, 0, 20, TimerProc);
    EXPECT_NE(id, 0u);
    ASSERT_TRUE(PumpUntil([] { return g_procTicks >= 2; }, 2000));
    KillTimer(nullptr, id);
    // The window goes before its 10 ms timer can be pumped. The 50 ms that follow leave room for
    // several ticks, and the test passes this part by getting through them.
    wnd.SetTimer(5, 10, nullptr);
    wnd.DestroyWindow();
    PumpMessages(50);
}

namespace {

// Filled by the hooks and by HookedProc in the order they run, and compared as a whole by the
// test.
std::vector<std::string> g_hookLog;
HHOOK g_first = nullptr, g_second = nullptr;

// A WH_CALLWNDPROC hook sees the messages sent on its thread before the window procedure does,
// including ones the test did not send; the filter keeps those out of the log.
LRESULT CALLBACK FirstHook(int code, WPARAM w, LPARAM l)
{
    auto* cwp = reinterpret_cast<CWPSTRUCT*>(l);
    if (cwp->message == WM_APP + 3)
        g_hookLog.push_back("first");
    return CallNextHookEx(g_first, code, w, l);
}

LRESULT CALLBACK SecondHook(int code, WPARAM w, LPARAM l)
{
    auto* cwp = reinterpret_cast<CWPSTRUCT*>(l);
    if (cwp->message == WM_APP + 3)
        g_hookLog.push_back("second");
    // Passing the call on is what lets the older FirstHook run. Without it the log would lack
    // "first".
    return CallNextHookEx(g_second, code, w, l);
}

HHOOK g_getMessage = nullptr;
// Runs when a posted message is taken from the queue. Its lParam points to the MSG about to be
// handed out, so a change made here is what gets dispatched.
LRESULT CALLBACK GetMessageHook(int code, WPARAM w, LPARAM l)
{
    auto* msg = reinterpret_cast<MSG*>(l);
    if (msg->message == WM_APP + 4) {
        g_hookLog.push_back("get");
        msg->wParam = 99;  // a GetMessage hook may change the message
    }
    return CallNextHookEx(g_getMessage, code, w, l);
}

LRESULT CALLBACK HookedProc(HWND h, UINT m, WPARAM w, LPARAM l)
{
    if (m == WM_APP + 3)
        g_hookLog.push_back("proc");
    // Logs wParam as well, which shows whether the procedure got the posted 1 or the 99 the hook
    // put in its place.
    if (m == WM_APP + 4)
        g_hookLog.push_back("proc " + std::to_string(w));
    return DefWindowProcW(h, m, w, l);
}

} // namespace

TEST(DispatchTest, ThreadHooksSeeMessagesNewestFirst)
{
    WNDCLASSW wc;
    wc.lpfnWndProc = HookedProc;
    wc.lpszClassName = L"VlTestHooked";
    RegisterClassW(&wc);
    HWND h = CreateWindowExW(0, L"VlTestHooked", L"", WS_POPUP, 0, 0, 5, 5, nullptr, nullptr, nullptr, nullptr);
    WindowGuard guard(h);
    // The null module together with the current thread id limits each hook to this thread. The
    // order of the two calls matters: SecondHook is the newer one and must run first.
    g_first = SetWindowsHookExW(WH_CALLWNDPROC, FirstHook, nullptr, GetCurrentThreadId());
    g_second = SetWindowsHookExW(WH_CALLWNDPROC, SecondHook, nullptr, GetCurrentThreadId());
    g_getMessage = SetWindowsHookExW(WH_GETMESSAGE, GetMessageHook, nullptr, GetCurrentThreadId());
    ASSERT_TRUE(g_first && g_second && g_getMessage);
    g_hookLog.clear();
    SendMessageW(h, WM_APP + 3, 0, 0);
    EXPECT_EQ(g_hookLog, (std::vector<std::string>{"second", "first", "proc"}));
    g_hookLog.clear();
    PostMessageW(h, WM_APP + 4, 1, 0);
    // The result is not checked here; on a timeout the comparison of the log below fails and shows
    // what is missing.
    PumpUntil([] { return g_hookLog.size() >= 2; }, 2000);
    EXPECT_EQ(g_hookLog, (std::vector<std::string>{"get", "proc 99"}));
    EXPECT_TRUE(UnhookWindowsHookEx(g_second));
    // The handle was released one line above, so this call must fail and leave FirstHook in place,
    // as the next send shows.
    EXPECT_FALSE(UnhookWindowsHookEx(g_second));
    g_hookLog.clear();
    SendMessageW(h, WM_APP + 3, 0, 0);
    EXPECT_EQ(g_hookLog, (std::vector<std::string>{"first", "proc"}));
    UnhookWindowsHookEx(g_first);
    UnhookWindowsHookEx(g_getMessage);
}

namespace {

// A window that runs modal loops on itself: one message ends the current loop with its wParam as
// the result, another starts a loop inside the handler.
class CPrompt : public CWnd {
public:
    int m_seen = 0;

protected:
    LRESULT OnAnswer(WPARAM w, LPARAM)
    {
        ++m_seen;
        EndModalLoop(int(w));
        return 0;
    }
    // Runs inside the outer loop. The 7 is posted before the inner loop starts, since RunModalLoop
    // does not return until something ends it. The inner loop yields 7, and the post of 7 + 1 then
    // ends the outer loop with 8.
    LRESULT OnNest(WPARAM, LPARAM)
    {
        // A prompt inside a prompt: the inner loop ends first.
        PostMessage(WM_APP + 10, 7);
        int inner = RunModalLoop();
        PostMessage(WM_APP + 10, inner + 1);
        return 0;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CPrompt, CWnd)
ON_MESSAGE(WM_APP + 10, OnAnswer)
ON_MESSAGE(WM_APP + 11, OnNest)
END_MESSAGE_MAP()

} // namespace

TEST(DispatchTest, ModalLoopRunsUntilEndedAndNests)
{
    CPrompt wnd;
    ASSERT_TRUE(wnd.CreateEx(0, mfctest::PlainClass(), L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
    // Posted ahead of the loop, which then finds its answer waiting in the queue.
    wnd.PostMessage(WM_APP + 10, IDOK);
    EXPECT_EQ(wnd.RunModalLoop(), IDOK);
    wnd.PostMessage(WM_APP + 11);
    EXPECT_EQ(wnd.RunModalLoop(), 8);
    // One answer for the plain loop and two for the nested pair.
    EXPECT_EQ(wnd.m_seen, 3);
    // Destroying the window ends its loop.
    HWND h = wnd.m_hWnd;
    // The timer fires from within the loop below and destroys the window there, with no
    // EndModalLoop call. The loop must notice this and return -1.
    QTimer::singleShot(20, [h] { DestroyWindow(h); });
    EXPECT_EQ(wnd.RunModalLoop(), -1);
}

TEST(DispatchTest, ThreadMessagesReachTheApplicationQueue)
{
    // A null window posts to the calling (logical) thread; with no CWinApp the
    // message is dispatched to nobody and dropped without harm.
    EXPECT_TRUE(PostMessageW(nullptr, WM_APP + 20, 0, 0));
    EXPECT_TRUE(PostThreadMessageW(GetCurrentThreadId(), WM_APP + 21, 0, 0));
    PumpMessages(30);
    // The call has to report failure when no thread answers to the id.
    EXPECT_FALSE(PostThreadMessageW(0x7FFFFFF0, WM_APP, 0, 0));
}

namespace {

// Destroys its own window from the middle of a message sent to it, in three ways: by a
// hook before the procedure, by the procedure itself, and by a message the procedure
// sends to its own window while it still has work to do after.
HHOOK g_destroyingHook = nullptr;
std::vector<std::string> g_selfLog;

// Runs before the window procedure and destroys the target for WM_APP + 20 only, so the hook can
// stay installed through the other cases.
LRESULT CALLBACK DestroyingHook(int code, WPARAM wParam, LPARAM lParam)
{
    auto* cwp = reinterpret_cast<CWPSTRUCT*>(lParam);
    if (cwp->message == WM_APP + 20)
        DestroyWindow(cwp->hwnd);
    return CallNextHookEx(g_destroyingHook, code, wParam, lParam);
}

LRESULT CALLBACK SelfDestroyingProc(HWND h, UINT m, WPARAM w, LPARAM l)
{
    switch (m) {
    case WM_APP + 20:
        // The hook has already destroyed the window, yet the procedure still runs for this message
        // and its 20 is still the sender's answer.
        g_selfLog.push_back(IsWindow(h) ? "proc after hook: live" : "proc after hook: gone");
        return 20;
    case WM_APP + 21:
        DestroyWindow(h);
        // SelfDestroyingWindow stored 1 in this field. Reading 0 after DestroyWindow shows that
        // the handle no longer reaches the window's data, although its procedure is still running.
        g_selfLog.push_back(GetWindowLongPtrW(h, GWLP_USERDATA) ? "destroyed: fields" : "destroyed: no fields");
        return 21;
    case WM_APP + 22: {
        // The nested message destroys the window, and control then comes back into this call. The
        // log line after it proves that the outer procedure carries on to its end.
        LRESULT inner = SendMessageW(h, WM_APP + 21, 0, 0);
        g_selfLog.push_back("outer after inner " + std::to_string(inner));
        SendMessageW(h, WM_APP + 23, 0, 0);  // to a dead handle: nothing runs
        return 22;
    }
    case WM_APP + 23:
        g_selfLog.push_back("dead handle ran");
        return 23;
    }
    return DefWindowProcW(h, m, w, l);
}

// Makes a fresh window for each case, as each case destroys its own. The class is registered once,
// through the static, because a second registration under the same name would fail.
HWND SelfDestroyingWindow()
{
    static ATOM atom = [] {
        WNDCLASSW wc{};
        wc.lpfnWndProc = SelfDestroyingProc;
        wc.lpszClassName = L"VlTestSelfDestroying";
        return RegisterClassW(&wc);
    }();
    EXPECT_NE(atom, 0);
    HWND h = CreateWindowExW(0, L"VlTestSelfDestroying", L"", WS_POPUP, 0, 0, 5, 5, nullptr, nullptr, nullptr,
                             nullptr);
    SetWindowLongPtrW(h, GWLP_USERDATA, 1);
    return h;
}

} // namespace

TEST(DispatchTest, AWindowDestroyedWhileAMessageToItRunsEndsTheMessageSafely)
{
    struct Case {
        const char* name;
        UINT msg;
        LRESULT answer;
        std::vector<std::string> log;
    };
    const Case cases[] = {
        {"by a hook before its procedure", WM_APP + 20, 20, {"proc after hook: gone"}},
        {"by its procedure", WM_APP + 21, 21, {"destroyed: no fields"}},
        {"by a message its procedure sends itself", WM_APP + 22, 22,
         {"destroyed: no fields", "outer after inner 21"}},
    };
    g_destroyingHook = SetWindowsHookExW(WH_CALLWNDPROC, DestroyingHook, nullptr, GetCurrentThreadId());
    ASSERT_TRUE(g_destroyingHook);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        g_selfLog.clear();
        HWND h = SelfDestroyingWindow();
        ASSERT_TRUE(h);
        // The sender gets the procedure's own return value even though the window died on the way.
        EXPECT_EQ(SendMessageW(h, c.msg, 0, 0), c.answer);
        EXPECT_FALSE(IsWindow(h));
        EXPECT_EQ(g_selfLog, c.log);
        // The same message to the dead handle must run nothing and answer 0, which differs from
        // the 20, 21 and 22 of the live sends.
        EXPECT_EQ(SendMessageW(h, c.msg, 0, 0), 0);
    }
    UnhookWindowsHookEx(g_destroyingHook);
    g_destroyingHook = nullptr;
}

TEST(DispatchTest, WorkersReadWindowsWhileTheGuiThreadMakesAndDestroysThem)
{
    WindowGuard parent(mfctest::TopLevel());
    constexpr int kChildren = 16;
    // One slot per child, shared between the GUI thread, which writes, and two readers. A slot
    // keeps its handle after the child is destroyed, so the readers also meet dead handles.
    std::vector<std::atomic<HWND>> handles(kChildren);
    std::atomic<bool> stop{false};
    std::atomic<long> reads{0}, wrong{0};
    // Slot i holds children with the id i + 1, so slot 0 may give 1, or 0 when the window is gone,
    // and nothing else. The parent is likewise either the right one or null. It refers to locals
    // of the test, so both threads are joined before those end.
    auto read = [&] {
        while (!stop) {
            for (int i = 0; i < kChildren; ++i) {
                HWND h = handles[size_t(i)].load();
                LONG_PTR id = GetWindowLongPtrW(h, GWLP_ID);
                HWND p = GetParent(h);
                // A child is seen whole or not at all.
                if ((id != 0 && id != i + 1) || (p && p != parent.hwnd))
                    ++wrong;
                IsWindow(h);
            }
            ++reads;
        }
    };
    std::thread first(read), second(read);
    // Sixty rounds of sixteen children give the readers 960 creations and as many destructions to
    // run into.
    for (int round = 0; round < 60; ++round) {
        for (int i = 0; i < kChildren; ++i)
            handles[size_t(i)] = mfctest::Child(parent, i + 1, i, i, 10, 10);
        for (int i = 0; i < kChildren; ++i)
            DestroyWindow(handles[size_t(i)].load());
    }
    // Waits until the two readers have made 50 passes together; otherwise a slow start could let
    // the test pass with hardly anything read.
    while (reads < 50)
        std::this_thread::yield();
    stop = true;
    first.join();
    second.join();
    EXPECT_EQ(wrong.load(), 0);
}
