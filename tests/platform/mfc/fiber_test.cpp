// Logical UI threads on fibers: modal loops of different threads end independently, nest
// last-in first-out within one thread, waits and Sleep let the other threads run and wake
// from their object's signal, a thread's own pump loop works over the layer's queue, the
// current message and temporary wrappers are each thread's own, and only a window's own
// thread destroys it.
#include "mfc_test_util.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

using namespace vl::mfc::test;

namespace {

constexpr UINT kEndModal = WM_APP + 20;    // wParam: the result
constexpr UINT kOpenNested = WM_APP + 21;  // opens a second modal window on the same thread
constexpr UINT kWhere = WM_APP + 22;       // records where the handler runs
constexpr UINT kThreadNote = WM_APP + 23;

// What one thread did, in the order it did it.
struct Journal {
    std::vector<std::string> events;
    bool modal = false;
    bool nestedModal = false;
    int result = 0;
    int nestedResult = 0;
    HWND window = nullptr;
    HWND nested = nullptr;
    const char* stackMark = nullptr;  // a local of InitInstance
    const char* handlerMark = nullptr;
    DWORD handlerThreadId = 0;
    DWORD waitResult = 0;
    HANDLE waitOn = nullptr;
    int sleepMs = 0;
    bool workerSleepsMeanwhile = false;
    std::vector<UINT> pumped;
};

class CModalWnd : public CWnd {
public:
    Journal* m_journal = nullptr;

protected:
    LRESULT OnEnd(WPARAM w, LPARAM)
    {
        EndModalLoop(int(w));
        return 0;
    }
    LRESULT OnOpenNested(WPARAM, LPARAM)
    {
        CWnd nested;
        nested.CreateEx(0, mfctest::PlainClass(), L"nested", WS_POPUP | WS_VISIBLE, 40, 40, 60, 40, nullptr,
                        nullptr);
        m_journal->nested = nested.m_hWnd;
        m_journal->nestedModal = true;
        m_journal->events.push_back("nested open");
        m_journal->nestedResult = nested.RunModalLoop();
        m_journal->nestedModal = false;
        m_journal->events.push_back("nested returned");
        nested.DestroyWindow();
        return 0;
    }
    LRESULT OnWhere(WPARAM, LPARAM)
    {
        char mark = 0;
        m_journal->handlerMark = &mark;
        m_journal->handlerThreadId = GetCurrentThreadId();
        return 42;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CModalWnd, CWnd)
ON_MESSAGE(kEndModal, OnEnd)
ON_MESSAGE(kOpenNested, OnOpenNested)
ON_MESSAGE(kWhere, OnWhere)
END_MESSAGE_MAP()

// A thread whose body is one modal window, as the dialog threads are.
class CModalThread : public CWinThread {
    DECLARE_DYNCREATE(CModalThread)
public:
    Journal* m_journal = nullptr;

    BOOL InitInstance() override
    {
        char mark = 0;
        m_journal->stackMark = &mark;
        if (m_journal->waitOn) {
            m_journal->events.push_back("waiting");
            m_journal->waitResult = WaitForSingleObject(m_journal->waitOn, INFINITE);
            m_journal->events.push_back("wait over");
            return FALSE;
        }
        if (m_journal->workerSleepsMeanwhile) {
            // The thread keeps running, never waiting, while a worker sleeps: the worker is in
            // no fiber and its sleep must be its own.
            std::atomic<bool> awake {false};
            std::thread worker([&] {
                Sleep(20);
                awake = true;
            });
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
            while (!awake && std::chrono::steady_clock::now() < end)
                std::this_thread::yield();
            m_journal->events.push_back(awake ? "worker awake" : "worker stuck");
            if (awake)
                worker.join();
            else
                worker.detach();
            return FALSE;
        }
        if (m_journal->sleepMs) {
            m_journal->events.push_back("sleeping");
            Sleep(DWORD(m_journal->sleepMs));
            m_journal->events.push_back("awake");
            return FALSE;
        }
        CModalWnd wnd;
        wnd.m_journal = m_journal;
        wnd.CreateEx(0, mfctest::PlainClass(), L"modal", WS_POPUP | WS_VISIBLE, 20, 20, 120, 80, nullptr, nullptr);
        m_journal->window = wnd.m_hWnd;
        m_journal->modal = true;
        m_journal->events.push_back("modal open");
        m_journal->result = wnd.RunModalLoop();
        m_journal->modal = false;
        m_journal->events.push_back("modal returned");
        wnd.DestroyWindow();
        return FALSE;
    }
};

IMPLEMENT_DYNCREATE(CModalThread, CWinThread)

CModalThread* StartModal(Journal& j)
{
    auto* t = static_cast<CModalThread*>(
        AfxBeginThread(RUNTIME_CLASS(CModalThread), THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED));
    if (!t)
        return nullptr;
    t->m_journal = &j;
    t->m_bAutoDelete = FALSE;
    t->ResumeThread();
    return t;
}

bool Ended(CWinThread* t)
{
    return WaitForSingleObject(t->m_hThread, 0) == WAIT_OBJECT_0;
}

bool Has(const Journal& j, const std::string& e)
{
    return std::find(j.events.begin(), j.events.end(), e) != j.events.end();
}

} // namespace

TEST(FiberThreadTest, ModalLoopsOfTwoThreadsEndIndependently)
{
    for (bool firstEndsFirst : {true, false}) {
        Journal ja, jb;
        CModalThread* a = StartModal(ja);
        CModalThread* b = StartModal(jb);
        ASSERT_TRUE(a && b);
        ASSERT_TRUE(PumpUntil([&] { return ja.modal && jb.modal; }));
        Journal& first = firstEndsFirst ? ja : jb;
        Journal& second = firstEndsFirst ? jb : ja;
        CWinThread* firstThread = firstEndsFirst ? a : b;
        CWinThread* secondThread = firstEndsFirst ? b : a;

        // The later modal loop does not hold the earlier one: each returns when it ends.
        PostMessageW(first.window, kEndModal, 5, 0);
        ASSERT_TRUE(PumpUntil([&] { return Ended(firstThread); }));
        EXPECT_EQ(first.result, 5);
        EXPECT_TRUE(Has(first, "modal returned"));
        EXPECT_TRUE(second.modal);
        EXPECT_FALSE(Has(second, "modal returned"));
        EXPECT_TRUE(IsWindow(second.window));
        EXPECT_FALSE(Ended(secondThread));

        PostMessageW(second.window, kEndModal, 6, 0);
        ASSERT_TRUE(PumpUntil([&] { return Ended(secondThread); }));
        EXPECT_EQ(second.result, 6);
        delete a;
        delete b;
    }
}

TEST(FiberThreadTest, NestedModalLoopsOfOneThreadReturnLastInFirstOut)
{
    Journal j;
    CModalThread* t = StartModal(j);
    ASSERT_TRUE(PumpUntil([&] { return j.modal; }));
    PostMessageW(j.window, kOpenNested, 0, 0);
    ASSERT_TRUE(PumpUntil([&] { return j.nestedModal; }));

    // The outer loop is told to end first: it returns only after the inner one.
    PostMessageW(j.window, kEndModal, 1, 0);
    PumpMessages(50);
    EXPECT_FALSE(Has(j, "modal returned"));
    EXPECT_TRUE(j.nestedModal);

    CWnd::FromHandle(j.nested)->EndModalLoop(2);
    ASSERT_TRUE(PumpUntil([&] { return Ended(t); }));
    EXPECT_EQ(j.nestedResult, 2);
    EXPECT_EQ(j.result, 1);
    EXPECT_EQ(j.events, (std::vector<std::string>{"modal open", "nested open", "nested returned", "modal returned"}));
    delete t;
}

TEST(FiberThreadTest, AThreadWaitingOnAnothersHandleResumesWhenItEnds)
{
    Journal modal;
    CModalThread* m = StartModal(modal);
    ASSERT_TRUE(PumpUntil([&] { return modal.modal; }));

    Journal waiter;
    waiter.waitOn = m->m_hThread;
    CModalThread* w = StartModal(waiter);
    ASSERT_TRUE(PumpUntil([&] { return Has(waiter, "waiting"); }));

    // While it waits, the GUI thread and the other thread's window go on.
    EXPECT_EQ(SendMessageW(modal.window, kWhere, 0, 0), 42);
    EXPECT_EQ(modal.handlerThreadId, m->m_nThreadID);
    PumpMessages(30);
    EXPECT_FALSE(Has(waiter, "wait over"));

    PostMessageW(modal.window, kEndModal, 3, 0);
    ASSERT_TRUE(PumpUntil([&] { return Ended(w); }));
    EXPECT_EQ(waiter.waitResult, WAIT_OBJECT_0);
    EXPECT_TRUE(Ended(m));
    delete m;
    delete w;
}

TEST(FiberThreadTest, SleepOnAUiThreadLetsTheOthersRun)
{
    Journal sleeper;
    sleeper.sleepMs = 200;
    CModalThread* s = StartModal(sleeper);
    Journal modal;
    CModalThread* m = StartModal(modal);
    // The modal thread starts and answers while the other sleeps.
    ASSERT_TRUE(PumpUntil([&] { return modal.modal; }));
    EXPECT_TRUE(Has(sleeper, "sleeping"));
    EXPECT_FALSE(Has(sleeper, "awake"));
    PostMessageW(modal.window, kEndModal, 0, 0);
    ASSERT_TRUE(PumpUntil([&] { return Ended(m) && Ended(s); }));
    EXPECT_TRUE(Has(sleeper, "awake"));
    delete s;
    delete m;
}

TEST(FiberThreadTest, AWorkerSleepingWhileAUiThreadRunsSleepsOnItsOwnThread)
{
    Journal j;
    j.workerSleepsMeanwhile = true;
    CModalThread* t = StartModal(j);
    ASSERT_TRUE(PumpUntil([&] { return Ended(t); }));
    EXPECT_TRUE(Has(j, "worker awake"));
    delete t;
}

TEST(FiberThreadTest, AWorkersSendMessageToAModalThreadsWindowRunsOnThatThreadsStack)
{
    Journal j;
    CModalThread* t = StartModal(j);
    ASSERT_TRUE(PumpUntil([&] { return j.modal; }));
    std::atomic<LRESULT> answer{0};
    std::atomic<bool> done{false};
    std::thread worker([&] {
        answer = SendMessageW(j.window, kWhere, 0, 0);
        done = true;
    });
    ASSERT_TRUE(PumpUntil([&] { return done.load(); }));
    worker.join();
    EXPECT_EQ(answer.load(), 42);
    EXPECT_EQ(j.handlerThreadId, t->m_nThreadID);
    // The handler's frame lies on the same stack as the thread's InitInstance, a stack
    // of its own, far from the GUI thread's stack.
    char here = 0;
    auto distance = [](const char* a, const char* b) { return std::llabs(static_cast<long long>(a - b)); };
    EXPECT_LT(distance(j.handlerMark, j.stackMark), 8LL << 20);
    EXPECT_GT(distance(j.handlerMark, &here), 8LL << 20);
    PostMessageW(j.window, kEndModal, 0, 0);
    ASSERT_TRUE(PumpUntil([&] { return Ended(t); }));
    delete t;
}

namespace {

class CNoteWnd : public CWnd {
public:
    std::vector<UINT>* m_seen = nullptr;

protected:
    LRESULT OnNote(WPARAM w, LPARAM)
    {
        m_seen->push_back(UINT(w));
        return 0;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CNoteWnd, CWnd)
ON_MESSAGE(kThreadNote, OnNote)
END_MESSAGE_MAP()

// A thread with a pump loop of its own, as some windows' threads run.
class CPumpThread : public CWinThread {
    DECLARE_DYNCREATE(CPumpThread)
public:
    Journal* m_journal = nullptr;

    BOOL InitInstance() override
    {
        MSG m;
        for (;;) {
            // Waits with the others running, then takes what came.
            DWORD r = MsgWaitForMultipleObjects(0, nullptr, FALSE, INFINITE, QS_ALLINPUT);
            if (r != WAIT_OBJECT_0)
                break;
            while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
                if (m.message == WM_QUIT) {
                    m_journal->result = int(m.wParam);
                    return FALSE;
                }
                m_journal->pumped.push_back(UINT(m.wParam));
            }
        }
        return FALSE;
    }
};

IMPLEMENT_DYNCREATE(CPumpThread, CWinThread)

} // namespace

TEST(PumpLoopTest, APeekMessageLoopOnTheGuiThreadDispatchesWhatWasPostedJustBefore)
{
    std::vector<UINT> seen;
    CNoteWnd wnd;
    wnd.m_seen = &seen;
    ASSERT_TRUE(wnd.CreateEx(0, mfctest::PlainClass(), L"notes", WS_POPUP, 0, 0, 30, 30, nullptr, nullptr));
    PostMessageW(wnd.m_hWnd, kThreadNote, 1, 0);
    PostMessageW(wnd.m_hWnd, kThreadNote, 2, 0);
    MSG m;
    // Filtered to another window first: nothing for it.
    EXPECT_FALSE(PeekMessage(&m, reinterpret_cast<HWND>(-1), 0, 0, PM_NOREMOVE));
    int taken = 0;
    while (PeekMessage(&m, nullptr, kThreadNote, kThreadNote, PM_REMOVE)) {
        ++taken;
        TranslateMessage(&m);
        DispatchMessage(&m);
    }
    EXPECT_EQ(taken, 2);
    EXPECT_EQ(seen, (std::vector<UINT>{1, 2}));
    // GetMessage waits for the next one.
    PostMessageW(wnd.m_hWnd, kThreadNote, 3, 0);
    ASSERT_TRUE(GetMessage(&m, nullptr, 0, 0));
    DispatchMessage(&m);
    EXPECT_EQ(seen.back(), 3u);
    wnd.DestroyWindow();
}

TEST(PumpLoopTest, AUiThreadsOwnPumpLoopTakesItsThreadMessages)
{
    Journal j;
    auto* t = static_cast<CPumpThread*>(
        AfxBeginThread(RUNTIME_CLASS(CPumpThread), THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED));
    ASSERT_NE(t, nullptr);
    t->m_journal = &j;
    t->m_bAutoDelete = FALSE;
    t->ResumeThread();
    PumpMessages(20);
    EXPECT_TRUE(t->PostThreadMessage(kThreadNote, 7, 0));
    EXPECT_TRUE(t->PostThreadMessage(kThreadNote, 8, 0));
    ASSERT_TRUE(PumpUntil([&] { return j.pumped.size() == 2; }));
    EXPECT_EQ(j.pumped, (std::vector<UINT>{7, 8}));
    EXPECT_TRUE(t->PostThreadMessage(WM_QUIT, 9, 0));
    ASSERT_TRUE(PumpUntil([&] { return Ended(t); }));
    EXPECT_EQ(j.result, 9);
    delete t;
}

// --- what belongs to each logical thread -------------------------------------------------------

namespace {

constexpr UINT kBusy = WM_APP + 30;      // the handler sleeps wParam ms, then notes its message
constexpr UINT kEndThread = WM_APP + 31;

struct Slow {
    std::vector<UINT> seenAfterSleep;  // GetCurrentMessage() once the handler resumed
    bool closed = false;
};

// Its handlers sleep (the fiber yields) in the middle, then use the current message.
class CSlowWnd : public CWnd {
public:
    Slow* m_slow = nullptr;
    DWORD m_closeSleep = 0;

protected:
    void OnClose()
    {
        Sleep(m_closeSleep);
        m_slow->seenAfterSleep.push_back(GetCurrentMessage()->message);
        CWnd::OnClose();  // Default(): DefWindowProc(WM_CLOSE) destroys the window
    }
    LRESULT OnBusy(WPARAM ms, LPARAM)
    {
        Sleep(DWORD(ms));
        m_slow->seenAfterSleep.push_back(GetCurrentMessage()->message);
        return 0;
    }
    LRESULT OnEndThread(WPARAM, LPARAM)
    {
        PostQuitMessage(0);
        return 0;
    }
    void OnNcDestroy()
    {
        m_slow->closed = true;
        CWnd::OnNcDestroy();
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CSlowWnd, CWnd)
ON_WM_CLOSE()
ON_MESSAGE(kBusy, OnBusy)
ON_MESSAGE(kEndThread, OnEndThread)
ON_WM_NCDESTROY()
END_MESSAGE_MAP()

// A UI thread with one window of its own and its outermost message loop.
class CWindowThread : public CWinThread {
    DECLARE_DYNCREATE(CWindowThread)
public:
    Slow m_slow;
    CSlowWnd* m_wnd = nullptr;
    HWND m_hwnd = nullptr;
    DWORD m_closeSleep = 0;

    BOOL InitInstance() override
    {
        m_wnd = new CSlowWnd();
        m_wnd->m_slow = &m_slow;
        m_wnd->m_closeSleep = m_closeSleep;
        m_wnd->CreateEx(0, mfctest::PlainClass(), L"ui thread", WS_POPUP, 0, 0, 40, 30, nullptr, nullptr);
        m_hwnd = m_wnd->m_hWnd;
        return TRUE;
    }
    int ExitInstance() override
    {
        if (m_wnd && IsWindow(m_hwnd))
            m_wnd->DestroyWindow();
        delete m_wnd;
        m_wnd = nullptr;
        return 0;
    }
};

IMPLEMENT_DYNCREATE(CWindowThread, CWinThread)

CWindowThread* StartWindowThread(DWORD closeSleep = 0)
{
    auto* t = static_cast<CWindowThread*>(
        AfxBeginThread(RUNTIME_CLASS(CWindowThread), THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED));
    if (!t)
        return nullptr;
    t->m_bAutoDelete = FALSE;
    t->m_closeSleep = closeSleep;
    t->ResumeThread();
    return t;
}

void EndWindowThread(CWindowThread* t)
{
    if (IsWindow(t->m_hwnd))
        PostMessageW(t->m_hwnd, kEndThread, 0, 0);
    else
        PostThreadMessageW(t->m_nThreadID, WM_QUIT, 0, 0);
    EXPECT_TRUE(PumpUntil([&] { return Ended(t); }));
    delete t;
}

} // namespace

TEST(FiberThreadTest, AHandlerResumedAfterAnotherThreadsHandlerSeesItsOwnMessage)
{
    // A's OnClose sleeps; meanwhile B's handler starts and sleeps longer, so A resumes while
    // B's message is the latest one begun. A's base OnClose must still close A's window.
    CWindowThread* a = StartWindowThread(60);
    CWindowThread* b = StartWindowThread();
    ASSERT_TRUE(a && b);
    ASSERT_TRUE(PumpUntil([&] { return a->m_hwnd && b->m_hwnd; }));
    PostMessageW(a->m_hwnd, WM_CLOSE, 0, 0);
    PumpMessages(10);
    PostMessageW(b->m_hwnd, kBusy, 250, 0);
    ASSERT_TRUE(PumpUntil([&] { return a->m_slow.seenAfterSleep.size() == 1; }));
    EXPECT_EQ(a->m_slow.seenAfterSleep[0], UINT(WM_CLOSE));
    EXPECT_TRUE(a->m_slow.closed);
    EXPECT_FALSE(IsWindow(a->m_hwnd));
    ASSERT_TRUE(PumpUntil([&] { return b->m_slow.seenAfterSleep.size() == 1; }));
    EXPECT_EQ(b->m_slow.seenAfterSleep[0], kBusy);
    EXPECT_TRUE(IsWindow(b->m_hwnd));
    EndWindowThread(a);
    EndWindowThread(b);
}

namespace {

// Takes the erase request's DC through the message map, as every skinned window does.
class CEraseWnd : public CWnd {
public:
    int m_erased = 0;

protected:
    BOOL OnEraseBkgnd(CDC* dc)
    {
        m_erased += dc != nullptr;
        return TRUE;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CEraseWnd, CWnd)
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

class CEraseThread : public CWinThread {
    DECLARE_DYNCREATE(CEraseThread)
public:
    CEraseWnd m_wnd;
    BOOL InitInstance() override
    {
        return m_wnd.CreateEx(0, mfctest::PlainClass(), L"erase", WS_POPUP, 0, 0, 40, 30, nullptr, nullptr);
    }
    int ExitInstance() override
    {
        m_wnd.DestroyWindow();
        return 0;
    }
};

IMPLEMENT_DYNCREATE(CEraseThread, CWinThread)

} // namespace

TEST(FiberThreadTest, TemporaryWrappersGoWhenTheirThreadIsBackInItsLoopWhileADialogThreadIsOpen)
{
    // A dialog thread stays in its modal loop throughout.
    Journal dialog;
    CModalThread* d = StartModal(dialog);
    ASSERT_TRUE(d);
    ASSERT_TRUE(PumpUntil([&] { return dialog.modal; }));

    CEraseWnd own;  // a window of the application's thread
    ASSERT_TRUE(own.CreateEx(0, mfctest::PlainClass(), L"own", WS_POPUP, 0, 0, 40, 30, nullptr, nullptr));
    auto* other = static_cast<CEraseThread*>(
        AfxBeginThread(RUNTIME_CLASS(CEraseThread), THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED));
    ASSERT_TRUE(other);
    other->m_bAutoDelete = FALSE;
    other->ResumeThread();
    ASSERT_TRUE(PumpUntil([&] { return other->m_wnd.m_hWnd != nullptr; }));
    PumpMessages(20);
    const size_t before = vl::mfc::test::TemporaryWrappers();

    // 10,000 erase requests, each with a DC of its own, half to each thread's window.
    constexpr int kBatch = 100, kBatches = 100;
    for (int b = 0; b < kBatches; ++b) {
        std::vector<HDC> dcs;
        for (int i = 0; i < kBatch; ++i) {
            dcs.push_back(CreateCompatibleDC(nullptr));
            CEraseWnd& to = i % 2 ? own : other->m_wnd;
            PostMessageW(to.m_hWnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dcs.back()), 0);
        }
        const int want = (b + 1) * kBatch / 2;
        ASSERT_TRUE(PumpUntil([&] { return own.m_erased == want && other->m_wnd.m_erased == want; }));
        for (HDC dc : dcs)
            DeleteDC(dc);
    }
    PumpMessages(20);
    EXPECT_LE(vl::mfc::test::TemporaryWrappers(), before + 4);
    EXPECT_TRUE(dialog.modal);

    PostThreadMessageW(other->m_nThreadID, WM_QUIT, 0, 0);
    ASSERT_TRUE(PumpUntil([&] { return Ended(other); }));
    delete other;
    PostMessageW(dialog.window, kEndModal, 0, 0);
    ASSERT_TRUE(PumpUntil([&] { return Ended(d); }));
    delete d;
    own.DestroyWindow();
}

TEST(FiberThreadTest, AUiThreadWaitingOnAnEventWakesFromItsSignalNotFromAPoll)
{
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    Journal waiter;
    waiter.waitOn = event;
    CModalThread* w = StartModal(waiter);
    ASSERT_TRUE(w);
    ASSERT_TRUE(PumpUntil([&] { return Has(waiter, "waiting"); }));

    // Nothing else to do: the loop sleeps; a poll of the wait every 2 ms would wake it some
    // 150 times.
    {
        mfctest::WakeCounter counter;
        PumpMessages(300);
        EXPECT_LT(counter.wakes, 20);
    }
    EXPECT_FALSE(Has(waiter, "wait over"));

    // Signalled from a worker: the wait ends at once.
    std::thread signaller([event] { SetEvent(event); });
    signaller.join();
    ASSERT_TRUE(PumpUntil([&] { return Ended(w); }, 2000));
    EXPECT_EQ(waiter.waitResult, WAIT_OBJECT_0);
    delete w;
    CloseHandle(event);
}

TEST(FiberThreadTest, OnlyTheThreadThatMadeAWindowDestroysIt)
{
    CWindowThread* t = StartWindowThread();
    ASSERT_TRUE(t);
    ASSERT_TRUE(PumpUntil([&] { return t->m_hwnd != nullptr; }));
    mfctest::WindowGuard own(mfctest::TopLevel());

    // From a worker, and from the application's thread to the UI thread's window.
    BOOL fromWorker = TRUE;
    DWORD workerError = 0;
    std::thread worker([&] {
        fromWorker = DestroyWindow(own);
        workerError = GetLastError();
    });
    worker.join();
    EXPECT_FALSE(fromWorker);
    EXPECT_EQ(workerError, DWORD(ERROR_ACCESS_DENIED));
    EXPECT_TRUE(IsWindow(own));
    SetLastError(0);
    EXPECT_FALSE(DestroyWindow(t->m_hwnd));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    EXPECT_TRUE(IsWindow(t->m_hwnd));

    // Its own thread may; closing it asks that thread.
    PostMessageW(t->m_hwnd, WM_CLOSE, 0, 0);
    ASSERT_TRUE(PumpUntil([&] { return !IsWindow(t->m_hwnd); }));
    EndWindowThread(t);
    EXPECT_TRUE(DestroyWindow(own));
}

TEST(FiberThreadTest, AWorkerReadsWindowFieldsWhileTheGuiThreadChangesThem)
{
    mfctest::WindowGuard h(mfctest::TopLevel());
    std::atomic<bool> stop{false};
    std::atomic<long> reads{0};
    std::thread reader([&] {
        while (!stop) {
            GetPropW(h, L"prop 17");
            GetWindowLongPtrW(h, GWL_STYLE);
            RECT r;
            GetWindowRect(h, &r);
            ++reads;
        }
    });
    // The property table grows and shrinks under the reader, the rectangle moves.
    for (int round = 0; round < 20; ++round) {
        for (int i = 0; i < 200; ++i)
            SetPropW(h, (L"prop " + std::to_wstring(i)).c_str(), reinterpret_cast<HANDLE>(intptr_t(i + 1)));
        SetWindowPos(h, nullptr, round, round, 100 + round, 80, SWP_NOZORDER | SWP_NOACTIVATE);
        for (int i = 0; i < 200; ++i)
            RemovePropW(h, (L"prop " + std::to_wstring(i)).c_str());
    }
    while (reads < 100)
        std::this_thread::yield();
    stop = true;
    reader.join();
    EXPECT_EQ(GetPropW(h, L"prop 17"), nullptr);
}
