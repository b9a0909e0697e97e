// The popup-owner table, the UI-thread list and its close at exit, and the memo registries
// with their cascade.
#include "WindowRegistries.h"

#include "mfc/testkit/testkit.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

using namespace shell;

using vl::mfc::test::PumpMessages;
using vl::mfc::test::PumpUntil;

namespace {

// The class is registered on the first call and the name kept. Initialisation of a local static is
// guarded by the language, which matters because the UI threads below call this from their own
// InitInstance.
LPCWSTR PlainClass()
{
    static LPCWSTR name = AfxRegisterWndClass(0, LoadCursor(nullptr, IDC_ARROW),
        static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    return name;
}

// Counts the close broadcasts it receives.
class CPopupOwner : public CWnd {
public:
    // One entry for each message received, holding its wParam, so both a missing and a doubled
    // broadcast can be seen.
    std::vector<WPARAM> closes;

    bool Make()
    {
        return CreateEx(0, PlainClass(), L"owner", WS_POPUP, 0, 0, 20, 20, nullptr, nullptr) != FALSE;
    }

protected:
    LRESULT OnPopupClose(WPARAM wParam, LPARAM)
    {
        closes.push_back(wParam);
        return 0;
    }
    DECLARE_MESSAGE_MAP()
};

// Without this entry the message would go to the default handling and `closes` would stay empty.
BEGIN_MESSAGE_MAP(CPopupOwner, CWnd)
ON_MESSAGE(WM_POPUP_CLOSE, OnPopupClose)
END_MESSAGE_MAP()

TEST(PopupTable, ReusesDeadSlotsRefusesThe101stAndBroadcastsToAll)
{
    // Held by pointer so that the window objects keep their addresses while the vector grows. The
    // table gets only the window handles.
    std::vector<std::unique_ptr<CPopupOwner>> owners;
    auto add = [&] {
        owners.push_back(std::make_unique<CPopupOwner>());
        EXPECT_TRUE(owners.back()->Make());
        return AddPopupWindow(owners.back()->GetSafeHwnd());
    };
    // The table is shared by the whole process. Live owners left by another test would shift the
    // counts below, so the test stops at once if there are any.
    ASSERT_EQ(PopupWindowCount(), 0);
    ASSERT_TRUE(add());
    ASSERT_TRUE(add());
    // Nothing is unregistered here: destroying the window is enough to make its slot count as
    // free. Three owners have been added by the next check, yet the count is 2.
    owners[0]->DestroyWindow();
    ASSERT_TRUE(add()); // takes the destroyed owner's slot
    EXPECT_EQ(PopupWindowCount(), 2);

    // The value given to the broadcast reaches each owner as wParam.
    BroadcastPopupClose(WM_LBUTTONDOWN);
    PumpMessages(50);
    EXPECT_EQ(owners[1]->closes, std::vector<WPARAM> {WM_LBUTTONDOWN});
    EXPECT_EQ(owners[2]->closes, std::vector<WPARAM> {WM_LBUTTONDOWN});

    // Two owners are live at this point, so this adds 98 more to reach the 100 slots.
    while (PopupWindowCount() < kPopupTableSize)
        ASSERT_TRUE(add());
    EXPECT_FALSE(add()); // all 100 slots hold live owners
    EXPECT_EQ(PopupWindowCount(), kPopupTableSize);
    // One slot becoming free is enough for the next add to succeed, although the table was full a
    // moment ago.
    owners[5]->DestroyWindow();
    EXPECT_TRUE(add());
    // Leaves the shared table with dead owners only, so a later test finds it empty.
    for (auto& owner : owners)
        if (owner->GetSafeHwnd())
            owner->DestroyWindow();
}

TEST(AppWindowHandles, TenSlotsOfWhichZeroIsNeverSet)
{
    // Not a real window. The table just stores and returns the value, so any recognisable number
    // will do.
    HWND fake = reinterpret_cast<HWND>(uintptr_t(0x1234));
    SetAppWindowHandle(0, fake);
    SetAppWindowHandle(eAppWnd_Settings, fake);
    // The usable indexes are 1 to 9. Writes to 0 and 10 are ignored, and reading either gives
    // null.
    SetAppWindowHandle(10, fake);
    EXPECT_EQ(GetAppWindowHandle(0), nullptr);
    EXPECT_EQ(GetAppWindowHandle(eAppWnd_Settings), fake);
    EXPECT_EQ(GetAppWindowHandle(10), nullptr);
    // The slots outlive the test, so the made-up handle must not stay behind for other code to
    // use.
    SetAppWindowHandle(eAppWnd_Settings, nullptr);
}

// Records the contact-tree requests it is sent or posted, and answers the tab question.
class CTreeRecorder : public CWnd {
public:
    // The answer given to request 21; the test changes it to pretend that the user switched tabs.
    LONG currentTab = 1;
    std::vector<std::pair<WPARAM, LPARAM>> requests;

    bool Make()
    {
        return CreateEx(0, PlainClass(), L"tree", WS_POPUP, 0, 0, 20, 20, nullptr, nullptr) != FALSE;
    }

protected:
    LRESULT OnTree(WPARAM wParam, LPARAM lParam)
    {
        // Request 21 is a question whose answer is written through lParam. That works only when
        // the message is sent, because the caller's variable must still exist when it is handled.
        // It is not recorded, so `requests` holds just the commands.
        if (wParam == 21)
            *reinterpret_cast<LONG*>(lParam) = currentTab;
        else
            requests.emplace_back(wParam, lParam);
        return 0;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CTreeRecorder, CWnd)
ON_MESSAGE(WM_LMTREE_SELECT, OnTree)
END_MESSAGE_MAP()

TEST(AppWindowHandles, ContactsAreLocatedInTheirTreeAndTheFocusFollowsTheTab)
{
    CTreeRecorder personalPanel, personalTree, orgPanel;
    ASSERT_TRUE(personalPanel.Make() && personalTree.Make() && orgPanel.Make());
    SetAppWindowHandle(eAppWnd_PersonalPanel, personalPanel.GetSafeHwnd());
    SetAppWindowHandle(eAppWnd_PersonalTree, personalTree.GetSafeHwnd());
    SetAppWindowHandle(eAppWnd_OrgPanel, orgPanel.GetSafeHwnd());

    // The arguments are the record, its organisation and the organisation filter. The records are
    // plain numbers that are compared and not followed, so they need not point to anything.
    LocateContactInTree(0x10, 0, 0);   // a personal contact
    LocateContactInTree(0x20, 7, 0);   // any organisation
    LocateContactInTree(0x30, 7, 7);   // the filtered organisation
    LocateContactInTree(0x40, 7, 8);   // another organisation: nothing
    LocateContactInTree(0x50, 7, -1);  // a negative filter: nothing
    LocateContactInTree(0, 0, 0);      // no record: nothing
    using Requests = std::vector<std::pair<WPARAM, LPARAM>>;
    // Organisation 0 goes to the personal tree; the others go to the organisation panel when the
    // filter is 0 or equals their organisation. Request 29 carries the record in lParam.
    EXPECT_EQ(personalTree.requests, (Requests {{29, 0x10}}));
    EXPECT_EQ(orgPanel.requests, (Requests {{29, 0x20}, {29, 0x30}}));

    // The personal panel is asked for the current tab in both cases, and the answer decides which
    // panel gets the request. The tab is in the high word and 20 in the low word: tab 1 gives
    // 0x10014 and tab 2 gives 0x20014.
    personalPanel.currentTab = 1;
    FocusContactsPanel();
    personalPanel.currentTab = 2;
    FocusContactsPanel();
    // Handles queued messages before the checks, so a request that was posted rather than sent has
    // arrived too.
    PumpMessages(50);
    EXPECT_EQ(personalPanel.requests, (Requests {{0x10014, 0}}));
    EXPECT_EQ(orgPanel.requests.back(), (std::pair<WPARAM, LPARAM> {0x20014, 0}));

    // Cleared before the windows are destroyed, so the shared slots do not hold handles of dead
    // windows.
    for (int i : {eAppWnd_PersonalPanel, eAppWnd_PersonalTree, eAppWnd_OrgPanel})
        SetAppWindowHandle(i, nullptr);
    personalPanel.DestroyWindow();
    personalTree.DestroyWindow();
    orgPanel.DestroyWindow();
}

// ---- UI threads ----

class CStubbornWnd : public CWnd {
public:
    bool closable = true;

protected:
    // The base class is not called, so with `closable` off the close request is simply swallowed
    // and the window and its thread carry on.
    void OnClose()
    {
        if (closable)
            DestroyWindow();
    }
    // The object was made with new inside its thread and has no other owner, so it deletes itself
    // once the window is gone. It must not be touched after that.
    void PostNcDestroy() override { delete this; }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CStubbornWnd, CWnd)
ON_WM_CLOSE()
END_MESSAGE_MAP()

// A conversation-like UI thread: on the list while it runs.
class CListedThread : public CWinThread {
    // AfxBeginThread gets the runtime class below and creates the object from it, which needs this
    // declaration and its counterpart.
    DECLARE_DYNCREATE(CListedThread)
public:
    bool closable = true;
    bool withWindow = true;

    BOOL InitInstance() override
    {
        // Runs in the new thread, before any window exists. Being on the list therefore does not
        // mean the thread has a window yet, and the test waits for both.
        GetUIThreadList()->Add(this);
        // Returning TRUE still starts the message loop, so the thread stays alive without a window
        // until it gets a WM_QUIT.
        if (!withWindow)
            return TRUE;
        auto* wnd = new CStubbornWnd();
        wnd->closable = closable;
        if (!wnd->CreateEx(0, PlainClass(), L"conversation", WS_POPUP, 0, 0, 50, 50, nullptr, nullptr))
            return FALSE;
        m_pMainWnd = wnd;
        return TRUE;
    }
    int ExitInstance() override
    {
        // Has to cope with a thread that is no longer listed: the stubborn one was already taken
        // off when its time ran out.
        RemoveUIThread(this);
        return 0;
    }
};
IMPLEMENT_DYNCREATE(CListedThread, CWinThread)

CListedThread* StartListed(bool closable, bool withWindow)
{
    // Started suspended because InitInstance reads both flags; set after a running start, they
    // could come too late.
    auto* t = static_cast<CListedThread*>(
        AfxBeginThread(RUNTIME_CLASS(CListedThread), THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED));
    t->closable = closable;
    t->withWindow = withWindow;
    // Keeps the object and its thread handle after the thread ends, so the test can wait on the
    // handle. In return the test has to delete the object.
    t->m_bAutoDelete = FALSE;
    t->ResumeThread();
    return t;
}

TEST(UIThreadList, CloseAllClosesWindowsWaitsAtMostItsTimeAndSkipsWindowlessThreads)
{
    CUIThreadList* list = GetUIThreadList();
    CListedThread* polite = StartListed(true, true);
    CListedThread* stubborn = StartListed(false, true);
    CListedThread* windowless = StartListed(true, false);
    // Closing too early would find threads not yet listed or still without a window. Waiting while
    // pumping keeps this thread's own messages moving.
    ASSERT_TRUE(PumpUntil([&] { return list->Count() == 3 && polite->m_pMainWnd && stubborn->m_pMainWnd; }));

    QElapsedTimer clock;
    clock.start();
    // The 400 ms apply to the stubborn thread's wait. The lower bound of 350 allows for timer
    // inaccuracy, and the generous upper one for a slow machine.
    CloseAllUIThreads(list, 400);
    const qint64 spent = clock.elapsed();

    // The polite thread ended (taking itself off the list while the exit waited); the
    // stubborn one cost one time-out and is off the list all the same.
    EXPECT_EQ(WaitForSingleObject(polite->m_hThread, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(stubborn->m_hThread, 0), WAIT_TIMEOUT);
    EXPECT_GE(spent, 350);
    EXPECT_LT(spent, 3000);
    EXPECT_FALSE(list->Contains(polite));
    EXPECT_FALSE(list->Contains(stubborn));
    EXPECT_TRUE(list->Contains(windowless));

    // Only its own thread destroys the window: asked to close, it now does.
    static_cast<CStubbornWnd*>(stubborn->m_pMainWnd)->closable = true;
    // The window belongs to another thread, so this call returns only after that thread has
    // handled the close. The flag is set beforehand for that reason.
    stubborn->m_pMainWnd->SendMessage(WM_CLOSE);
    // With no window to close, a quit message posted to the thread's own queue is what ends it.
    PostThreadMessage(windowless->m_nThreadID, WM_QUIT, 0, 0);
    EXPECT_TRUE(PumpUntil([&] {
        return WaitForSingleObject(stubborn->m_hThread, 0) == WAIT_OBJECT_0
            && WaitForSingleObject(windowless->m_hThread, 0) == WAIT_OBJECT_0;
    }));
    EXPECT_EQ(list->Count(), 0u);
    // Safe to delete only now that the waits have shown the threads ended, since a running thread
    // still uses its object.
    delete polite;
    delete stubborn;
    delete windowless;
}

TEST(UIThreadList, TheExitClosesOnceAndANewListStartsEmpty)
{
    CUIThreadList* first = GetUIThreadList();
    CWinThread idle; // never started, no window: stays until the list goes
    first->Add(&idle);
    CloseUIThreadsAtExit();
    CUIThreadList* second = GetUIThreadList();
    EXPECT_EQ(second->Count(), 0u);
    // The first exit close has used up the one allowed, so this entry must survive the second
    // call. The state is shared by the process: after this test an exit close no longer does
    // anything.
    second->Add(&idle);
    CloseUIThreadsAtExit(); // the exit closes only once
    EXPECT_TRUE(GetUIThreadList()->Contains(&idle));
    // The thread object is a local variable, so it has to leave the list before it goes out of
    // scope.
    RemoveUIThread(&idle);
}

// ---- memo registries ----

// Memo threads that are never started: each gets a window placed by its cascade index.
class FakeMemoStarter : public IMemoThreadStarter {
public:
    // What each start was asked for, copied at once because the request itself is gone when the
    // start function returns. Browser starts record 0 members and put the call id in `session`.
    struct Started {
        int cascade;
        HWND owner;
        int members;
        LONGLONG session;
    };
    std::vector<Started> started;
    std::vector<std::unique_ptr<CWinThread>> threads;
    std::vector<std::unique_ptr<CWnd>> windows;

    CWinThread* StartAddMemo(int cascade, HWND owner, std::unique_ptr<tagAddMemoRequest> request) override
    {
        started.push_back({cascade, owner, request->nMemberCount, request->llSessionId});
        return Make(cascade);
    }
    CWinThread* StartMemoBrowser(int cascade, HWND owner, std::unique_ptr<tagMemorandumInfo> info) override
    {
        started.push_back({cascade, owner, 0, info->llCallId});
        return Make(cascade);
    }

    CWinThread* Make(int cascade)
    {
        // The registry works out the next index from where the windows stand, so the fake has to
        // place them by the same rule: index 2 lies 60 pixels right of and below the origin.
        RECT r = CMemoRegistry::CascadeOrigin();
        OffsetRect(&r, 30 * cascade, 30 * cascade);
        auto wnd = std::make_unique<CWnd>();
        wnd->CreateEx(0, PlainClass(), L"memo", WS_POPUP, r.left, r.top, r.right - r.left, r.bottom - r.top, nullptr,
            nullptr);
        auto thread = std::make_unique<CWinThread>();
        // The unique_ptr in `threads` owns the object, so it must not delete itself.
        thread->m_bAutoDelete = FALSE;
        thread->m_pMainWnd = wnd.get();
        windows.push_back(std::move(wnd));
        threads.push_back(std::move(thread));
        return threads.back().get();
    }
    ~FakeMemoStarter()
    {
        // Closes the real windows while their CWnd objects still exist; the vectors are destroyed
        // after this body.
        for (auto& w : windows)
            if (w->GetSafeHwnd())
                w->DestroyWindow();
    }
};

// A memo known by organisation and contact, with no session id set. These two numbers are what a
// repeated request is matched by.
tagAddMemoRequest ContactMemo(LONG org, LONG contact)
{
    tagAddMemoRequest request;
    request.nMemberCount = 1;
    request.pMembers = std::make_unique<tagMemoMember>();
    request.pMembers->lOrgId = org;
    request.pMembers->lLMId = contact;
    return request;
}

tagMemorandumInfo Target(LONGLONG call, LONG org, LONG contact)
{
    tagMemorandumInfo info;
    info.llCallId = call;
    info.lOrgId = org;
    info.lContactId = contact;
    return info;
}

TEST(MemoRegistry, NewMemosCascadeFromTheCentreAndRepeatsComeForward)
{
    // Declared before the registry, which keeps a pointer to it, so it is destroyed after the
    // registry.
    FakeMemoStarter starter;
    HWND owner = reinterpret_cast<HWND>(uintptr_t(0x77));
    CMemoRegistry registry(owner, &starter);

    const RECT origin = CMemoRegistry::CascadeOrigin();
    // The first memo is centred: half of its 340 by 190 size is 170 and 95.
    EXPECT_EQ(origin.left, GetSystemMetrics(SM_CXSCREEN) / 2 - 170);
    EXPECT_EQ(origin.top, GetSystemMetrics(SM_CYSCREEN) / 2 - 95);
    EXPECT_EQ(origin.right - origin.left, 340);
    EXPECT_EQ(origin.bottom - origin.top, 190);

    tagAddMemoRequest call;
    call.llSessionId = 9001;
    registry.OnNewMemo(call);
    registry.OnNewMemo(ContactMemo(3, 44));
    // The same contact as the line before, yet it starts a new window: new memos and memo browsers
    // are looked up separately. So six requests lead to three starts.
    registry.OnMemoBrowser(Target(-1, 3, 44));
    registry.OnNewMemo(call);              // the same call: brought forward
    registry.OnNewMemo(ContactMemo(3, 44)); // the same contact: brought forward
    registry.OnMemoBrowser(Target(-1, 3, 44));
    ASSERT_EQ(starter.started.size(), 3u);
    EXPECT_EQ(starter.started[0].cascade, 0);
    EXPECT_EQ(starter.started[1].cascade, 1);
    EXPECT_EQ(starter.started[2].cascade, 2);
    EXPECT_EQ(starter.started[0].owner, owner);
    EXPECT_EQ(starter.started[1].members, 1);

    // A window moved off the cascade is not counted, nor anything after it.
    starter.windows[1]->SetWindowPos(nullptr, 5, 5, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    EXPECT_EQ(registry.CascadeIndex(), 1);

    // When all have ended, the next opens at the centre again.
    registry.OnMemoThreadEnded(0, Target(9001, -1, -1));
    registry.OnMemoThreadEnded(0, Target(-1, 3, 44));
    EXPECT_EQ(registry.ThreadCount(), 1u);
    registry.OnMemoThreadEnded(1, Target(-1, 3, 44));
    EXPECT_EQ(registry.ThreadCount(), 0u);
    registry.OnNewMemo(ContactMemo(8, 1));
    // The fake's first window is still open at the centre, so the index follows the registered
    // threads and not what is on the screen.
    EXPECT_EQ(starter.started.back().cascade, 0);
}

TEST(MemoRegistry, ARequestWithoutMembersAndAFailedStartLeaveNoEntry)
{
    FakeMemoStarter starter;
    CMemoRegistry registry(nullptr, &starter);
    // With neither a session id nor a member set there is nothing to match by, so sending it twice
    // starts two memos.
    tagAddMemoRequest empty;
    registry.OnNewMemo(empty);
    registry.OnNewMemo(empty); // never found again
    EXPECT_EQ(starter.started.size(), 2u);

    class Refusing : public IMemoThreadStarter {
    public:
        // The request is owned by the parameter, so it is freed here even though no thread takes
        // it over.
        CWinThread* StartAddMemo(int, HWND, std::unique_ptr<tagAddMemoRequest>) override { return nullptr; }
        CWinThread* StartMemoBrowser(int, HWND, std::unique_ptr<tagMemorandumInfo>) override { return nullptr; }
    } refusing;
    CMemoRegistry none(nullptr, &refusing);
    // A null result must not be registered, or a later request for this contact would try to bring
    // forward a thread that does not exist.
    none.OnNewMemo(ContactMemo(1, 2));
    none.OnMemoBrowser(Target(5, 1, 2));
    EXPECT_EQ(none.ThreadCount(), 0u);
}

} // namespace
