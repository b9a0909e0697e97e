// The call-history windows: the records with one contact, one number or one multi-party call,
// each window on a UI thread of its own, one window per target. The manager opens them (an
// open window for the same target only comes forward) and closes them all at exit.
#pragma once

#include "CallLogRows.h"

#include "MessageRouter.h"
#include "TXRecordList.h"

#include "mfc/afx.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace shell {

class CCallHistoryDlg : public CDialog, public CRouterObserver {
public:
    static constexpr UINT kListId = 1386;
    static constexpr int kWidth = 380, kHeight = 310;
    static constexpr int kMinWidth = 375, kMinHeight = 305;

    // Takes the request copy.
    explicit CCallHistoryDlg(std::unique_ptr<tagCallHistoryRequest> request, CWnd* parent = nullptr);
    ~CCallHistoryDlg() override;

    const tagCallHistoryRequest& Request() const { return *m_pRequest; }
    // Null once the read found no records (the empty text shows instead).
    CTXRecordList* List() { return m_list.GetSafeHwnd() ? &m_list : nullptr; }
    static constexpr const wchar_t* kEmptyText = L"暂无通话记录";

    // The database condition a request reads with (texts point into `user` and the request).
    static tagGetCommRec_Condition MakeCondition(const tagCallHistoryRequest& request, std::wstring& user,
        std::wstring& number);
    // The window's title; empty keeps the dialog's caption.
    static std::wstring MakeTitle(const tagCallHistoryRequest& request, LONG participants);
    // Whether a window showing `shown` is the one for `wanted`.
    static bool SameTarget(const tagCallHistoryRequest& shown, const tagCallHistoryRequest& wanted);

    void OnRouterMsg(tagRouterMessage* msg) override;

protected:
    BOOL OnInitDialog() override;
    void OnSize(UINT type, int cx, int cy);
    void OnPaint();
    BOOL OnEraseBkgnd(CDC*) { return TRUE; }
    void OnGetMinMaxInfo(MINMAXINFO* info);
    LRESULT OnListNotify(WPARAM wParam, LPARAM lParam);
    void OnOK() override {}
    DECLARE_MESSAGE_MAP()

private:
    void Load();

    std::unique_ptr<tagCallHistoryRequest> m_pRequest;
    CEmptyDialogTemplate m_template;
    CTXRecordList m_list;
    CFont m_font;
};

class CCallHistoryThread : public CWinThread {
    DECLARE_DYNCREATE(CCallHistoryThread)
public:
    CCallHistoryThread() = default;
    BOOL InitInstance() override;
    int ExitInstance() override;

    std::unique_ptr<tagCallHistoryRequest> m_pRequest;
};

class CCallHistoryManager {
public:
    static CCallHistoryManager& Instance();

    // 1, or 0 when the request cannot be copied or the thread cannot start.
    int OpenCallHistory(const tagCallHistoryRequest* request);
    // Closes every window and waits, without blocking the GUI thread, until they are gone.
    void CloseAll();
    // The windows listed now.
    size_t Count();
    // The open window for a target, or null.
    CCallHistoryDlg* FindWindowFor(const tagCallHistoryRequest& request);

private:
    friend class CCallHistoryThread;
    void Remove(DWORD threadId);
    CCallHistoryDlg* FindLocked(const tagCallHistoryRequest& request);

    std::mutex m_lock;
    std::map<DWORD, CCallHistoryThread*> m_threads;
};

} // namespace shell
