// The companion utilities: the main window's utility button runs the installed utility, or
// its downloaded installer, or offers an installer dialog that downloads the installer and
// runs it. Each dialog runs on a UI thread of its own, one per product.
#pragma once

#include "mfc/afx.h"

#include "ClientConfig.h"
#include "Singleton.h"
#include "ShellServices.h"
#include "DownloadTasks.h"

#include "ButtonBase.h"
#include "EditEx.h"
#include "ModeButton.h"
#include "ProgressCtrlEx.h"
#include "StaticEx.h"

#include <memory>
#include <mutex>
#include <vector>

namespace shell {

constexpr UINT IDD_UTILITY_INSTALL = 371;
constexpr UINT IDC_UTILITY_WELCOME = 1379;
constexpr UINT IDC_UTILITY_DESCRIPTION = 1389;
constexpr UINT IDC_UTILITY_DOWNLOADING = 1382;
constexpr UINT IDC_UTILITY_PROGRESS = 1375;
constexpr UINT IDC_UTILITY_DETAILS = 1368;
constexpr UINT IDC_UTILITY_INSTALL = 1370;
// The dialog's pictures: the progress bar's fill and background strips (three pieces each),
// the details button's four faces and its arrows (shown / hidden description).
constexpr UINT IDB_UTILITY_PROGRESS_FILL = 377;
constexpr UINT IDB_UTILITY_PROGRESS_BACK = 378;
constexpr UINT IDB_UTILITY_DETAILS = 379;
constexpr UINT IDI_UTILITY_DETAILS_LESS = 380;
constexpr UINT IDI_UTILITY_DETAILS_MORE = 381;

class CUtilityInstallDlg : public CDialog {
public:
    explicit CUtilityInstallDlg(const tagUtilityDetail& utility, CWnd* parent = nullptr);
    ~CUtilityInstallDlg() override;

    int m_nMode = 0;
    int m_bDetailsHidden = 1;

    // Read-outs for tests.
    CDLoadProgressCtrl& Progress() { return m_progress; }
    CManualModeButton& DetailsButton() { return m_btnDetails; }
    // The height of the bottom band: the frame skin's bottom image, 30 without one.
    static int BottomBandHeight();

protected:
    BOOL OnInitDialog() override;
    void OnCancel() override;
    void OnSize(UINT type, int cx, int cy);
    void OnPaint();
    BOOL OnEraseBkgnd(CDC* dc);
    void OnDetails();
    void OnInstall();
    LRESULT OnDownloadNotify(WPARAM, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

private:
    void FitSize();
    bool StartDownload(const std::wstring& url, const std::wstring& file);
    void Finish(tagHttpDownloadTask* task);

    tagUtilityDetail m_utility;
    std::wstring m_strInstaller;
    CStaticEx m_stcWelcome;
    CEditEx m_edtDescription;
    CStaticEx m_stcDownloading;
    CDLoadProgressCtrl m_progress;
    CManualModeButton m_btnDetails;
    CButtonEx m_btnInstall;
    CButtonEx m_btnCancel;
    // The installer arrives first, then its signature.
    bool m_bFetchingManifest = false;
};

class CUtilityInstallUIThread : public CWinThread {
public:
    explicit CUtilityInstallUIThread(const tagUtilityDetail& utility) : m_utility(utility) {}
    BOOL InitInstance() override;
    const tagUtilityDetail& Utility() const { return m_utility; }

private:
    tagUtilityDetail m_utility;
};

class CUtilityInstallController : public CSingleton<CUtilityInstallController> {
public:
    // Runs the installed utility or a downloaded installer; false when neither is there.
    bool Launch(const tagUtilityDetail& utility);
    // Opens the installer dialog of the product, or brings the open one forward.
    void OpenInstaller(const tagUtilityDetail& utility);
    void RemoveThread(LONGLONG productId);
    // Asks every installer dialog to close and runs the messages until their threads have
    // ended or `milliseconds` passed; true when all ended.
    bool CloseAll(DWORD milliseconds = 5000);
    size_t ThreadCount();
    // The installer dialog of the product, or null.
    CWnd* InstallerWindow(LONGLONG productId);
    static std::wstring GetInstallerPath(const tagUtilityDetail& utility);

private:
    friend class CSingleton<CUtilityInstallController>;
    CUtilityInstallController() = default;
    std::mutex m_lock;
    std::vector<CUtilityInstallUIThread*> m_threads;
};

namespace update {
// The shell's update parts: the utility installer, the background downloads, the installer lock.
std::shared_ptr<shell::IUpdateParts> MakeUpdateParts();
}

} // namespace shell
