/*
 * Runs the band with the task combo, the user's rank and the progress bars, and hosts the dial
 * page below it. InitTaskList settles m_nCurTaskId first; InitTaskData, InitRankData and
 * InitTaskProgressData then read it for the band, and BindDialPage passes it on to the dial page.
 * A choice in the combo changes nothing here by itself: it is posted to the parent, and SetTaskId
 * does the switching. Progress is kept in m_progress, from which OnPaint draws the bars.
 */
#include "DialogTask.h"

#include "QDServices.h"
#include "QuickDialLog.h"
#include "QuickDialMsg.h"
#include "QuickDialResource.h"

#include "win/format.h"

#include "mfc/memdc.h"

namespace vlqd {

QD_REGISTER_PAGE(QD_TAB_TASK, CDialogTask)

namespace {

void Enter(const wchar_t* name)
{
    LogPrint(L"enter func %s", name);
}

// The step tells a function's failure exits apart: in OnComboShowList 1 is a call in progress and
// 2 a dial result that was not saved.
void Failed(const wchar_t* name, int step)
{
    LogPrint(L"func %s deal failed at %d", name, step);
}

} // namespace

// Of the rank messages only the one for the dialed number is mapped, since InitRankData asks for
// that target alone.
BEGIN_MESSAGE_MAP(CDialogTask, CQDPage)
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_SIZE()
    ON_BN_CLICKED(IDC_COMBO_TASK, OnComboShowList)
    ON_MESSAGE(WM_COMBOBOX_SELCHANGED, OnComboSelChanged)
    ON_MESSAGE(WM_QD_UPDATE_TASK_PROGRESS, OnUpdateTaskProgress)
    ON_MESSAGE(WM_QD_UPDATE_TASK_RANK + EN_QD_RANK_TARGET_DIALED_NUM, OnUpdateTaskRankTotal)
END_MESSAGE_MAP()

CDialogTask::CDialogTask(CWnd* pParent) : CQDPage(IDD_DIALOG_TASK, pParent)
{
    m_crBkgnd = kBackground;
}

CDialogTask::~CDialogTask() = default;

// ---- rules of the band ------------------------------------------------------------------------

std::wstring CDialogTask::CountText(UINT value)
{
    // From 10000 up the count is shown in ten thousands with one decimal: 9999 stays "9999", 12345
    // becomes "1.2w".
    if (value >= 10000)
        return vl::FormatW(L"%.1fw", double(value) / 10000.0);
    return vl::FormatW(L"%d", int(value));
}

// Scales value to the track, rounding down. The product is formed in 64 bits, as a large count
// times the width could overflow 32. A total of 0 counts as 1 to avoid dividing by zero. The bar
// stays inside the track only while value does not exceed total.
int CDialogTask::BarWidth(UINT value, UINT total)
{
    const ULONGLONG t = total ? total : 1;
    return int(ULONGLONG(value) * kTrackWidth / t);
}

int CDialogTask::PercentX(UINT value, UINT total)
{
    const ULONGLONG t = total ? total : 1;
    const ULONGLONG percent = ULONGLONG(value) * 100 / t;
    // The percent label follows the end of its bar. With nothing done it stands at 285, its left
    // edge in InitControls; from 80 percent on it moves 30 pixels left, onto the bar, which keeps
    // it away from the count labels at 435.
    return BarWidth(value, total) + (percent < 80 ? 285 : 255);
}

// ---- creation ---------------------------------------------------------------------------------

BOOL CDialogTask::OnInitDialog()
{
    CQDPage::OnInitDialog();
    Enter(L"CDialogTask::OnInitDialog");
    vlqd::Data().SetNotifyWnd(m_hWnd, QD_KEY_TASK);
    InitControls();
    // Set before InitTaskList, which selects this task in the combo or replaces the id by the
    // first task's if it is not listed.
    m_nCurTaskId = vlqd::Data().GetCurTaskId();
    InitTaskList();
    InitTaskData();
    InitRankData();
    InitTaskProgressData();
    BindDialPage(true);
    return TRUE;
}

void CDialogTask::InitControls()
{
    struct Label {
        CStaticEx& label;
        UINT id;
        CRect rect;
        bool ellipsis;
    };
    // The personal labels start at 10 and the team labels at 27, the same tops as the two tracks
    // in OnPaint; move them together.
    const Label labels[] = {
        {m_stcCaption, IDC_STATIC_TASK_CAPTION, {10, 20, 45, 38}, false},
        {m_stcMyRank, IDC_STATIC_MY_RANK, {160, 20, 245, 38}, true},
        {m_stcAssigner, IDC_STATIC_ASSIGNER, {490, 20, 615, 38}, true},
        {m_stcAssignDate, IDC_STATIC_ASSIGN_DATE, {620, 20, 795, 38}, true},
        {m_stcPersonal, IDC_STATIC_PERSONAL, {250, 10, 278, 22}, false},
        {m_stcTeam, IDC_STATIC_TEAM, {250, 27, 278, 39}, false},
        {m_stcPersonalPercent, IDC_STATIC_PERSONAL_PERCENT, {285, 10, 320, 22}, false},
        {m_stcTeamPercent, IDC_STATIC_TEAM_PERCENT, {285, 27, 320, 39}, false},
        {m_stcPersonalCount, IDC_STATIC_PERSONAL_COUNT, {435, 10, 488, 22}, false},
        {m_stcTeamCount, IDC_STATIC_TEAM_COUNT, {435, 27, 488, 39}, false},
    };
    for (const Label& l : labels) {
        l.label.SubclassDlgItem(l.id, this);
        // Transparent, so the bars painted by the page show behind the text.
        l.label.SetBkgndModeTrans(TRUE);
        if (l.ellipsis) {
            l.label.EnableAutoTextLength(TRUE);
            l.label.EnableToolTipEx(TRUE);
        }
        l.label.MoveWindow(&l.rect);
    }
    m_cmbTask.SubclassDlgItem(IDC_COMBO_TASK, this);
    m_cmbTask.SetQuickDialMode(true);
    m_cmbTask.SetNotifyWnd(m_hWnd);
    m_cmbTask.MoveWindow(45, 14, 100, 25);

    m_dlgDial.Create(this);
}

void CDialogTask::OnSize(UINT nType, int cx, int cy)
{
    CQDPage::OnSize(nType, cx, cy);
    // WM_SIZE can arrive before InitControls has created the dial page.
    if (!m_dlgDial.GetSafeHwnd())
        return;
    CRect rc;
    GetClientRect(&rc);
    // The top 50 pixels stay with the band: a client area 600 high leaves 550 for the dial page.
    m_dlgDial.MoveWindow(rc.left, rc.top + 50, rc.Width(), rc.Height() - 50);
    m_dlgDial.ShowWindow(SW_SHOW);
}

BOOL CDialogTask::OnEraseBkgnd(CDC*)
{
    // OnPaint covers the whole client area, so erasing first would only add flicker.
    return TRUE;
}

void CDialogTask::OnPaint()
{
    CPaintDC dc(this);
    CRect rc;
    GetClientRect(&rc);
    CMemDC mem(&dc, rc);
    mem.FillSolidRect(&rc, kBackground);
    // Without this test a window lower than 65 pixels would give a negative height.
    if (rc.bottom > 65)
        mem.FillSolidRect(0, 65, rc.Width(), rc.bottom - 65, RGB(255, 255, 255));
    // Both white tracks come first and the bars are painted over them, the personal one in the
    // upper row and the team's in the lower.
    mem.FillSolidRect(kTrackLeft, 10, kTrackWidth, 11, RGB(255, 255, 255));
    mem.FillSolidRect(kTrackLeft, 27, kTrackWidth, 11, RGB(255, 255, 255));
    const UINT total = m_progress.totalnum;
    if (const int w = BarWidth(m_progress.totalfinishednum, total))
        mem.FillSolidRect(kTrackLeft, 27, w, 11, kTeamBar);
    if (const int w = BarWidth(m_progress.selffinishednum, total))
        mem.FillSolidRect(kTrackLeft, 10, w, 11, kPersonalBar);
}

// ---- the band's data ----------------------------------------------------------------------------

void CDialogTask::InitTaskList()
{
    Enter(L"CDialogTask::InitTaskList");
    m_tasks = vlqd::Data().GetTaskList();
    m_cmbTask.ResetData();
    m_comboIndex.clear();
    m_shownRows.clear();
    // Position of the current task. It stays 0 when the id is not listed, so the first task
    // becomes current: with ids 7, 8, 9 a current 8 gives position 1, while a current 5 gives 0
    // and changes m_nCurTaskId to 7.
    int remembered = 0;
    for (size_t pos = 0; pos < m_tasks.size(); ++pos) {
        const QDTaskBrief& t = m_tasks[pos];
        m_cmbTask.AddItemIntoList(LONG(pos), t.taskname.c_str(), 0);
        m_comboIndex[LONG(pos)] = int(t.taskid);
        // m_shownRows leaves out tasks without a name, while m_comboIndex keeps every position.
        // For the names A, empty, C the last task is row 1 here but key 2 there, so the two
        // indexes must not be mixed.
        if (!t.taskname.empty())
            m_shownRows.push_back(int(t.taskid));
        if (int(t.taskid) == m_nCurTaskId && remembered == 0)
            remembered = int(pos);
    }
    if (m_tasks.empty()) {
        // With -1 the later steps still run and overwrite what the band showed for the last task.
        m_nCurTaskId = -1;
        Failed(L"CDialogTask::InitTaskList", 1);
        return;
    }
    m_cmbTask.SetCurrentSelItem(remembered);
    m_nCurTaskId = m_comboIndex[LONG(remembered)];
}

// Copies the first match; out is left untouched when the id is not listed.
bool CDialogTask::GetTaskInfoFromId(int taskid, QDTaskBrief& out) const
{
    for (const QDTaskBrief& t : m_tasks)
        if (int(t.taskid) == taskid) {
            out = t;
            return true;
        }
    return false;
}

void CDialogTask::InitTaskData()
{
    // If the id is not found, task keeps its initial values and the labels are still rewritten, so
    // they do not go on naming the previous task's assigner.
    QDTaskBrief task;
    GetTaskInfoFromId(m_nCurTaskId, task);
    vlqd::SetLabelText(m_stcAssigner, vl::FormatW(L"分配人：%s", task.createusername.c_str()));
    vlqd::SetLabelText(m_stcAssignDate, vl::FormatW(L"分配日期：%s", task.createtime.c_str()));
}

void CDialogTask::InitRankData()
{
    const std::vector<QDRankRecord> rows = vlqd::Data().GetTaskRank(m_nCurTaskId, EN_QD_RANK_TARGET_DIALED_NUM);
    const ULONGLONG user = vlqd::Data().GetUserId();
    for (const QDRankRecord& r : rows)
        if ((user >> 32) == 0 && r.userid == UINT(user)) {
            vlqd::SetLabelText(m_stcMyRank, vl::FormatW(L"我的排名：%d", int(r.rank)));
            return;
        }
    // The user is not in this ranking, so only the caption remains and an old rank is wiped.
    vlqd::SetLabelText(m_stcMyRank, L"我的排名：");
}

void CDialogTask::InitTaskProgressData()
{
    m_progress = vlqd::Data().GetTaskProgress(m_nCurTaskId);
    const UINT total = m_progress.totalnum ? m_progress.totalnum : 1;
    // Multiplied in 64 bits and rounded down: 199 of 200 shows 99%, and 100% appears only when all
    // numbers are done.
    const UINT self = UINT(ULONGLONG(m_progress.selffinishednum) * 100 / total);
    const UINT team = UINT(ULONGLONG(m_progress.totalfinishednum) * 100 / total);
    vlqd::SetLabelText(m_stcPersonalPercent, vl::FormatW(L"%d%%", int(self)));
    vlqd::SetLabelText(m_stcTeamPercent, vl::FormatW(L"%d%%", int(team)));
    CRect rc;
    // These are screen coordinates, but only width and height are used, so no conversion is
    // needed. The label keeps its size and just moves along with its bar.
    m_stcPersonalPercent.GetWindowRect(&rc);
    m_stcPersonalPercent.MoveWindow(PercentX(m_progress.selffinishednum, m_progress.totalnum), 10, rc.Width(),
                                    rc.Height());
    m_stcTeamPercent.GetWindowRect(&rc);
    m_stcTeamPercent.MoveWindow(PercentX(m_progress.totalfinishednum, m_progress.totalnum), 27, rc.Width(),
                                rc.Height());
    const std::wstring totalText = CountText(m_progress.totalnum);
    vlqd::SetLabelText(m_stcPersonalCount, CountText(m_progress.selffinishednum) + L"/" + totalText);
    vlqd::SetLabelText(m_stcTeamCount, CountText(m_progress.totalfinishednum) + L"/" + totalText);
    // The bars are drawn from m_progress in OnPaint, so new figures show only after a repaint.
    Invalidate(TRUE);
}

void CDialogTask::BindDialPage(bool onlyWhenListed)
{
    QDTaskBrief task;
    const bool found = GetTaskInfoFromId(m_nCurTaskId, task);
    // With onlyWhenListed the dial page keeps its task when the current one is not in the list.
    // Without it the page is bound in any case, with ispublic 0 for an unlisted task and with id
    // -1 for an empty list.
    if (found || !onlyWhenListed)
        m_dlgDial.SetTaskId(m_nCurTaskId, EN_QD_PHONE_STATUS_UNDIAL, found ? task.ispublic : 0);
}

// ---- operations of the main frame ---------------------------------------------------------------

void CDialogTask::SetTaskId(int taskid)
{
    Enter(L"CDialogTask::SetTaskId");
    // Choosing the task already shown must not bind the dial page again.
    if (taskid == m_nCurTaskId) {
        Failed(L"CDialogTask::SetTaskId", 1);
        return;
    }
    m_nCurTaskId = taskid;
    // Also checks the new id: one that is not listed is replaced by the first task before the
    // other steps read it.
    InitTaskList();
    InitTaskData();
    InitRankData();
    InitTaskProgressData();
    BindDialPage(true);
}

void CDialogTask::UpdateTaskList()
{
    Enter(L"CDialogTask::UpdateTaskList");
    m_nCurTaskId = vlqd::Data().GetCurTaskId();
    InitTaskList();
    InitTaskData();
    InitRankData();
    InitTaskProgressData();
    // Passes false so that a list that has become empty reaches the dial page too, which would
    // otherwise stay on its old task.
    BindDialPage(false);
}

void CDialogTask::RefreshPage()
{
    Enter(L"CDialogTask::RefreshPage");
    InitRankData();
    InitTaskProgressData();
    // Reloads the customers without binding the task again; the combo and the assigner labels are
    // left as they are.
    m_dlgDial.RefreshClientData();
}

bool CDialogTask::SaveDialResult()
{
    Enter(L"CDialogTask::SaveDialResult");
    return m_dlgDial.SaveDialResult();
}

// ---- messages -----------------------------------------------------------------------------------

void CDialogTask::OnComboShowList()
{
    Enter(L"CDialogTask::OnComboShowList");
    // Tested before the list drops down, and before saving, so that no other task can be picked
    // during a call.
    if (vlqd::Dialer().IsDialing()) {
        Failed(L"CDialogTask::OnComboShowList", 1);
        vlqd::MessageBox(L"正在通话中，无法切换任务");
        return;
    }
    // The list opens only once the dial result is saved; on false the user stays with the current
    // customer.
    if (!m_dlgDial.SaveDialResult()) {
        Failed(L"CDialogTask::OnComboShowList", 2);
        return;
    }
    m_cmbTask.PopDropDowList();
}

// The chosen row's own task: two tasks of one name are told apart by their row.
LRESULT CDialogTask::OnComboSelChanged(WPARAM, LPARAM)
{
    Enter(L"CDialogTask::OnComboSelChanged");
    int taskid = 0;
    const int row = m_cmbTask.GetChosenRow();
    // A row outside m_shownRows falls back to the selected item's data, and an unknown item gives
    // task id 0.
    if (row >= 0 && row < int(m_shownRows.size())) {
        taskid = m_shownRows[size_t(row)];
    } else {
        const auto it = m_comboIndex.find(m_cmbTask.GetCurrentSelItemData());
        taskid = it == m_comboIndex.end() ? 0 : it->second;
    }
    if (CWnd* parent = GetParent())
        parent->PostMessage(WM_QD_TASK_ID_CHANGED, 0, LPARAM(taskid));
    return 0;
}

LRESULT CDialogTask::OnUpdateTaskProgress(WPARAM, LPARAM)
{
    Enter(L"CDialogTask::OnUpdateTaskProgress");
    InitTaskProgressData();
    return 0;
}

LRESULT CDialogTask::OnUpdateTaskRankTotal(WPARAM, LPARAM)
{
    Enter(L"CDialogTask::OnUpdateTaskRankTotal");
    // Only the rank label depends on this message; the bars and the dial page stay untouched.
    InitRankData();
    return 0;
}

} // namespace vlqd
