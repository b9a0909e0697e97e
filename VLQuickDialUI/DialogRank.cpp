/*
 * Fetches the ranking of one task for the chosen target, narrows it by the search key and fills
 * the list from what is left. A task switch, a header click, a notice of new ranks and a refresh
 * each run InitRankData and then UpdateRankList, so m_full keeps the unfiltered fetch and m_shown
 * the rows on screen. A changed search key runs only the second step, on the rows already held.
 */
#include "DialogRank.h"

#include "QDPageRules.h"
#include "QDPagesResource.h"
#include "QDServices.h"
#include "QuickDialLog.h"
#include "QuickDialResource.h"

namespace vlqd {

namespace {

// In display order, with the same positions OnRankHeaderClick counts by. The widths add up to 44 +
// 190 + 4 * 135 = 774, which fits the list's 778 pixels.
const struct {
    const wchar_t* header;
    int width;
    int format;
} kColumns[] = {{L"排名", 44, LVCFMT_CENTER}, {L"姓名", 190, LVCFMT_LEFT}, {L"总呼叫量", 135, LVCFMT_LEFT},
    {L"呼叫接通量", 135, LVCFMT_LEFT}, {L"意向数", 135, LVCFMT_LEFT}, {L"意向数/接通量", 135, LVCFMT_LEFT}};

} // namespace

// The offsets 1 to 4 cover the same range as m_nRankTarget. The handler does not look at which one
// came: it refetches the target now shown.
BEGIN_MESSAGE_MAP(CDialogRank, CQDTaskPage)
    ON_MESSAGE(WM_QD_UPDATE_TASK_RANK + 1, OnUpdateTaskRank)
    ON_MESSAGE(WM_QD_UPDATE_TASK_RANK + 2, OnUpdateTaskRank)
    ON_MESSAGE(WM_QD_UPDATE_TASK_RANK + 3, OnUpdateTaskRank)
    ON_MESSAGE(WM_QD_UPDATE_TASK_RANK + 4, OnUpdateTaskRank)
    ON_MESSAGE(WM_QD_SEARCH_KEY_CHANGED, OnSearchKeyChanged)
END_MESSAGE_MAP()

CDialogRank::CDialogRank(CWnd* parent) : CQDTaskPage(IDD_DIALOG_RANK, parent, L"CDialogRank") {}

CDialogRank::~CDialogRank() = default;

BOOL CDialogRank::OnInitDialog()
{
    CQDPage::OnInitDialog();
    LogPrint(L"enter func %s", L"CDialogRank::OnInitDialog");
    vlqd::Data().SetNotifyWnd(m_hWnd, QD_KEY_RANK);
    InitControls();
    // Set before InitRankData, which fetches nothing while the id is -1.
    m_nCurTaskId = vlqd::Data().GetCurTaskId();
    InitTaskList();
    InitRankData();
    UpdateRankList();
    return TRUE;
}

void CDialogRank::InitControls()
{
    InitTaskControls();

    m_stcName.SubclassDlgItem(IDC_QDP_RANK_NAME, this);
    m_stcName.SetBkgndColor(RGB(255, 255, 255));
    m_stcName.SetWindowPos(nullptr, 10, 65, 0, 0, SWP_NOSIZE | SWP_NOZORDER);

    if (m_search.Create(this, CRect(0, 0, 200, 25), IDC_SEARCH_BOX)) {
        m_search.SetPromptText(L"搜索姓名");
        m_search.SetNotifyWnd(m_hWnd);
        m_search.SetWindowPos(nullptr, 10, 60, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        m_search.ShowWindow(SW_SHOW);
    }

    m_list.SubclassDlgItem(IDC_QDP_RANK_LIST, this);
    StyleReportList(m_list);
    for (int c = 0; c < int(std::size(kColumns)); ++c) {
        m_list.InsertColumn(c, kColumns[c].header, kColumns[c].format, kColumns[c].width);
        m_list.SetColomnAlignMode(c, 1);
    }
    for (int row = 0; row < 3; ++row)
        m_list.SetTextColor(row, 0, vlqd::RankRowColour(row));
    m_list.MoveWindow(10, 100, 778, 460);
}

// Clearing first means that without a task (-1) the next UpdateRankList shows an empty list, not
// the ranks of the task before.
void CDialogRank::InitRankData()
{
    m_full.clear();
    if (m_nCurTaskId == -1) {
        LogPrint(L"func %s deal failed at %d", L"CDialogRank::InitRankData", 1);
        return;
    }
    m_full = vlqd::Data().GetTaskRank(m_nCurTaskId, m_nRankTarget);
}

void CDialogRank::UpdateRankList()
{
    m_strSearchKey = vlqd::TrimSearchKey(m_strSearchKey);
    // Filters from m_full each time, so a shortened key brings rows back without a new fetch.
    m_shown = vlqd::FilterRank(m_full, m_strSearchKey);
    FillReportList(m_list, m_shown, vlqd::RankCells);
}

BOOL CDialogRank::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result)
{
    const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
    // The header is the list's child and is recognised by its window handle. Notifications can
    // arrive before InitControls has attached m_list, hence the check of its handle first.
    CHeaderCtrl* header = m_list.GetSafeHwnd() ? m_list.GetHeaderCtrl() : nullptr;
    if (hdr && header && hdr->hwndFrom == header->GetSafeHwnd() && hdr->code == HDN_ITEMCLICK) {
        OnRankHeaderClick(reinterpret_cast<const NMHEADER*>(lParam)->iItem);
        *result = 0;
        return TRUE;
    }
    return CQDTaskPage::OnNotify(wParam, lParam, result);
}

void CDialogRank::OnRankHeaderClick(int column)
{
    LogPrint(L"enter func %s column = %d", L"CDialogRank::OnRankHeaderClick", column);
    // Columns 2 to 5 become targets 1 to 4, so a click on column 5 ranks by target 4; position and
    // name (0 and 1) are no targets.
    if (column < 2 || column > 5)
        return;
    m_nRankTarget = column - 1;
    InitRankData();
    UpdateRankList();
}

LRESULT CDialogRank::OnUpdateTaskRank(WPARAM, LPARAM)
{
    InitRankData();
    UpdateRankList();
    return 0;
}

LRESULT CDialogRank::OnSearchKeyChanged(WPARAM, LPARAM)
{
    m_strSearchKey = m_search.GetSearchKey();
    UpdateRankList();
    return 0;
}

void CDialogRank::SetTaskId(int taskid)
{
    if (!SwitchTask(taskid))
        return;
    // A new task starts again at target 1, while UpdateTaskList and RefreshPage keep the chosen
    // one.
    m_nRankTarget = 1;
    InitRankData();
    UpdateRankList();
}

void CDialogRank::UpdateTaskList()
{
    ReloadTaskList();
    // Fetched after the reload, so the ranks belong to the task that is current by then.
    InitRankData();
    UpdateRankList();
}

void CDialogRank::RefreshPage()
{
    LogPrint(L"enter func %s", L"CDialogRank::RefreshPage");
    InitRankData();
    UpdateRankList();
}

QD_REGISTER_PAGE(QD_TAB_RANK, CDialogRank)

} // namespace vlqd
