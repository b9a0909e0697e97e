// The client's side of an upgrade: the two upgrade checks and their phases, the download of
// the outside updater with its retries and stall watchdog, its start, and the waits with
// which the main window and the login panel block on the check. The main window owns one
// CUpdateController; its hidden CUpdateWnd runs everything on the main thread.
#pragma once

#include "mfc/afx.h"

#include "MessageRouter.h"
#include "ShellHooks.h"
#include "DownloadEngine.h"
#include "UpdateHandoff.h"

#include <functional>
#include <list>
#include <map>
#include <memory>
#include <string>

namespace shell {

struct tagDownLoadData {
    LONGLONG llStartPos = 0;
    std::wstring strId;
    std::wstring strSpare;
    std::wstring strUrl;
    std::wstring strTargetFile;
};

class CUpdateWnd : public CWnd, public update::FCHttpDownloadManager, public CRouterObserver {
public:
    enum {
        kTimerWatchdog = 2000,
        kTimerRetry = 2001,
        kTimerShowMessage = 2002,
        // Waits of WaitForMessage: this base + the waiter's key.
        kTimerWaitBase = 0x6000,
    };
    static constexpr int kMaxStarts = 8;
    static constexpr int kMaxStallTicks = 10;

    CUpdateWnd(const std::wstring& updateFolder, int win7OrLater);
    ~CUpdateWnd() override;

    bool CreateHiddenWindow();
    // The clock of the window's timers (null: the window's own); returns the previous one.
    static ITimerHost* SetTimerHost(ITimerHost* timers);
    // `commandLine`: the program's arguments joined by single spaces.
    void Init(const std::wstring& programFolder, const std::wstring& commandLine);

    void OnRouterMsg(tagRouterMessage* msg) override;
    void StartUpdate(int mode);
    bool StartNextDownload();
    void StartDownload(const std::wstring& url, const std::wstring& target, LONGLONG offset);
    void EvaluateDownload(update::FCHttpDownload* download);
    // Runs the thread's messages until `message` reaches this window (or WM_NULL or
    // WM_CLOSE any window), WM_QUIT arrives or `milliseconds` pass; returns the last message.
    // A WM_QUIT met here is posted again for the outer loop.
    UINT WaitForMessage(UINT message, UINT milliseconds);
    // A WaitForMessage for `message` is running.
    bool IsWaitingFor(UINT message) const;

    std::wstring GetLastUpdateTime();
    bool IsUpdateFinished();
    void WriteShowInfo(int mode);
    // Checks the updater (signature, kind, owner) and starts it with "-PATH" and the
    // program folder; a file that fails is deleted.
    bool StartUpdater(const std::wstring& path);
    // The updater is missing or fails its check: queue its download.
    bool QueueUpdaterDownload();

    void OnDownloadConnected(update::FCHttpDownload* download) override;
    void OnDownloadFinished(update::FCHttpDownload* download) override;

    std::wstring m_strUpdateFolder;
    int m_bWin7OrLater;
    std::wstring m_strLocalUpdateXml;
    std::wstring m_strUpdaterPath;
    std::wstring m_strProgramFolder;
    std::wstring m_strCommandLine;
    int m_bCheckEnabled = 1;
    int m_bUpdateStarted = 0;
    int m_nUpgradeNeed = 2;
    int m_bReady = 1;
    std::wstring m_strCurrentUrl;
    int m_nUrlAttempts = 0;
    LONGLONG m_llReceived = 0;
    std::wstring m_strLastUrl;
    LONGLONG m_llLastReceived = 0;
    std::wstring m_strTargetFile;
    int m_nStallTicks = 0;
    int m_bWatchdog = 0;
    int m_bRetryAllowed = 1;
    std::unique_ptr<update::CDownloadWndMonitor> m_pMonitor;
    std::map<int, UINT> m_mapWaiters; // key -> message it posts when its time is up
    std::list<std::unique_ptr<tagDownLoadData>> m_listDownloads;
    int m_nCheckPhase = 0;
    // Starts of downloads so far (for the log and tests).
    int m_nDownloadStarts = 0;
    // The updater's exit request; empty: the main window's exit command.
    std::function<void()> onExitRequest;

protected:
    void OnTimer(UINT_PTR id);
    LRESULT OnUpdaterNotify(WPARAM wParam, LPARAM lParam);
    LRESULT OnDownloadProgress(WPARAM wParam, LPARAM lParam);
    LRESULT OnMarker(WPARAM, LPARAM);
    DECLARE_MESSAGE_MAP()

private:
    // False when the file would grow past the size cap.
    bool SaveReceivedData(update::FCHttpDownload* download);
    // Ends the update for this run over a download larger than any program.
    void GiveUpTooLarge();
    void SetWndTimer(UINT_PTR id, UINT ms);
    void KillWndTimer(UINT_PTR id);
    int m_nNextWaiterKey = 0;
    // The last StartUpdater got as far as the check (a failure there was not the file's).
    bool m_bUpdaterChecked = false;
    int m_nVerifyFailures = 0;
};

class CUpdateController {
public:
    CUpdateController();
    ~CUpdateController();
    CUpdateController(const CUpdateController&) = delete;
    CUpdateController& operator=(const CUpdateController&) = delete;

    // The main window's controller while it lives; null before and after.
    static CUpdateController* Current();

    // `commandLine`: the program's arguments joined by single spaces.
    void Init(const std::wstring& programFolder, const std::wstring& commandLine);
    // The start-up check: asks the service and waits up to 5 s for the answer.
    void StartupCheck();
    std::wstring GetLastUpdateTime();
    void WaitUpgradeCheck(UINT milliseconds);
    // An update window whose checks are on.
    bool ChecksEnabled() const { return m_pUpdateWnd && m_pUpdateWnd->m_bCheckEnabled; }

    CUpdateWnd* UpdateWnd() const { return m_pUpdateWnd.get(); }
    update::CUpdatePipeServer& PipeServer() { return m_pipeServer; }
    // For tests: the channel's socket path in place of the runtime folder's.
    void SetPipePath(const std::string& path) { m_strPipePath = path; }

    std::wstring m_strUpdateFolder;
    std::wstring m_strProgramFolder;

private:
    update::CUpdatePipeServer m_pipeServer;
    std::string m_strPipePath;
    std::unique_ptr<CUpdateWnd> m_pUpdateWnd;
};

} // namespace shell
