// The process-wide core behind the service objects: owns the contacts application, the
// telephony engine and the authentication agent, keeps the credentials and the state of each
// component, relays their events to the live service objects, and writes the "VLS_" log.
#pragma once

#include "VLServiceM_i.h"

#include "QPKernel_i.h"
#include "VLAuthUtilityLayer_records.h"
#include "VLContactAppCom_i.h"
#include "VLPhoneFormat_records.h"

#include "com/atl.h"
#include "win/log_file.h"

#include <algorithm>
#include <condition_variable>
#include <cstdarg>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

class CVLServiceSession;
class CVLContactService;
class CVLAccountService;
class CVLTelephoneService;
class CVLMsgService;
class CVLMonitorService;
class CVLPNLocaleService;

namespace vlsm {

// The one digest of passwords: MD5 of the ANSI (GBK) bytes, 32 lower-case hex digits.
std::string MD5Hex(const std::wstring& text);

// Frees every text and array a contact's content record holds and clears it.
void FreeContactContent(_structVLLM_CONTACTINFO& info);

// The daily "VLS_<date>.txt" file of the service manager.
class ServiceLog {
public:
    static ServiceLog* GetInstance();
    void AddRef();
    void Release();
    void SetFolder(const std::wstring& folder);
    std::wstring Folder();
    void Write(const wchar_t* fmt, ...);

private:
    void OpenLocked();
    std::mutex m_lock;
    std::wstring m_folder;
    vl::LogFile m_file;
    LONG m_refs = 0;
};

// The live service objects that hear the core's events, one typed list per kind.
template <class... Service>
class ServiceLists {
public:
    template <class S>
    std::vector<S*>& Of()
    {
        return std::get<std::vector<S*>>(m_lists);
    }
    void Clear() { (std::get<std::vector<Service*>>(m_lists).clear(), ...); }

private:
    std::tuple<std::vector<Service*>...> m_lists;
};
using CoreListeners = ServiceLists<CVLContactService, CVLAccountService, CVLTelephoneService, CVLMsgService,
    CVLPNLocaleService, CVLMonitorService>;

// The components the core drives, as the services name them to it.
enum class Component : int { Auth = 0, Contacts = 1, Engine = 2 };

// What the engine's message thread is asked to do.
enum class EngineRequest { Quit, Reconnect };

// The telephony engine's reports about its server link (source eEngineSource_Server).
enum : ULONG { eEngineSource_Server = 1 };
enum EngineServerEvent : ULONG {
    eEngineServer_LoginAnswer = 1, // value: the engine state; detail: the account logged in
    eEngineServer_StateChanged = 2,
    eEngineServer_LinkBroken = 3,
    eEngineServer_LoginConflict = 4,
};

// What a service object offers the core for firing its events.
class IServiceHooks {
public:
    virtual ~IServiceHooks() = default;
};

// Owned narrow phone texts handed to the engine.
struct StoredPhone {
    std::string country, area, number, extension;
    PHONE_INFO View();
};

class ServiceCore;

// Sink of the authentication agent's events.
class AuthSink final : public CEmbeddedSink<_IVLAuthLayerAgentEvents> {
public:
    explicit AuthSink(ServiceCore* core) : m_core(core) {}
    static REFIID EventsIid() { return __uuidof(_IVLAuthLayerAgentEvents); }
    HRESULT OnServiceEvent(LONG nType, VARIANT* pWParam, VARIANT* pLParam) override;
    HRESULT OnServiceMessage(LONG nType, VARIANT* pWParam, VARIANT* pLParam) override;
    HRESULT OnRequestResult(LONG nType, VARIANT* pWParam, VARIANT* pLParam) override;
    DWORD cookie = 0;

private:
    ServiceCore* m_core;
};

// Sink of the contacts application's events.
class ContactSink final : public CEmbeddedSink<_IContactAppEvents> {
public:
    explicit ContactSink(ServiceCore* core) : m_core(core) {}
    static REFIID EventsIid() { return __uuidof(_IContactAppEvents); }
    HRESULT OnDepartmentEvent(LONG eType, LONG eResult, VARIANT* pInfo, ULONG nCookies) override;
    HRESULT OnContactEvent(LONG eType, LONG eResult, VARIANT* pInfo, ULONG nCookies) override;
    HRESULT OnCommonEvent(LONG nType, LONG nResult, ULONG nReserved) override;
    DWORD cookie = 0;

private:
    ServiceCore* m_core;
};

// Sink of the telephony engine's events.
class EngineSink final : public CEmbeddedSink<_IQPServerEvents> {
public:
    explicit EngineSink(ServiceCore* core) : m_core(core) {}
    static REFIID EventsIid() { return __uuidof(_IQPServerEvents); }
    HRESULT GetAllContactPerson(LONGLONG, VARIANT, LONG) override { return S_OK; }
    HRESULT GetAllDepartment(LONGLONG, VARIANT, LONG) override { return S_OK; }
    HRESULT GetAllOrganization(VARIANT, LONG) override { return S_OK; }
    HRESULT GetCallingPartyPhone(VARIANT, LONG*, LONG) override { return S_OK; }
    HRESULT IsEnoughMoney(VARIANT pSeatPhone, VARIANT pUserPhone, LONG* pnMaxDur, VARIANT_BOOL* pbEnoughMoney,
        LONG reserved) override;
    HRESULT DisplayContactPersonDetail(LONGLONG nOrgId, ULONG nContactPersonID, LONG reserved) override;
    HRESULT QueryContactPersonFromPhone(BYTE chDirect, VARIANT pPhone, VARIANT pContactPerson,
        LONG reserved) override;
    HRESULT QueryLocateFromPhone(VARIANT pPhone, VARIANT* ppLocate, LONG reserved) override;
    HRESULT CallTicketNotify(VARIANT pCallTicketDetail) override;
    HRESULT DisplayUserDetail() override;
    HRESULT OnServerEvent(ULONG source, ULONG event, LONG value, VARIANT* pEventDetail) override;
    HRESULT TranslatePhoneNumber(ULONG aTo, VARIANT pPhone, VARIANT* pStrVar) override;
    HRESULT GetUserConfigure(ULONG, VARIANT*) override { return S_OK; }
    HRESULT SetUserConfigure(ULONG, VARIANT*) override { return S_OK; }
    DWORD cookie = 0;

    // The phone-format object of the running engine; null when the engine has gone.
    void SetPhoneFormat(IPhoneFormat* format);

private:
    CComPtr<IPhoneFormat> PhoneFormat();

    ServiceCore* m_core;
    std::mutex m_lock;
    CComPtr<IPhoneFormat> m_format;
    // The parts a translation hands the engine, kept per calling thread until that thread's
    // next translation: the engine copies them after the call and frees none of them.
    std::map<DWORD, std::unique_ptr<StoredPhone>> m_translated;
};

class ServiceCore {
public:
    static ServiceCore* GetInstance();
    void AddRef();
    void Release();

    // Raises (returns) a failure code of a component call; otherwise 1.
    HRESULT Start();
    LONG SetServerParam(emVLSV_SERVER_TYPE type, const VL_SERVER_INFO_ARRAY* servers);
    void SetAccount(Component component, const wchar_t* account, const wchar_t* password);
    HRESULT Connect(Component component);
    HRESULT Disconnect(Component component);
    emVLSV_MODEL_STATE GetModelState(emVLSV_MODEL_TYPE model);
    bool CheckPassword(const wchar_t* text);
    LONGLONG GetIdentify();
    void GetHook2ServiceCount(LONG counts[8]);
    bool IsServiceAllowed();
    bool HasSession();
    bool SetSession(CVLServiceSession* session); // false when a session is already set
    void ClearSession(CVLServiceSession* session);
    template <class S>
    void RegisterService(S* service)
    {
        std::lock_guard<std::recursive_mutex> g(m_lock);
        m_listeners.Of<S>().push_back(service);
    }
    // Once this returns, no other thread is inside an event call to the service, and none
    // starts one: its FinalRelease may go on to free it.
    template <class S>
    void UnregisterService(S* service)
    {
        {
            std::lock_guard<std::recursive_mutex> g(m_lock);
            std::erase(m_listeners.Of<S>(), service);
        }
        WaitForCallsToEnd(service);
    }
    IVLAuthLayerAgent* GetAgent();
    IVLAuthUtility* GetUtility(); // reference-counted
    IQPServer* GetEngine();       // reference-counted
    IContactApp* GetContactApp(); // reference-counted
    void StartConnectXRCTask();
    void AuthCredentials(std::string& account, std::string& password);

    // Relays.
    void RouteBusMessage(emVLSV_MODEL_TYPE src, emVLSV_MODEL_TYPE des, LONG type, VARIANT* msg, ULONG cookie);
    void BroadcastMonitorMessage(emVLSV_MODEL_TYPE src, emVLSV_MONITOR_LEVEL level, const wchar_t* text);
    void ProcessAuthServerEvent(LONG type, VARIANT* wParam, VARIANT* lParam);
    // A failure when a listener could not keep an incoming short message (no acknowledgement).
    HRESULT ProcessAuthServerMsg(LONG type, VARIANT* wParam, VARIANT* lParam);
    void ProcessAuthServerOperResponse(LONG type, VARIANT* wParam, VARIANT* lParam);
    // Department (false) or contact (true) answers of the contacts application.
    void RelayContactEvent(bool contact, emVLCONTACT_EVENT_TYPE type, emVLCONTACT_EVENT_RESULT result, VARIANT* info,
        ULONG cookies);
    void OnContactsReady();
    void ReportEngineConnected(bool connected);
    void PostEngineReconnect();
    void FireCallTicket(VARIANT* ticket);
    bool EngineAccountDiffers(const char* account);

    ServiceLog* Log() { return m_log; }

private:
    ServiceCore();
    ~ServiceCore();
    void Teardown();
    void EngineMessageLoop();
    void IdentitySwitchLoop();
    template <class Itf, class Sink>
    Itf* CreateComponent(const CLSID& clsid, CComPtr<Itf>& slot, Sink* sink, DWORD& cookie, emVLSV_MODEL_STATE& state,
        const wchar_t* failure);
    void ActivateCurrentOrg();
    void SwitchEngineSeatPhone();
    // One event of the authentication layer as its handlers read it.
    struct AuthEvent {
        VARIANT* wParam;
        VARIANT* lParam;
        tagVLALayerEventDetail* detail; // null when the event carries none
        bool session;
    };
    // One answer of the authentication layer to a request.
    struct AuthAnswer {
        tagEALayerAction action;
        const tagVLALayerRequestResultDetail& request;
        VARIANT* lParam;
    };
    void OnWorkMode(const AuthEvent& e);
    void OnOnline(const AuthEvent& e);
    void OnOffline(const AuthEvent& e);
    void OnForcedOffline(const AuthEvent& e);
    void OnRegistrationNeeded(const AuthEvent& e);
    void OnLoginProcess(const AuthEvent& e);
    void OnLoginFailed(const AuthEvent& e);
    void OnLoginStep(const AuthEvent& e);
    void OnLastOrgPulled(const AuthEvent& e);
    void OnLoginInitFinished(const AuthEvent& e);
    void OnLogoutProcess(const AuthEvent& e);
    void OnUpdatePermission(const AuthEvent& e);
    HRESULT OnReportMessage(void* record, VARIANT* lParam);
    HRESULT OnTmpReportMessage(void* record, VARIANT* lParam);
    HRESULT OnUpShortMessage(void* record, VARIANT* lParam);
    HRESULT OnQuickDialTaskMessage(void* record, VARIANT* lParam);
    HRESULT OnUpInternetMessage(void* record, VARIANT* lParam);
    HRESULT OnSeatPhoneSwitchMessage(void* record, VARIANT* lParam);
    HRESULT OnMemberPhoneMessage(void* record, VARIANT* lParam);
    HRESULT OnOrgNoticeMessage(void* record, VARIANT* lParam);
    HRESULT OnOperSynMessage(void* record, VARIANT* lParam);
    void SwitchIdentityWhenLinesFree(LONGLONG org);
    void OnSendAnswer(const AuthAnswer& a);
    void OnMaxCallDurAnswer(const AuthAnswer& a);
    void OnBalanceAnswer(const AuthAnswer& a);
    void OnAccountAnswer(const AuthAnswer& a);
    void ProcessUpInternetMessage(const tagVLALayerUPInternetMessage& m);
    void FireSessionNotify(emVLSS_NOTIFY_EVENT_TYPE type, emVLSS_NOTIFY_PROMT_TYPE code, VARIANT* v,
        emVLSV_MODEL_TYPE src);
    // code: an emVLSS_STATE_RESULT, the layer's code or a model state, by type.
    void FireSessionState(emVLSS_STATE_EVENT_TYPE type, LONG code, VARIANT* v, emVLSV_MODEL_TYPE src);
    // Events are delivered without the core's lock, so a listener may call the core back
    // from any thread. The lifetime rule that makes this safe: a listener is called only
    // while it is still registered, and leaving (UnregisterService, ClearSession) waits
    // until other threads' calls into it have returned. A listener leaving from inside its
    // own event call does not wait for itself. Listeners are never kept alive by a
    // delivery, so the thread that drops the last reference is the one that destroys.
    template <class S, class F>
    void Deliver(F&& call)
    {
        std::vector<S*> snapshot;
        {
            std::lock_guard<std::recursive_mutex> g(m_lock);
            snapshot = m_listeners.Of<S>();
        }
        for (S* s : snapshot) {
            if (!EnterCall(s, [&] {
                    auto& list = m_listeners.Of<S>();
                    return std::find(list.begin(), list.end(), s) != list.end();
                }))
                continue;
            CallGuard leave {this, s};
            call(s);
        }
    }
    template <class F>
    void DeliverToSession(F&& call);
    struct CallGuard {
        ServiceCore* core;
        const void* listener;
        ~CallGuard() { core->LeaveCall(listener); }
    };
    // Marks this thread as inside a call to listener if registered() holds under the lock.
    template <class Registered>
    bool EnterCall(const void* listener, Registered&& registered)
    {
        std::lock_guard<std::recursive_mutex> g(m_lock);
        if (!registered())
            return false;
        std::lock_guard<std::mutex> calls(m_callsLock);
        m_calls.emplace(listener, std::this_thread::get_id());
        return true;
    }
    void LeaveCall(const void* listener);
    void WaitForCallsToEnd(const void* listener);

    std::recursive_mutex m_lock;
    CComPtr<IQPServer> m_engine;
    EngineSink m_engineSink {this};
    CComPtr<IVLAuthLayerAgent> m_agent;
    AuthSink m_authSink {this};
    CComPtr<IContactApp> m_contacts;
    ContactSink m_contactSink {this};
    LONG m_refs = 0;
    bool m_started = false;
    std::vector<VL_SERVER_INFO> m_servers;
    std::string m_authAccount, m_authPassword;
    emVLSV_MODEL_STATE m_authState = eVLSV_MODEL_STATE_NOREG;
    std::string m_contactsAccount, m_contactsPassword;
    emVLSV_MODEL_STATE m_contactsState = eVLSV_MODEL_STATE_NOREG;
    LONGLONG m_xrcServerId = 0;
    std::string m_engineAccount, m_enginePassword;
    emVLSV_MODEL_STATE m_engineState = eVLSV_MODEL_STATE_NOREG;
    LONGLONG m_lastOrg = 0;
    StoredPhone m_seatPhone, m_outPhone;
    CVLServiceSession* m_session = nullptr;
    CoreListeners m_listeners;
    // The event calls in progress: which thread is inside which listener.
    std::mutex m_callsLock;
    std::condition_variable m_callEnded;
    std::multimap<const void*, std::thread::id> m_calls;
    ServiceLog* m_log = nullptr;

    // EngineMessageThread: a queue of reconnect requests, ended by a quit request.
    std::thread m_engineThread;
    std::mutex m_queueLock;
    std::condition_variable m_queueWake;
    std::deque<EngineRequest> m_queue;

    // IdentitySwitchThread: waits for free lines, then switches to the pending identity.
    std::thread m_identityThread;
    LONGLONG m_pendingIdentity = -1;
    bool m_identityRunning = false;
    bool m_stopping = false;
};

} // namespace vlsm
