// CDialogTask: the "任务" tab. Its band shows the task chooser, the user's rank in the task,
// who assigned it and when, and two progress bars (the user's calls, all seats' calls,
// against the task's numbers); below the band it hosts the dial page of the task's new
// numbers (status 0).
#pragma once

#include "DialogDial.h"
#include "QDPage.h"

#include "ComboBoxExx.h"
#include "StaticEx.h"

#include <map>
#include <string>
#include <vector>

namespace vlqd {

class CDialogTask : public CQDPage {
public:
    explicit CDialogTask(CWnd* pParent = nullptr);
    ~CDialogTask() override;

    void UpdateTaskList() override;
    void SetTaskId(int taskid) override;
    void RefreshPage() override;
    bool SavePendingResults() override { return SaveDialResult(); }
    bool SaveDialResult();

    int GetCurTaskId() const { return m_nCurTaskId; }
    const QDTaskProgressData& GetProgress() const { return m_progress; }
    CDialogDial& GetDialPage() { return m_dlgDial; }

    // A count as shown: "%d", or "%.1fw" (tens of thousands) from 10000 on.
    static std::wstring CountText(UINT value);
    // Bar width in pixels of a 150-pixel track; a total of 0 counts as 1.
    static int BarWidth(UINT value, UINT total);
    // x of a percentage label: beside the bar's end, or inside it from 80 % on.
    static int PercentX(UINT value, UINT total);

    static constexpr COLORREF kBackground = RGB(227, 227, 227);
    static constexpr COLORREF kPersonalBar = RGB(255, 205, 51);
    static constexpr COLORREF kTeamBar = RGB(102, 205, 0);
    static constexpr int kTrackLeft = 280;
    static constexpr int kTrackWidth = 150;

    CStaticEx m_stcCaption, m_stcMyRank, m_stcAssigner, m_stcAssignDate, m_stcPersonal, m_stcTeam;
    CStaticEx m_stcPersonalPercent, m_stcTeamPercent, m_stcPersonalCount, m_stcTeamCount;
    CComboBoxExx m_cmbTask;

protected:
    BOOL OnInitDialog() override;
    void OnPaint();
    BOOL OnEraseBkgnd(CDC* pDC);
    void OnSize(UINT nType, int cx, int cy);
    void OnComboShowList();
    LRESULT OnComboSelChanged(WPARAM, LPARAM);
    LRESULT OnUpdateTaskProgress(WPARAM, LPARAM);
    LRESULT OnUpdateTaskRankTotal(WPARAM, LPARAM);
    DECLARE_MESSAGE_MAP()

protected:
    void InitControls();
    void InitTaskList();
    void InitTaskData();
    void InitRankData();
    void InitTaskProgressData();
    bool GetTaskInfoFromId(int taskid, QDTaskBrief& out) const;
    void BindDialPage(bool onlyWhenListed);

    int m_nCurTaskId = -1;
    std::vector<QDTaskBrief> m_tasks;
    // Combo key (the task's list position) -> task id.
    std::map<LONG, int> m_comboIndex;
    // The combo's shown rows (tasks with a name), in order: their task ids.
    std::vector<int> m_shownRows;
    QDTaskProgressData m_progress;
    CDialogDial m_dlgDial;
};

} // namespace vlqd
