// The statistics tab: for the current task, or with "所有任务统计" for every task, how its
// numbers stand — interested, not interested, not convenient (connected) and switched off,
// busy, not answered, empty (not connected), with both totals.
#pragma once

#include "QDTaskPage.h"

#include "CheckBoxEx.h"
#include "ListCtrlEx.h"

namespace vlqd {

class CDialogStatistics : public CQDTaskPage {
public:
    explicit CDialogStatistics(CWnd* parent = nullptr);
    ~CDialogStatistics() override;

    void SetTaskId(int taskid) override;
    void UpdateTaskList() override;
    void RefreshPage() override;

    CListCtrlEx& StatisticsList() { return m_list; }
    CCheckBoxEx& AllTasksCheck() { return m_chkAll; }
    const std::vector<QDStatusCountData>& Rows() const { return m_rows; }

protected:
    BOOL OnInitDialog() override;
    void OnBnClickedCheckAllStatistics();
    LRESULT OnUpdatePhoneStatusCount(WPARAM, LPARAM);
    DECLARE_MESSAGE_MAP()

private:
    void InitControls();
    void InitStatisticsData();
    void UpdateStatisticsList();

    CCheckBoxEx m_chkAll;
    CListCtrlEx m_list;
    std::vector<QDStatusCountData> m_rows;
};

} // namespace vlqd
