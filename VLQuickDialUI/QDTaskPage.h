// What the follow-up, rank and statistics pages share: the "任务：" caption and the task
// chooser at the top, the grey band above y = 50 over a white body, and the chooser's
// behaviour — it opens only when no call is in progress, and a chosen task goes to the main
// frame, which then switches every page.
#pragma once

#include "QDPage.h"
#include "QDTaskCombo.h"
#include "QuickDialData.h"

#include "ComboBoxExx.h"
#include "ListCtrlEx.h"
#include "StaticEx.h"
#include "mfc/afx.h"

#include <vector>

namespace vlqd {

class CQDTaskPage : public CQDPage {
public:
    CQDTaskPage(UINT dialogId, CWnd* parent, const wchar_t* className);
    ~CQDTaskPage() override;

    int GetCurTaskId() const { return m_nCurTaskId; }
    CComboBoxExx& TaskCombo() { return m_cmbTask; }
    const std::vector<QDTaskBrief>& TaskList() const { return m_tasks; }

    static constexpr COLORREF kBandColour = RGB(227, 227, 227);
    static constexpr int kBandHeight = 50;

protected:
    // Subclasses and places the caption and the chooser.
    void InitTaskControls();
    // Refills the chooser from the task data; the current task falls back to the first
    // listed one when it is not listed, and to -1 for an empty list.
    void InitTaskList();
    // The current task's record; false when it is not in the page's list.
    bool GetTaskInfoFromId(int taskid, QDTaskBrief* task) const;
    // While the dial flow is in a call: the notice of `refusal`, and false.
    bool RefuseDuringCall(const wchar_t* refusal, const wchar_t* caller);
    // The page's own check before the drop-down opens.
    virtual bool CanOpenTaskList() { return true; }
    // Paints the band and the white body into `dc`; pages draw more on top.
    virtual void PaintPage(CDC* dc, const CRect& client);

    void OnComboShowList();
    LRESULT OnComboSelChanged(WPARAM, LPARAM);
    void OnPaint();
    BOOL OnEraseBkgnd(CDC* dc);
    DECLARE_MESSAGE_MAP()

public:
    // The report grid's look, shared with the intention client page.
    static void StyleReportList(CListCtrlEx& list);

protected:
    std::wstring Name(const wchar_t* method) const;

    // What the rank and statistics pages share: SetTaskId's start, false (and logged) when
    // `taskid` is the page's task already, else the page takes it and refills the chooser;
    // UpdateTaskList's start, the data's current task and the chooser refilled.
    bool SwitchTask(int taskid);
    void ReloadTaskList();
    // Their report grid's refill with one row of `cells(record)` a record.
    template <class Record, class Cells>
    static void FillReportList(CListCtrlEx& list, const std::vector<Record>& records, Cells cells)
    {
        list.SetRedraw(FALSE);
        list.DeleteAllItems();
        for (size_t r = 0; r < records.size(); ++r) {
            const auto row = cells(records[r]);
            const int item = list.InsertItem(int(r), row[0].c_str());
            for (int c = 1; c < int(row.size()); ++c)
                list.SetItemText(item, c, row[size_t(c)].c_str());
        }
        list.SetRedraw(TRUE);
        list.Invalidate(FALSE);
    }

    const wchar_t* m_className;
    int m_nCurTaskId = -1;
    std::vector<QDTaskBrief> m_tasks;
    vlqd::CQDTaskCombo m_taskChooser;
    CStaticEx m_stcTask;
    CComboBoxExx m_cmbTask;
};

} // namespace vlqd
