// The quick-dial window: one window per server however often it is asked for, its geometry,
// the tab guards during a call or with an unsubmittable result, and the task data's notices.
#include "ui_fakes.h"

#include "QuickDialResource.h"

namespace {

using namespace qdtest;
using namespace vlqd;
namespace kit = vl::mfc::test;

// What the spy pages were asked, in order, over all tabs.
std::vector<std::string> g_pageCalls;
// One switch for the spy pages of all tabs. SetUp and CloseWindow both clear it, since a page that
// refuses to save also keeps the window from closing.
bool g_refuseSave = false;

// A page factory takes no arguments, so the tab number has to come in as a template parameter. It
// becomes the prefix of each log entry: tab 2 asked to refresh writes "2:refresh".
template <int Tab>
class SpyPage : public CQDPage {
public:
    SpyPage() : CQDPage(IDD_QD_BLANK_PAGE) {}
    void UpdateTaskList() override { g_pageCalls.push_back(std::to_string(Tab) + ":list"); }
    void SetTaskId(int taskid) override
    {
        g_pageCalls.push_back(std::to_string(Tab) + ":task " + std::to_string(taskid));
    }
    void RefreshPage() override { g_pageCalls.push_back(std::to_string(Tab) + ":refresh"); }
    bool SavePendingResults() override
    {
        // Logged before the answer is given, so a refused save shows in the list as well.
        g_pageCalls.push_back(std::to_string(Tab) + ":save");
        return !g_refuseSave;
    }
};

template <int Tab>
CQDPage* MakeSpy()
{
    return new SpyPage<Tab>;
}

BOOL CALLBACK CountFrames(HWND hwnd, LPARAM counter)
{
    wchar_t text[32] {};
    GetWindowTextW(hwnd, text, 32);
    // The search goes by title over all top-level windows of the desktop, so another visible
    // window with this title would be counted too.
    if (std::wstring(text) == L"呼叫任务" && IsWindowVisible(hwnd))
        ++*reinterpret_cast<int*>(counter);
    // TRUE keeps the enumeration going; stopping at the first match would hide a second window.
    return TRUE;
}

int VisibleFrames()
{
    int n = 0;
    EnumWindows(&CountFrames, LPARAM(&n));
    return n;
}

class FrameTest : public QuickDialUiTest {
protected:
    void SetUp() override
    {
        QuickDialUiTest::SetUp();
        g_pageCalls.clear();
        g_refuseSave = false;
        Tasks({{11, L"回访", 0}});
    }
    void TearDown() override
    {
        // The window goes first, while the registrations it was opened with and the base fixture
        // are still in place.
        CloseWindow();
        // Only tabs changed by UseSpyPages() are put back. The flag is kept beside the factory, so
        // even an empty earlier factory would be restored.
        for (int tab = 0; tab < QD_TAB_COUNT; ++tab)
            if (m_saved[tab].second)
                QDRegisterPage(tab, m_saved[tab].first);
        QuickDialUiTest::TearDown();
    }
    // Spy pages on every tab for this test.
    void UseSpyPages()
    {
        const QDPageFactory spies[] = {&MakeSpy<0>, &MakeSpy<1>, &MakeSpy<2>, &MakeSpy<3>};
        // Registering returns the factory it replaces, which is kept for TearDown. Tests call this
        // before Open() so that the new window is built from the spies.
        for (int tab = 0; tab < QD_TAB_COUNT; ++tab)
            m_saved[tab] = {QDRegisterPage(tab, spies[tab]), true};
    }
    CQuickDialMainframe* Open()
    {
        launcher().Open();
        // Open() returns before the window exists, so the queue is pumped until the launcher has a
        // handle.
        if (!kit::PumpUntil([&] { return launcher().Window() != nullptr; }))
            return nullptr;
        kit::PumpMessages(30);
        // The permanent lookup never makes a temporary wrapper: the result is the real frame
        // object or null.
        return dynamic_cast<CQuickDialMainframe*>(CWnd::FromHandlePermanent(launcher().Window()));
    }
    void CloseWindow()
    {
        // Either a running call or a refused save would make the frame reject WM_CLOSE, and the
        // wait below would not see the window go.
        dialer.dialing = false;
        g_refuseSave = false;
        if (HWND w = launcher().Window())
            ::PostMessageW(w, WM_CLOSE, 0, 0);
        kit::PumpUntil([&] { return !launcher().IsRunning(); });
    }
    void ClickTab(CQuickDialMainframe& frame, int tab)
    {
        // The labels' control ids must follow each other in tab order for this sum to hit the
        // right one.
        frame.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_STATIC_TASK + tab, STN_CLICKED),
                          LPARAM(frame.GetTabLabel(tab).GetSafeHwnd()));
        kit::PumpMessages(10);
    }
    static vlqd::CMainframeLauncher& launcher() { return vlqd::CMainframeLauncher::Instance(); }

    std::pair<QDPageFactory, bool> m_saved[QD_TAB_COUNT] {};
};

TEST_F(FrameTest, OpensOneWindowRaisesItAndOpensAnotherAfterItClosed)
{
    // A second request while the first window is still being made starts nothing.
    launcher().Open();
    launcher().Open();
    ASSERT_TRUE(kit::PumpUntil([&] { return launcher().Window() != nullptr; }));
    kit::PumpMessages(50);
    const HWND first = launcher().Window();
    EXPECT_EQ(VisibleFrames(), 1);

    // Hidden (as behind other windows), a second request shows the same window.
    ::ShowWindow(first, SW_HIDE);
    launcher().Open();
    kit::PumpMessages(30);
    EXPECT_EQ(launcher().Window(), first);
    EXPECT_TRUE(::IsWindowVisible(first));
    EXPECT_EQ(VisibleFrames(), 1);

    CloseWindow();
    // Both are checked: the handle must be dead, and the launcher must know it, or the next Open()
    // could not make a new window.
    EXPECT_FALSE(::IsWindow(first));
    EXPECT_FALSE(launcher().IsRunning());

    ASSERT_NE(Open(), nullptr);
    EXPECT_NE(launcher().Window(), first);
    EXPECT_TRUE(launcher().IsRunning());
    EXPECT_EQ(VisibleFrames(), 1);
}

TEST_F(FrameTest, OpensCentredOnTheTaskTabWithThePageBelowTheBand)
{
    CQuickDialMainframe* frame = Open();
    ASSERT_NE(frame, nullptr);
    CRect window;
    frame->GetWindowRect(&window);
    EXPECT_EQ(window.Width(), 800);
    EXPECT_EQ(window.Height(), 650);
    const int screenW = GetSystemMetrics(SM_CXSCREEN), screenH = GetSystemMetrics(SM_CYSCREEN);
    // One pixel of tolerance covers the rounding when an odd remainder is halved. On a screen 1920
    // wide, left is (1920 - 800) / 2 = 560.
    EXPECT_NEAR(window.left, (screenW - 800) / 2, 1);
    EXPECT_NEAR(window.top, (screenH - 650) / 2, 1);

    EXPECT_EQ(frame->GetCurTab(), QD_TAB_TASK);
    CRect client;
    frame->GetClientRect(&client);
    CRect page = PlaceOf(*frame->GetPage(QD_TAB_TASK));
    // The page starts right under the 48 pixel band and fills the rest of the client area.
    EXPECT_EQ(page, CRect(0, 48, client.right, client.bottom));
    for (int tab = 1; tab < QD_TAB_COUNT; ++tab)
        EXPECT_FALSE(frame->GetPage(tab)->IsWindowVisible()) << tab;
    EXPECT_EQ(PlaceOf(frame->GetTemplateButton()), CRect(600, 12, 656, 36));
    // Labels are 96 wide at steps of 100, which leaves gaps of 4. Tab 2 covers 400 to 496, and tab
    // 3 ends at 596, just before the template button at 600.
    for (int tab = 0; tab < QD_TAB_COUNT; ++tab)
        EXPECT_EQ(PlaceOf(frame->GetTabLabel(tab)), CRect(200 + 100 * tab, 0, 296 + 100 * tab, 48)) << tab;
    // This point lies in the band to the left of the first label, so only the frame's own
    // background is there.
    EXPECT_EQ(kit::SurfacePixel(frame->GetSafeHwnd(), 20, 20), CQuickDialMainframe::kBackground);
}

TEST_F(FrameTest, TabClicksChangeThePageUnlessItIsCurrentOrACallRuns)
{
    UseSpyPages();
    CQuickDialMainframe* frame = Open();
    ASSERT_NE(frame, nullptr);
    // Opening the window may already call the pages; the log is emptied so that only the clicks
    // count.
    g_pageCalls.clear();

    ClickTab(*frame, QD_TAB_TASK);
    EXPECT_TRUE(g_pageCalls.empty());
    EXPECT_TRUE(boxes.empty());

    dialer.dialing = true;
    ClickTab(*frame, QD_TAB_RANK);
    EXPECT_EQ(frame->GetCurTab(), QD_TAB_TASK);
    EXPECT_EQ(BoxTexts(), std::vector<std::wstring> {L"正在通话中，请稍后切换"});
    EXPECT_EQ(boxes[0].type, 48u);
    EXPECT_EQ(boxes[0].width, 340);
    EXPECT_EQ(boxes[0].height, 151);

    // An ended call without a result: the task page refuses, and the tab stays.
    dialer.dialing = false;
    g_refuseSave = true;
    ClickTab(*frame, QD_TAB_RANK);
    EXPECT_EQ(frame->GetCurTab(), QD_TAB_TASK);
    // The refusal of page 0 ends the change at once: no other page is asked, and none is
    // refreshed.
    EXPECT_EQ(g_pageCalls, std::vector<std::string> {"0:save"});

    g_refuseSave = false;
    g_pageCalls.clear();
    ClickTab(*frame, QD_TAB_RANK);
    EXPECT_EQ(frame->GetCurTab(), QD_TAB_RANK);
    // Pages 0 and 1 are both asked to save, though only page 0 was showing. The chosen page is
    // refreshed after that.
    EXPECT_EQ(g_pageCalls, (std::vector<std::string> {"0:save", "1:save", "2:refresh"}));
    EXPECT_TRUE(frame->GetPage(QD_TAB_RANK)->IsWindowVisible());
    EXPECT_FALSE(frame->GetPage(QD_TAB_TASK)->IsWindowVisible());
}

TEST_F(FrameTest, CloseIsRefusedDuringACallAndWithAnUnsubmittableResult)
{
    UseSpyPages();
    CQuickDialMainframe* frame = Open();
    ASSERT_NE(frame, nullptr);
    const HWND hwnd = frame->GetSafeHwnd();

    dialer.dialing = true;
    ::PostMessageW(hwnd, WM_CLOSE, 0, 0);
    kit::PumpMessages(50);
    EXPECT_TRUE(::IsWindow(hwnd));
    EXPECT_EQ(BoxTexts(), std::vector<std::wstring> {L"正在通话中，请稍后关闭"});

    dialer.dialing = false;
    g_refuseSave = true;
    ::PostMessageW(hwnd, WM_CLOSE, 0, 0);
    kit::PumpMessages(50);
    EXPECT_TRUE(::IsWindow(hwnd));
    EXPECT_TRUE(launcher().IsRunning());
    // Still the one box from the call: when a page refuses, the frame adds no box of its own.
    EXPECT_EQ(boxes.size(), 1u);

    g_refuseSave = false;
    ::PostMessageW(hwnd, WM_CLOSE, 0, 0);
    EXPECT_TRUE(kit::PumpUntil([&] { return !launcher().IsRunning(); }));
    EXPECT_FALSE(::IsWindow(hwnd));
}

TEST_F(FrameTest, TaskOverNoticeShowsOncePerTaskAndOnlyOnTheTaskTab)
{
    UseSpyPages();
    CQuickDialMainframe* frame = Open();
    ASSERT_NE(frame, nullptr);
    const HWND hwnd = frame->GetSafeHwnd();

    ::PostMessageW(hwnd, WM_QD_TASK_PHONE_NUM_IS_OVER, 0, 0);
    ::PostMessageW(hwnd, WM_QD_TASK_PHONE_NUM_IS_OVER, 0, 0);
    kit::PumpMessages(30);
    // Two notices for the same task give one box.
    EXPECT_EQ(BoxTexts(), std::vector<std::wstring> {L"任务已完成"});

    // A new task: shown again, but not while the rank tab shows, nor later for that task.
    boxes.clear();
    ::PostMessageW(hwnd, WM_QD_TASK_ID_CHANGED, 0, 12);
    kit::PumpMessages(10);
    // A notice that arrives on the rank tab shows nothing but still uses up the one showing for
    // task 12, so the second notice, back on the task tab, stays silent as well.
    ClickTab(*frame, QD_TAB_RANK);
    ::PostMessageW(hwnd, WM_QD_TASK_PHONE_NUM_IS_OVER, 0, 0);
    kit::PumpMessages(30);
    ClickTab(*frame, QD_TAB_TASK);
    ::PostMessageW(hwnd, WM_QD_TASK_PHONE_NUM_IS_OVER, 0, 0);
    kit::PumpMessages(30);
    EXPECT_TRUE(boxes.empty());

    ::PostMessageW(hwnd, WM_QD_CUR_ORG_HAVE_NO_TASK, 0, 0);
    kit::PumpMessages(30);
    EXPECT_EQ(BoxTexts(), std::vector<std::wstring> {L"当前组织没有任务"});
}

TEST_F(FrameTest, TaskChoiceAndTaskListReachEveryPageInOrder)
{
    UseSpyPages();
    CQuickDialMainframe* frame = Open();
    ASSERT_NE(frame, nullptr);
    const HWND hwnd = frame->GetSafeHwnd();

    data->SetCurTaskId(11);
    // Task 11 is already current in both rounds, yet each notice must go to the four pages again;
    // the frame may not skip a choice that changes nothing.
    for (int round = 0; round < 2; ++round) {
        g_pageCalls.clear();
        ::PostMessageW(hwnd, WM_QD_TASK_ID_CHANGED, 0, 11);
        kit::PumpMessages(20);
        EXPECT_EQ(g_pageCalls, (std::vector<std::string> {"0:task 11", "1:task 11", "2:task 11", "3:task 11"}));
        EXPECT_EQ(data->GetCurTaskId(), 11);
    }
    ::PostMessageW(hwnd, WM_QD_TASK_ID_CHANGED, 0, 12);
    kit::PumpMessages(20);
    // The frame also writes the choice into the task data, which only a different id can show.
    EXPECT_EQ(data->GetCurTaskId(), 12);

    g_pageCalls.clear();
    ::PostMessageW(hwnd, WM_QD_UPDATE_TASK_LIST, 0, 0);
    kit::PumpMessages(20);
    EXPECT_EQ(g_pageCalls, (std::vector<std::string> {"0:list", "1:list", "2:list", "3:list"}));
}

} // namespace
