// The main program's one connection to the service manager: its five services with their
// event sinks, the authentication layer's utility interface, the database object, the login
// state and the stored credentials. It owns a hidden window (its timers) and, as router
// observer kind 1, a notification window through which it hears router messages.
#pragma once

#include "mfc/afx.h"

#include "com/atl.h"
#include "DataBase_i.h"
#include "AccountConfigInfo.h"
#include "MessageRouter.h"
#include "ServicePayloads.h"
#include "VLAuthUtilityLayer_i.h"
#include "VLServiceM_i.h"

#include <atomic>
#include <mutex>
#include <string>

namespace shell {

class CVLServiceLayer;

// The five event sinks: each turns the events of one service into router messages.
class CVLServiceMEventSink
    : public IDispEventImpl<1, CVLServiceMEventSink, &DIID__IVLServiceSessionEvents, &LIBID_VLServiceMLib, 1, 0> {
public:
    HRESULT OnServiceNofityEvent(LONG type, LONG code, VARIANT* v, emVLSV_MODEL_TYPE src) { return S_OK; }
    HRESULT OnServiceStateEvent(LONG type, LONG code, VARIANT* v, emVLSV_MODEL_TYPE src);
    BEGIN_SINK_MAP(CVLServiceMEventSink)
        SINK_ENTRY_EX(1, DIID__IVLServiceSessionEvents, 1, &CVLServiceMEventSink::OnServiceNofityEvent)
        SINK_ENTRY_EX(1, DIID__IVLServiceSessionEvents, 2, &CVLServiceMEventSink::OnServiceStateEvent)
    END_SINK_MAP()
};

class CVLAccountServiceMEventSink : public IDispEventImpl<2, CVLAccountServiceMEventSink,
                                        &DIID__IVLAccountServiceEvents, &LIBID_VLServiceMLib, 1, 0> {
public:
    HRESULT OnAccountOperatResponse(ULONG type, VARIANT_BOOL success, VARIANT* v, UINT cookies);
    HRESULT OnAccountNotifyEvent(LONG type, LONG code, VARIANT* v);
    BEGIN_SINK_MAP(CVLAccountServiceMEventSink)
        SINK_ENTRY_EX(2, DIID__IVLAccountServiceEvents, 1, &CVLAccountServiceMEventSink::OnAccountOperatResponse)
        SINK_ENTRY_EX(2, DIID__IVLAccountServiceEvents, 2, &CVLAccountServiceMEventSink::OnAccountNotifyEvent)
    END_SINK_MAP()
};

class CVLContactServiceEventSink : public IDispEventImpl<3, CVLContactServiceEventSink,
                                       &DIID__IVLContactServiceEvents, &LIBID_VLServiceMLib, 1, 0> {
public:
    HRESULT OnContactOperatResponse(VARIANT* v, ULONG type, VARIANT_BOOL result, UINT cookies);
    HRESULT OnDepartMentOperatResponse(VARIANT* v, ULONG type, VARIANT_BOOL result, UINT cookies);
    BEGIN_SINK_MAP(CVLContactServiceEventSink)
        SINK_ENTRY_EX(3, DIID__IVLContactServiceEvents, 1, &CVLContactServiceEventSink::OnContactOperatResponse)
        SINK_ENTRY_EX(3, DIID__IVLContactServiceEvents, 2, &CVLContactServiceEventSink::OnDepartMentOperatResponse)
    END_SINK_MAP()
};

class CVLSerMessageSink
    : public IDispEventImpl<4, CVLSerMessageSink, &DIID__IVLMsgServiceEvents, &LIBID_VLServiceMLib, 1, 0> {
public:
    HRESULT OnQueryShortMessageMoney(SHORT code, VARIANT* money, ULONG cookies);
    HRESULT OnShortMessageReport(BSTR id, BYTE status, BSTR report, BSTR to);
    HRESULT OnShortMessageStatus(BSTR id, ULONG code, BSTR time, BSTR illegal, ULONG cookie);
    HRESULT OnMessage(LONG type, VARIANT* msg);
    HRESULT OnInternalMessage(LONG type, VARIANT* msg, ULONG cookies);
    HRESULT OnGroupShortMessageStatus(BSTR id, ULONG code, BSTR time, BSTR illegal, ULONG cookie);
    HRESULT OnShortMessageTmpReport(BSTR id, BYTE status, BSTR to);
    HRESULT OnOperSynMsgPush(INT type, LONGLONG org, BYTE resend);
    BEGIN_SINK_MAP(CVLSerMessageSink)
        SINK_ENTRY_EX(4, DIID__IVLMsgServiceEvents, 1, &CVLSerMessageSink::OnQueryShortMessageMoney)
        SINK_ENTRY_EX(4, DIID__IVLMsgServiceEvents, 2, &CVLSerMessageSink::OnShortMessageReport)
        SINK_ENTRY_EX(4, DIID__IVLMsgServiceEvents, 3, &CVLSerMessageSink::OnShortMessageStatus)
        SINK_ENTRY_EX(4, DIID__IVLMsgServiceEvents, 4, &CVLSerMessageSink::OnMessage)
        SINK_ENTRY_EX(4, DIID__IVLMsgServiceEvents, 5, &CVLSerMessageSink::OnInternalMessage)
        SINK_ENTRY_EX(4, DIID__IVLMsgServiceEvents, 6, &CVLSerMessageSink::OnGroupShortMessageStatus)
        SINK_ENTRY_EX(4, DIID__IVLMsgServiceEvents, 7, &CVLSerMessageSink::OnShortMessageTmpReport)
        SINK_ENTRY_EX(4, DIID__IVLMsgServiceEvents, 8, &CVLSerMessageSink::OnOperSynMsgPush)
    END_SINK_MAP()

private:
    HRESULT PostStatus(INT type, INT param, LONG_PTR value, tagSMStatusInfo& info);
};

class CVLTelephoneServiceEventSink : public IDispEventImpl<5, CVLTelephoneServiceEventSink,
                                         &DIID__IVLTelephoneServiceEvents, &LIBID_VLServiceMLib, 1, 0> {
public:
    HRESULT OnCallTicketNotify(VARIANT* ticket);
    BEGIN_SINK_MAP(CVLTelephoneServiceEventSink)
        SINK_ENTRY_EX(5, DIID__IVLTelephoneServiceEvents, 3, &CVLTelephoneServiceEventSink::OnCallTicketNotify)
    END_SINK_MAP()
};

// Login state word: one of 1, 2, 4, plus the marks 8 and 0x200.
enum : LONG {
    eLoginState_Idle = 1,
    eLoginState_LoggingIn = 2,
    eLoginState_Online = 4,
    eLoginState_LoggedOut = 8,
    eLoginState_ForcedOffline = 0x200,
};

// The main window's state, which the shell sets and the time-out worker reads.
enum eMainWindowState : LONG { eMainWindow_NotYet = 0, eMainWindow_Running = 1, eMainWindow_Ended = 2 };

// The service layer's window timers.
enum : UINT_PTR {
    eTimer_ReloginWait = 1,
    eTimer_Relogin = 2,
    eTimer_Capture = 3,
    eTimer_AreaCode = 4,
    eTimer_LoginTimeout = 5,
    eTimer_NewOrgs = 7,
};

class CVLServiceLayer : public CWnd, public CRouterObserver {
public:
    CVLServiceLayer();
    ~CVLServiceLayer() override;

    // The process's service layer (created on first use); tests may put another in its place.
    static CVLServiceLayer* GetInstance();
    static void SetInstance(CVLServiceLayer* layer);

    // The hidden window (class with CS_DBLCLKS, arrow cursor, button-face background).
    bool CreateHiddenWindow();

    int InitServices();
    int StartServices();
    int StopServices();
    int CreateDataBase();
    CComPtr<IDataBase> GetDataBase();
    int ReleaseDataBase();

    std::wstring GetAccount();
    std::wstring GetPasswordMD5();
    std::wstring GetPlainPassword();
    int IsExistLineUsed();

    // Login, logout and relogin.
    void SetAccount(const std::wstring& account);
    void SetPassword(const std::wstring& text);
    // A remembered digest from the login history (the plain password is not known).
    void SetPasswordHash(const std::wstring& digest);
    void SetRememberPassword(LONG flag) { m_bRememberPassword = flag; }
    void SetAutoLogin(LONG flag) { m_bAutoLogin = flag; }
    LONG GetRememberPassword() const { return m_bRememberPassword; }
    LONG GetAutoLogin() const { return m_bAutoLogin; }
    int Login();
    void Logout();
    int StartRelogin();
    void OnLoginResult(int result);
    int UpgradeCheck(BYTE mode);
    int LoadAccountConfig();
    void OnTimer(UINT_PTR id);
    void OnRouterMsg(tagRouterMessage* msg) override;

    LONG GetLoginState() const { return m_nLoginState.load(); }
    void SetLoginState(LONG state) { m_nLoginState = state; }
    bool CheckLogoutFlag() const { return (m_nLoginState.load() & eLoginState_LoggedOut) != 0; }
    bool IsOnline() const { return (m_nLoginState.load() & eLoginState_Online) != 0; }
    // The session reported the access link offline and it has not come back since (its state
    // events, as they arrive, before any window handles them).
    bool IsLinkOffline() const { return m_bLinkOffline.load(); }
    void NoteSessionState(LONG type, LONG code);
    LONG GetLoginCount() const { return m_nLoginCount.load(); }
    LONG GetReloginFlag() const { return m_bRelogin.load(); }
    LONG GetReloginAttempts() const { return m_nReloginAttempts.load(); }
    const tagAccountConfigInfo& AccountConfig() const { return m_AccountConfig; }
    tagAccountConfigInfo& AccountConfig() { return m_AccountConfig; }
    LONG m_bPhoneMenu = 0;
    // Set while the answer phone about to be deleted is the organisation's SMS reply receiver.
    bool m_bSmsReceiverRemoved = false;
    // The tray menu's relogin: the attempts counted from 0 again, the next one in a second.
    void RestartReloginNow();
    std::atomic<LONG> m_bTraySettled {0};

    // An eMainWindowState.
    static LONG MainWindowState();
    static void SetMainWindowState(LONG state);

    // The interfaces held (empty before StartServices or after a failed step).
    CComPtr<IVLServiceSession> m_pSession;
    CComPtr<IVLAccountService> m_pAccount;
    CComPtr<IVLAuthUtility> m_pUtility;
    CComPtr<IVLTelephoneService> m_pTelephone;
    CComPtr<IVLContactService> m_pContact;
    CComPtr<IVLContactService> m_pContactForCalls;
    CComPtr<IVLMsgService> m_pMessage;
    CComPtr<IVLContactService> m_pContactForSearch;

    CVLServiceMEventSink m_SessionSink;
    CVLAccountServiceMEventSink m_AccountSink;
    CVLTelephoneServiceEventSink m_TelephoneSink;
    CVLContactServiceEventSink m_ContactSink;
    CVLSerMessageSink m_MessageSink;

protected:
    int OnCreate(LPCREATESTRUCT cs);
    DECLARE_MESSAGE_MAP()

private:
    void StartTimer(UINT_PTR id, UINT ms);
    void StopTimer(UINT_PTR id);
    void OnNetworkEvent(int param);
    void OnProfileCompletion();
    void OnIncompleteProfile();
    void OnForcedOffline(int code);
    void OnOrgMessage(const tagVLALayerIMNoticeMessage* notice);
    void OnUserDetailEdited(LONG_PTR bits);

    std::atomic<LONG> m_nLoginState {eLoginState_Idle};
    std::atomic<LONG> m_nLoginCount {0};
    std::atomic<LONG> m_bRelogin {0};
    std::atomic<LONG> m_nReloginAttempts {0};
    std::atomic<bool> m_bLinkOffline {false};
    std::mutex m_credentialsLock;
    std::wstring m_strAccount;
    std::wstring m_strPasswordMD5;
    std::wstring m_strPlainPassword;
    LONG m_bPlainPasswordKnown = 1;
    LONG m_bRememberPassword = 0;
    LONG m_bAutoLogin = 0;
    tagAccountConfigInfo m_AccountConfig;

    std::mutex m_dbLock;
    CComPtr<IDataBase> m_pDataBase;
};

// Advises a sink to its source; an already advised sink (cookie not 0xFEFEFEFE) raises.
template <class Sink>
HRESULT AdviseSink(Sink& sink, IUnknown* source)
{
    if (sink.m_dwEventCookie != 0xFEFEFEFE)
        throw _com_error(E_UNEXPECTED);
    return sink.DispEventAdvise(source);
}

} // namespace shell
