// The import wizard: dialog 1700 with its four pages, three buttons and a worker thread. Every
// press of "下一步" runs one step of the import on the worker; the worker reaches the pages and
// buttons only through work it hands to the wizard's UI thread. The import engine it derives
// from sends the contacts; the contact service's answers arrive on the UI thread.
#pragma once

#include "ButtonBase.h"
#include "ContactIO_i.h"
#include "EduceLMPages.h"
#include "ImportEngine.h"

#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace contactio {

// The worker's thread message: run the step of the current page.
constexpr UINT WM_EDUCE_RUN_STEP = 1227;

class CEduceLMDlg : public CDialog, public CImportEngine {
public:
    CEduceLMDlg(const std::wstring& strTemplateURL, IUnknown* pServer, CWnd* pParent = nullptr);
    ~CEduceLMDlg() override;

    // ---- Seams (tests) ----
    // The worker's pauses (100 ms after every message, 100 ms per number page 3 splits off).
    void SetSleeper(educe::Sleeper sleeper) { m_sleep = std::move(sleeper); }

    // ---- The pure steps ----
    static int IsStandardHeader(Node* pHead) { return educe::IsStandardHeader(pHead); }
    // Rewrites every row through the mapping read from page 2 when "下一步" was pressed.
    int ApplyColumnMapping(Node* pHead);
    // The summary, at most once per wizard; frees the rows afterwards.
    void ShowImportResult();
    // The summary's text: the engine's counts and the lines the reader skipped.
    std::wstring ImportResultText();

    void LayoutPages();
    void StopWorker();
    BOOL DestroyWindow() override;
    BOOL PreTranslateMessage(MSG* pMsg) override;
    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override {}

    // ---- State the tests read ----
    int CurPage() const { return m_nCurPage.load(); }
    bool Finished() const { return m_bFinished.load() != 0; }
    DWORD WorkerId() const { return m_dwWorkerID; }
    // True while the worker runs a step or work for the UI thread waits.
    bool Busy();

    CEduceLMPage1 m_page1;
    CEduceLMPage2 m_page2;
    CEduceLMPage3 m_page3;
    CEduceLMPage4 m_page4;
    CButtonEx m_btnNext, m_btnCancel, m_btnBack;
    CProfile m_profile;
    CComPtr<IImExportMan> m_pImExportMan;

    std::wstring m_strFilePath;
    int m_bOutlook = 0, m_bFoxmail = 0, m_bOutlookExpress = 0, m_bVCard = 0;
    std::atomic<int> m_bFinished {0};

    // The contact service's answers, handed to the engine on the UI thread.
    void ContactOperatResponse(VARIANT* pContact, ULONG nOperatType, VARIANT_BOOL bSuccess,
                               ULONG ulCookies) override;
    void DepartmentOperatResponse(VARIANT* pDepartment, ULONG nOperatType, VARIANT_BOOL bSuccess,
                                  ULONG ulCookies) override;

protected:
    // The engine's window side.
    void OnUploadRequestSent() override;
    void OnContactAnswered() override;
    void OnRowsToCorrect() override;
    void OnUploadFinished() override;

    // ---- Steps (on the worker) ----
    static DWORD WINAPI WorkerProc(LPVOID param);
    void RunStep();
    void ResetImportContext();
    int ReadSourceChoice();
    int CheckImportFile();
    void StepFromFile();
    void StepFromMailPrograms();
    void AfterUploadAttempt(int nSent);
    void FillCorrections();
    void Pause(DWORD ms);

    // ---- UI work handed over by the worker or an event's thread ----
    void RunOnUi(std::function<void()> work);
    bool OnUiThread() const;
    void ShowTip(const std::wstring& text);
    void EnableNext(BOOL on);
    void EnableCancel(BOOL on);
    void ShowBack(BOOL on);

    void OnDestroy();
    void OnPaint();
    BOOL OnEraseBkgnd(CDC*) { return TRUE; }
    void OnSize(UINT type, int cx, int cy);
    HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT type);
    void OnNext();
    void OnBack();
    void OnCancelButton();
    void OnClose();
    void OnTimer(UINT_PTR id);
    LRESULT OnEnableNext(WPARAM wParam, LPARAM);
    LRESULT OnUiWork(WPARAM, LPARAM);
    DECLARE_MESSAGE_MAP()

    CContactServiceLink m_link;
    std::atomic<int> m_nCurPage {0};
    HANDLE m_hWorker = nullptr;
    DWORD m_dwWorkerID = 0;
    std::atomic<int> m_bStepRunning {0};
    COLORREF m_crStaticBk = RGB(255, 255, 255);
    CBrush m_brStaticBk;
    educe::Sleeper m_sleep;
    std::thread::id m_uiThread;

    // What "下一步" read from the pages for the step it starts.
    std::mutex m_choiceLock;
    SourceChoice m_choice;
    std::vector<educe::ColumnMapping> m_mapping;
    int m_nSkipFirstChoice = 1;
    // Kept for the reader while it reads.
    std::string m_strSourcePath;
    // Why ticked mail-program sources gave nothing, in plain words, in reading order: shown
    // with "导入数据为空！" or under the summary.
    std::vector<std::wstring> m_sourceNotices;

    std::mutex m_uiLock;
    std::deque<std::function<void()>> m_uiWork;
};

} // namespace contactio
