// The follow-up tab: its five category labels and their counts, the children shown under
// them, the guards of a call in progress and of an unsaved result, and the interested
// customer handed from the list to the first dial page.
#include "pages_fixture.h"

#include "DialogFollowup.h"
#include "QDPageMsg.h"
#include "QuickDialResource.h"

namespace {

using namespace qdtest;
using namespace vlqd;
namespace kit = vl::mfc::test;

// The page under test is made inside each test, after the fixture has set up two tasks with 11 as
// the current one. The helpers drive it through the messages its controls would send, so the
// page's own handlers do the work.
class FollowupPage : public PagesFixture {
protected:
    void SetUp() override
    {
        PagesFixture::SetUp();
        Tasks({{11, L"九月回访", 1}, {12, L"十月回访", 1}});
        data->SetCurTaskId(11);
    }
    static std::wstring Label(CDialogFollowup& page, int category)
    {
        CString text;
        page.CategoryLabel(category).GetWindowText(text);
        return text.GetString();
    }
    static void ClickLabel(CDialogFollowup& page, int category)
    {
        CWnd& label = page.CategoryLabel(category);
        // Sent and not posted, so the page has handled the click when this returns. The handler
        // needs the label's id in the low word and the notification in the high word.
        page.SendMessage(WM_COMMAND, MAKEWPARAM(label.GetDlgCtrlID(), STN_CLICKED), LPARAM(label.GetSafeHwnd()));
    }
    // Dial page `child` through a whole call, left ended with no result chosen.
    void EndedWithoutResult(CDialogFollowup& page, int child)
    {
        // The page must already hold a number, otherwise it is not in kReady and the helper gives
        // up at once.
        CDialogDial& dial = page.DialPage(child);
        ASSERT_EQ(dial.GetCallState(), CDialogDial::kReady);
        dial.SendMessage(WM_COMMAND, MAKEWPARAM(dial.m_btnStart.GetDlgCtrlID(), BN_CLICKED),
            LPARAM(dial.m_btnStart.GetSafeHwnd()));
        // The progress messages are sent by hand in the order of a real call, ending in the state
        // that demands a result.
        for (int state : {CDialogDial::kCalling, CDialogDial::kTalking, CDialogDial::kEnded})
            dial.SendMessage(WM_QD_DIAL_UPDATE_STATE, 0, state);
        ASSERT_EQ(dial.GetCallState(), CDialogDial::kEnded);
    }
};

TEST_F(FollowupPage, LabelsCarryTheCountsOfTheirStatuses)
{
    // The page is shown before the counts exist, so the labels first read zero and the later
    // change can only come from the notice.
    Shown<CDialogFollowup> f(Parent(), IDD_DIALOG_FOLLOWUP);
    const wchar_t* const zero[] = {L"意向客户（0）", L"暂不方便（0）", L"关机（0）", L"占线（0）", L"未接电话（0）"};
    for (int c = 0; c < 5; ++c)
        EXPECT_EQ(Label(f.page, c), zero[c]);

    // The counts arrive: the task data tells the page.
    Counts({{5, 3}, {7, 1}, {1, 4}, {2, 0}, {3, 12}, {6, 9}}, {11});
    Settle();
    // The labels follow the statuses 5, 7, 1, 2 and 3, not the order of the counts. Status 1 has
    // 4, so the third label reads 4; the 9 of status 6 belongs to no label.
    const wchar_t* const counted[] = {L"意向客户（3）", L"暂不方便（1）", L"关机（4）", L"占线（0）", L"未接电话（12）"};
    for (int c = 0; c < 5; ++c)
        EXPECT_EQ(Label(f.page, c), counted[c]);

    // Each dial page is bound to the task and its category's status.
    const int status[] = {5, 7, 1, 2, 3};
    // Dial pages count from 1, because child 0 is the customer list; child 3, for example, has
    // status 1.
    for (int child = 1; child <= 5; ++child) {
        EXPECT_EQ(f.page.DialPage(child).GetTaskId(), 11);
        EXPECT_EQ(f.page.DialPage(child).GetPageStatus(), status[child - 1]);
    }
    EXPECT_EQ(f.page.IntentionClient().GetTaskId(), 11);
}

TEST_F(FollowupPage, TheLabelsChooseTheChildShownUnderThem)
{
    Customers(11, {{501, L"张三", L"13812345678", L""}});
    Shown<CDialogFollowup> f(Parent(), IDD_DIALOG_FOLLOWUP);
    EXPECT_EQ(f.page.CurrentChild(), 0);
    EXPECT_TRUE(f.page.IntentionClient().IsWindowVisible());
    CRect list;
    f.page.IntentionClient().GetWindowRect(&list);
    // GetWindowRect gives screen coordinates; only after the conversion can the top be compared
    // with the 50 pixels kept for the labels.
    f.page.ScreenToClient(&list);
    EXPECT_EQ(list.top, 50);

    // Label 0 leads to the list and label n to child n + 1, so no label leads to dial page 1. The
    // repeated step checks that clicking the current label changes nothing.
    const struct {
        int category;
        int child;
    } steps[] = {{1, 2}, {2, 3}, {3, 4}, {4, 5}, {4, 5}, {0, 0}};
    for (const auto& s : steps) {
        ClickLabel(f.page, s.category);
        EXPECT_EQ(f.page.CurrentChild(), s.child) << "label " << s.category;
        for (int child = 1; child <= 5; ++child)
            EXPECT_EQ(bool(f.page.DialPage(child).IsWindowVisible()), child == s.child);
    }

    // The first label on the list reloads it.
    Settle();
    // Taken after Settle(), so fetches still under way from the earlier clicks are not mistaken
    // for the reload.
    const size_t fetches = web->Count("GetPhoneList(11,-1,5)");
    ClickLabel(f.page, 0);
    Settle();
    EXPECT_GT(web->Count("GetPhoneList(11,-1,5)"), fetches);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(FollowupPage, ACallInProgressKeepsTheChildAndTheTask)
{
    Shown<CDialogFollowup> f(Parent(), IDD_DIALOG_FOLLOWUP);
    dialer.dialing = true;
    ClickLabel(f.page, 2);
    EXPECT_EQ(f.page.CurrentChild(), 0);
    f.page.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_COMBO_TASK, BN_CLICKED),
        LPARAM(f.page.TaskCombo().GetSafeHwnd()));
    // Both refusals are tips and not message boxes, and each guard has its own text.
    EXPECT_EQ(Tips(), (std::vector<Tip> {{L"正在通话中，请稍后切换", 48}, {L"正在通话中，无法切换任务", 48}}));
    EXPECT_FALSE(f.page.TaskCombo().m_dropWnd.IsWindowVisible());
}

TEST_F(FollowupPage, AnUnsavedResultStopsALabelButNotTheDoubleClickedCustomer)
{
    // Status 7 belongs to label 1 and so to child 2. Without this number that page would not be
    // ready to dial.
    Numbers(11, 7, {{701, L"13900000001", L"李四"}});
    Customers(11, {{501, L"张三", L"13812345678", L"想买"}, {502, L"王五", L"13812345679", L""}});
    Shown<CDialogFollowup> f(Parent(), IDD_DIALOG_FOLLOWUP);
    ClickLabel(f.page, 1); // not convenient now: its number is loaded
    ASSERT_EQ(f.page.CurrentChild(), 2);
    EndedWithoutResult(f.page, 2);

    ClickLabel(f.page, 0);
    EXPECT_EQ(f.page.CurrentChild(), 2) << "the dial page refuses until a result is chosen";
    EXPECT_EQ(BoxTexts(), std::vector<std::wstring> {L"请为本次呼叫选择跟进结果"});
    EXPECT_FALSE(f.page.SaveAllDialResults());

    // A customer double-clicked in the list goes to dial page 1 all the same.
    f.page.SendMessage(WM_QD_SELECT_INTENTION_PHONEID, 0, 502);
    EXPECT_EQ(f.page.CurrentChild(), 1);
    EXPECT_TRUE(f.page.DialPage(1).IsWindowVisible());
    EXPECT_EQ(f.page.DialPage(1).GetCurPhone().phoneid, 502u);
    EXPECT_EQ(f.page.DialPage(2).GetCallState(), CDialogDial::kEnded) << "the other result stays pending";
}

TEST_F(FollowupPage, TheChooserWaitsForTheMainFrameAndATaskChangeRebindsTheChildren)
{
    // Tasks 11 and 13 share a name, so the choice can be told apart only by position or id.
    Tasks({{11, L"回访", 1}, {12, L"推广", 1}, {13, L"回访", 0}});
    Shown<CDialogFollowup> f(Parent(), IDD_DIALOG_FOLLOWUP);
    PickTask(f.page.TaskCombo(), 2);
    Spies::Pump(20);
    // Choosing a task only posts its id to the main frame; the page and its children stay on task
    // 11 until SetTaskId is called.
    EXPECT_EQ(Posted(WM_QD_TASK_ID_CHANGED), std::vector<LPARAM> {13});
    EXPECT_EQ(f.page.GetCurTaskId(), 11);
    EXPECT_EQ(f.page.DialPage(3).GetTaskId(), 11);

    f.page.SetTaskId(13);
    EXPECT_EQ(f.page.GetCurTaskId(), 13);
    for (int child = 1; child <= 5; ++child)
        EXPECT_EQ(f.page.DialPage(child).GetTaskId(), 13);
    EXPECT_EQ(f.page.IntentionClient().GetTaskId(), 13);
}

} // namespace
