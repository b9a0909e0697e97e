// What the follow-up, rank and statistics pages share: the "任务：" caption and the task
// chooser at the top, the grey band above y = 50 over a white body, and the chooser's
// behaviour — it opens only when no call is in progress, and a chosen task goes to the main
// frame, which then switches every page.
#pragma once

#include "QDPage.h"
#include "QDTaskCombo.h"
#include "QuickDialData.h"

#include "ComboBoxExx.h"
#include "StaticEx.h"
#include "mfc/afx.h"

#include <vector>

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

protected:
    std::wstring Name(const wchar_t* method) const;

    const wchar_t* m_className;
    int m_nCurTaskId = -1;
    std::vector<QDTaskBrief> m_tasks;
    vlqd::CQDTaskCombo m_taskChooser;
    CStaticEx m_stcTask;
    CComboBoxExx m_cmbTask;
};
