/*
 * Collects one record of status counts per task and shows each as a row. InitStatisticsData
 * chooses between the current task and all of m_tasks by the check box, and UpdateStatisticsList
 * puts the records into the list. A task switch, a reload, a refresh, a click on the box and a
 * notice of new counts all run the two in that order.
 */
#include "DialogStatistics.h"

#include "QDPageRules.h"
#include "QDPagesResource.h"
#include "QDServices.h"
#include "QuickDialLog.h"
#include "QuickDialResource.h"

#include "SkinResourceManager.h"

namespace vlqd {

namespace {

// The order has to match the cells that StatisticsCells yields for a row. The widths add up to 7 *
// 78 + 3 * 76 = 774, within the list's 778 pixels.
const struct {
    const wchar_t* header;
    int width;
} kColumns[] = {{L"任务", 78}, {L"有意向", 78}, {L"无意向", 78}, {L"暂不方便", 78}, {L"接通总计", 78}, {L"关机", 78},
    {L"占线", 78}, {L"未接", 76}, {L"空号", 76}, {L"未通总计", 76}};

} // namespace

BEGIN_MESSAGE_MAP(CDialogStatistics, CQDTaskPage)
    ON_BN_CLICKED(IDC_QDP_STATISTICS_ALL, OnBnClickedCheckAllStatistics)
    ON_MESSAGE(WM_QD_UPDATE_TASK_PHONE_STATUS_COUNT, OnUpdatePhoneStatusCount)
END_MESSAGE_MAP()

CDialogStatistics::CDialogStatistics(CWnd* parent) : CQDTaskPage(IDD_DIALOG_STATISTICS, parent, L"CDialogStatistics")
{
}

CDialogStatistics::~CDialogStatistics() = default;

BOOL CDialogStatistics::OnInitDialog()
{
    CQDPage::OnInitDialog();
    LogPrint(L"enter func %s", L"CDialogStatistics::OnInitDialog");
    vlqd::Data().SetNotifyWnd(m_hWnd, QD_KEY_STATISTICS);
    // The check box must be attached before InitStatisticsData reads it, and the task id and task
    // list must be set by then as well.
    InitControls();
    m_nCurTaskId = vlqd::Data().GetCurTaskId();
    InitTaskList();
    InitStatisticsData();
    UpdateStatisticsList();
    return TRUE;
}

void CDialogStatistics::InitControls()
{
    InitTaskControls();

    m_chkAll.SubclassDlgItem(IDC_QDP_STATISTICS_ALL, this);
    CSkinResourceManager::SkinControl(3, &m_chkAll);
    // The page starts with the current task alone.
    m_chkAll.SetCheck(0);
    m_chkAll.SetWindowPos(nullptr, 160, 18, 0, 0, SWP_NOSIZE | SWP_NOZORDER);

    m_list.SubclassDlgItem(IDC_QDP_STATISTICS_LIST, this);
    StyleReportList(m_list);
    for (int c = 0; c < int(std::size(kColumns)); ++c) {
        m_list.InsertColumn(c, kColumns[c].header, LVCFMT_CENTER, kColumns[c].width);
        m_list.SetColomnAlignMode(c, c == 0 ? 0 : 1);
    }
    m_list.MoveWindow(10, 60, 778, 500);
}

// The test for a current task comes before the check box, so with -1 the list stays empty even
// when all tasks are asked for.
void CDialogStatistics::InitStatisticsData()
{
    m_rows.clear();
    if (m_nCurTaskId == -1) {
        LogPrint(L"func %s deal failed at %d", L"CDialogStatistics::InitStatisticsData", 1);
        return;
    }
    CQuickDialData& data = vlqd::Data();
    if (m_chkAll.GetCheck()) {
        // One row per entry, in the order of m_tasks: three tasks give three rows, whichever of
        // them is current.
        for (const QDTaskBrief& t : m_tasks)
            m_rows.push_back(data.GetTaskPhoneStatusCount(int(t.taskid)));
    } else {
        m_rows.push_back(data.GetTaskPhoneStatusCount(m_nCurTaskId));
    }
}

void CDialogStatistics::UpdateStatisticsList()
{
    FillReportList(m_list, m_rows, vlqd::StatisticsCells);
}

void CDialogStatistics::SetTaskId(int taskid)
{
    if (!SwitchTask(taskid))
        return;
    InitStatisticsData();
    UpdateStatisticsList();
}

void CDialogStatistics::UpdateTaskList()
{
    // Goes first because with the box checked the rows are built from m_tasks.
    ReloadTaskList();
    InitStatisticsData();
    UpdateStatisticsList();
}

void CDialogStatistics::RefreshPage()
{
    LogPrint(L"enter func %s", L"CDialogStatistics::RefreshPage");
    InitStatisticsData();
    UpdateStatisticsList();
}

void CDialogStatistics::OnBnClickedCheckAllStatistics()
{
    LogPrint(L"enter func %s", L"CDialogStatistics::OnBnClickedCheckAllStatistics");
    InitStatisticsData();
    UpdateStatisticsList();
}

// The message's parameters are not used; the counts of all shown rows are fetched again.
LRESULT CDialogStatistics::OnUpdatePhoneStatusCount(WPARAM, LPARAM)
{
    InitStatisticsData();
    UpdateStatisticsList();
    return 0;
}

QD_REGISTER_PAGE(QD_TAB_STATISTICS, CDialogStatistics)

} // namespace vlqd
