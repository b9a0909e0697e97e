/*
 * Runs a contact import as a four-page dialog whose slow steps happen on one worker thread. The
 * next button copies what the pages show under m_choiceLock and posts WM_EDUCE_RUN_STEP; the
 * worker's loop then calls RunStep, which goes by m_nCurPage: load rows, map columns, check them,
 * upload. Work on pages and buttons goes back as closures through RunOnUi, which OnUiWork drains
 * on the UI thread. The rows hang on the global g_pImportList, so the worker has to be stopped
 * before a closing wizard frees them. Timers 1 and 2 end the run, through the same summary that
 * closing a late page gives.
 */
#include "EduceLMDlg.h"

#include "AddNewLMGroupDlg.h"
#include "FramePaint.h"
#include "ImExportMan.h"
#include "SystemTipDlg.h"
#include "ImportText.h"
#include "SkinResourceManager.h"
#include "VLLogClient.h"
#include "kxhelp/paint/Painter.h"
#include "win/codepage.h"

#include <algorithm>

namespace contactio {

namespace {

// Work for the UI thread is waiting in the wizard's queue.
constexpr UINT WM_EDUCE_UI_WORK = WM_USER + 0x230;

// The personal groups of the contact service's personal organisation.
std::vector<ImportGroup> PersonalGroups(CImportEngine& engine)
{
    std::vector<ImportGroup> groups;
    // A COM error thrown part-way ends the walk quietly: the groups gathered up to then are
    // returned, and page 1 opens with a shorter or empty list.
    try {
        CComPtr<IOrg> org = engine.GetPersonalOrg();
        if (!org)
            return groups;
        CComPtr<IDepartmentCollect> deps;
        if (FAILED(org->GetDepCollect(&deps)) || !deps)
            return groups;
        // Stays 0 if the count cannot be read, so the loop below is simply skipped.
        LONG count = 0;
        deps->get_Count(&count);
        for (LONG i = 0; i < count; ++i) {
            CComPtr<IDepartment> dep;
            if (FAILED(deps->get_Item(i, &dep)) || !dep)
                continue;
            // If a getter leaves its output untouched, the group is still listed, with an empty
            // name or with id 0. ReadSourceChoice refuses id 0 for a file import.
            BSTR name = nullptr;
            LONG id = 0;
            dep->get_DepartmentName(&name);
            dep->get_GroupServerID(&id);
            groups.push_back({name ? std::wstring(name) : std::wstring(), id});
            // The name was copied into a wstring above, so the BSTR is released here on each pass;
            // SysFreeString accepts null.
            SysFreeString(name);
        }
    } catch (const _com_error&) {
    }
    return groups;
}

std::unique_ptr<CDialog> MakeWizard(const std::wstring& url, IImExportMan* man)
{
    return std::make_unique<CEduceLMDlg>(url, man);
}

// Registers the factory while static objects are initialised, before any wizard is asked for. The
// comma expression drops the call's own result and gives the constant something to hold.
const bool g_factoryInstalled = (SetImportWizardFactory(&MakeWizard), true);

} // namespace

BEGIN_MESSAGE_MAP(CEduceLMDlg, CDialog)
    ON_WM_DESTROY()
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_SIZE()
    ON_WM_CTLCOLOR()
    ON_WM_CLOSE()
    ON_WM_TIMER()
    ON_BN_CLICKED(IDC_EDUCE_NEXT, OnNext)
    ON_BN_CLICKED(IDC_EDUCE_BACK, OnBack)
    ON_BN_CLICKED(IDC_EDUCE_CANCEL, OnCancelButton)
    ON_MESSAGE(WM_EDUCE_ENABLE_NEXT, OnEnableNext)
    ON_MESSAGE(WM_EDUCE_UI_WORK, OnUiWork)
END_MESSAGE_MAP()

CEduceLMDlg::CEduceLMDlg(const std::wstring& strTemplateURL, IUnknown* pServer, CWnd* pParent)
    : CDialog(IDD_EDUCE_LM, pParent), m_page1(strTemplateURL), m_sleep([](DWORD ms) { ::Sleep(ms); })
{
    // A server without IImExportMan is accepted: the pointer stays null and WorkerProc then
    // reports no state. Any other failure is thrown out of the constructor.
    if (pServer) {
        HRESULT hr = pServer->QueryInterface(__uuidof(IImExportMan), reinterpret_cast<void**>(&m_pImExportMan));
        if (FAILED(hr) && hr != E_NOINTERFACE)
            ThrowIfFailed(hr);
    }
    // These are globals that outlive one wizard, so each new dialog sets them again instead of
    // inheriting the last run's choice.
    g_bImportFromFile = 0;
    g_bSkipFirstRow = 1;
    // Page 1 calls this whenever it fills its group list. Capturing this is sound because the page
    // is a member and does not outlive the wizard.
    m_page1.SetGroupSource([this] { return PersonalGroups(*this); });
    // A cancelled dialog returns an empty name, which page 1 takes as "nothing added".
    m_page1.SetAddGroup([this] {
        CAddNewLMGroupDlg dlg(&m_page1);
        std::wstring name;
        if (dlg.DoModal() == IDOK)
            dlg.GetGroupName(name);
        return name;
    });
}

CEduceLMDlg::~CEduceLMDlg()
{
    for (CWnd* page : {static_cast<CWnd*>(&m_page1), static_cast<CWnd*>(&m_page2), static_cast<CWnd*>(&m_page3),
                       static_cast<CWnd*>(&m_page4)})
        if (page->GetSafeHwnd())
            page->DestroyWindow();
    // Both flags are raised before the wait in StopWorker; otherwise a step in progress would run
    // to its end while the destructor blocks. The rows are freed only after the worker is gone.
    m_bStop = 1;
    m_page3.m_bStop = 1;
    StopWorker();
    if (g_pImportList)
        m_profile.ClearListIsFull(&g_pImportList);
}

// ---- Window side --------------------------------------------------------------------------

void CEduceLMDlg::OnDestroy()
{
    CDialog::OnDestroy();
    m_link.Disconnect();
}

// The answers are handled on the wizard's UI thread, whatever thread fires them.
void CEduceLMDlg::ContactOperatResponse(VARIANT*, ULONG nOperatType, VARIANT_BOOL bSuccess, ULONG ulCookies)
{
    // The closure may run after this call has returned, so the VARIANT pointer is not captured.
    // The engine receives nullptr and works from the type, the result and the cookie.
    RunOnUi([this, nOperatType, bSuccess, ulCookies] {
        try {
            CImportEngine::ContactOperatResponse(nullptr, nOperatType, bSuccess, ulCookies);
        } catch (const _com_error&) {
            // An error while handling an answer ends the run through timer 2; without this the
            // exception would escape into the message loop.
            OnUploadFinished();
        }
    });
}

void CEduceLMDlg::DepartmentOperatResponse(VARIANT*, ULONG nOperatType, VARIANT_BOOL bSuccess, ULONG ulCookies)
{
    RunOnUi([this, nOperatType, bSuccess, ulCookies] {
        // Page 1 is told before the engine handles the answer, and also for a failed one, since
        // bSuccess is not looked at here.
        if (nOperatType == eVLCONTACT_Event_Type_AddGroup)
            m_page1.OnDepartmentAdded();
        try {
            CImportEngine::DepartmentOperatResponse(nullptr, nOperatType, bSuccess, ulCookies);
        } catch (const _com_error&) {
            OnUploadFinished();
        }
    });
}

BOOL CEduceLMDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    // The window layer attaches a dialog's object only once the window exists, so the
    // connection its creation depends on is made here: without it the wizard does not appear.
    if (!m_link.Connect(this)) {
        DestroyWindow();
        return FALSE;
    }
    m_pContactService = m_link.m_pContactService;
    // Until this is set, the default id matches no running thread and RunOnUi queues its work.
    // From here on, calls made on this thread run at once.
    m_uiThread = std::this_thread::get_id();
    m_page1.Create(IDD_EDUCE_PAGE1, this);
    m_page2.Create(IDD_EDUCE_PAGE2, this);
    m_page3.Create(IDD_EDUCE_PAGE3, this);
    m_page3.SetNotifyWnd(m_hWnd);
    // Page 3 gets the address of the list head and not its value, because each new load replaces
    // the list.
    m_page3.SetRows(&g_pImportList);
    for (auto [button, id] : {std::pair{&m_btnBack, IDC_EDUCE_BACK}, std::pair{&m_btnNext, IDC_EDUCE_NEXT},
                              std::pair{&m_btnCancel, IDC_EDUCE_CANCEL}}) {
        button->SubclassDlgItem(id, this);
        button->SetBkgndColor(kDialogButtonColor);
        CSkinResourceManager::SkinControl(2, button);
    }
    m_page4.Create(IDD_EDUCE_PAGE4, this);

    // Created suspended so that m_hWorker and m_dwWorkerID are stored before the thread runs, and
    // only after the pages exist. If creation fails the handle stays null, and OnNext and
    // StopWorker do nothing.
    m_hWorker = CreateThread(nullptr, 0, &CEduceLMDlg::WorkerProc, this, CREATE_SUSPENDED, &m_dwWorkerID);
    if (m_hWorker)
        ResumeThread(m_hWorker);

    LayoutPages();
    CSkinResourceManager::SkinFrame(117, this);
    m_btnBack.ShowWindow(SW_HIDE);
    CenterWindow();
    return TRUE;
}

// Places the current page and the buttons; it is also how a change of m_nCurPage becomes visible,
// since the steps post WM_SIZE for it. For a client area of 500 by 400 the page takes x 5 to 495
// and y 0 to 370. The buttons sit at y 376 with x 264, 341 and 418, each 72 wide, which leaves 5
// between them.
void CEduceLMDlg::LayoutPages()
{
    if (!m_hWnd)
        return;
    CRect rc;
    GetClientRect(&rc);
    CRect area(rc.left + 5, rc.top, rc.right - 5, rc.bottom - 30);
    CEduceLMPageBase* pages[] = {&m_page1, &m_page2, &m_page3, &m_page4};
    for (int i = 0; i < 4; ++i) {
        // WM_SIZE can arrive before OnInitDialog has created the pages and buttons, hence the
        // window checks here and below.
        if (!pages[i]->GetSafeHwnd())
            continue;
        if (i == m_nCurPage) {
            pages[i]->MoveWindow(&area);
            pages[i]->ShowWindow(SW_SHOW);
        } else {
            pages[i]->ShowWindow(SW_HIDE);
        }
    }
    int y = rc.bottom - 24;
    // Only moved: whether the back button shows is decided by the steps through ShowBack, while
    // the other two are shown on each pass.
    if (m_btnBack.GetSafeHwnd())
        m_btnBack.MoveWindow(rc.right - 236, y, 72, 22);
    for (auto [button, x] : {std::pair{&m_btnNext, rc.right - 159}, std::pair{&m_btnCancel, rc.right - 82}}) {
        if (!button->GetSafeHwnd())
            continue;
        button->MoveWindow(x, y, 72, 22);
        button->ShowWindow(SW_SHOW);
    }
}

void CEduceLMDlg::OnPaint()
{
    CPaintDC dc(this);
    PaintImportFrame(this, &dc);
}

void CEduceLMDlg::OnSize(UINT type, int cx, int cy)
{
    CDialog::OnSize(type, cx, cy);
    LayoutPages();
}

HBRUSH CEduceLMDlg::OnCtlColor(CDC* dc, CWnd* wnd, UINT type)
{
    if (type == CTLCOLOR_STATIC) {
        // The brush is made once and kept in a member, because Windows goes on using the handle
        // after this handler has returned.
        if (!m_brStaticBk.GetSafeHandle())
            m_brStaticBk.CreateSolidBrush(m_crStaticBk);
        dc->SetBkColor(m_crStaticBk);
        return HBRUSH(m_brStaticBk.GetSafeHandle());
    }
    return CDialog::OnCtlColor(dc, wnd, type);
}

BOOL CEduceLMDlg::PreTranslateMessage(MSG* pMsg)
{
    if (CEduceLMPageBase::SwallowsKey(pMsg))
        return TRUE;
    return CDialog::PreTranslateMessage(pMsg);
}

// Takes the snapshot and wakes the worker. The step is chosen when the worker picks the message
// up, from m_nCurPage at that moment and not at the click.
void CEduceLMDlg::OnNext()
{
    {
        // The step reads what the pages show now; the worker never reads a widget.
        std::lock_guard<std::mutex> g(m_choiceLock);
        if (m_page1.GetSafeHwnd())
            m_choice = m_page1.ReadChoice();
        m_mapping = m_page2.ReadMapping();
        m_nSkipFirstChoice = m_page2.SkipFirstRow();
    }
    if (m_hWorker && m_dwWorkerID)
        PostThreadMessage(m_dwWorkerID, WM_EDUCE_RUN_STEP, 0, 0);
}

// Returns to page 1 from the mapping or correction page. The loaded rows stay in memory until the
// next step from page 1 calls ResetImportContext. The next button is switched on again because
// page 3 may have left it off.
void CEduceLMDlg::OnBack()
{
    m_btnNext.EnableWindow(TRUE);
    if (m_nCurPage == 1 || m_nCurPage == 2) {
        m_nCurPage = 0;
        m_btnBack.ShowWindow(SW_HIDE);
    }
    PostMessage(WM_SIZE, SIZE_RESTORED, 0);
}

void CEduceLMDlg::OnCancelButton()
{
    SendMessage(WM_CLOSE);
}

LRESULT CEduceLMDlg::OnEnableNext(WPARAM wParam, LPARAM)
{
    m_btnNext.EnableWindow(wParam != 0);
    return 0;
}

// Timer 1 is the 30-second limit on waiting for an answer, timer 2 the half second after the
// upload has finished. Both close the wizard in the same way.
void CEduceLMDlg::OnTimer(UINT_PTR id)
{
    if (id != 1 && id != 2)
        return;
    // A timer repeats until it is killed, so this comes before the summary, which waits for the
    // worker and could let it fire again.
    KillTimer(id);
    m_bUploading = 0;
    ShowImportResult();
    EndDialog(IDOK);
}

void CEduceLMDlg::OnClose()
{
    if (!m_bStop) {
        m_bStop = 1;
        m_page3.m_bStop = 1;
    }
    // On the correction and progress pages contacts may already have been sent, so the user is
    // told the result. The first two pages close without a notice.
    if (m_nCurPage == 2 || m_nCurPage == 3)
        ShowImportResult();
    EndDialog(IDOK);
}

BOOL CEduceLMDlg::DestroyWindow()
{
    if (g_pImportList) {
        // Nothing may read the rows any more: the worker has stopped, and answers still due
        // find no request to belong to.
        m_bStop = 1;
        StopWorker();
        {
            // The requests are emptied under the engine's lock because answers look them up; this
            // has to come before the rows are freed.
            std::lock_guard<std::recursive_mutex> g(m_requestLock);
            m_mapPendingRequests.clear();
        }
        m_profile.ClearListIsFull(&g_pImportList);
    }
    return CDialog::DestroyWindow();
}

// Has to be called while the rows still exist, since the counts come from the list. A mail import
// adds one line for each notice; a file import adds the skipped lines, leaving out problems that
// carry no positive line number.
std::wstring CEduceLMDlg::ImportResultText()
{
    std::wstring text = FormatImportSummary(g_pImportList);
    if (!g_bImportFromFile) {
        for (const std::wstring& notice : m_sourceNotices)
            text += L"\n" + notice;
    } else {
        std::vector<int> lines;
        for (const auto& p : m_profile.GetReadProblems())
            if (p.line > 0)
                lines.push_back(p.line);
        std::wstring skipped = educe::SkippedLinesText(lines);
        if (!skipped.empty())
            text += L"\n" + skipped;
    }
    return text;
}

void CEduceLMDlg::ShowImportResult()
{
    // The exchange returns the old value, so only the first caller, be it a timer or the close
    // button, goes on. Setting the flag also makes OnUiWork drop what is still queued and lets the
    // worker's loop end.
    if (m_bFinished.exchange(1))
        return;
    // The worker's step in progress ends at its next row; then nothing but this thread
    // reads the rows.
    m_bStop = 1;
    m_page3.m_bStop = 1;
    StopWorker();
    if (!g_pImportList)
        return;
    std::wstring text = ImportResultText();
    {
        std::lock_guard<std::recursive_mutex> g(m_requestLock);
        m_mapPendingRequests.clear();
    }
    m_bUploading = 0;
    // The counts go to the program's log as well, where they outlive the notice.
    VLWriteLog(L"导入结果：%s", text.c_str());
    // Both callers are message handlers on the UI thread, so the notice is shown directly. Queued,
    // it would be dropped, because m_bFinished is already set.
    ShowTip(text);
    m_profile.ClearListIsFull(&g_pImportList);
}

// Ends the worker and waits for it; a second call finds no handle and returns. WM_QUIT makes the
// worker's GetMessage return 0 and also cuts Pause short. Must not be called on the worker itself,
// which would then wait for its own end. RunOnUi queues and returns, so a step that hands over
// work does not block on the thread waiting here.
void CEduceLMDlg::StopWorker()
{
    if (!m_hWorker || !m_dwWorkerID)
        return;
    PostThreadMessage(m_dwWorkerID, WM_QUIT, 0, 0);
    // On the wizard's UI thread this wait lets the other UI threads run.
    WaitForSingleObject(m_hWorker, INFINITE);
    CloseHandle(m_hWorker);
    m_hWorker = nullptr;
    m_dwWorkerID = 0;
}

bool CEduceLMDlg::Busy()
{
    std::lock_guard<std::mutex> g(m_uiLock);
    return m_bStepRunning.load() || !m_uiWork.empty();
}

// ---- UI work ------------------------------------------------------------------------------

bool CEduceLMDlg::OnUiThread() const
{
    return std::this_thread::get_id() == m_uiThread;
}

// Runs the work at once on the UI thread, otherwise queues it in order and posts a wake-up. Queued
// work runs after the caller has moved on, so closures must own their data and not refer to the
// caller's locals.
void CEduceLMDlg::RunOnUi(std::function<void()> work)
{
    if (OnUiThread()) {
        work();
        return;
    }
    {
        std::lock_guard<std::mutex> g(m_uiLock);
        m_uiWork.push_back(std::move(work));
    }
    PostMessage(WM_EDUCE_UI_WORK);
}

LRESULT CEduceLMDlg::OnUiWork(WPARAM, LPARAM)
{
    // One message drains the whole queue, so later wake-ups may find it empty. The lock is
    // released before the work runs, which lets the worker queue more in the meantime.
    for (;;) {
        std::function<void()> work;
        {
            std::lock_guard<std::mutex> g(m_uiLock);
            if (m_uiWork.empty())
                return 0;
            work = std::move(m_uiWork.front());
            m_uiWork.pop_front();
        }
        if (!m_bFinished)
            work();
    }
}

void CEduceLMDlg::ShowTip(const std::wstring& text)
{
    auto show = [text] { ShowSystemTip(text, 0x40, 340, 151, nullptr); };
    if (OnUiThread())
        show();
    else
        RunOnUi(show);
}

void CEduceLMDlg::EnableNext(BOOL on)
{
    RunOnUi([this, on] { m_btnNext.EnableWindow(on); });
}

void CEduceLMDlg::EnableCancel(BOOL on)
{
    RunOnUi([this, on] { m_btnCancel.EnableWindow(on); });
}

void CEduceLMDlg::ShowBack(BOOL on)
{
    RunOnUi([this, on] { m_btnBack.ShowWindow(on ? SW_SHOW : SW_HIDE); });
}

// ---- The engine's window side ---------------------------------------------------------------

void CEduceLMDlg::OnUploadRequestSent()
{
    m_nCurPage = 3;
    RunOnUi([this] {
        m_btnNext.EnableWindow(FALSE);
        m_btnCancel.EnableWindow(FALSE);
        m_page4.SetText(L"正在导入联系人");
        // Restarted for each request, so the 30 seconds count from the latest one. Timers belong
        // to the window's thread, which is why this is queued too.
        KillTimer(1);
        SetTimer(1, 30000, nullptr);
    });
}

void CEduceLMDlg::OnContactAnswered()
{
    RunOnUi([this] { KillTimer(1); });
}

// Switches to page 3 with the faulty rows. Cancel comes back on, while the next button stays off
// until an edit or a tick on page 3 switches it on. WM_SIZE is posted last, after the fill has
// been queued.
void CEduceLMDlg::OnRowsToCorrect()
{
    RunOnUi([this] { KillTimer(1); });
    m_bUploading = 0;
    m_nCurPage = 2;
    FillCorrections();
    RunOnUi([this] {
        m_btnNext.EnableWindow(FALSE);
        m_btnCancel.EnableWindow(TRUE);
    });
    PostMessage(WM_SIZE, SIZE_RESTORED, 0);
}

void CEduceLMDlg::OnUploadFinished()
{
    // Goes through a timer because the caller may be the worker's own step, and the summary waits
    // for the worker to end. A second call within the half second restarts the timer, so the
    // wizard still closes once.
    RunOnUi([this] {
        KillTimer(2);
        SetTimer(2, 500, nullptr);
    });
}

void CEduceLMDlg::FillCorrections()
{
    // The telephone checks pause only on the worker, never on the UI thread all windows share.
    educe::Sleeper pause;
    if (!OnUiThread())
        pause = [this](DWORD ms) { Pause(ms); };
    // The rows are prepared on the calling thread and held by a shared pointer, so the closure
    // still owns them after this method returns.
    auto rows = std::make_shared<std::vector<CorrectionRow>>(
        CEduceLMPage3::PrepareFill(g_pImportList, g_bImportFromFile, g_bSkipFirstRow, m_page3.m_bStop, pause));
    RunOnUi([this, rows] {
        m_page3.Clear();
        m_page3.ApplyFill(*rows);
    });
}

// ---- The worker -----------------------------------------------------------------------------

void CEduceLMDlg::Pause(DWORD ms)
{
    // In slices, so that a closing wizard is not kept waiting.
    while (ms > 0 && !m_bStop) {
        // A pause of 50 ms is slept as 20, 20 and 10, with m_bStop and the queue looked at between
        // slices. WM_QUIT is only peeked at and stays in the queue for WorkerProc to receive.
        DWORD slice = ms < 20 ? ms : 20;
        m_sleep(slice);
        ms -= slice;
        MSG msg;
        if (PeekMessage(&msg, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE))
            break;
    }
}

DWORD WINAPI CEduceLMDlg::WorkerProc(LPVOID param)
{
    auto* dlg = static_cast<CEduceLMDlg*>(param);
    MSG msg;
    // Makes Windows create this thread's message queue; before that, PostThreadMessage to it would
    // fail.
    PeekMessage(&msg, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
    while (!dlg->m_bFinished) {
        if (!GetMessage(&msg, nullptr, 0, 0)) {
            dlg->m_bFinished = 1;
            break;
        }
        // Once m_bStop is set, step requests are taken from the queue and ignored.
        if (msg.message == WM_EDUCE_RUN_STEP && !dlg->m_bStop) {
            if (dlg->m_pImExportMan)
                dlg->m_pImExportMan->put_ContactIOState(eContactIOState_Running);
            dlg->m_bStepRunning = 1;
            try {
                dlg->RunStep();
            } catch (const _com_error&) {
                // A COM error in a step closes the wizard with a summary instead of ending the
                // process.
                dlg->OnUploadFinished();
            }
            dlg->m_bStepRunning = 0;
        }
        dlg->Pause(100);
    }
    if (dlg->m_pImExportMan)
        dlg->m_pImExportMan->put_ContactIOState(eContactIOState_Stop);
    return 0;
}

// Runs one step for the page that is current. Page 4 has no step of its own, so a press that
// arrives there only causes a new layout.
void CEduceLMDlg::RunStep()
{
    switch (m_nCurPage) {
    case 0: {
        ResetImportContext();
        if (!ReadSourceChoice())
            break;
        if (g_bImportFromFile)
            StepFromFile();
        else
            StepFromMailPrograms();
        break;
    }
    case 1: {
        EnableNext(FALSE);
        EnableCancel(FALSE);
        ShowBack(FALSE);
        if (!ApplyColumnMapping(g_pImportList))
            break;
        CheckAllRows(g_pImportList);
        {
            // The page 2 tick replaces the default set by ResetImportContext. It also decides
            // whether PrepareFill leaves the first row out of the correction list.
            std::lock_guard<std::mutex> g(m_choiceLock);
            g_bSkipFirstRow = m_nSkipFirstChoice;
        }
        m_bUploading = 1;
        AfterUploadAttempt(UploadNext(g_pImportList));
        break;
    }
    case 2:
        // An accepted edit on page 3 sets a row's check and upload states back to 0, so the rows
        // are checked afresh before the next upload.
        CheckAllRows(g_pImportList);
        m_bUploading = 1;
        AfterUploadAttempt(UploadNext(g_pImportList));
        break;
    default:
        break;
    }
    PostMessage(WM_SIZE, SIZE_RESTORED, 0);
}

// Clears what an earlier pass left behind, so that going back and choosing another source does not
// mix two imports. The requests are forgotten before the rows are freed, because late answers
// would otherwise still find one.
void CEduceLMDlg::ResetImportContext()
{
    g_bImportFromFile = 1;
    g_bSkipFirstRow = 1;
    m_strFilePath.clear();
    m_bOutlook = m_bFoxmail = m_bOutlookExpress = m_bVCard = 0;
    m_bSkipDuplicates = 1;
    g_nImportGroupID = 0;
    m_bUploading = 0;
    {
        std::lock_guard<std::recursive_mutex> g(m_requestLock);
        m_mapPendingRequests.clear();
    }
    m_arrRequestedGroups.clear();
    m_sourceNotices.clear();
    if (g_pImportList)
        m_profile.ClearListIsFull(&g_pImportList);
    g_pImportList = nullptr;
}

int CEduceLMDlg::ReadSourceChoice()
{
    SourceChoice c;
    {
        std::lock_guard<std::mutex> g(m_choiceLock);
        c = m_choice;
    }
    g_bImportFromFile = c.importFromFile;
    m_strFilePath = c.filePath;
    m_bOutlook = c.outlook;
    m_bOutlookExpress = c.addressBook;
    m_bFoxmail = c.foxmail;
    m_bVCard = c.vcard;
    g_nImportGroupID = c.groupId;
    m_bSkipDuplicates = c.skipDuplicates;
    // Only a file import needs a group with a positive id; a mail import goes on without one.
    if (g_nImportGroupID <= 0 && g_bImportFromFile) {
        ShowTip(L"请指定导入分组位置！");
        return 0;
    }
    return 1;
}

int CEduceLMDlg::CheckImportFile()
{
    if (m_strFilePath.empty()) {
        ShowTip(L"请选择要导入的文件！");
        return 0;
    }
    // Compares the last four characters regardless of case: "list.CSV" passes by ".CSV". A shorter
    // path is compared whole and refused.
    std::wstring ext = m_strFilePath.size() >= 4 ? m_strFilePath.substr(m_strFilePath.size() - 4) : m_strFilePath;
    if (!contactio::EqualNoCaseW(ext, L".txt") && !contactio::EqualNoCaseW(ext, L".csv")) {
        ShowTip(L"导入文件格式错误，请确认后重试！");
        return 0;
    }
    return 1;
}

void CEduceLMDlg::StepFromFile()
{
    if (!CheckImportFile())
        return;
    g_pImportList = m_profile.LoadFileToInfo(Narrow(m_strFilePath));
    // A file with the standard header needs no mapping, so its rows are checked and uploaded in
    // this same step. Any other file goes to page 2, with its columns read here on the worker and
    // shown on the UI thread.
    if (IsStandardHeader(g_pImportList)) {
        EnableNext(FALSE);
        EnableCancel(FALSE);
        CheckAllRows(g_pImportList);
        if (!m_bStop) {
            m_bUploading = 1;
            AfterUploadAttempt(UploadNext(g_pImportList));
        }
        return;
    }
    ShowBack(TRUE);
    m_nCurPage = 1;
    auto rows = std::make_shared<std::vector<educe::MappingRow>>(educe::MappingRowsOf(g_pImportList));
    RunOnUi([this, rows] {
        m_page2.Clear();
        m_page2.ApplyFill(*rows);
    });
}

void CEduceLMDlg::StepFromMailPrograms()
{
    m_bUploading = 1;
    EnableNext(FALSE);
    EnableCancel(FALSE);
    RunOnUi([this] { m_page4.SetText(L"正在导入联系人"); });
    // The progress page is brought up before the sources are read, since reading them takes place
    // within this step.
    m_nCurPage = 3;
    PostMessage(WM_SIZE, SIZE_RESTORED, 0);
    m_profile.InitializeList(&g_pImportList);
    SourceChoice c;
    {
        std::lock_guard<std::mutex> g(m_choiceLock);
        c = m_choice;
    }
    // Outlook, the desktop's address books, Foxmail, then vCards.
    struct Source {
        int ticked;
        int type;
        const std::wstring* path;
        const wchar_t* empty;  // said when the source was read and held no contact
    };
    const Source sources[] = {
        {m_bOutlook, eProfileSourceOutlook, &c.outlookPath, L"Outlook 数据文件中没有联系人"},
        {m_bOutlookExpress, eProfileSourceAddressBook, nullptr, L"Thunderbird 通讯录中没有联系人"},
        {m_bFoxmail, eProfileSourceFoxmail, &c.foxmailPath, L"Foxmail 通讯录中没有联系人"},
        {m_bVCard, eProfileSourceVCard, &c.vcardPath, L"vCard 文件中没有联系人"},
    };
    auto count = [](const Node* n) {
        size_t rows = 0;
        for (; n; n = n->pNext)
            ++rows;
        return rows;
    };
    for (const auto& s : sources) {
        if (!s.ticked || m_bStop)
            continue;
        // A source without a chosen path, such as the address books, is loaded with a null file
        // name, which also clears the path of the source before it.
        if (s.path && !s.path->empty()) {
            m_strSourcePath = Narrow(*s.path);
            m_profile.SetFileName(&m_strSourcePath);
        } else {
            m_profile.SetFileName(nullptr);
        }
        const size_t before = count(g_pImportList);
        g_pImportList = m_profile.LoadContents(s.type, g_pImportList);
        // The next load replaces what the reader keeps: each source's problems are taken now.
        const size_t noticesBefore = m_sourceNotices.size();
        for (const ProfileReadProblem& p : m_profile.GetReadProblems()) {
            std::wstring notice = vl::Utf8ToWide(p.notice);
            if (!notice.empty() &&
                std::find(m_sourceNotices.begin(), m_sourceNotices.end(), notice) == m_sourceNotices.end())
                m_sourceNotices.push_back(notice);
        }
        // LoadContents extends the list, so an unchanged count means that this source gave
        // nothing. With 12 rows before and 12 after, the "no contacts" notice is added, unless the
        // source has just left a notice of its own.
        if (count(g_pImportList) == before && m_sourceNotices.size() == noticesBefore)
            m_sourceNotices.push_back(s.empty);
    }
    m_profile.SetFileName(nullptr);
    // Nothing was read from any ticked source: the user gets the reasons and page 1 back with both
    // buttons on, so another choice can be made.
    if (!g_pImportList) {
        std::wstring tip = L"导入数据为空！";
        for (const std::wstring& notice : m_sourceNotices)
            tip += L"\n" + notice;
        ShowTip(tip);
        m_bUploading = 0;
        EnableNext(TRUE);
        EnableCancel(TRUE);
        m_nCurPage = 0;
        return;
    }
    CheckAllRows(g_pImportList);
    // Started before the upload, so that a service that does not answer at all still ends the
    // wizard after 30 seconds.
    RunOnUi([this] {
        KillTimer(1);
        SetTimer(1, 30000, nullptr);
    });
    StartAddressBookUpload(g_pImportList);
}

void CEduceLMDlg::AfterUploadAttempt(int nSent)
{
    ContinueRun(nSent);
}

int CEduceLMDlg::ApplyColumnMapping(Node* pHead)
{
    std::vector<educe::ColumnMapping> mapping;
    {
        std::lock_guard<std::mutex> g(m_choiceLock);
        mapping = m_mapping;
    }
    // The stop flag is passed by address so that a closing wizard can interrupt the rewrite
    // part-way.
    return educe::ApplyColumnMapping(pHead, mapping, &m_bStop);
}

} // namespace contactio
