// CQuickDialMainframe: the quick-dial window "呼叫任务". Four tab labels over a 48-pixel band
// (task, follow-up, rank, statistics), the page of the current tab below it, and the
// template button. It passes the task data's notices on to the pages, and keeps the tab and
// the window while a call runs or a page holds a result it cannot submit.
//
// CThreadMainframe: the window's UI thread; its InitInstance runs the frame modally and ends
// the thread with it.
#pragma once

#include "QDPage.h"

#include "ButtonBase.h"
#include "StaticEx.h"

#include "mfc/afx.h"

#include <array>
#include <functional>
#include <memory>
#include <mutex>

namespace vlqd {

class CQuickDialMainframe : public CDialog {
public:
    explicit CQuickDialMainframe(CWnd* pParent = nullptr);
    ~CQuickDialMainframe() override;

    int GetCurTab() const { return m_nCurTab; }
    CQDPage* GetPage(int tab) const { return (tab >= 0 && tab < QD_TAB_COUNT) ? m_pages[tab].get() : nullptr; }
    CStaticEx& GetTabLabel(int tab) { return m_tabLabels[tab]; }
    CButtonEx& GetTemplateButton() { return m_btnTemplate; }

    static constexpr COLORREF kBackground = RGB(55, 166, 243);
    static constexpr int kTabBand = 48;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override;
    void OnClose();
    void OnDestroy();
    void OnSize(UINT nType, int cx, int cy);
    void OnPaint();
    BOOL OnEraseBkgnd(CDC* pDC);
    LRESULT OnUpdateTaskList(WPARAM, LPARAM);
    LRESULT OnTaskIdChanged(WPARAM, LPARAM lParam);
    LRESULT OnTaskPhoneNumIsOver(WPARAM, LPARAM);
    LRESULT OnCurOrgHaveNoTask(WPARAM, LPARAM);
    void OnBnClickedButtonTemplate();
    void OnStnClickedStaticTask() { OnTabClicked(QD_TAB_TASK, L"CQuickDialMainframe::OnStnClickedStaticTask"); }
    void OnStnClickedStaticFollow() { OnTabClicked(QD_TAB_FOLLOWUP, L"CQuickDialMainframe::OnStnClickedStaticFollow"); }
    void OnStnClickedStaticRank() { OnTabClicked(QD_TAB_RANK, L"CQuickDialMainframe::OnStnClickedStaticRank"); }
    void OnStnClickedStaticStatistics()
    {
        OnTabClicked(QD_TAB_STATISTICS, L"CQuickDialMainframe::OnStnClickedStaticStatistics");
    }
    DECLARE_MESSAGE_MAP()

private:
    void OnTabClicked(int tab, const wchar_t* name);
    bool CanChangeTab();
    // Both page kinds that hold dial pages submit what they hold; false when one refused.
    bool SavePendingResults();
    void UpdateTabPage();

    std::array<std::unique_ptr<CQDPage>, QD_TAB_COUNT> m_pages;
    std::array<CStaticEx, QD_TAB_COUNT> m_tabLabels;
    CButtonEx m_btnTemplate;
    int m_nCurTab = QD_TAB_TASK;
    BOOL m_bTaskOverShown = FALSE;
};

class CThreadMainframe : public CWinThread {
    DECLARE_DYNCREATE(CThreadMainframe)
public:
    CThreadMainframe();
    ~CThreadMainframe() override;
    BOOL InitInstance() override;
    int ExitInstance() override;
};

// Opens the quick-dial window once: the window thread started last, its liveness readable
// after it ended, and the "opening" state between the start of a thread and its window, in
// which another request neither raises nor starts anything. Process-wide; any thread.
class CMainframeLauncher {
public:
    static CMainframeLauncher& Instance();

    // Raises the running window, or starts a new window thread.
    void Open();
    // True while the window thread started last runs.
    bool IsRunning();
    // Runs `end` now when no window thread runs; else asks the window to close (as its close
    // box does) and runs `end` as its thread ends. A window that refuses to close (a call in
    // progress) keeps it until it closes; an Open in between drops it.
    void EndWhenClosed(std::function<void()> end);
    // The window thread's own report of its end.
    void ThreadEnding();
    // The running window (null while opening or when none runs).
    HWND Window() const;

    // The frame's own reports, on the window's thread.
    void WindowCreated(HWND hwnd);
    void WindowDestroyed(HWND hwnd);

private:
    CMainframeLauncher() = default;
    bool RunningLocked();

    mutable std::mutex m_lock;
    // Kept until the next start, so its exit code stays readable; the thread object does not
    // delete itself.
    std::unique_ptr<CWinThread> m_thread;
    bool m_opening = false;
    HWND m_window = nullptr;
    std::function<void()> m_atEnd;
};

} // namespace vlqd
