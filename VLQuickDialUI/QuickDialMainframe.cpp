/*
 * Runs the quick-dial window on its own thread and keeps to one such window at a time.
 * CMainframeLauncher::Open starts a CThreadMainframe, whose InitInstance holds the frame on its
 * stack and blocks in DoModal. The frame reports its handle from OnInitDialog and OnDestroy, the
 * thread its end from ExitInstance; these reports and callers on other threads meet in the
 * launcher's fields, guarded by m_lock. Inside the window m_nCurTab picks page and label, and a
 * tab change or a close must first pass the dialling check and SavePendingResults.
 */
#include "QuickDialMainframe.h"

#include "QDServices.h"
#include "QuickDialLog.h"
#include "QuickDialMsg.h"
#include "QuickDialResource.h"

#include "kxhelp/SOperation.h"
#include "SkinResourceManager.h"

#include "com/runtime.h"

#include "mfc/memdc.h"

namespace vlqd {

namespace {

const wchar_t* const kRefreshNames[QD_TAB_COUNT] = {
    L"CDialogTask::RefreshPage", L"CDialogFollowup::RefreshPage", L"CDialogRank::RefreshPage",
    L"CDialogStatistics::RefreshPage"};

} // namespace

// --- CQuickDialMainframe -------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CQuickDialMainframe, CDialog)
    ON_WM_CLOSE()
    ON_WM_DESTROY()
    ON_WM_SIZE()
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_MESSAGE(WM_QD_UPDATE_TASK_LIST, OnUpdateTaskList)
    ON_MESSAGE(WM_QD_TASK_ID_CHANGED, OnTaskIdChanged)
    ON_MESSAGE(WM_QD_TASK_PHONE_NUM_IS_OVER, OnTaskPhoneNumIsOver)
    ON_MESSAGE(WM_QD_CUR_ORG_HAVE_NO_TASK, OnCurOrgHaveNoTask)
    ON_BN_CLICKED(IDC_BUTTON_TEMPLATE, OnBnClickedButtonTemplate)
    ON_STN_CLICKED(IDC_STATIC_TASK, OnStnClickedStaticTask)
    ON_STN_CLICKED(IDC_STATIC_FOLLOW, OnStnClickedStaticFollow)
    ON_STN_CLICKED(IDC_STATIC_RANK, OnStnClickedStaticRank)
    ON_STN_CLICKED(IDC_STATIC_STATISTICS, OnStnClickedStaticStatistics)
END_MESSAGE_MAP()

CQuickDialMainframe::CQuickDialMainframe(CWnd* pParent) : CDialog(IDD_QUICKDIAL_MAINFRAME, pParent) {}

CQuickDialMainframe::~CQuickDialMainframe() = default;

BOOL CQuickDialMainframe::OnInitDialog()
{
    CDialog::OnInitDialog();
    LogPrint(L"enter func %s", L"CQuickDialMainframe::OnInitDialog");
    vlqd::Data().SetNotifyWnd(m_hWnd, QD_KEY_MAINFRAME);

    for (int tab = 0; tab < QD_TAB_COUNT; ++tab) {
        CStaticEx& label = m_tabLabels[tab];
        // Relies on the label ids running consecutively from IDC_STATIC_TASK in tab order.
        label.SubclassDlgItem(IDC_STATIC_TASK + tab, this);
        label.SetBkgndColor(kBackground);
        label.SetBitmapEx(IDB_QD_TAB_SELECTED);
        // Tab 0 starts at x = 200 and tab 3 at 500, ending at 596, just short of the template
        // button that OnSize puts at 600.
        label.MoveWindow(200 + 100 * tab, 0, 96, kTabBand);
        label.AddTextMode(DT_CENTER);
        label.SetFontWeight(18);
        label.SetFontHeight(18);
        label.SetTextColor(RGB(255, 255, 255));
    }

    for (int tab = 0; tab < QD_TAB_COUNT; ++tab) {
        m_pages[tab] = QDMakePage(tab);
        m_pages[tab]->Create(m_pages[tab]->TemplateId(), this);
    }

    m_btnTemplate.SubclassDlgItem(IDC_BUTTON_TEMPLATE, this);
    m_btnTemplate.SetTextColor(RGB(255, 255, 255));
    CSkinResourceManager::SkinControl(eSRT_QDBtnTemplateManage, &m_btnTemplate);

    CSkinResourceManager::SkinFrame(eSRT_NorFrame, this);
    SetWindowPos(nullptr, 0, 0, 800, 650, SWP_NOMOVE | SWP_NOZORDER);
    CenterWindow(GetDesktopWindow());
    // The first layout may have come before the pages existed.
    UpdateTabPage();
    // Reported last: from here on EndWhenClosed may post WM_CLOSE, and OnClose needs the pages to
    // exist.
    vlqd::CMainframeLauncher::Instance().WindowCreated(m_hWnd);
    return TRUE;
}

void CQuickDialMainframe::OnDestroy()
{
    vlqd::CMainframeLauncher::Instance().WindowDestroyed(m_hWnd);
    for (auto& page : m_pages)
        if (page && page->GetSafeHwnd())
            page->DestroyWindow();
    CDialog::OnDestroy();
}

void CQuickDialMainframe::OnSize(UINT nType, int cx, int cy)
{
    CDialog::OnSize(nType, cx, cy);
    UpdateTabPage();
    if (m_btnTemplate.GetSafeHwnd()) {
        CRect rc;
        GetClientRect(&rc);
        m_btnTemplate.MoveWindow(rc.left + 600, rc.top + 12, 56, 24);
        m_btnTemplate.ShowWindow(SW_SHOW);
    }
}

// Can be run again at any time: all pages are hidden and all labels unmarked before the current
// tab is marked and its page placed and shown.
void CQuickDialMainframe::UpdateTabPage()
{
    for (auto& page : m_pages)
        if (page && page->GetSafeHwnd())
            page->ShowWindow(SW_HIDE);
    for (auto& label : m_tabLabels)
        if (label.GetSafeHwnd())
            label.SetUseBitmap(FALSE);
    if (m_tabLabels[m_nCurTab].GetSafeHwnd())
        m_tabLabels[m_nCurTab].SetUseBitmap(TRUE);
    CQDPage* page = m_pages[m_nCurTab].get();
    if (!page || !page->GetSafeHwnd())
        return;
    CRect rc;
    GetClientRect(&rc);
    // The page gets the client area less the band: a height of 600 gives a page at y = 48 that is
    // 552 high.
    page->MoveWindow(rc.left, rc.top + kTabBand, rc.Width(), rc.Height() - kTabBand);
    page->ShowWindow(SW_SHOW);
}

// Reports the erase as done because OnPaint fills the whole client area; a default erase before it
// would flicker.
BOOL CQuickDialMainframe::OnEraseBkgnd(CDC*)
{
    return TRUE;
}

void CQuickDialMainframe::OnPaint()
{
    CPaintDC dc(this);
    CRect rc;
    GetClientRect(&rc);
    CMemDC mem(&dc, rc);
    mem.FillSolidRect(&rc, kBackground);
}

// A click on the current tab stops at the first test, so it submits and refreshes nothing. The
// failure log's number tells the cause: 1 for the same tab, 2 for a refused change.
void CQuickDialMainframe::OnTabClicked(int tab, const wchar_t* name)
{
    LogPrint(L"enter func %s", name);
    if (tab == m_nCurTab) {
        LogPrint(L"func %s deal failed at %d", name, 1);
        return;
    }
    if (!CanChangeTab()) {
        LogPrint(L"func %s deal failed at %d", name, 2);
        return;
    }
    m_nCurTab = tab;
    UpdateTabPage();
    LogPrint(L"enter func %s", kRefreshNames[tab]);
    m_pages[tab]->RefreshPage();
}

bool CQuickDialMainframe::CanChangeTab()
{
    // Tested first, so that no result is submitted while a call runs.
    if (vlqd::Dialer().IsDialing()) {
        vlqd::MessageBox(L"正在通话中，请稍后切换");
        return false;
    }
    if (!SavePendingResults()) {
        LogPrint(L"func %s deal failed at %d", L"CQuickDialMainframe::CanChangeTab", 1);
        return false;
    }
    return true;
}

// Short-circuits: when the task page refuses, the follow-up page is not asked. Neither page is
// tested for null, so OnInitDialog must have made them.
bool CQuickDialMainframe::SavePendingResults()
{
    return m_pages[QD_TAB_TASK]->SavePendingResults() && m_pages[QD_TAB_FOLLOWUP]->SavePendingResults();
}

// Also reached from the WM_CLOSE that EndWhenClosed posts. A refusal returns with the modal loop
// still running; EndDialog makes DoModal return in InitInstance, which ends the thread.
void CQuickDialMainframe::OnClose()
{
    LogPrint(L"enter func %s", L"CQuickDialMainframe::OnClose");
    if (vlqd::Dialer().IsDialing()) {
        LogPrint(L"func %s deal failed at %d", L"CQuickDialMainframe::OnClose", 1);
        vlqd::MessageBox(L"正在通话中，请稍后关闭");
        return;
    }
    if (!SavePendingResults()) {
        LogPrint(L"func %s deal failed at %d", L"CQuickDialMainframe::OnClose", 2);
        return;
    }
    EndDialog(IDCANCEL);
}

// Escape takes the same road as the close box: a call or an unsubmittable result keeps the
// window.
void CQuickDialMainframe::OnCancel()
{
    OnClose();
}

LRESULT CQuickDialMainframe::OnUpdateTaskList(WPARAM, LPARAM)
{
    LogPrint(L"enter func %s", L"CQuickDialMainframe::OnUpdateTaskList");
    for (auto& page : m_pages)
        page->UpdateTaskList();
    return 0;
}

LRESULT CQuickDialMainframe::OnTaskIdChanged(WPARAM, LPARAM lParam)
{
    const int taskid = int(lParam);
    LogPrint(L"enter func %s taskid = %d", L"CQuickDialMainframe::OnTaskIdChanged", taskid);
    m_bTaskOverShown = FALSE;
    for (auto& page : m_pages)
        page->SetTaskId(taskid);
    vlqd::Data().SetCurTaskId(taskid);
    return 0;
}

LRESULT CQuickDialMainframe::OnTaskPhoneNumIsOver(WPARAM, LPARAM)
{
    LogPrint(L"enter func %s", L"CQuickDialMainframe::OnTaskPhoneNumIsOver");
    // A notice that arrives on another tab counts as shown too: if it comes while the rank tab is
    // up, a repeat on the task tab stays silent until OnTaskIdChanged clears the flag.
    if (m_bTaskOverShown || m_nCurTab != QD_TAB_TASK) {
        m_bTaskOverShown = TRUE;
        LogPrint(L"func %s deal failed at %d", L"CQuickDialMainframe::OnTaskPhoneNumIsOver", 1);
        return 0;
    }
    m_bTaskOverShown = TRUE;
    vlqd::MessageBox(L"任务已完成");
    return 0;
}

LRESULT CQuickDialMainframe::OnCurOrgHaveNoTask(WPARAM, LPARAM)
{
    LogPrint(L"enter func %s", L"CQuickDialMainframe::OnCurOrgHaveNoTask");
    vlqd::MessageBox(L"当前组织没有任务");
    return 0;
}

void CQuickDialMainframe::OnBnClickedButtonTemplate()
{
    LogPrint(L"enter func %s", L"CQuickDialMainframe::OnBnClickedButtonTemplate");
    QDRunTemplateWindow();
}

// --- CThreadMainframe ----------------------------------------------------------------------------

IMPLEMENT_DYNCREATE(CThreadMainframe, CWinThread)

CThreadMainframe::CThreadMainframe() = default;

CThreadMainframe::~CThreadMainframe() = default;

// Returning FALSE makes MFC skip its own message loop and go straight to ExitInstance; DoModal has
// already pumped messages for the window's whole life.
BOOL CThreadMainframe::InitInstance()
{
    LogPrint(L"enter func %s", L"CThreadMainframe::InitInstance");
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    CQuickDialMainframe frame;
    m_pMainWnd = &frame;
    frame.DoModal();
    m_pMainWnd = nullptr;
    return FALSE;
}

int CThreadMainframe::ExitInstance()
{
    LogPrint(L"enter func %s", L"CThreadMainframe::ExitInstance");
    // Comes after the frame and its pages are gone but before COM is shut down on this thread, so
    // the stored function can still release COM objects here.
    vlqd::CMainframeLauncher::Instance().ThreadEnding();
    CoUninitialize();
    return CWinThread::ExitInstance();
}

// --- CMainframeLauncher --------------------------------------------------------------------------

CMainframeLauncher& CMainframeLauncher::Instance()
{
    // Never destroyed: a window may still run when the library's statics go.
    static auto* launcher = new CMainframeLauncher;
    return *launcher;
}

// The caller holds m_lock. Once the thread has exited, the window fields are reset here, so a
// thread that ended without reporting a window cannot leave m_opening set.
bool CMainframeLauncher::RunningLocked()
{
    if (!m_thread)
        return false;
    DWORD code = 0;
    if (GetExitCodeThread(m_thread->m_hThread, &code) && code == STILL_ACTIVE)
        return true;
    m_opening = false;
    m_window = nullptr;
    return false;
}

void CMainframeLauncher::Open()
{
    CWinThread* started = nullptr;
    HWND raise = nullptr;
    {
        std::lock_guard lock(m_lock);
        // Used again: what was to end with the window stays.
        m_atEnd = nullptr;
        if (RunningLocked()) {
            // Still opening: the window comes by itself.
            if (m_opening || !m_window) {
                LogPrint(L"func %s deal failed at %d", L"CMainframeLauncher::Open", 1);
                return;
            }
            raise = m_window;
        } else {
            // Started suspended so that m_bAutoDelete is cleared before the thread can run;
            // otherwise a quick end could delete the object that m_thread owns.
            auto* thread = static_cast<CWinThread*>(
                AfxBeginThread(RUNTIME_CLASS(CThreadMainframe), THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED));
            if (!thread) {
                LogPrint(L"func %s deal failed at %d", L"CMainframeLauncher::Open", 2);
                return;
            }
            thread->m_bAutoDelete = FALSE;
            m_thread.reset(thread);
            m_opening = true;
            m_window = nullptr;
            started = thread;
        }
    }
    // Done outside the lock: raising may send messages to the window's thread, which would
    // deadlock if that thread were waiting for m_lock in WindowDestroyed.
    if (raise)
        CSOperation::ShowAndSetForgroudWindow(raise);
    if (started)
        started->ResumeThread();
}

bool CMainframeLauncher::IsRunning()
{
    std::lock_guard lock(m_lock);
    return RunningLocked();
}

// Posting the close lets the caller go on without waiting for OnClose. A second call while the
// window runs replaces the function stored by the first.
void CMainframeLauncher::EndWhenClosed(std::function<void()> end)
{
    HWND window = nullptr;
    {
        std::lock_guard lock(m_lock);
        if (RunningLocked()) {
            // The window's pages read what `end` takes away: it runs when their thread ends.
            m_atEnd = std::move(end);
            window = m_window;
        }
    }
    if (window)
        ::PostMessage(window, WM_CLOSE, 0, 0);
    else if (end)
        end();
}

// Takes the function out under the lock and calls it after: std::mutex is not recursive, so a
// function that used the launcher could otherwise hang. The thread still counts as running during
// the call.
void CMainframeLauncher::ThreadEnding()
{
    std::function<void()> end;
    {
        std::lock_guard lock(m_lock);
        end = std::move(m_atEnd);
        m_atEnd = nullptr;
    }
    if (end)
        end();
}

HWND CMainframeLauncher::Window() const
{
    std::lock_guard lock(m_lock);
    return m_window;
}

void CMainframeLauncher::WindowCreated(HWND hwnd)
{
    std::lock_guard lock(m_lock);
    m_window = hwnd;
    m_opening = false;
}

// Until the thread itself has ended, Open then neither raises nor starts a window.
void CMainframeLauncher::WindowDestroyed(HWND hwnd)
{
    std::lock_guard lock(m_lock);
    if (m_window == hwnd)
        m_window = nullptr;
}

} // namespace vlqd
