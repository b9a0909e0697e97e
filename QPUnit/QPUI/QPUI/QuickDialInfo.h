// The quick-dial customer window: what the web service knows of a call's other party when the
// number belongs to a quick-dial task, the call result the user marks, and the customer's
// earlier follow-ups.
//
// The web requests run on short worker threads of their own. Their answers reach a window as a
// record handed to it on the GUI thread; a record for a window that is gone by then is freed by
// the one who hands it over, so nothing leaks and no dead window is written to. The windows
// and their list live on the GUI thread (each on its logical UI thread).
#pragma once

#include "QPUIRecords.h"
#include "QPUIResource.h"

#include "ButtonSEx.h"
#include "CheckBoxEx.h"
#include "EditEx.h"
#include "ListCtrlEx.h"
#include "Plain.h"
#include "StaticExEx.h"

#include "VLContactAppCom_i.h"
#include "VLContactApp_i.h"
#include "VLServiceM_i.h"
#include "WebLink_i.h"

#include "com/atl.h"
#include "kxhelp/PhoneHelper.h"
#include "mfc/afx.h"
#include "mfc/gui_calls.h"

#include <cstdint>
#include <condition_variable>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace qpui {

class CQPUIFactory;

// The customer window's dialog, controls and pictures (drawn by res/make_qpui_res.py).
#define IDD_QUICKDIAL_INFO 283
#define IDB_QD_ADD 288
#define IDB_QD_SAVE 289
#define IDC_QD_SAVE 358
#define IDC_QD_NAME 359
#define IDC_QD_REMARK 360
#define IDC_QD_RADIO_NOANSWER 361
#define IDC_QD_RADIO_INVALID 362
#define IDC_QD_RADIO_INTENTION 363
#define IDC_QD_RADIO_NOINTENTION 364
#define IDC_QD_RADIO_LATER 365
#define IDC_QD_RADIO_OFF 366
#define IDC_QD_RADIO_BUSY 367
#define IDC_QD_DESCRIPTION 368
#define IDC_QD_HISTORY 369
#define IDC_QD_TITLE 370
#define IDC_QD_NOCONNECT 371
#define IDC_QD_CONNECT 372
#define IDC_QD_DESCRIPTION_TEXT 373
#define IDC_QD_HISTORY_TEXT 374
#define IDC_QD_ADD_CONTACT 375

// To a call window: lParam a tagQDPhoneIdInfo* (new), owned by the receiver.
constexpr UINT WM_QD_PHONEID_RESULT = 0x4CC;
// To the customer window: lParam a QDFollowList* (new), owned by the receiver.
constexpr UINT WM_QD_FOLLOWLIST_RESULT = 0x46F;
// To the customer window: lParam the record id the service gave the saved call result.
constexpr UINT WM_QD_CALLRESULT_RETURN = 0x470;

// One earlier call of the number, as the service keeps it.
struct tagQDFollowInfo {
    LONG nCallType = 0; // 0 outgoing, 1 incoming
    ULONG uDuration = 0;
    ULONG uConnectStatus = 0;
    ULONG uDialedStatus = 0;
    std::wstring strDialedTime;
    std::wstring strUserName;
    std::wstring strDescription;
};
using QDFollowList = std::list<tagQDFollowInfo>;

// What a save of the call result carries to its worker.
struct tagQDCallResultWork {
    HWND hWnd = nullptr;
    LONG nId = 0; // the record id of an earlier save, 0 for a new record
    LONG nCallType = 0;
    ULONG uPhoneId = 0;
    ULONG uDuration = 0;
    ULONG uConnectStatus = 0;
    ULONG uCallResult = 0;
    std::wstring strDialedTime;
    std::wstring strDescription;
};

// Hands `record` to `hwnd` as `message` on the GUI thread. When the window is gone by then (or
// there is no GUI thread) the record is freed here.
template <class T>
void DeliverToWindow(HWND hwnd, UINT message, std::unique_ptr<T> record);

// The process-wide quick-dial values and the three web requests.
class CQuickDialInfoData {
public:
    static CQuickDialInfoData& Instance();

    // Once per process: the web client. The server address is the one set process-wide
    // elsewhere.
    void InitData();
    void SetFactoryPtr(CQPUIFactory* factory);
    LONGLONG GetUserId() const;
    LONGLONG GetOrgId() const;
    void SetQdOpenState(BOOL open);
    BOOL GetQdOpenState() const;
    // The current user and organisation, asked of the account service.
    void GetCurUserInfo();

    // Each starts a worker; the answer arrives as a window message (see above).
    void GetPhoneIdFromNum(const std::wstring& number);
    void GetFollowList(HWND wnd, ULONG phoneId);
    void CallResultHandler(const tagQDCallResultWork& work);

    // Latest dialed time first; equal times keep their order.
    static void SortFollowList(QDFollowList& list);

    // Tests and shutdown: a web client of one's own, the ids, and a wait until no worker runs.
    void SetWebLink(IVLWebLink* link);
    void SetUserInfo(LONGLONG userId, LONGLONG orgId);
    bool WaitForWorkers(int milliseconds);
    std::weak_ptr<CQPUIFactory> Factory() const;

private:
    CQuickDialInfoData() = default;
    void Start(const wchar_t* name, std::function<void()> work);
    CComPtr<IVLWebLink> WebLink() const;
    void ThreadGetPhoneId(const std::wstring& number);
    void ThreadGetFollowList(HWND wnd, ULONG phoneId);
    void ThreadCallResultHandler(const tagQDCallResultWork& work);

    mutable std::mutex m_lock; // the values below
    bool m_bInitialised = false;
    CComPtr<IVLWebLink> m_pWebLink;
    std::weak_ptr<CQPUIFactory> m_factory;
    LONGLONG m_llUserId = 0;
    LONGLONG m_llOrgId = 0;
    BOOL m_bQdOpen = FALSE;
    // One request at a time through the one web client.
    std::mutex m_webLock;
    std::mutex m_workerLock;
    std::condition_variable m_workersDone;
    int m_nWorkers = 0;
};

// The personal contacts as the customer window needs them; the window's own reaches the
// contact service, tests give their own.
class CQDContactBook {
public:
    virtual ~CQDContactBook() = default;
    // Whether any of the numbers belongs to a contact already.
    virtual bool IsContact(const std::list<tagPhoneInfoNode>& phones) = 0;
    // Adds the contact to the personal group "我的好友": the department's answer, or -1 with the
    // log line's number when it could not be asked.
    virtual LONG AddToFriends(_structVLLM_CONTACTINFO& contact, int& failLine) = 0;
};

class CDialogQuickDialInfo : public CDialog {
public:
    // The call's type as the customer's records keep it.
    enum CallTypeCode : LONG { eQDCallOther = -1, eQDCallOut = 0, eQDCallIn = 1 };
    // opener: eSCallDlgOut or eSCallDlgIn, the window that opened it.
    CDialogQuickDialInfo(BYTE opener, const tagQDPhoneIdInfo& info, CWnd* parent = nullptr,
        std::unique_ptr<CQDContactBook> contacts = nullptr);
    ~CDialogQuickDialInfo() override;

    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG* msg) override;

    void SetCallStartTime(int64_t time);
    void SetCallDuration(ULONG seconds) { m_uDuration = seconds; }
    // (connect status, call result) from the marked radio button.
    std::pair<ULONG, ULONG> GetResultStatus() const;
    void SaveRecord();
    // Ends the window's loop; its thread then ends.
    void CloseNow();

    // Read-outs for the factory and tests.
    const tagQDPhoneIdInfo& Info() const { return m_info; }
    LONG CallType() const { return m_nCallType; }
    LONG SavedRecordId() const { return m_nRecordId; }
    const QDFollowList& FollowList() const { return m_follow; }
    CListCtrlEx& HistoryList() { return m_listHistory; }
    plexon::CButtonSEx& AddButton() { return m_btnAdd; }
    plexon::CButtonSEx& SaveButton() { return m_btnSave; }
    CRadioBtnEx* Radio(UINT id);
    CEditEx& DescriptionEdit() { return m_editDescription; }

    // The texts of the history list.
    static const wchar_t* CallTypeText(LONG callType);
    static const wchar_t* DialedStatusText(ULONG status);

protected:
    void DoDataExchange(CDataExchange* dx) override;
    void OnCancel() override;
    void OnOK() override {}
    void OnPaint();
    void OnClose();
    void OnBtnClickedSaveRecord();
    void OnBtnClickedAddPersonalContact();
    void OnRadio(UINT id);
    LRESULT OnCallResultHandlerResult(WPARAM wParam, LPARAM lParam);
    LRESULT OnGetFollowList(WPARAM wParam, LPARAM lParam);
    DECLARE_MESSAGE_MAP()

    void InitUserData();
    void InitFollowData();
    // The customer's number as a phone list (one office phone).
    std::list<tagPhoneInfoNode> PhoneList() const;

    LONG m_nCallType;
    tagQDPhoneIdInfo m_info;
    QDFollowList m_follow;
    LONG m_nRecordId = 0;
    ULONG m_uDuration = 0;
    int64_t m_tStart = 0;
    bool m_bStartSet = false;
    std::unique_ptr<CQDContactBook> m_contacts;
    CFont m_font, m_listFont;
    CStaticExEx m_stTitle, m_stName, m_stRemark, m_stNoConnect, m_stConnect, m_stDescription, m_stHistory;
    plexon::Plain<CRadioBtnEx> m_rdOff, m_rdBusy, m_rdNoAnswer, m_rdInvalid, m_rdIntention, m_rdNoIntention,
        m_rdLater;
    plexon::Plain<CEditEx> m_editDescription;
    plexon::Plain<CListCtrlEx> m_listHistory;
    plexon::CButtonSEx m_btnAdd, m_btnSave;
};

// A customer window's logical UI thread: runs the window until it is closed.
class CThreadQuickDialInfo : public CWinThread {
public:
    CThreadQuickDialInfo(BYTE opener, const tagQDPhoneIdInfo& info);
    BOOL InitInstance() override;
    int ExitInstance() override;

    BYTE m_bOpener;
    tagQDPhoneIdInfo m_info;
    CDialogQuickDialInfo* m_pDialog = nullptr; // while it runs
    bool m_bEnded = false;
};

// The customer windows of the call windows, one per phone id. GUI thread only.
class CQuickDialWindows {
public:
    static CQuickDialWindows& Instance();

    bool IsDialogQuickDialInfoExist(ULONG phoneId) const;
    CThreadQuickDialInfo* GetQuickDialNode(ULONG phoneId) const;
    CDialogQuickDialInfo* GetDialog(ULONG phoneId) const;
    // 1 when a window of that phone id is open already (nothing opens), else 0.
    int CreateDlgQuickDialInfo(const tagQDPhoneIdInfo& info, BYTE opener);
    void SetDlgQuickDialInfoShow(ULONG phoneId, bool show);
    void SetAllQuickDialInfoShow(bool show);
    // Places the window (500 x 400) beside the call window at `callWindow`, on the screen.
    void MoveDlgQuickDialInfo(ULONG phoneId, const RECT& callWindow);
    void ActivateQdInfoDialog(ULONG phoneId, bool topmost);
    void SetCallStartTime(ULONG phoneId, int64_t time);
    void SetCallDuration(ULONG phoneId, ULONG seconds);
    // The window is gone when this returns; its node leaves the list in any case.
    void CloseDialogQuickDialInfo(ULONG phoneId);
    void CloseAll();
    size_t Count() const { return m_nodes.size(); }

    // From any thread: the phone id's answer to the talking window, else the call window of its
    // number; freed when there is neither.
    static void NotifyDialogPhoneIdInfo(std::unique_ptr<tagQDPhoneIdInfo> info);

    // Where a window of this size goes beside a call window on a screen of this size.
    static POINT PlaceBeside(const RECT& callWindow, SIZE window, SIZE screen);

    // Called by a node's thread as it ends.
    void ThreadEnded(CThreadQuickDialInfo* node);

private:
    void Remove(CThreadQuickDialInfo* node);
    std::list<CThreadQuickDialInfo*> m_nodes;
};

template <class T>
void DeliverToWindow(HWND hwnd, UINT message, std::unique_ptr<T> record)
{
    auto parcel = std::make_shared<std::unique_ptr<T>>(std::move(record));
    vl::mfc::PostToGuiThread([hwnd, message, parcel] {
        if (hwnd && ::IsWindow(hwnd) && *parcel)
            ::SendMessage(hwnd, message, 0, reinterpret_cast<LPARAM>(parcel->release()));
    });
}

} // namespace qpui
