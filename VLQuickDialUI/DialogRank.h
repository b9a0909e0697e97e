// The rank tab: the organisation's members ranked for one task by total calls, connected
// calls, interested customers or interested customers per connected call (chosen by a click
// on that column's header), filtered by a name typed into the search box.
#pragma once

#include "QDTaskPage.h"
#include "SearchEdit.h"

#include "ListCtrlEx.h"

namespace vlqd {

class CDialogRank : public CQDTaskPage {
public:
    explicit CDialogRank(CWnd* parent = nullptr);
    ~CDialogRank() override;

    void SetTaskId(int taskid) override;
    void UpdateTaskList() override;
    void RefreshPage() override;

    int RankTarget() const { return m_nRankTarget; }
    CListCtrlEx& RankList() { return m_list; }
    CSearchEdit& SearchEdit() { return m_search; }
    const std::vector<QDRankRecord>& ShownRanks() const { return m_shown; }

protected:
    BOOL OnInitDialog() override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    LRESULT OnUpdateTaskRank(WPARAM, LPARAM);
    LRESULT OnSearchKeyChanged(WPARAM, LPARAM);
    void OnRankHeaderClick(int column);
    DECLARE_MESSAGE_MAP()

private:
    void InitControls();
    void InitRankData();
    void UpdateRankList();

    int m_nRankTarget = 1;
    std::vector<QDRankRecord> m_full;
    std::vector<QDRankRecord> m_shown;
    std::wstring m_strSearchKey;
    CStaticEx m_stcName;
    CSearchEdit m_search;
    CListCtrlEx m_list;
};

} // namespace vlqd
