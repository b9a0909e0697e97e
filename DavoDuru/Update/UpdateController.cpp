/*
 * Fetches the updater program when the local copy is missing or fails its check, and starts it on
 * the service's approval or a finish record of the last update. The controller picks the update
 * folder, runs the pipe server and owns a hidden window, which gets permission answers from the
 * message router and updater messages from the pipe. Files pass from the queue through
 * StartNextDownload, StartDownload, progress messages and EvaluateDownload, which starts the next
 * file or the updater. Timers drive retries, the stall check and wait time-outs. Before Init there
 * is no window and the checks do nothing.
 */
#include "UpdateController.h"

#include "SignedProgram.h"

#include "ClientConfig.h"
#include "ShellHooks.h"
#include "VLServiceLayer.h"
#include "VLAuthUtilityLayer_i.h"

#include "win/codepage.h"
#include "win/files.h"

#include <algorithm>
#include <cwctype>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace shell {

namespace {

// The host the Referer header names.
constexpr wchar_t kRefererHost[] = L"www.velmor.example";
constexpr wchar_t kUserAgent[] = L"Mozilla/4.0 (compatible; Velmor)";
// Shown when the service asks for an upgrade that this build cannot run.
constexpr wchar_t kNoKeyText[] = L"Velmor需要升级，但此版本没有升级签名公钥，不能自动升级。请从官方网站下载新版本安装。";
constexpr UINT kExitCommand = 32777;
constexpr DWORD kBalloonInfo = 1;

CUpdateController* g_current = nullptr;

// The window's own timers; tests put a faster clock in their place.
ITimerHost g_windowTimers;
ITimerHost* g_timers = &g_windowTimers;

bool SameUrl(const std::wstring& a, const std::wstring& b)
{
    // The lengths are compared first because this form of std::equal reads as many characters from
    // b as a has.
    return a.size() == b.size()
        && std::equal(a.begin(), a.end(), b.begin(), [](wchar_t x, wchar_t y) { return towlower(x) == towlower(y); });
}

std::wstring Join(const std::wstring& folder, const std::wstring& name)
{
    if (folder.empty() || folder.back() == L'/')
        return folder + name;
    return folder + L'/' + name;
}

void ShowUpdateBalloon(const std::wstring& text)
{
    Shell().tray->ShowBalloon(text, 2000, kBalloonInfo);
}

} // namespace

// ---- the update window ----------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CUpdateWnd, CWnd)
    ON_WM_TIMER()
    ON_MESSAGE(update::WM_UPDATER_NOTIFY, OnUpdaterNotify)
    ON_MESSAGE(update::WM_DOWNLOAD_PROGRESS, OnDownloadProgress)
    ON_MESSAGE(update::WM_UPDATER_LAUNCHED, OnMarker)
    ON_MESSAGE(update::WM_UPGRADE_CHECKED, OnMarker)
END_MESSAGE_MAP()

CUpdateWnd::CUpdateWnd(const std::wstring& updateFolder, int win7OrLater)
    : m_strUpdateFolder(updateFolder), m_bWin7OrLater(win7OrLater)
{
    m_nObserverKind = eObserver_UpdateWnd;
}

CUpdateWnd::~CUpdateWnd()
{
    // The router is told first, so no answer can arrive while the parts below are taken down; the
    // timers go before their window.
    CMessageRouter::GetInstance()->Subject().UnregisterObserver(this);
    m_pMonitor.reset();
    DeleteAllDownloads();
    if (GetSafeHwnd()) {
        for (const auto& [key, message] : m_mapWaiters)
            KillWndTimer(kTimerWaitBase + key);
        DestroyWindow();
    }
}

bool CUpdateWnd::CreateHiddenWindow()
{
    if (GetSafeHwnd())
        return true;
    LPCWSTR cls = AfxRegisterWndClass(CS_DBLCLKS, LoadCursor(nullptr, IDC_ARROW),
        reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1));
    return CreateEx(0, cls, L"", 0, 0, 0, 0, 0, nullptr, nullptr) != FALSE;
}

ITimerHost* CUpdateWnd::SetTimerHost(ITimerHost* timers)
{
    ITimerHost* previous = g_timers;
    g_timers = timers ? timers : &g_windowTimers;
    return previous;
}

void CUpdateWnd::SetWndTimer(UINT_PTR id, UINT ms)
{
    g_timers->SetTimer(m_hWnd, id, ms);
}

void CUpdateWnd::KillWndTimer(UINT_PTR id)
{
    g_timers->KillTimer(m_hWnd, id);
}

void CUpdateWnd::Init(const std::wstring& programFolder, const std::wstring& commandLine)
{
    m_strUpdaterPath = Join(m_strUpdateFolder, update::kUpdaterName);
    m_strLocalUpdateXml = Join(m_strUpdateFolder, L"configure/update.xml");
    m_strProgramFolder = programFolder;
    m_strCommandLine = commandLine;
    const std::wstring configure = Join(m_strUpdateFolder, L"configure");
    if (!vl::IsDirectory(configure))
        vl::CreateDirectories(configure);

    const update::ClientStart start = update::ParseClientCommandLine(commandLine);
    if (start.byUpdater) {
        // A client that the updater started does not check again, which could send it straight
        // back into an upgrade: StartupCheck and StartUpdate both stop at this flag.
        m_bCheckEnabled = 0;
        if (start.showMessage)
            SetWndTimer(kTimerShowMessage, 800);
        return;
    }
    // With a valid finish record the updater runs once more, and mode 1 (HIDE) is written first so
    // that it is in the file before the program starts. The wait keeps messages running for at
    // most 10 s.
    if (IsUpdateFinished()) {
        if (!m_strUpdateFolder.empty()) {
            WriteShowInfo(1);
            StartUpdater(m_strUpdaterPath);
        }
        WaitForMessage(update::WM_UPDATER_LAUNCHED, 10000);
    }
}

void CUpdateWnd::OnRouterMsg(tagRouterMessage* msg)
{
    if (!msg)
        return;
    // A link that reports itself offline brings no start-up answer: the wait for it ends now.
    if (msg->nType == eRouterMsg_Network && msg->nParam == eVLSS_STATE_RESULT_FAILED) {
        if (m_nCheckPhase == 1 && IsWaitingFor(update::WM_UPGRADE_CHECKED) && GetSafeHwnd()) {
            AppLogWrite(L"程序启动前检测升级许可: 连接已断开，不再等待");
            PostMessage(update::WM_UPGRADE_CHECKED, 0, 0);
        }
        return;
    }
    if (msg->nType != eRouterMsg_Upgrade)
        return;
    // The authentication layer's update permission: approved means this version is to be
    // replaced.
    const int result = msg->nParam;
    // Phase 1 takes the start-up answer and phase 2 the one after login; in phase 0 an answer is
    // dropped. Only a refusal moves the phase from 1 to 2.
    if (m_nCheckPhase == 1) {
        if (result == eALayer_Update_Approve) {
            m_nUpgradeNeed = 0;
            AppLogWrite(L"程序启动前检测升级许可: 需要升级");
            // With a good updater already on disk this call runs a nested wait of up to 5 s. The
            // marker below is posted only after it returns, so the outer start-up wait ends last.
            StartUpdate(0);
        } else if (result == eALayer_Update_Forbid) {
            AppLogWrite(L"程序启动前检测升级许可: 不需要升级");
            m_nCheckPhase = 2;
        } else {
            AppLogWriteF(L"升级请求超时！lReusult == %d ", result);
        }
        // Posted for every start-up result, refusals and time-outs included, or the waiting caller
        // would sit out its whole time limit.
        if (GetSafeHwnd())
            PostMessage(update::WM_UPGRADE_CHECKED, 0, 0);
    } else if (m_nCheckPhase == 2) {
        if (result == eALayer_Update_Approve) {
            m_nUpgradeNeed = 1;
            AppLogWrite(L"帐号登录后检测升级许可: 需要升级");
            StartUpdate(1);
        } else {
            AppLogWrite(L"帐号登录后检测升级许可: 不需要升级");
        }
    }
}

void CUpdateWnd::StartUpdate(int mode)
{
    if (m_bUpdateStarted)
        return;
    // Set before the tests below, so one window makes a single attempt: a second approval returns
    // at once even when the first ended for lack of a folder, a key or enabled checks.
    m_bUpdateStarted = 1;
    if (m_strUpdateFolder.empty() || !m_bCheckEnabled)
        return;
    if (update::BuiltInPublicKey().empty()) {
        // Without a key nothing downloaded can be checked, so nothing is fetched or started;
        // the user, whose login may wait for this update, learns why.
        AppLogWrite(L"升级不可用：程序没有内置的签名公钥，不下载也不运行升级程序");
        Shell().prompts->MessageBox(kNoKeyText, 0x40);
        return;
    }
    WriteShowInfo(mode);
    if (QueueUpdaterDownload()) {
        SetWndTimer(kTimerWatchdog, 5000);
        StartNextDownload();
    } else {
        StartUpdater(m_strUpdaterPath);
        if (mode == 0)
            WaitForMessage(update::WM_UPDATER_LAUNCHED, 5000);
    }
}

bool CUpdateWnd::QueueUpdaterDownload()
{
    std::wstring why;
    if (vl::FileExists(m_strUpdaterPath)) {
        if (update::CheckSignedProgram(m_strUpdaterPath, update::eProgramRole::Updater, why))
            return false;
        AppLogWriteF(L"升级程序 %s 未通过校验（%s），重新下载", m_strUpdaterPath.c_str(), why.c_str());
        if (!vl::IsDirectory(m_strUpdaterPath))
            vl::DeleteFile(m_strUpdaterPath);
        vl::DeleteFile(update::ManifestPath(m_strUpdaterPath));
    }
    const std::wstring url = CClientConfig::Instance().GetUpdateModuleUrl();
    // The program, then its signed manifest beside it.
    for (const std::wstring& suffix : {std::wstring(), update::ManifestPath(L"")}) {
        // The suffix goes on address and target alike, so each file lands beside its pair.
        // EvaluateDownload starts the updater only when the queue is empty and both have arrived.
        auto item = std::make_unique<tagDownLoadData>();
        item->strUrl = url + suffix;
        item->strTargetFile = m_strUpdaterPath + suffix;
        m_listDownloads.push_back(std::move(item));
    }
    return true;
}

bool CUpdateWnd::StartNextDownload()
{
    // m_bReady is 0 from the start of a transfer until it succeeds, fails to connect or the retry
    // timer fires, which keeps two transfers from running at once.
    if (!m_bReady)
        return false;
    if (m_listDownloads.empty()) {
        m_bWatchdog = 0;
        return false;
    }
    tagDownLoadData& head = *m_listDownloads.front();
    // The same address as last time means a restart. The first start leaves the count at 0, seven
    // restarts bring it to 7, and the next call reaches kMaxStarts, 8, and gives up: eight starts
    // in all. A new address begins again at 0.
    if (SameUrl(m_strCurrentUrl, head.strUrl)) {
        if (++m_nUrlAttempts >= kMaxStarts) {
            KillWndTimer(kTimerWatchdog);
            m_nUrlAttempts = 0;
            m_bWatchdog = 0;
            m_bRetryAllowed = 0;
            AppLogWrite(L"下载升级文件失败！");
            return false;
        }
    } else {
        m_nUrlAttempts = 0;
    }
    m_strCurrentUrl = head.strUrl;
    // SaveReceivedData appends, so what an earlier attempt left has to go, or the new bytes would
    // follow the old ones and the size check would fail.
    if (vl::FileExists(head.strTargetFile) && !vl::IsDirectory(head.strTargetFile))
        vl::DeleteFile(head.strTargetFile);
    m_bWatchdog = 1;
    StartDownload(head.strUrl, head.strTargetFile, head.llStartPos);
    return true;
}

void CUpdateWnd::StartDownload(const std::wstring& url, const std::wstring& target, LONGLONG offset)
{
    DeleteAllDownloads();
    m_bReady = 0;
    m_strTargetFile = target;
    update::FCHttpDownloadParam param;
    param.m_strUrl = url;
    param.m_nStartPos = int(offset);
    param.m_strUserAgent = kUserAgent;
    param.m_strHeaders = std::wstring(L"Referer: http://") + kRefererHost + L"/\r\nAccept: */*\r\n";
    param.m_dwFlags = 0x84000000;
    ++m_nDownloadStarts;
    const int id = AddDownload(param);
    m_pMonitor = std::make_unique<update::CDownloadWndMonitor>(m_hWnd, id, update::WM_DOWNLOAD_PROGRESS);
}

LRESULT CUpdateWnd::OnDownloadProgress(WPARAM wParam, LPARAM)
{
    if (!m_pMonitor)
        return 0;
    update::FCHttpDownload* download = GetDownload(FindIndexById(int(wParam)));
    if (!download) {
        m_pMonitor.reset();
        return 0;
    }
    if (!SaveReceivedData(download)) {
        GiveUpTooLarge();
        DeleteAllDownloads();
        return 0;
    }
    m_llReceived = download->GetTotalReceived();
    return 0;
}

bool CUpdateWnd::SaveReceivedData(update::FCHttpDownload* download)
{
    const std::string bytes = download->TakeReceived();
    if (bytes.empty())
        return true;
    // Downloaded files stay readable and writable by this user only until they are checked,
    // and a link planted in their place is not followed.
    const int fd = ::open(vl::WideToUtf8(m_strTargetFile).c_str(),
        O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
    // The size is tested before writing, on the file as it stands plus the new bytes, so the cap
    // holds even when the response announced no length.
    struct stat info {};
    if (fd >= 0 && ::fstat(fd, &info) == 0 && uint64_t(info.st_size) + bytes.size() > update::kMaxProgramBytes) {
        ::close(fd);
        return false;
    }
    bool ok = fd >= 0;
    if (ok) {
        size_t done = 0;
        while (done < bytes.size()) {
            ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
            if (n <= 0) {
                ok = false;
                break;
            }
            done += size_t(n);
        }
        ::close(fd);
    }
    if (!ok) {
        AppLogWriteF(L"文件：%s 被占用，下载升级文件失败！", m_strTargetFile.c_str());
        m_bWatchdog = 0;
    }
    return true;
}

void CUpdateWnd::OnDownloadConnected(update::FCHttpDownload* download)
{
    const update::FCHttpResponseInfo& response = download->GetResponse();
    const bool tooLarge = uint64_t(std::max(0, response.m_nContentLength)) > update::kMaxProgramBytes;
    if (response.m_nStatusCode == vl::net::kHttpNoStatus || tooLarge) {
        // The address could not be opened: the watchdog starts it again later.
        const int index = FindIndexById(download->GetId());
        if (index >= 0)
            DeleteDownload(index);
        if (tooLarge) {
            GiveUpTooLarge();
            return;
        }
        // Frees the queue for a new start. m_bWatchdog is still set, so ticks without progress
        // lead to the retry timer. On the size path above m_bReady stays 0, and no further start
        // follows.
        m_bReady = 1;
    }
}

void CUpdateWnd::GiveUpTooLarge()
{
    // No updater is this large: the update is given up for this run.
    AppLogWriteF(L"文件：%s 超过大小上限，下载升级文件失败！", m_strTargetFile.c_str());
    m_pMonitor.reset();
    KillWndTimer(kTimerWatchdog);
    m_bWatchdog = 0;
    // With this flag cleared, a retry timer already set fires without starting anything. The
    // transfer itself is left to the callers to delete.
    m_bRetryAllowed = 0;
}

void CUpdateWnd::OnDownloadFinished(update::FCHttpDownload* download)
{
    // Taken now because the call below can delete the download. That call writes the bytes still
    // waiting, so that EvaluateDownload measures the whole file.
    const int id = download->GetId();
    OnDownloadProgress(WPARAM(id), 0);
    // A download given up for its size is gone already.
    if (FindIndexById(id) >= 0)
        EvaluateDownload(download);
}

void CUpdateWnd::EvaluateDownload(update::FCHttpDownload* download)
{
    const update::FCHttpResponseInfo& response = download->GetResponse();
    const int64_t size = vl::GetFileSize(m_strTargetFile);
    const uint32_t low = uint32_t(size < 0 ? 0 : size);
    bool success = false;
    if (response.m_nStatusCode == vl::net::kHttpOk || response.m_nStatusCode == vl::net::kHttpPartialContent) {
        // With an announced length the file must have exactly that size: 5000 announced and 4990
        // saved is a failure. Without one, the engine's own read result decides.
        if (response.m_nContentLength != 0)
            success = size >= 0 && uint32_t(response.m_nContentLength) == low;
        else
            success = download->GetReadResult() != 0;
    }
    if (!success) {
        SetWndTimer(kTimerRetry, 3000);
        return;
    }
    for (auto it = m_listDownloads.begin(); it != m_listDownloads.end(); ++it) {
        if (SameUrl((*it)->strUrl, m_strCurrentUrl)) {
            m_listDownloads.erase(it);
            break;
        }
    }
    m_bReady = 1;
    std::wstring lower = m_strCurrentUrl;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](wchar_t c) { return wchar_t(towlower(c)); });
    if (lower.find(L"update.xml") != std::wstring::npos)
        PostMessage(update::WM_UPGRADE_CHECKED, 0, 0);
    // True means another file, such as the manifest, is on its way. With the queue empty the call
    // also switches the watchdog off.
    if (StartNextDownload())
        return;
    PostMessage(update::WM_UPDATER_LAUNCHED, 0, 0);
    // m_bUpdaterChecked tells two failures apart: false means the file failed, and a new copy is
    // worth fetching; true means the check was passed or no key is built in, and a download would
    // not help.
    if (!StartUpdater(m_strUpdaterPath) && !m_bUpdaterChecked) {
        // A downloaded updater that fails its check counts as a failed download.
        if (++m_nVerifyFailures < kMaxStarts && QueueUpdaterDownload()) {
            // Holds the queue back until the retry timer sets m_bReady again. The first seven
            // failed checks queue a new copy; the eighth gives up.
            m_bReady = 0;
            m_bWatchdog = 1;
            SetWndTimer(kTimerRetry, 3000);
        } else {
            KillWndTimer(kTimerWatchdog);
            m_bWatchdog = 0;
            m_bRetryAllowed = 0;
            AppLogWrite(L"下载升级文件失败！");
        }
    }
}

void CUpdateWnd::OnTimer(UINT_PTR id)
{
    // A wait's time-out posts the awaited message itself, so WaitForMessage ends the same way as
    // on a real one. Id 0x6003 stands for the waiter with key 3; a key already erased is ignored.
    if (id >= kTimerWaitBase) {
        auto it = m_mapWaiters.find(int(id - kTimerWaitBase));
        if (it != m_mapWaiters.end())
            PostMessage(it->second, 0, 0);
        return;
    }
    switch (id) {
    case kTimerWatchdog:
        if (!m_bWatchdog)
            break;
        // A tick with the same address and byte count as the last one counts as a stall. The
        // eleventh in a row passes kMaxStallTicks, 10, so about 55 s without progress lead to a
        // retry 3 s later.
        if (!m_strCurrentUrl.empty() && m_strCurrentUrl == m_strLastUrl && m_llReceived == m_llLastReceived) {
            if (++m_nStallTicks > kMaxStallTicks) {
                m_nStallTicks = 0;
                m_bWatchdog = 0;
                SetWndTimer(kTimerRetry, 3000);
            }
        } else {
            m_nStallTicks = 0;
            m_strLastUrl = m_strCurrentUrl;
            m_llLastReceived = m_llReceived;
        }
        break;
    case kTimerRetry:
        KillWndTimer(kTimerRetry);
        if (!m_bRetryAllowed)
            break;
        m_nStallTicks = 0;
        m_bReady = 1;
        StartNextDownload();
        break;
    case kTimerShowMessage:
        KillWndTimer(kTimerShowMessage);
        // The 20 characters cut off are the prefix "-update.exe msgshow|", which
        // ParseClientCommandLine has already matched; with nothing after it the balloon text is
        // empty.
        ShowUpdateBalloon(m_strCommandLine.size() > 20 ? m_strCommandLine.substr(20) : std::wstring());
        break;
    default:
        break;
    }
}

LRESULT CUpdateWnd::OnUpdaterNotify(WPARAM wParam, LPARAM lParam)
{
    switch (wParam) {
    case update::kNotifyExit:
        if (lParam != 0
            && Shell().prompts->MessageBox(L"升级文件已经下载完成，您确定要退出Velmor进行升级吗?", 0x21) != IDOK)
            break;
        if (onExitRequest)
            onExitRequest();
        else if (CWnd* main = AfxGetMainWnd())
            main->PostMessage(WM_COMMAND, MAKEWPARAM(kExitCommand, kExitCommand), 0);
        break;
    case update::kNotifyShowMessage: {
        // The pipe thread made this string with new and gave it up on posting, so it is freed
        // here, as in the not-needed case.
        std::unique_ptr<std::wstring> text(reinterpret_cast<std::wstring*>(lParam));
        ShowUpdateBalloon(text ? *text : std::wstring());
        break;
    }
    case update::kNotifyNotNeeded:
        delete reinterpret_cast<std::wstring*>(lParam);
        break;
    default:
        break;
    }
    return 0;
}

LRESULT CUpdateWnd::OnMarker(WPARAM, LPARAM)
{
    return 0;
}

UINT CUpdateWnd::WaitForMessage(UINT message, UINT milliseconds)
{
    // Every wait has a key of its own, so nested waits keep their own time-outs.
    const int key = ++m_nNextWaiterKey;
    m_mapWaiters[key] = message;
    // Kept aside because a message dispatched below may destroy this window, and m_hWnd could then
    // not be read.
    const HWND self = m_hWnd;
    if (self)
        SetWndTimer(kTimerWaitBase + key, milliseconds);
    UINT last = 0;
    bool quit = false;
    int quitCode = 0;
    MSG msg {};
    for (;;) {
        if (!::GetMessage(&msg, nullptr, 0, 0)) {
            quit = true;
            quitCode = int(msg.wParam);
            last = WM_QUIT;
            break;
        }
        ::TranslateMessage(&msg);
        ::DispatchMessage(&msg);
        last = msg.message;
        // Tested after the dispatch, so the awaited message's handler has run by the time the
        // caller goes on. WM_NULL and WM_CLOSE end the wait whichever window they were for.
        if ((msg.message == message && msg.hwnd == self) || msg.message == WM_NULL || msg.message == WM_CLOSE)
            break;
    }
    // If the window was destroyed meanwhile, its destructor has already killed the wait timers,
    // and the members must not be touched.
    if (::IsWindow(self)) {
        KillWndTimer(kTimerWaitBase + key);
        m_mapWaiters.erase(key);
    }
    // The outer loop must still see the quit, or the program could not end.
    if (quit)
        ::PostQuitMessage(quitCode);
    return last;
}

bool CUpdateWnd::IsWaitingFor(UINT message) const
{
    for (const auto& [key, waited] : m_mapWaiters)
        if (waited == message)
            return true;
    return false;
}

std::wstring CUpdateWnd::GetLastUpdateTime()
{
    if (!vl::FileExists(m_strLocalUpdateXml))
        CClientConfig::Instance().CreateUpdateXml(m_strLocalUpdateXml);
    return update::ReadLastUpdateTime(m_strLocalUpdateXml);
}

bool CUpdateWnd::IsUpdateFinished()
{
    return update::IsUpdateFinished(m_strUpdateFolder);
}

void CUpdateWnd::WriteShowInfo(int mode)
{
    update::WriteShowInfo(m_strUpdateFolder, mode);
}

bool CUpdateWnd::StartUpdater(const std::wstring& path)
{
    m_bUpdaterChecked = false;
    if (path.empty())
        return false;
    if (update::BuiltInPublicKey().empty()) {
        AppLogWrite(L"升级不可用：程序没有内置的签名公钥，不运行升级程序");
        m_bUpdaterChecked = true;
        return false;
    }
    std::wstring why;
    if (!update::CheckSignedProgram(path, update::eProgramRole::Updater, why)) {
        AppLogWriteF(L"升级程序 %s 未通过校验（%s），已删除", path.c_str(), why.c_str());
        if (vl::FileExists(path) && !vl::IsDirectory(path))
            vl::DeleteFile(path);
        vl::DeleteFile(update::ManifestPath(path));
        return false;
    }
    m_bUpdaterChecked = true;
    if (m_bWin7OrLater == 1 || m_bWin7OrLater == 2)
        update::WriteRunInfo(m_strUpdateFolder, m_strProgramFolder, std::time(nullptr));
    // The result of the start is not waited for. The start checks once more and runs the
    // bytes of that check.
    return update::StartSignedProgram(path, update::eProgramRole::Updater, update::UpdaterArguments(m_strProgramFolder));
}

// ---- the controller -------------------------------------------------------------------------------

CUpdateController::CUpdateController() = default;

CUpdateController::~CUpdateController()
{
    if (g_current == this)
        g_current = nullptr;
    // The pipe thread is cut off from the window before the window is destroyed; what it reads
    // from then on is dropped. Stop then joins the thread.
    m_pipeServer.SetWindow(nullptr);
    m_pUpdateWnd.reset();
    m_pipeServer.Stop();
}

CUpdateController* CUpdateController::Current()
{
    return g_current;
}

void CUpdateController::Init(const std::wstring& programFolder, const std::wstring& commandLine)
{
    if (m_pUpdateWnd && m_pUpdateWnd->GetSafeHwnd())
        return;
    g_current = this;
    m_strProgramFolder = programFolder;
    m_strUpdateFolder = update::ChooseUpdateFolder(programFolder);
    m_pipeServer.Start(m_strPipePath);
    if (m_strUpdateFolder.empty()) {
        AppLogWrite(L"没有可写的升级目录，本次运行不检测升级");
        return;
    }
    m_pUpdateWnd = std::make_unique<CUpdateWnd>(m_strUpdateFolder, update::IsWindows7OrLater());
    if (!m_pUpdateWnd->CreateHiddenWindow())
        return;
    // Given before the window's Init, whose wait of up to 10 s can then already take in updater
    // messages. The router registration comes after it, so no permission answer is handled during
    // that wait.
    m_pipeServer.SetWindow(m_pUpdateWnd->GetSafeHwnd());
    m_pUpdateWnd->CreateNotifyWindow();
    m_pUpdateWnd->Init(programFolder, commandLine);
    CMessageRouter::GetInstance()->Subject().RegisterObserver(m_pUpdateWnd.get());
}

void CUpdateController::StartupCheck()
{
    if (!m_pUpdateWnd || !m_pUpdateWnd->GetSafeHwnd() || !m_pUpdateWnd->m_bCheckEnabled)
        return;
    CVLServiceLayer* layer = CVLServiceLayer::GetInstance();
    bool asked = layer && layer->m_pSession;
    if (asked) {
        try {
            layer->UpgradeCheck(0);
        } catch (...) {
            asked = false;
        }
    }
    // OnRouterMsg ignores upgrade answers in phase 0, so this is set before the wait, and also
    // when the request failed, so that a later answer is still taken.
    m_pUpdateWnd->m_nCheckPhase = 1;
    // No answer can come to a request that was not sent, nor over a link that has reported
    // itself offline: the start does not wait for one then.
    if (!asked) {
        AppLogWrite(L"程序启动前检测升级许可: 请求没有发出");
        return;
    }
    if (layer->IsLinkOffline()) {
        AppLogWrite(L"程序启动前检测升级许可: 连接已断开，不等待回答");
        return;
    }
    m_pUpdateWnd->WaitForMessage(update::WM_UPGRADE_CHECKED, 5000);
}

std::wstring CUpdateController::GetLastUpdateTime()
{
    return m_pUpdateWnd && m_pUpdateWnd->GetSafeHwnd() ? m_pUpdateWnd->GetLastUpdateTime() : std::wstring();
}

void CUpdateController::WaitUpgradeCheck(UINT milliseconds)
{
    if (!m_pUpdateWnd || !m_pUpdateWnd->GetSafeHwnd())
        return;
    // Sends no request of its own: it puts the phase back to 1 and waits for the marker that
    // OnRouterMsg posts.
    m_pUpdateWnd->m_nCheckPhase = 1;
    m_pUpdateWnd->WaitForMessage(update::WM_UPGRADE_CHECKED, milliseconds);
}

} // namespace shell
