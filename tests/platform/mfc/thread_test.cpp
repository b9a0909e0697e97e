// Logical UI threads: their own id and message filter on the GUI thread, their end when
// the main window goes, a real handle that becomes signalled; worker threads.
#include "mfc_test_util.h"

#include "win/kernel.h"

#include <gtest/gtest.h>

#include <atomic>

using namespace vl::mfc::test;

namespace {

struct ThreadRecord {
    int inits = 0;
    int exits = 0;
    DWORD idInHandler = 0;
    CWinThread* threadInHandler = nullptr;
    std::vector<std::pair<UINT, WPARAM>> threadMessages;
    int preTranslated = 0;
};

class CPopupWnd : public CWnd {
public:
    ThreadRecord* m_record = nullptr;

protected:
    LRESULT OnWhoAmI(WPARAM, LPARAM)
    {
        m_record->idInHandler = GetCurrentThreadId();
        m_record->threadInHandler = AfxGetThread();
        return 0;
    }
    void PostNcDestroy() override { delete this; }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CPopupWnd, CWnd)
ON_MESSAGE(WM_APP + 1, OnWhoAmI)
END_MESSAGE_MAP()

class CPopupThread : public CWinThread {
    DECLARE_DYNCREATE(CPopupThread)
public:
    ThreadRecord* m_record = nullptr;
    int m_exitCode = 7;

    BOOL InitInstance() override
    {
        ++m_record->inits;
        auto* wnd = new CPopupWnd();
        wnd->m_record = m_record;
        if (!wnd->CreateEx(0, mfctest::PlainClass(), L"popup", WS_POPUP | WS_VISIBLE, 10, 10, 80, 60, nullptr,
                           nullptr))
            return FALSE;
        m_pMainWnd = wnd;
        return TRUE;
    }
    int ExitInstance() override
    {
        ++m_record->exits;
        return m_exitCode;
    }
    BOOL PreTranslateMessage(MSG* pMsg) override
    {
        if (pMsg->message == WM_APP + 2)
            ++m_record->preTranslated;
        return CWinThread::PreTranslateMessage(pMsg);
    }

protected:
    void OnNote(WPARAM w, LPARAM)
    {
        m_record->threadMessages.push_back({WM_APP + 3, w});
        m_record->idInHandler = GetCurrentThreadId();
        m_record->threadInHandler = AfxGetThread();
    }
    DECLARE_MESSAGE_MAP()
};

IMPLEMENT_DYNCREATE(CPopupThread, CWinThread)

BEGIN_MESSAGE_MAP(CPopupThread, CWinThread)
ON_THREAD_MESSAGE(WM_APP + 3, OnNote)
END_MESSAGE_MAP()

CPopupThread* Start(ThreadRecord& record, int exitCode)
{
    auto* t = static_cast<CPopupThread*>(AfxBeginThread(RUNTIME_CLASS(CPopupThread), THREAD_PRIORITY_NORMAL, 0,
                                                         CREATE_SUSPENDED));
    if (!t)
        return nullptr;
    t->m_record = &record;
    t->m_exitCode = exitCode;
    t->m_bAutoDelete = FALSE;
    t->ResumeThread();
    return t;
}

bool Ended(CWinThread* t)
{
    return WaitForSingleObject(t->m_hThread, 0) == WAIT_OBJECT_0;
}

} // namespace

TEST(UiThreadTest, EndsWhenItsMainWindowIsDestroyed)
{
    ThreadRecord record;
    CPopupThread* t = Start(record, 7);
    ASSERT_NE(t, nullptr);
    // Suspended until resumed; InitInstance then runs on the GUI thread.
    ASSERT_TRUE(PumpUntil([&] { return t->m_pMainWnd != nullptr; }));
    EXPECT_EQ(record.inits, 1);
    EXPECT_NE(t->m_nThreadID, 0u);
    EXPECT_NE(t->m_nThreadID, GetCurrentThreadId());
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(t->m_hThread, &code));
    EXPECT_EQ(code, STILL_ACTIVE);

    // Its windows' messages run with it as the current thread.
    HWND main = t->m_pMainWnd->m_hWnd;
    SendMessageW(main, WM_APP + 1, 0, 0);
    EXPECT_EQ(record.idInHandler, t->m_nThreadID);
    EXPECT_EQ(record.threadInHandler, t);
    EXPECT_EQ(GetWindowThreadProcessId(main, nullptr), t->m_nThreadID);

    // Thread messages: through the layer, and through the kernel's own queue.
    record.threadInHandler = nullptr;
    EXPECT_TRUE(t->PostThreadMessage(WM_APP + 3, 1, 0));
    MSG viaKernel{nullptr, WM_APP + 3, 2, 0, 0, POINT{}};
    EXPECT_TRUE(vl::PostToThreadQueue(t->m_nThreadID, viaKernel));
    ASSERT_TRUE(PumpUntil([&] { return record.threadMessages.size() == 2; }));
    EXPECT_EQ(record.threadMessages[0].second, 1u);
    EXPECT_EQ(record.threadMessages[1].second, 2u);
    EXPECT_EQ(record.threadInHandler, t);
    EXPECT_EQ(record.idInHandler, t->m_nThreadID);

    // Its PreTranslateMessage sees what is posted to its windows.
    PostMessageW(main, WM_APP + 2, 0, 0);
    ASSERT_TRUE(PumpUntil([&] { return record.preTranslated == 1; }));

    // Only the thread destroys its window: closing it asks the thread.
    PostMessageW(main, WM_CLOSE, 0, 0);
    ASSERT_TRUE(PumpUntil([&] { return Ended(t); }));
    EXPECT_EQ(record.exits, 1);
    EXPECT_TRUE(GetExitCodeThread(t->m_hThread, &code));
    EXPECT_EQ(code, 7u);
    EXPECT_EQ(t->m_pMainWnd, nullptr);
    // The thread is gone: its id takes no more messages.
    EXPECT_FALSE(t->PostThreadMessage(WM_APP + 3, 3, 0));
    delete t;
}

TEST(UiThreadTest, TwoThreadsCloseInEitherOrderWithoutWaiting)
{
    for (bool firstGoesFirst : {true, false}) {
        ThreadRecord ra, rb;
        CPopupThread* a = Start(ra, 1);
        CPopupThread* b = Start(rb, 2);
        ASSERT_TRUE(a && b);
        ASSERT_TRUE(PumpUntil([&] { return a->m_pMainWnd && b->m_pMainWnd; }));
        EXPECT_NE(a->m_nThreadID, b->m_nThreadID);
        CPopupThread* first = firstGoesFirst ? a : b;
        CPopupThread* second = firstGoesFirst ? b : a;
        first->m_pMainWnd->PostMessage(WM_CLOSE);
        ASSERT_TRUE(PumpUntil([&] { return Ended(first); }));
        EXPECT_FALSE(Ended(second));
        EXPECT_TRUE(IsWindow(second->m_pMainWnd->m_hWnd));
        second->m_pMainWnd->PostMessage(WM_CLOSE);
        ASSERT_TRUE(PumpUntil([&] { return Ended(second); }));
        DWORD ca = 0, cb = 0;
        GetExitCodeThread(a->m_hThread, &ca);
        GetExitCodeThread(b->m_hThread, &cb);
        EXPECT_EQ(ca, 1u);
        EXPECT_EQ(cb, 2u);
        EXPECT_EQ(ra.exits + rb.exits, 2);
        delete a;
        delete b;
    }
}

TEST(UiThreadTest, QuitEndsTheThreadAndItsWindows)
{
    ThreadRecord record;
    CPopupThread* t = Start(record, 5);
    ASSERT_TRUE(PumpUntil([&] { return t->m_pMainWnd != nullptr; }));
    HWND main = t->m_pMainWnd->m_hWnd;
    EXPECT_TRUE(PostThreadMessageW(t->m_nThreadID, WM_QUIT, 3, 0));
    ASSERT_TRUE(PumpUntil([&] { return Ended(t); }));
    EXPECT_FALSE(IsWindow(main));
    EXPECT_EQ(t->m_msgCur.wParam, 3u);
    delete t;
}

namespace {

UINT WorkerProc(LPVOID p)
{
    auto* seen = static_cast<std::atomic<CWinThread*>*>(p);
    *seen = AfxGetThread();
    return 17;
}

UINT EndingWorker(LPVOID)
{
    AfxEndThread(23);
}

} // namespace

TEST(WorkerThreadTest, RunsTheFunctionOnARealThread)
{
    std::atomic<CWinThread*> seen{nullptr};
    CWinThread* t = AfxBeginThread(WorkerProc, &seen, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
    ASSERT_NE(t, nullptr);
    t->m_bAutoDelete = FALSE;
    t->ResumeThread();
    ASSERT_EQ(WaitForSingleObject(t->m_hThread, 5000), WAIT_OBJECT_0);
    DWORD code = 0;
    GetExitCodeThread(t->m_hThread, &code);
    EXPECT_EQ(code, 17u);
    EXPECT_EQ(seen.load(), t);
    delete t;

    CWinThread* ending = AfxBeginThread(EndingWorker, nullptr, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
    ending->m_bAutoDelete = FALSE;
    ending->ResumeThread();
    ASSERT_EQ(WaitForSingleObject(ending->m_hThread, 5000), WAIT_OBJECT_0);
    GetExitCodeThread(ending->m_hThread, &code);
    EXPECT_EQ(code, 23u);
    delete ending;
}

namespace {

class CQuitter : public CWnd {
public:
    int m_code = 0;

protected:
    LRESULT OnQuit(WPARAM, LPARAM)
    {
        if (m_code)
            PostQuitMessage(m_code);
        else
            DestroyWindow();
        return 0;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CQuitter, CWnd)
ON_MESSAGE(WM_APP + 9, OnQuit)
END_MESSAGE_MAP()

class CTestApp : public CWinApp {
public:
    CQuitter m_main;
    int m_code = 0;
    int m_exits = 0;
    WPARAM m_quitSeen = 99;

    BOOL InitInstance() override
    {
        m_main.m_code = m_code;
        if (!m_main.CreateEx(0, mfctest::PlainClass(), L"main", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, nullptr,
                             nullptr))
            return FALSE;
        m_pMainWnd = &m_main;
        m_main.PostMessage(WM_APP + 9);
        return TRUE;
    }
    int ExitInstance() override
    {
        ++m_exits;
        m_quitSeen = m_msgCur.wParam;
        return CWinApp::ExitInstance() + 100;
    }
};

} // namespace

TEST(WinAppTest, RunEndsWithTheMainWindowOrAQuit)
{
    // The main window's destruction quits with 0; a posted quit carries its code.
    for (int code : {0, 5}) {
        CTestApp app;
        app.m_code = code;
        EXPECT_EQ(AfxGetApp(), &app);
        char name[] = "test";
        char* argv[] = {name, nullptr};
        EXPECT_EQ(AfxWinMain(1, argv), code + 100);
        EXPECT_EQ(app.m_exits, 1);
        EXPECT_EQ(app.m_quitSeen, WPARAM(code));
        if (app.m_main.m_hWnd)
            app.m_main.DestroyWindow();
    }
    EXPECT_EQ(AfxGetApp(), nullptr);
}
