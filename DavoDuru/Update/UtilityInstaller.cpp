#include "UtilityInstaller.h"

#include "SignedProgram.h"

#include "AppLog.h"
#include "ShellHooks.h"

#include "kxhelp/Registry.h"
#include "kxhelp/SOperation.h"
#include "Painter.h"
#include "WindowOPTHelper.h"
#include "win/codepage.h"
#include "win/files.h"

#include "mfc/memdc.h"

#include <cstdio>

namespace shell {

namespace {

constexpr int kInstallKey = 4;
const wchar_t kDownloadFailed[] = L"安装文件下载失败或者被取消，在线安装失败！";

std::wstring DropLastExtension(const std::wstring& path)
{
    const size_t dot = path.rfind(L'.');
    const size_t slash = path.rfind(L'/');
    return dot == std::wstring::npos || (slash != std::wstring::npos && dot < slash) ? path : path.substr(0, dot);
}

} // namespace

// ---- the controller ---------------------------------------------------------------------------------

std::wstring CUtilityInstallController::GetInstallerPath(const tagUtilityDetail& utility)
{
    const std::wstring folder = CClientConfig::Instance().m_strUtilityFolder;
    if (folder.empty())
        return {};
    return folder + L"/" + utility.strInstallName + L".exe";
}

bool CUtilityInstallController::Launch(const tagUtilityDetail& utility)
{
    {
        std::lock_guard lock(m_lock);
        for (CUtilityInstallUIThread* t : m_threads)
            if (t->Utility().llProductId == utility.llProductId && t->m_pMainWnd
                && ::IsWindow(t->m_pMainWnd->GetSafeHwnd())) {
                CSOperation::ShowAndSetForgroudWindow(t->m_pMainWnd->GetSafeHwnd());
                return true;
            }
    }
    CRegistry registry(HKEY_LOCAL_MACHINE);
    std::wstring folder;
    if (!registry.Open(utility.strRegPath) || !registry.Read(utility.strRegKey, folder))
        return false;
    const std::wstring installer = GetInstallerPath(utility);
    const std::wstring installed = folder + L"/" + utility.strInstallName + L".exe";
    std::wstring why;
    if (!folder.empty() && vl::FileExists(installed)) {
        if (!update::IsTrustedInstalledProgram(installed, why)) {
            AppLogWriteF(L"工具程序 %s 不予运行（%s）", installed.c_str(), why.c_str());
            return false;
        }
        update::StartProgram(installed, {});
        if (!installer.empty()) {
            vl::DeleteFile(installer);
            vl::DeleteFile(update::ManifestPath(installer));
        }
        return true;
    }
    if (!installer.empty() && vl::FileExists(installer))
        return update::StartSignedProgram(installer, update::eProgramRole::Installer, {});
    return false;
}

void CUtilityInstallController::OpenInstaller(const tagUtilityDetail& utility)
{
    CUtilityInstallUIThread* thread = nullptr;
    {
        std::lock_guard lock(m_lock);
        for (CUtilityInstallUIThread* t : m_threads)
            if (t->Utility().llProductId == utility.llProductId) {
                if (t->m_pMainWnd && ::IsWindow(t->m_pMainWnd->GetSafeHwnd()))
                    CSOperation::ShowAndSetForgroudWindow(t->m_pMainWnd->GetSafeHwnd());
                return;
            }
        thread = new CUtilityInstallUIThread(utility);
        thread->m_bAutoDelete = TRUE;
        m_threads.push_back(thread);
    }
    // Started outside the lock: its dialog may run before this returns.
    if (!thread->CreateThread()) {
        RemoveThread(utility.llProductId);
        delete thread;
    }
}

void CUtilityInstallController::RemoveThread(LONGLONG productId)
{
    std::lock_guard lock(m_lock);
    for (auto it = m_threads.begin(); it != m_threads.end(); ++it)
        if ((*it)->Utility().llProductId == productId) {
            m_threads.erase(it);
            return;
        }
}

size_t CUtilityInstallController::ThreadCount()
{
    std::lock_guard lock(m_lock);
    return m_threads.size();
}

CWnd* CUtilityInstallController::InstallerWindow(LONGLONG productId)
{
    std::lock_guard lock(m_lock);
    for (CUtilityInstallUIThread* t : m_threads)
        if (t->Utility().llProductId == productId)
            return t->m_pMainWnd;
    return nullptr;
}

bool CUtilityInstallController::CloseAll(DWORD milliseconds)
{
    // The list is copied under the lock and the lock let go, so the ending threads can
    // remove themselves; a thread without a window is only waited for.
    std::vector<HWND> windows;
    {
        std::lock_guard lock(m_lock);
        for (CUtilityInstallUIThread* t : m_threads)
            if (t->m_pMainWnd && ::IsWindow(t->m_pMainWnd->GetSafeHwnd()))
                windows.push_back(t->m_pMainWnd->GetSafeHwnd());
    }
    for (HWND w : windows)
        ::PostMessage(w, WM_CLOSE, 0, 0);
    const DWORD start = ::GetTickCount();
    MSG msg {};
    while (ThreadCount() > 0 && ::GetTickCount() - start < milliseconds) {
        if (::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                ::PostQuitMessage(int(msg.wParam));
                break;
            }
            ::TranslateMessage(&msg);
            ::DispatchMessage(&msg);
        } else {
            ::Sleep(10);
        }
    }
    return ThreadCount() == 0;
}

BOOL CUtilityInstallUIThread::InitInstance()
{
    CUtilityInstallDlg dialog(m_utility);
    m_pMainWnd = &dialog;
    dialog.DoModal();
    m_pMainWnd = nullptr;
    CUtilityInstallController::GetInstance()->RemoveThread(m_utility.llProductId);
    return FALSE;
}

// ---- the dialog ---------------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CUtilityInstallDlg, CDialog)
    ON_WM_SIZE()
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_BN_CLICKED(IDC_UTILITY_DETAILS, OnDetails)
    ON_BN_CLICKED(IDC_UTILITY_INSTALL, OnInstall)
    ON_MESSAGE(WM_HTTPDOWNLOAD_NOTIFY, OnDownloadNotify)
END_MESSAGE_MAP()

CUtilityInstallDlg::CUtilityInstallDlg(const tagUtilityDetail& utility, CWnd* parent)
    : CDialog(IDD_UTILITY_INSTALL, parent), m_utility(utility)
{
    m_strInstaller = CUtilityInstallController::GetInstallerPath(utility);
}

CUtilityInstallDlg::~CUtilityInstallDlg() = default;

BOOL CUtilityInstallDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    SetWindowText(L"在线安装");
    m_stcWelcome.SubclassDlgItem(IDC_UTILITY_WELCOME, this);
    m_stcWelcome.SetBkgndModeTrans(TRUE);
    m_stcWelcome.AddTextMode(DT_CENTER);
    m_edtDescription.SubclassDlgItem(IDC_UTILITY_DESCRIPTION, this);
    CSkinResourceManager::SkinControl(eSRT_EditControl, &m_edtDescription);
    m_stcDownloading.SubclassDlgItem(IDC_UTILITY_DOWNLOADING, this);
    m_stcDownloading.SetBkgndModeTrans(TRUE);
    m_stcDownloading.RemoveTextMode(DT_SINGLELINE);
    m_progress.SubclassDlgItem(IDC_UTILITY_PROGRESS, this);
    m_progress.SetMaxRange(0, 100);
    m_progress.SetStepIt(1);
    m_progress.SetBkgndImage(IDB_UTILITY_PROGRESS_BACK, CDLoadProgressCtrl::kPieces, 1);
    m_progress.SetProBkgndImage(IDB_UTILITY_PROGRESS_FILL, CDLoadProgressCtrl::kPieces, 1);
    m_btnDetails.SubclassDlgItem(IDC_UTILITY_DETAILS, this);
    m_btnDetails.EnableTranspanrentBkgnd(TRUE);
    m_btnDetails.EnableToolTipEx(FALSE);
    // The faces are the button's own size; drawn unstretched, their key colour clears wholly.
    m_btnDetails.EnableDrawStretchBkgnd(FALSE);
    m_btnDetails.SetBkgndImage(IDB_UTILITY_DETAILS, 1, 4, 1);
    // The first icon shows in mode 0 (description hidden), the second in mode 1.
    m_btnDetails.SetIcon(IDI_UTILITY_DETAILS_MORE, CSize(13, 13), IDI_UTILITY_DETAILS_LESS, CSize(13, 13));
    m_btnDetails.SetIconPos(eIconAtPoint, CPoint(3, 3));
    m_btnDetails.SetTextPos(eTextAtPoint, 3 + 13 + 5, 4);
    for (CButtonEx* b : {&m_btnInstall, &m_btnCancel}) {
        b->SubclassDlgItem(b == &m_btnInstall ? IDC_UTILITY_INSTALL : IDCANCEL, this);
        b->EnableTranspanrentBkgnd(TRUE);
        b->EnableToolTipEx(FALSE);
        CSkinResourceManager::SkinControl(eSRT_Button, b);
    }
    CSkinResourceManager::SkinFrame(eSRT_NorFrame, this);
    wchar_t text[512];
    std::swprintf(text, 512, L"欢迎使用%ls，请先安装或者升级！", m_utility.strProductName.c_str());
    m_stcWelcome.SetWindowText(text);
    m_edtDescription.SetWindowText(m_utility.strProductDescription.c_str());
    std::swprintf(text, 512, L"正在为您下载%ls，这个过程可能需要几分钟，请稍候...", m_utility.strProductName.c_str());
    m_stcDownloading.SetWindowText(text);
    FitSize();
    PostMessage(WM_SIZE, 0, 0);
    PostMessage(WM_SIZE, 0, 0);
    return TRUE;
}

void CUtilityInstallDlg::FitSize()
{
    const bool tall = m_nMode == 0 && !m_bDetailsHidden;
    CWindowOPTHelper::MakeFitWindowSize(this, 340, tall ? 220 : 155);
}

void CUtilityInstallDlg::OnSize(UINT type, int cx, int cy)
{
    CDialog::OnSize(type, cx, cy);
    if (!::IsWindow(m_btnCancel.GetSafeHwnd()))
        return;
    CRect c;
    GetClientRect(&c);
    const int L = c.left, T = c.top, R = c.right, B = c.bottom;
    auto place = [](CWnd& w, int x, int y, int width, int height) {
        w.MoveWindow(x, y, width, height);
        w.ShowWindow(SW_SHOW);
    };
    if (m_nMode == 1) {
        for (CWnd* w : {static_cast<CWnd*>(&m_stcWelcome), static_cast<CWnd*>(&m_edtDescription),
                 static_cast<CWnd*>(&m_btnDetails), static_cast<CWnd*>(&m_btnInstall)})
            w->ShowWindow(SW_HIDE);
        place(m_stcDownloading, L + 20, T + 20, R - L - 40, (B - 80) - (T + 20));
        place(m_progress, L + 20, B - 65, R - L - 40, 10);
        place(m_btnCancel, R - 82, B - 24, 72, 22);
        return;
    }
    m_stcDownloading.ShowWindow(SW_HIDE);
    m_progress.ShowWindow(SW_HIDE);
    const int Y = m_bDetailsHidden ? B - 40 : B - 140;
    place(m_stcWelcome, L + 20, T + 20, R - L - 40, Y - T - 20);
    if (m_bDetailsHidden)
        m_edtDescription.ShowWindow(SW_HIDE);
    else
        place(m_edtDescription, L + 20, Y + 5, R - L - 40, 100);
    place(m_btnDetails, L + 5, B - 24, 90, 22);
    place(m_btnInstall, R - 154, B - 24, 72, 22);
    place(m_btnCancel, R - 77, B - 24, 72, 22);
}

BOOL CUtilityInstallDlg::OnEraseBkgnd(CDC*)
{
    return TRUE;
}

void CUtilityInstallDlg::OnPaint()
{
    CPaintDC paint(this);
    CRect client;
    GetClientRect(&client);
    CMemDC mem(&paint, client);
    CPainter::PaintGradiantRect(&mem, client, RGB(212, 252, 252), RGB(248, 248, 248), FALSE, TRUE);
    CRect band = client;
    band.top = band.bottom - BottomBandHeight();
    CPainter::PaintGradiantRect(&mem, band, RGB(208, 240, 248), RGB(168, 224, 248), FALSE, TRUE);
}

int CUtilityInstallDlg::BottomBandHeight()
{
    auto* frame = static_cast<tagFrameResource*>(CSkinResourceManager::GetAssignResourceByType(eSRT_NorFrame));
    if (frame && frame->BottomBkImageInUse.GetSafeHandle() && frame->BottomBkImageInUse.Height() > 0)
        return frame->BottomBkImageInUse.Height();
    return 30;
}

void CUtilityInstallDlg::OnDetails()
{
    m_bDetailsHidden = !m_bDetailsHidden;
    m_btnDetails.SetMaunalMode(m_bDetailsHidden ? eManualMode0 : eManualMode1);
    FitSize();
    PostMessage(WM_SIZE, 0, 0);
}

bool CUtilityInstallDlg::StartDownload(const std::wstring& url, const std::wstring& file)
{
    auto* task = new tagHttpDownloadTask();
    task->m_nKey = kInstallKey;
    task->m_bRunWhenDone = 1;
    task->m_bDropTempExt = 1;
    task->m_hOwner = m_hWnd;
    task->m_nCompleteMsg = WM_HTTPDOWNLOAD_NOTIFY;
    task->m_hProgress = m_progress.GetSafeHwnd();
    task->m_nProgressMsg = WM_PROGRESS_STEPTO;
    task->m_strUrl = url;
    task->m_strFile = file;
    if (!OpenDownloadTaskFile(task)) {
        delete task;
        return false;
    }
    if (!StartDownloadTask(task)) {
        CancelDownloadTask(task);
        delete task;
        return false;
    }
    return true;
}

void CUtilityInstallDlg::OnInstall()
{
    if (!m_strInstaller.empty() && vl::FileExists(m_strInstaller)) {
        update::StartSignedProgram(m_strInstaller, update::eProgramRole::Installer, {});
        EndDialog(IDOK);
        return;
    }
    if (m_strInstaller.empty())
        return;
    vl::CreateDirectories(CClientConfig::Instance().m_strUtilityFolder);
    if (!StartDownload(m_utility.strWebPath, m_strInstaller + L".new"))
        return;
    m_nMode = 1;
    FitSize();
    PostMessage(WM_SIZE, 0, 0);
}

LRESULT CUtilityInstallDlg::OnDownloadNotify(WPARAM, LPARAM lParam)
{
    auto* task = reinterpret_cast<tagHttpDownloadTask*>(lParam);
    if (!task)
        return 0;
    if (task->m_bComplete && !task->m_bCancelled && task->m_nKey == kInstallKey) {
        const std::wstring file = task->m_bDropTempExt ? DropLastExtension(task->m_strFile) : task->m_strFile;
        if (task->m_bDropTempExt && ::rename(vl::WideToUtf8(task->m_strFile).c_str(), vl::WideToUtf8(file).c_str()) != 0) {
            AppLogWriteF(L"安装文件 %s 无法改名", file.c_str());
            FreeDownloadTask(task);
            Shell().prompts->MessageBox(kDownloadFailed, 0x40);
            EndDialog(IDOK);
            return 0;
        }
        if (!m_bFetchingManifest) {
            // The installer runs only under its signed manifest: fetch it next.
            FreeDownloadTask(task);
            m_bFetchingManifest = true;
            if (!StartDownload(update::ManifestPath(m_utility.strWebPath), update::ManifestPath(m_strInstaller) + L".new")) {
                Shell().prompts->MessageBox(kDownloadFailed, 0x40);
                EndDialog(IDOK);
            }
            return 0;
        }
        const bool run = task->m_bRunWhenDone;
        FreeDownloadTask(task);
        if (run)
            update::StartSignedProgram(m_strInstaller, update::eProgramRole::Installer, {});
        EndDialog(IDOK);
        return 0;
    }
    const bool cancelled = task->m_bCancelled;
    FreeDownloadTask(task);
    if (!cancelled) {
        if (m_bFetchingManifest) {
            vl::DeleteFile(m_strInstaller);
        }
        Shell().prompts->MessageBox(kDownloadFailed, 0x40);
    }
    EndDialog(cancelled ? IDCANCEL : IDOK);
    return 0;
}

void CUtilityInstallDlg::OnCancel()
{
    if (m_nMode == 1) {
        if (tagHttpDownloadTask* task = FindDownloadTask(kInstallKey)) {
            CancelDownloadTask(task);
            FreeDownloadTask(task);
        }
        if (m_bFetchingManifest)
            vl::DeleteFile(m_strInstaller);
    }
    CDialog::OnCancel();
}

// ---- the service ---------------------------------------------------------------------------------------

namespace update {

namespace {

class UpdateParts : public shell::IUpdateParts {
public:
    ~UpdateParts() override
    {
        if (m_hLock)
            ::CloseHandle(m_hLock);
    }
    bool LaunchUtility(const tagUtilityDetail& utility) override
    {
        return CUtilityInstallController::GetInstance()->Launch(utility);
    }
    void OpenUtilityInstaller(const tagUtilityDetail& utility) override
    {
        CUtilityInstallController::GetInstance()->OpenInstaller(utility);
    }
    void CancelDownloadTasks() override
    {
        // The exit: open installer dialogs end (cancelling their downloads), then every
        // other task is cancelled.
        CUtilityInstallController::GetInstance()->CloseAll();
        CancelAllDownloadTasks();
    }
    HANDLE InstallerLock() override
    {
        if (!m_hLock)
            m_hLock = ::CreateEvent(nullptr, FALSE, TRUE, nullptr);
        return m_hLock;
    }

private:
    HANDLE m_hLock = nullptr;
};

} // namespace

std::shared_ptr<shell::IUpdateParts> MakeUpdateParts()
{
    return std::make_shared<UpdateParts>();
}

} // namespace update

} // namespace shell
