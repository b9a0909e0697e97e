// The statistics tab: its rows for the current task and for all tasks; and the task chooser
// of the statistics and rank tabs, which posts the picked task's own id to the main frame.
#include "pages_fixture.h"

#include "DialogRank.h"
#include "DialogStatistics.h"
#include "QDPagesResource.h"
#include "QuickDialResource.h"

namespace {

using namespace qdtest;
using namespace vlqd;
namespace kit = vl::mfc::test;

class Pages : public PagesFixture {
protected:
    // The ids come in the order they were posted, so a test can check a series of picks at once.
    std::vector<LPARAM> TaskIdsPosted() { return Posted(WM_QD_TASK_ID_CHANGED); }
};

// ---- statistics -----------------------------------------------------------------------------

TEST_F(Pages, StatisticsRowOfTheCurrentTaskAndOfAllTasks)
{
    Tasks({{11, L"九月回访", 1}, {12, L"十月回访", 1}, {13, L"新品推广", 1}});
    // Pairs of a code and its count, the same for the three tasks.
    Counts({{-1, 50}, {0, 40}, {1, 4}, {2, 0}, {3, 5}, {4, 1}, {5, 3}, {6, 1}, {7, 2}}, {11, 12, 13});
    data->SetCurTaskId(12);
    Shown<CDialogStatistics> s(Parent(), IDD_DIALOG_STATISTICS);

    // After the name come codes 5, 6 and 7 with their sum, 3 + 1 + 2 = 6, then codes 1 to 4 with
    // theirs, 4 + 0 + 5 + 1 = 10. The counts 50 and 40 of codes -1 and 0 have no column.
    EXPECT_EQ(Rows(s.page.StatisticsList()),
        (Table {{L"十月回访", L"3", L"1", L"2", L"6", L"4", L"0", L"5", L"1", L"10"}}));

    s.page.AllTasksCheck().SetCheck(1);
    // SetCheck changes the box without notifying its parent, so the click is sent by hand; the
    // page reads the box when it arrives.
    s.page.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_QDP_STATISTICS_ALL, BN_CLICKED));
    Table all = Rows(s.page.StatisticsList());
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0][0], L"九月回访");
    EXPECT_EQ(all[1][0], L"十月回访");
    EXPECT_EQ(all[2][0], L"新品推广");

    // The check box holds across a task change; unchecked, the current task alone again.
    s.page.SetTaskId(13);
    EXPECT_EQ(Rows(s.page.StatisticsList()).size(), 3u);
    s.page.AllTasksCheck().SetCheck(0);
    s.page.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_QDP_STATISTICS_ALL, BN_CLICKED));
    EXPECT_EQ(Rows(s.page.StatisticsList()).size(), 1u);
    EXPECT_EQ(Rows(s.page.StatisticsList())[0][0], L"新品推广");
}

TEST_F(Pages, StatisticsFollowTheCountsAndShowNothingWithoutTasks)
{
    {
        Shown<CDialogStatistics> s(Parent(), IDD_DIALOG_STATISTICS);
        // Without tasks the current id is -1, and ticking the box must not produce a row either.
        EXPECT_EQ(s.page.GetCurTaskId(), -1);
        EXPECT_TRUE(Rows(s.page.StatisticsList()).empty());
        s.page.AllTasksCheck().SetCheck(1);
        s.page.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_QDP_STATISTICS_ALL, BN_CLICKED));
        EXPECT_TRUE(Rows(s.page.StatisticsList()).empty());
    }
    Tasks({{11, L"九月回访", 1}});
    data->SetCurTaskId(11);
    Shown<CDialogStatistics> s(Parent(), IDD_DIALOG_STATISTICS);
    // A current task has its row before its counts are there: zeros, and even the name is still
    // empty.
    EXPECT_EQ(Rows(s.page.StatisticsList()),
        (Table {{L"", L"0", L"0", L"0", L"0", L"0", L"0", L"0", L"0", L"0"}})) << "counts not arrived yet";
    // The counts arrive: the task data tells the page, which reads them again.
    Counts({{5, 7}}, {11});
    Settle();
    // The count of code 5 stands in the first column after the name, and the name has come along
    // with the counts.
    EXPECT_EQ(Rows(s.page.StatisticsList())[0][1], L"7");
    EXPECT_EQ(Rows(s.page.StatisticsList())[0][0], L"九月回访");
}

// ---- the task chooser of the three pages ------------------------------------------------------

TEST_F(Pages, TheChooserPostsThePickedTasksOwnIdEvenWhenNamesRepeat)
{
    // Tasks 21 and 23 share a name. A chooser that looked the task up by its text would post 21
    // for both.
    Tasks({{21, L"回访", 1}, {22, L"推广", 1}, {23, L"回访", 1}});
    data->SetCurTaskId(22);
    Shown<CDialogStatistics> s(Parent(), IDD_DIALOG_STATISTICS);
    Shown<CDialogRank> r(Parent(), IDD_DIALOG_RANK);
    CQDTaskPage* pages[] = {&s.page, &r.page};
    for (CQDTaskPage* page : pages) {
        spies.Clear();
        PickTask(page->TaskCombo(), 2);
        Spies::Pump(20);
        PickTask(page->TaskCombo(), 0);
        Spies::Pump(20);
        // Row 2 was picked first, then row 0, hence 23 before 21.
        EXPECT_EQ(TaskIdsPosted(), (std::vector<LPARAM> {23, 21}));
        // Picking only posts the id. The page keeps 22 until it is told to change, and no main
        // frame does that here.
        EXPECT_EQ(page->GetCurTaskId(), 22) << "the page waits for the main frame";
    }
}

TEST_F(Pages, ACurrentTaskNoLongerListedFallsBackToTheFirst)
{
    Tasks({{31, L"甲", 1}, {32, L"乙", 1}});
    // 99 is not among the tasks, so each page has to settle on the first one, 31.
    data->SetCurTaskId(99);
    Shown<CDialogStatistics> s(Parent(), IDD_DIALOG_STATISTICS);
    Shown<CDialogRank> r(Parent(), IDD_DIALOG_RANK);
    EXPECT_EQ(s.page.GetCurTaskId(), 31);
    EXPECT_EQ(r.page.GetCurTaskId(), 31);
    CString shown;
    s.page.TaskCombo().GetWindowText(shown);
    EXPECT_EQ(shown, L"甲");
    EXPECT_TRUE(TaskIdsPosted().empty()) << "filling the chooser posts nothing";
}

} // namespace
