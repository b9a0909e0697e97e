// The authentication agent's events, messages and answers, relayed to the session and
// to the account, message and telephone services. Each of the three kinds goes through a
// table from the layer's code to the member that handles it.
#include "ServiceCore.h"
#include "ContactLookup.h"
#include "CoreText.h"
#include "Services.h"

#include "kxhelp/MD5.h"
#include "win/codepage.h"
#include "win/format.h"
#include "win/kernel.h"

#include <clocale>
#include <cstring>
#include <ctime>
#include <utility>

namespace vlsm {

using namespace coretext;

namespace {

// Shared by the broken-link login failure and by OnOffline, so the user reads the same text for
// both.
const wchar_t* kOffline = L"连接服务器超时，请重试！\r\n（错误码：0x00001）";

// The layer's login failures that have a text of their own; a login the link would not carry
// and the login answer 277 are the second and third ways a connection fails.
const wchar_t* LoginFailureText(USHORT code)
{
    switch (code) {
    case ALAYER_ERROR_LINKBREAK:
        return kOffline;
    case ALAYER_ERROR_UNKNOWNRESULT:
        return L"未知错误";
    case ALAYER_ERROR_SERVERERROR:
        return L"服务器内部错误";
    case ALAYER_ERROR_LOCATEFAILED:
        return L"连接服务器失败，请重试！\r\n（错误码：0x00002）";
    case ALAYER_ERROR_LOGINNOTCARRIED:
        return L"连接服务器失败，请重试！\r\n（错误码：0x00003）";
    case ALAYER_ERROR_CONNECTFAILED4:
        return L"连接服务器失败，请重试！\r\n（错误码：0x00004）";
    case ALAYER_ERROR_PASSWORD:
        return L"用户名或密码错误";
    case ALAYER_ERROR_ACCOUNTDISABLED:
        return L"帐号被禁用或已停用";
    case ALAYER_ERROR_REGMOBILE:
        return L"注册手机无效";
    case ALAYER_ERROR_REGEMAIL:
        return L"注册邮箱无效";
    // Null tells OnLoginFailed that there is no text to show for the code.
    default:
        return nullptr;
    }
}

// Reads the 16-bit types through their own members, so that VT_I2 with -1 stays -1 and VT_UI2 with
// 0xFFFF gives 65535. Unsigned 32-bit values above 0x7FFFFFFF come out negative; OnLastOrgPulled
// turns that back. A null VARIANT counts as 0.
LONG Int32Of(const VARIANT* v)
{
    if (!v)
        return 0;
    switch (v->vt) {
    case VT_I2:
        return v->iVal;
    case VT_UI2:
        return v->uiVal;
    case VT_I4:
    case VT_INT:
        return v->lVal;
    case VT_UI4:
    case VT_UINT:
        return LONG(v->ulVal);
    default:
        return v->lVal;
    }
}

// A state event without a code of its own carries 0.
constexpr LONG kNoCode = 0;

// Finds the handler of a code in a table of (code, handler) rows; null when none.
template <class Code, class Handler, size_t N>
Handler HandlerOf(const std::pair<Code, Handler> (&table)[N], LONG code)
{
    // The first row with the code wins. Codes are compared as LONG, so that tables keyed by
    // different enums or by ULONG can share this search.
    for (const auto& [c, handler] : table) {
        if (LONG(c) == code)
            return handler;
    }
    return nullptr;
}

} // namespace

// ---- Events -------------------------------------------------------------------------------

void ServiceCore::ProcessAuthServerEvent(LONG type, VARIANT* wParam, VARIANT* lParam)
{
    // Sent before the table is searched, so types without a handler are announced to the monitor
    // too.
    BroadcastMonitorMessage(eVLSV_MODEL_VLUSERAPP, eVLSV_MONITOR_DEBUG, L"AuthServerEvent");
    static const std::pair<tagEVLALayerEventType, void (ServiceCore::*)(const AuthEvent&)> kHandlers[] = {
        {eALayer_Event_MWorkState, &ServiceCore::OnWorkMode},
        {eALayer_Event_LoginProcess, &ServiceCore::OnLoginProcess},
        {eALayer_Event_LogoutProcess, &ServiceCore::OnLogoutProcess},
        {eALayer_Event_UpdatePermission, &ServiceCore::OnUpdatePermission},
    };
    if (auto handler = HandlerOf(kHandlers, type)) {
        // The session is asked for once, and the handler then works with that one answer. The
        // detail may be null: OnLoginProcess and OnLogoutProcess check it before use, and
        // OnRegistrationNeeded substitutes 0.
        const AuthEvent e {wParam, lParam, static_cast<tagVLALayerEventDetail*>(vl::com::ByRefAddress(lParam)),
            HasSession()};
        (this->*handler)(e);
    }
}

void ServiceCore::OnWorkMode(const AuthEvent& e)
{
    // Both registration modes share one handler, which reads wParam again to tell them apart.
    static const std::pair<ULONG, void (ServiceCore::*)(const AuthEvent&)> kModes[] = {
        {VLPROTOLAY_WORKMODE_ONLINE, &ServiceCore::OnOnline},
        {VLPROTOLAY_WORKMODE_OFFLINE, &ServiceCore::OnOffline},
        {VLPROTOLAY_WORKMODE_FORCEOFFLINE, &ServiceCore::OnForcedOffline},
        {VLPROTOLAY_WORKMODE_IVRREGISTER, &ServiceCore::OnRegistrationNeeded},
        {VLPROTOLAY_WORKMODE_HARDSEATREGISTER, &ServiceCore::OnRegistrationNeeded},
    };
    const LONG mode = Int32Of(e.wParam);
    auto handler = HandlerOf(kModes, mode);
    // Only the online mode is logged, and its state taken, without a session.
    if (handler && (e.session || mode == LONG(VLPROTOLAY_WORKMODE_ONLINE)))
        (this->*handler)(e);
}

void ServiceCore::OnOnline(const AuthEvent& e)
{
    m_log->Write(L"ProcessAuthServerEvent: eALayer_Event_MWorkState VLPROTOLAY_WORKMODE_ONLINE.");
    if (!e.session)
        return;
    // Both conditions are read under one lock, together with the change of state, and are used
    // after the lock is released, so that listeners are not called while it is held.
    bool contactsReady, engineKnown;
    {
        std::lock_guard<std::recursive_mutex> g(m_lock);
        m_authState = eVLSV_MODEL_STATE_RUNNING;
        contactsReady = m_contactsState == eVLSV_MODEL_STATE_RUNNING;
        // True when an engine object exists or the engine is marked as not ready. OnOffline sets
        // that mark, so coming online again after a lost connection starts the connection task
        // even without an engine object.
        engineKnown = m_engineState == eVLSV_MODEL_STATE_NOREADY || m_engine;
    }
    // Being online is not enough for a finished login: until the contacts run, the user sees only
    // the tip that they are being downloaded, and neither the login success nor the connection
    // task follows from here.
    if (!contactsReady) {
        CComBSTR text(L"正在下载联系人");
        VARIANT v = StringVariant(text);
        FireSessionNotify(eVLSS_NOTIFY_PROMT, eVLSS_PROMT_LOGIN_TIP, &v, eVLSV_MODEL_SERVIVCEM);
        return;
    }
    FireSessionState(eVLSS_STATE_EVENT_LOGIN, eVLSS_STATE_RESULT_SUCCEEDED, e.lParam, eVLSV_MODEL_VLUSERAPP);
    if (engineKnown)
        StartConnectXRCTask();
}

// Reached only with a session, because OnWorkMode lets no other mode than online through without
// one. The prompt comes first, then the network state, both with the lock released.
void ServiceCore::OnOffline(const AuthEvent& e)
{
    {
        std::lock_guard<std::recursive_mutex> g(m_lock);
        m_authState = eVLSV_MODEL_STATE_NOREADY;
    }
    CComBSTR text(kOffline);
    VARIANT v = StringVariant(text);
    FireSessionNotify(eVLSS_NOTIFY_PROMT, eVLSS_PROMT_LOGIN_TIP, &v, eVLSV_MODEL_VLUSERAPP);
    FireSessionState(eVLSS_STATE_EVENT_NET, eVLSS_STATE_RESULT_FAILED, e.lParam, eVLSV_MODEL_VLUSERAPP);
    {
        std::lock_guard<std::recursive_mutex> g(m_lock);
        // This mark is what OnOnline looks for when it decides whether to start the connection
        // task again.
        m_engineState = eVLSV_MODEL_STATE_NOREADY;
    }
    m_log->Write(L"ProcessAuthServerEvent: eALayer_Event_MWorkState VLPROTOLAY_WORKMODE_OFFLINE.");
}

// Unlike a lost connection, this shows no prompt and leaves the engine's state as it is; the
// listeners learn of it from the state event alone.
void ServiceCore::OnForcedOffline(const AuthEvent& e)
{
    {
        std::lock_guard<std::recursive_mutex> g(m_lock);
        m_authState = eVLSV_MODEL_STATE_NOREADY;
    }
    FireSessionState(eVLSS_STATE_EVENT_FORCE_OFFLINE, eVLSS_STATE_RESULT_SUCCEEDED, e.lParam, eVLSV_MODEL_VLUSERAPP);
    m_log->Write(L"ProcessAuthServerEvent: eALayer_Event_MWorkState VLPROTOLAY_WORKMODE_FORCEOFFLINE.");
}

void ServiceCore::OnRegistrationNeeded(const AuthEvent& e)
{
    if (Int32Of(e.wParam) == LONG(VLPROTOLAY_WORKMODE_IVRREGISTER)) {
        FireSessionState(eVLSS_STATE_EVENT_IVRREG, kNoCode, e.lParam, eVLSV_MODEL_VLUSERAPP);
        m_log->Write(L"ProcessAuthServerEvent: eALayer_Event_MWorkState VLPROTOLAY_WORKMODE_IVRREGISTER.");
        return;
    }
    // A work-mode event is not checked for a detail record beforehand, so the code falls back to 0
    // here. The other registration kind carries no code.
    FireSessionState(eVLSS_STATE_EVENT_HARDSEATREG, e.detail ? e.detail->uErrorCode : 0, e.lParam,
        eVLSV_MODEL_VLUSERAPP);
    m_log->Write(L"ProcessAuthServerEvent: eALayer_Event_MWorkState VLPROTOLAY_WORKMODE_HARDSEATREGISTER.");
}

void ServiceCore::OnLoginProcess(const AuthEvent& e)
{
    if (!e.detail)
        return;
    // The error code is looked at before the action: a failure at whatever step takes the same
    // path. Without a session it ends here, as there is nobody to tell.
    if (e.detail->uErrorCode != ALAYER_ERROR_SUCCESS) {
        if (e.session)
            OnLoginFailed(e);
        return;
    }
    static const std::pair<tagEALayerAction, void (ServiceCore::*)(const AuthEvent&)> kSteps[] = {
        {eALayer_Action_Login, &ServiceCore::OnLoginStep},
        {eALayer_Action_PullLastOrg, &ServiceCore::OnLastOrgPulled},
        {eALayer_Action_PullSeatPhoneList, &ServiceCore::OnLoginStep},
        {eALayer_Action_PullOutPhoneList, &ServiceCore::OnLoginStep},
        {eALayer_Action_PullXrcAccountList, &ServiceCore::OnLoginStep},
        {eALayer_Action_PullXrcIPAddrList, &ServiceCore::OnLoginStep},
        {eALayer_Action_InitFinished, &ServiceCore::OnLoginInitFinished},
    };
    // Actions without a row are ignored.
    if (auto handler = HandlerOf(kSteps, e.detail->eAction))
        (this->*handler)(e);
}

// Relies on OnLoginProcess having checked that there are a detail record and a session.
void ServiceCore::OnLoginFailed(const AuthEvent& e)
{
    const USHORT code = e.detail->uErrorCode;
    // The two registration errors are announced as states of their own and not as a failed login,
    // so no failure text is shown for them.
    if (code == ALAYER_ERROR_IVRREGISTER) {
        FireSessionState(eVLSS_STATE_EVENT_IVRREG, kNoCode, e.lParam, eVLSV_MODEL_VLUSERAPP);
        m_log->Write(L"ProcessAuthServerEvent: eALayer_Event_LoginProcess Login Failed "
                     L"Error:%d.(ALAYER_ERROR_IVRREGISTER)", int(code));
    } else if (code == ALAYER_ERROR_HARDSEATREGISTER) {
        FireSessionState(eVLSS_STATE_EVENT_HARDSEATREG, kNoCode, e.lParam, eVLSV_MODEL_VLUSERAPP);
        m_log->Write(L"ProcessAuthServerEvent: eALayer_Event_LoginProcess Login Failed "
                     L"Error:%d.(ALAYER_ERROR_HARDSEATREGISTER)", int(code));
    } else if (const wchar_t* text = LoginFailureText(code)) {
        CComBSTR s(text);
        VARIANT v = StringVariant(s);
        // The text goes out twice: as a prompt, and as the parameter of the failed login state, so
        // a listener to either one has it.
        FireSessionNotify(eVLSS_NOTIFY_PROMT, eVLSS_PROMT_LOGIN_TIP, &v, eVLSV_MODEL_VLUSERAPP);
        FireSessionState(eVLSS_STATE_EVENT_LOGIN, eVLSS_STATE_RESULT_FAILED, &v, eVLSV_MODEL_VLUSERAPP);
        m_log->Write(L"ProcessAuthServerEvent: eALayer_Event_LoginProcess Login Failed Error:%d.", int(code));
    }
}

// The steps that show their progress: the text keeps its width while the dots grow.
void ServiceCore::OnLoginStep(const AuthEvent& e)
{
    // Dots and blanks add up to six in each text, for example two dots and four blanks. The text
    // with a single dot is not in this table: OnLastOrgPulled shows it.
    static const struct {
        tagEALayerAction action;
        const wchar_t* text;
        const wchar_t* name;
    } kProgress[] = {
        {eALayer_Action_Login, L"正在登录      ", L"eALayer_Action_Login"},
        {eALayer_Action_PullSeatPhoneList, L"正在登录..    ", L"eALayer_Action_PullSeatPhoneList"},
        {eALayer_Action_PullOutPhoneList, L"正在登录...   ", L"eALayer_Action_PullOutPhoneList"},
        {eALayer_Action_PullXrcAccountList, L"正在登录....  ", L"eALayer_Action_PullXrcAccountList"},
        {eALayer_Action_PullXrcIPAddrList, L"正在登录..... ", L"eALayer_Action_PullXrcIPAddrList"},
    };
    const tagEALayerAction action = e.detail->eAction;
    // The account number arrives in wParam and is kept as decimal text, so 12345 becomes "12345".
    // This comes before the session check, so the contacts' account is taken over without a
    // session too. Account and password change under one lock and therefore always belong together
    // for a reader that holds it.
    if (action == eALayer_Action_Login) {
        std::lock_guard<std::recursive_mutex> g(m_lock);
        m_contactsAccount = std::to_string(Int32Of(e.wParam));
        m_contactsPassword = m_authPassword;
    }
    if (!e.session)
        return;
    for (const auto& step : kProgress) {
        if (step.action != action)
            continue;
        CComBSTR s(step.text);
        VARIANT v = StringVariant(s);
        FireSessionNotify(eVLSS_NOTIFY_PROMT, eVLSS_PROMT_LOGIN_TIP, &v, eVLSV_MODEL_VLUSERAPP);
        m_log->Write(L"ProcessAuthServerEvent: eALayer_Event_LoginProcess %s %s", step.name, step.text);
    }
    // The last of the progress steps. Because of the return above, the connection task starts from
    // here only when there is a session.
    if (action == eALayer_Action_PullXrcIPAddrList)
        StartConnectXRCTask();
}

void ServiceCore::OnLastOrgPulled(const AuthEvent& e)
{
    // The detour through uint32_t undoes the sign: an id of 3000000000 comes out of Int32Of as
    // -1294967296 and becomes 3000000000 again. Widened directly it would stay negative and would
    // not equal the 64-bit id that OnSeatPhoneSwitchMessage compares with it.
    LONGLONG last = LONGLONG(uint32_t(Int32Of(e.wParam)));
    {
        std::lock_guard<std::recursive_mutex> g(m_lock);
        // Stored before the activation and the notices below, so whoever reacts to them finds the
        // new organisation.
        m_lastOrg = last;
    }
    ActivateCurrentOrg();
    // Only the notices depend on a session; storing and activating the organisation do not.
    if (e.session) {
        CComBSTR s(L"正在登录.     ");
        VARIANT v = StringVariant(s);
        FireSessionNotify(eVLSS_NOTIFY_PROMT, eVLSS_PROMT_LOGIN_TIP, &v, eVLSV_MODEL_VLUSERAPP);
        RouteBusMessage(eVLSV_MODEL_SERVIVCEM, eVLSV_MODEL_MAINAPP, eVLMSG_MESSAGE_INTER_PULL_LASTORG, nullptr,
            ULONG(last));
    }
    m_log->Write(L"ProcessAuthServerEvent: eALayer_Event_LoginProcess eALayer_Action_PullLastOrg %d", int(last));
}

void ServiceCore::OnLoginInitFinished(const AuthEvent&)
{
    m_log->Write(L"ProcessAuthServerEvent: eALayer_Event_LoginProcess eALayer_Action_InitFinished");
    {
        std::lock_guard<std::recursive_mutex> g(m_lock);
        // The account side counts as running before the contacts are connected, with or without a
        // session. OnOnline reports the login as successful only once the contacts run as well.
        m_authState = eVLSV_MODEL_STATE_RUNNING;
    }
    Connect(Component::Contacts);
}

void ServiceCore::OnLogoutProcess(const AuthEvent& e)
{
    if (!e.detail || !e.session)
        return;
    // The layer's error code is passed on as the result, so successful and failed logouts arrive
    // as the same event and differ in that value.
    FireSessionState(eVLSS_STATE_EVENT_LOGOUT, e.detail->uErrorCode, e.lParam, eVLSV_MODEL_VLUSERAPP);
    m_log->Write(L"ProcessAuthServerEvent: eALayer_Event_LogoutProcess ErrorCode:%d", int(e.detail->uErrorCode));
}

void ServiceCore::OnUpdatePermission(const AuthEvent& e)
{
    if (!e.session)
        return;
    if (e.wParam) {
        // Keeps the low 16 bits only: 0x00010002 would be passed on as 2. A missing wParam is
        // reported as 0 by the other branch.
        LONG value = Int32Of(e.wParam) & 0xFFFF;
        FireSessionState(eVLSS_STATE_EVENT_UPGRADE, value, e.lParam, eVLSV_MODEL_VLUSERAPP);
        m_log->Write(L"ProcessAuthServerEvent: eALayer_Event_UpdatePermission pWParam->uiVal %d", int(value));
    } else {
        FireSessionState(eVLSS_STATE_EVENT_UPGRADE, kNoCode, e.lParam, eVLSV_MODEL_VLUSERAPP);
        m_log->Write(L"ProcessAuthServerEvent: eALayer_Event_UpdatePermission 0");
    }
}

// ---- Messages -----------------------------------------------------------------------------

HRESULT ServiceCore::ProcessAuthServerMsg(LONG type, VARIANT*, VARIANT* lParam)
{
    BroadcastMonitorMessage(eVLSV_MODEL_VLUSERAPP, eVLSV_MONITOR_DEBUG, L"AuthServerMsg");
    // Each handler receives the unpacked record and the VARIANT it came in, because some of them
    // pass that VARIANT on to the listeners unchanged.
    static const std::pair<tagEVLALayerMessageType, HRESULT (ServiceCore::*)(void*, VARIANT*)> kHandlers[] = {
        {eALayer_Message_SMState, &ServiceCore::OnReportMessage},
        {eALayer_Message_SMTmpState, &ServiceCore::OnTmpReportMessage},
        {eALayer_Message_UPSMS, &ServiceCore::OnUpShortMessage},
        {eALayer_Message_QDNewTask, &ServiceCore::OnQuickDialTaskMessage},
        {eALayer_Message_UPInternetMS, &ServiceCore::OnUpInternetMessage},
        {eALayer_Message_IVRSwitchSeatPhone, &ServiceCore::OnSeatPhoneSwitchMessage},
        {eALayer_Message_OrgMemberPhoneChanged, &ServiceCore::OnMemberPhoneMessage},
        {eALayer_Message_OrgNotic, &ServiceCore::OnOrgNoticeMessage},
        {eALayer_Message_OperSynMsg, &ServiceCore::OnOperSynMessage},
    };
    void* record = vl::com::ByRefAddress(lParam);
    auto handler = HandlerOf(kHandlers, type);
    // A message without a record or without a handler counts as dealt with. Among the handlers
    // only OnUpShortMessage can answer a failure.
    return record && handler ? (this->*handler)(record, lParam) : S_OK;
}

HRESULT ServiceCore::OnReportMessage(void* record, VARIANT*)
{
    auto* m = static_cast<tagVLALayerSMStateMessage*>(record);
    // The event takes BSTRs, so the layer's texts are copied first. The lambdas refer to these
    // locals, which therefore have to live until Deliver returns.
    CComBSTR id(m->pstrSMessageId), report(m->pstrReport), to(m->pstrToMobile);
    Deliver<CVLMsgService>([&](CVLMsgService* s) {
        s->m_cpEvents.Fire([&](_IVLMsgServiceEvents* e) { e->OnShortMessageReport(id, BYTE(m->nState), report, to); });
    });
    // A null id is replaced by an empty text, since it is formatted with %s.
    m_log->Write(L"ProcessAuthServerMsg: eALayer_Message_SMState MsID:%s State:%d",
        m->pstrSMessageId ? m->pstrSMessageId : L"", int(m->nState));
    return S_OK;
}

HRESULT ServiceCore::OnTmpReportMessage(void* record, VARIANT*)
{
    auto* m = static_cast<tagVLALayerSMTmpStateMessage*>(record);
    // An interim report has no report text; otherwise it takes the same way as the final one
    // above.
    CComBSTR id(m->pstrSMessageId), to(m->pstrToMobile);
    Deliver<CVLMsgService>([&](CVLMsgService* s) {
        s->m_cpEvents.Fire([&](_IVLMsgServiceEvents* e) { e->OnShortMessageTmpReport(id, BYTE(m->nState), to); });
    });
    m_log->Write(L"ProcessAuthServerMsg: eALayer_Message_SMTmpState MsID:%s State:%d",
        m->pstrSMessageId ? m->pstrSMessageId : L"", int(m->nState));
    return S_OK;
}

HRESULT ServiceCore::OnUpShortMessage(void* record, VARIANT*)
{
    auto* m = static_cast<tagVLALayerUPSMMessage*>(record);
    // Copies only the pointers: the texts still belong to the layer's record, and a listener that
    // keeps the message has to copy them during the call.
    tagVLMSG_SHORT_MSG msg {m->llMKeyId, m->llOrgId, m->llBillOrgId, m->pstrSendUser, m->pstrSendTime,
        m->pstrMsgContent};
    std::wstring content = m->pstrMsgContent ? m->pstrMsgContent : L"";
    // At most the first 20 characters of the content go to the log.
    m_log->Write(L"ProcessAuthServerMsg: eALayer_Message_UPSMS BillOrg:%I64d KeyID:%I64d OrgID:%I64d SendUser:%s "
                 L"SendTime:%s Send:Content:%s",
        m->llBillOrgId, m->llMKeyId, m->llOrgId, m->pstrSendUser ? m->pstrSendUser : L"",
        m->pstrSendTime ? m->pstrSendTime : L"", content.substr(0, 20).c_str());
    VARIANT v = vl::com::ByRefVariant(&msg);
    // A listener answers a failure when it could not store the message: that failure goes
    // back to the layer, which then leaves the push unacknowledged. With no listener at
    // all nobody kept it either, and the server is left to send it again.
    HRESULT kept = S_OK;
    bool heard = false;
    Deliver<CVLMsgService>([&](CVLMsgService* s) {
        s->m_cpEvents.Fire([&](_IVLMsgServiceEvents* e) {
            heard = true;
            HRESULT hr = e->OnMessage(eVLMSG_MESSAGE_SHORT, &v);
            // The first failure is kept, and the remaining listeners are still called. Answers of
            // S_OK, E_FAIL and E_OUTOFMEMORY give E_FAIL; one failing listener is enough to refuse
            // the message.
            if (FAILED(hr) && SUCCEEDED(kept))
                kept = hr;
        });
    });
    // No listener was called, be it for want of a message service or of connections to it. Without
    // this check kept would still be S_OK and the message would count as stored.
    if (!heard) {
        m_log->Write(L"ProcessAuthServerMsg: eALayer_Message_UPSMS KeyID:%I64d no listener, not acknowledged",
            m->llMKeyId);
        return E_FAIL;
    }
    if (FAILED(kept))
        m_log->Write(L"ProcessAuthServerMsg: eALayer_Message_UPSMS KeyID:%I64d not stored (0x%08X), not acknowledged",
            m->llMKeyId, unsigned(kept));
    return kept;
}

HRESULT ServiceCore::OnQuickDialTaskMessage(void* record, VARIANT*)
{
    auto* m = static_cast<tagVLALayerQDNewTask*>(record);
    // Lives on the stack and the VARIANT only points to it, so listeners may use it during the
    // call and not after. Their results are not looked at here.
    tagVLQD_NEW_TASK task {m->llOrgId, m->llUserId};
    m_log->Write(L"ProcessAuthServerMsg: eALayer_Message_QDNewTask llOrgId:%I64d llUserId:%I64d", m->llOrgId,
        m->llUserId);
    VARIANT v = vl::com::ByRefVariant(&task);
    Deliver<CVLMsgService>([&](CVLMsgService* s) {
        s->m_cpEvents.Fire([&](_IVLMsgServiceEvents* e) { e->OnMessage(eVLMSG_MESSAGE_QD_NEW_TASK, &v); });
    });
    return S_OK;
}

HRESULT ServiceCore::OnUpInternetMessage(void* record, VARIANT*)
{
    // The sender is looked up in the contacts application without the core's lock held.
    ProcessUpInternetMessage(*static_cast<tagVLALayerUPInternetMessage*>(record));
    return S_OK;
}

HRESULT ServiceCore::OnSeatPhoneSwitchMessage(void* record, VARIANT* lParam)
{
    auto* m = static_cast<tagVLALayerIVRSwitchSeatPhoneMessage*>(record);
    m_log->Write(L"ProcessAuthServerMsg: eALayer_Message_IVRSwitchSeatPhone llMainKeyId:%I64d llOrgId:%I64d ",
        m->llMainKeyId, m->llOrgId);
    {
        // Only a switch in the organisation pulled last concerns the account service; one for
        // another organisation is logged above and goes no further. The scope ends the lock before
        // the listeners are called.
        std::lock_guard<std::recursive_mutex> g(m_lock);
        if (m->llOrgId != m_lastOrg)
            return S_OK;
    }
    Deliver<CVLAccountService>([&](CVLAccountService* s) {
        s->m_cpEvents.Fire([&](_IVLAccountServiceEvents* e) {
            e->OnAccountNotifyEvent(eVLAC_NOTIFY_IVR_LISTEN_PHONE_SWITCH, 0, lParam);
        });
    });
    return S_OK;
}

HRESULT ServiceCore::OnMemberPhoneMessage(void* record, VARIANT* lParam)
{
    auto* m = static_cast<tagVLALayerIMPhoneOPMessage*>(record);
    // The message service gets the whole record whatever its flags say.
    Deliver<CVLMsgService>([&](CVLMsgService* s) {
        s->m_cpEvents.Fire([&](_IVLMsgServiceEvents* e) { e->OnMessage(eVLMSG_MESSAGE_PHONE_MSG, lParam); });
    });
    if (m->bListenPhoneFlag)
        m_log->Write(L"ProcessAuthServerMsg: eALayer_Message_OrgMemberPhoneChanged Change ListenPhone!");
    if (m->bDisplayPhoneFlag)
        m_log->Write(L"ProcessAuthServerMsg: eALayer_Message_OrgMemberPhoneChanged Change DisplayPhone! ");
    // The account service gets one notification for each flag that is set: with both set, each
    // listener is called twice, first for the listening phone and then for the displayed one. With
    // neither set nothing is fired.
    Deliver<CVLAccountService>([&](CVLAccountService* s) {
        s->m_cpEvents.Fire([&](_IVLAccountServiceEvents* e) {
            if (m->bListenPhoneFlag)
                e->OnAccountNotifyEvent(eVLAC_NOTIFY_ADMIN_LISTEN_PHONE_CHANGE, 0, nullptr);
            if (m->bDisplayPhoneFlag)
                e->OnAccountNotifyEvent(eVLAC_NOTIFY_ADMIN_DISPLAY_PHONE_CHANGE, 0, nullptr);
        });
    });
    return S_OK;
}

HRESULT ServiceCore::OnOrgNoticeMessage(void*, VARIANT* lParam)
{
    // The record itself is not read here, but ProcessAuthServerMsg still requires one before it
    // calls this handler.
    m_log->Write(L"ProcessAuthServerMsg: eALayer_Message_OrgNotic ");
    Deliver<CVLMsgService>([&](CVLMsgService* s) {
        s->m_cpEvents.Fire([&](_IVLMsgServiceEvents* e) { e->OnMessage(eVLMSG_MESSAGE_ORG_MSG, lParam); });
    });
    return S_OK;
}

HRESULT ServiceCore::OnOperSynMessage(void* record, VARIANT*)
{
    auto* m = static_cast<tagVLALayerOperSynMsg*>(record);
    // A negative organisation drops the message entirely, before the switch, the listeners and the
    // log line; 0 is let through.
    if (m->llOrgId < 0)
        return S_OK;
    // Requested before the listeners are told. With busy lines the switch is left to a thread, so
    // the push to the listeners does not mean that the identity has already changed.
    if (m->nMessageType == eALayer_OperSyn_SwitchIdentity)
        SwitchIdentityWhenLinesFree(m->llOrgId);
    Deliver<CVLMsgService>([&](CVLMsgService* s) {
        s->m_cpEvents.Fire([&](_IVLMsgServiceEvents* e) {
            e->OnOperSynMsgPush(m->nMessageType, m->llOrgId, m->bResend);
        });
    });
    m_log->Write(L"ProcessAuthServerMsg: eALayer_Message_OperSynMsg type:%d org:%I64d resend:%d",
        int(m->nMessageType), m->llOrgId, int(m->bResend));
    return S_OK;
}

// A call in progress keeps its identity: the switch waits on its own thread until the lines
// are free.
void ServiceCore::SwitchIdentityWhenLinesFree(LONGLONG org)
{
    CComPtr<IQPServer> engine;
    {
        std::lock_guard<std::recursive_mutex> g(m_lock);
        // The copy holds a reference of its own, so the engine can be asked about its lines after
        // the lock is released.
        engine = m_engine;
        if (engine)
            m_pendingIdentity = org;
    }
    // Without an engine neither a pending identity is recorded nor a switch made.
    if (!engine)
        return;
    LONG used = 0;
    INT busy = 0;
    engine->IsLineUsed(&used, &busy);
    // Either sign of use is enough: a busy flag with a count of 0 waits, and so does a count of 1
    // without the flag.
    if (busy || used > 0) {
        std::lock_guard<std::recursive_mutex> g(m_lock);
        // One waiting thread at a time: while it runs, a further request only replaces
        // m_pendingIdentity above. Once m_stopping is set no new thread starts.
        if (!m_identityRunning && !m_stopping) {
            // A thread that has finished is still joinable, and assigning to a joinable
            // std::thread ends the program, so it is joined first. As m_lock is held here, the
            // loop must not need that lock any more once it has cleared m_identityRunning.
            if (m_identityThread.joinable())
                m_identityThread.join();
            m_identityRunning = true;
            m_identityThread = std::thread([this] { IdentitySwitchLoop(); });
        }
        return;
    }
    // The lines are free, so the switch is made at once on the calling thread. The smart pointer
    // takes over the reference from GetUtility without adding one.
    CComPtr<IVLAuthUtility> utility;
    utility.p = GetUtility();
    if (utility)
        utility->SwtichIdentify(org, 0);
}

// ---- Answers ------------------------------------------------------------------------------

void ServiceCore::ProcessAuthServerOperResponse(LONG type, VARIANT* wParam, VARIANT* lParam)
{
    BroadcastMonitorMessage(eVLSV_MODEL_VLUSERAPP, eVLSV_MONITOR_DEBUG, L"AuthServerOperResponse");
    // For answers the first VARIANT carries the request's own result, with its action, error code
    // and cookie, and the second the answer's data. Without the request record nothing can be
    // matched, and the answer is dropped.
    auto* request = static_cast<tagVLALayerRequestResultDetail*>(vl::com::ByRefAddress(wParam));
    if (!request)
        return;
    static const std::pair<tagEALayerAction, void (ServiceCore::*)(const AuthAnswer&)> kHandlers[] = {
        {eALayer_Action_SendSM, &ServiceCore::OnSendAnswer},
        {eALayer_Action_SendGSM, &ServiceCore::OnSendAnswer},
        {eALayer_Action_PullMaxcalldur, &ServiceCore::OnMaxCallDurAnswer},
        {eALayer_Action_PullOrgBalanceEtc, &ServiceCore::OnBalanceAnswer},
    };
    const AuthAnswer a {tagEALayerAction(type), *request, lParam};
    // Types with no row here go to OnAccountAnswer, which searches its own table and passes over
    // those it does not list.
    if (auto handler = HandlerOf(kHandlers, type))
        (this->*handler)(a);
    else
        OnAccountAnswer(a);
}

void ServiceCore::OnSendAnswer(const AuthAnswer& a)
{
    // The answer's type and the request's own action have to agree; otherwise the record might be
    // read for the wrong kind of sending.
    if (a.request.eAction != a.action)
        return;
    auto* answer = static_cast<tagVLALayerSMSResponse*>(vl::com::ByRefAddress(a.lParam));
    if (!answer)
        return;
    // Single and group messages share the record and the arguments; this flag chooses only the
    // event and the log line.
    const bool single = a.action == eALayer_Action_SendSM;
    CComBSTR id(answer->pstrMsId), illegal(answer->pstrIllegalStr);
    // A send time is passed on only when the request succeeded, otherwise it is null. The log line
    // below prints the answer's time in either case.
    CComBSTR sent(a.request.uErrorCode == ALAYER_ERROR_SUCCESS ? answer->pstrSendTime : nullptr);
    Deliver<CVLMsgService>([&](CVLMsgService* s) {
        s->m_cpEvents.Fire([&](_IVLMsgServiceEvents* e) {
            if (single)
                e->OnShortMessageStatus(id, ULONG(answer->nRetCode), sent, illegal, a.request.uCookies);
            else
                e->OnGroupShortMessageStatus(id, ULONG(answer->nRetCode), sent, illegal, a.request.uCookies);
        });
    });
    std::wstring illegalText = answer->pstrIllegalStr ? answer->pstrIllegalStr : L"";
    m_log->Write(single ? L"ProcessAuthServerOperResponse: eALayer_Action_SendSM MsID:%s SendTime:%s Illega:%s RetCode:%d"
                        : L"ProcessAuthServerOperResponse: eALayer_Action_SendGSM TakingID:%s SendTime:%s Illega:%s RetCode:%d",
        answer->pstrMsId ? answer->pstrMsId : L"", answer->pstrSendTime ? answer->pstrSendTime : L"",
        illegalText.substr(0, 20).c_str(), int(answer->nRetCode));
}

void ServiceCore::OnMaxCallDurAnswer(const AuthAnswer& a)
{
    auto* answer = static_cast<tagVLALayerPullMaxCallDurResponse*>(vl::com::ByRefAddress(a.lParam));
    if (!answer)
        return;
    m_log->Write(L"ProcessAuthServerOperResponse:eALayer_Action_PullMaxcalldur nRetCode:%d llMaxCallDur:%I64d "
                 L"llBalance:%I64d llAdditionalBalance:%I64d llPrice:%I64d bIsLimit:%d  llConsumeLimit:%I64d  "
                 L"llConsumeed:%I64d  llOrgId:%I64d",
        int(answer->nRetCode), answer->llMaxCallDur, answer->llBalance, answer->llAdditionalBalance, answer->llPrice,
        int(answer->bIsLimit), answer->llConsumeLimit, answer->llConsumeed, answer->llOrgId);
    // Of the whole answer the listeners get the return code, the longest duration as a 32-bit
    // value and the request's cookie; the balances and limits go only to the log.
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_I4;
    v.lVal = LONG(answer->llMaxCallDur);
    Deliver<CVLTelephoneService>([&](CVLTelephoneService* s) {
        s->m_cpEvents.Fire([&](_IVLTelephoneServiceEvents* e) {
            e->OnQueryMaxCallDur(answer->nRetCode, &v, a.request.uCookies);
        });
    });
}

// A balance asked by the message or the telephone services goes back to them; any other is
// an account query.
void ServiceCore::OnBalanceAnswer(const AuthAnswer& a)
{
    // May be null. Then neither of the service tests below applies, and the request is still
    // answered through the account service.
    auto* answer = static_cast<tagVLALayerPullBalanceEtcResponse*>(vl::com::ByRefAddress(a.lParam));
    if (answer)
        m_log->Write(L"ProcessAuthServerOperResponse: eALayer_Action_PullOrgBalanceEtc type:%d nRetCode:%d "
                     L"llBalance:%I64d llAdditionalBalance:%I64d llPrice:%I64d bIsLimit:0x%02x "
                     L"llConsumeLimit:%I64d llConsumeed:%I64d llOrgId:%I64d",
            int(answer->nServiceType), int(answer->nRetCode), answer->llBalance, answer->llAdditionalBalance,
            answer->llPrice, unsigned(answer->bIsLimit), answer->llConsumeLimit, answer->llConsumeed,
            answer->llOrgId);
    // The listeners receive the original VARIANT, so the complete balance record reaches them. The
    // return keeps the same answer from going to the account service as well.
    if (answer && answer->nServiceType == eALayer_BalanceService_ShortMessage) {
        Deliver<CVLMsgService>([&](CVLMsgService* s) {
            s->m_cpEvents.Fire([&](_IVLMsgServiceEvents* e) {
                e->OnQueryShortMessageMoney(answer->nRetCode, a.lParam, a.request.uCookies);
            });
        });
        return;
    }
    if (answer && answer->nServiceType == eALayer_BalanceService_Call) {
        Deliver<CVLTelephoneService>([&](CVLTelephoneService* s) {
            s->m_cpEvents.Fire([&](_IVLTelephoneServiceEvents* e) {
                e->OnQueryPhoneMoney(answer->nRetCode, a.lParam, a.request.uCookies);
            });
        });
        return;
    }
    // Reached for the remaining service types and for an answer without data; the table there has
    // a row for this action and reports it as an account balance.
    OnAccountAnswer(a);
}

// Answers that are account actions. The log line of each answer; a "%d" takes the answered
// action, or the request's error for the identity switch. The balance answer logged its own
// line before.
void ServiceCore::OnAccountAnswer(const AuthAnswer& a)
{
    // Translates the layer's actions into the account service's own. Two layer actions, the plain
    // and the extended balance query, become the same account action.
    static const struct {
        tagEALayerAction layer;
        emVLAC_ACTION_TYPE account;
        const wchar_t* log;
    } kActions[] = {
        {eALayer_Action_PullOrgBalance, eVLAC_Action_GetOrgBalance,
            L"ProcessAuthServerOperResponse: eALayer_Action_PullOrgBalance"},
        {eALayer_Action_UpdateLADetail, eVLAC_Action_UpdateLADetail,
            L"ProcessAuthServerOperResponse: eALayer_Action_UpdateLADetail"},
        {eALayer_Action_ModifyPassword, eVLAC_Action_ModifyPassword,
            L"ProcessAuthServerOperResponse: eALayer_Action_ModifyPassword"},
        {eALayer_Action_UpdateDefaultAreaCode, eVLAC_Action_UpdateDefaultAreaCode,
            L"ProcessAuthServerOperResponse: eALayer_Action_UpdateDefaultAreaCode"},
        {eALayer_Action_SwitchSeatPhone, eVLAC_Action_SwitchSeatPhone,
            L"ProcessAuthServerOperResponse: Operate SeatPhone %d"},
        {eALayer_Action_AddNewSeatPhone, eVLAC_Action_AddNewSeatPhone,
            L"ProcessAuthServerOperResponse: Operate SeatPhone %d"},
        {eALayer_Action_DelSeatPhone, eVLAC_Action_DelSeatPhone, L"ProcessAuthServerOperResponse: Operate SeatPhone %d"},
        {eALayer_Action_ModifySeatPhone, eVLAC_Action_ModifySeatPhone,
            L"ProcessAuthServerOperResponse: Operate SeatPhone %d"},
        {eALayer_Action_UpdateSMSRecvType, eVLAC_Action_UpdateSMSRecvType,
            L"ProcessAuthServerOperResponse: eALayer_Action_UpdateSMSRecvType"},
        {eALayer_Action_UpdateSMSRecvMobile, eVLAC_Action_UpdateSMSRecvMobile,
            L"ProcessAuthServerOperResponse: eALayer_Action_UpdateSMSRecvMobile"},
        {eALayer_Action_UpdateLADetailAndConfigure, eVLAC_Action_UpdateAllLADetail,
            L"ProcessAuthServerOperResponse: eALayer_Action_UpdateLADetailAndConfigure"},
        {eALayer_Action_ResetOutBindPhone, eVLAC_Action_ResetOutBindPhone,
            L"ProcessAuthServerOperResponse: Operate OutPhone %d"},
        {eALayer_Action_SwitchOutPhone, eVLAC_Action_SwitchOutPhone,
            L"ProcessAuthServerOperResponse: Operate OutPhone %d"},
        {eALayer_Action_PullOrgBalanceEtc, eVLAC_Action_GetOrgBalance, nullptr},
        {eALayer_Action_PullConsumeLimited, eVLAC_Action_GetOrgConsumelimit,
            L"ProcessAuthServerOperResponse: eALayer_Action_PullConsumeLimited"},
        {eALayer_Action_SwitchIndentify, eVLAC_Action_ChangeIdentify,
            L"ProcessAuthServerOperResponse: eALayer_Action_SwitchIndentify:%d"},
    };
    const tagEALayerAction type = a.action;
    for (const auto& row : kActions) {
        if (row.layer != type)
            continue;
        // The argument is passed for every text; those without a "%d" simply do not use it.
        if (row.log)
            m_log->Write(row.log, type == eALayer_Action_SwitchIndentify ? int(a.request.uErrorCode) : int(type));
        // Success is judged by the request's error code alone; the answer's data in lParam is
        // passed on without being read here.
        const bool ok = a.request.uErrorCode == ALAYER_ERROR_SUCCESS;
        const bool seatPhone = type == eALayer_Action_SwitchSeatPhone || type == eALayer_Action_AddNewSeatPhone ||
            type == eALayer_Action_DelSeatPhone || type == eALayer_Action_ModifySeatPhone;
        // The engine follows a changed seat phone only when the request succeeded, and before the
        // listeners hear of it.
        if (ok && seatPhone)
            SwitchEngineSeatPhone(); // the engine answers on the new seat phone
        const bool outPhone = type == eALayer_Action_ResetOutBindPhone || type == eALayer_Action_SwitchOutPhone;
        // A new outgoing phone or identity needs the connection task again. For an identity the
        // current organisation is activated first, so that the task starts after the change.
        if (ok && (outPhone || type == eALayer_Action_SwitchIndentify)) {
            if (type == eALayer_Action_SwitchIndentify)
                ActivateCurrentOrg();
            StartConnectXRCTask();
        }
        VARIANT_BOOL success = ok ? VARIANT_TRUE : VARIANT_FALSE;
        // Listeners are told of failures too, with success set to VARIANT_FALSE, so each listed
        // request gets its answer along with its cookie.
        Deliver<CVLAccountService>([&](CVLAccountService* s) {
            s->m_cpEvents.Fire([&](_IVLAccountServiceEvents* e) {
                e->OnAccountOperatResponse(ULONG(row.account), success, a.lParam, a.request.uCookies);
            });
        });
        // A layer action has one row, so the search ends with it.
        return;
    }
}

void ServiceCore::ProcessUpInternetMessage(const tagVLALayerUPInternetMessage& m)
{
    // Builds the same record as a short message from the network, so listeners need only one path.
    // The key is 0 and the send time null, as neither is filled from this record; the sender
    // follows below.
    tagVLMSG_SHORT_MSG msg {0, m.llOrgId, m.llBillOrgId, nullptr, nullptr, m.pstrMsgContent};
    std::wstring sender;
    bool found = false;
    CComPtr<IContactApp> contacts;
    contacts.p = GetContactApp();
    if (contacts) {
        CComPtr<IContact> contact;
        // Looked up with the organisation as it came in the message, before it may be replaced
        // below.
        contacts->FindContactByMapID(LONG(m.llOrgId), LONG(m.fromUserId), &contact);
        if (!contact)
            return; // a sender unknown to the address book: the message is dropped
        // A message without an organisation takes that of its sender: 0 with a contact of
        // organisation 7 becomes 7. The billing organisation is left as it came.
        if (msg.llOrgId <= 0) {
            LONG org = 0;
            contact->get_OrgServerID(&org);
            msg.llOrgId = org;
        }
        _structVLLM_CONTACTINFO info {};
        contact->GetContactContent(&info);
        if (auto* phones = info.pPhoneArray) {
            for (INT i = 0; phones->pPhone && i < phones->nPhoneCount; ++i) {
                // The first mobile entry decides, even when it has no number: the loop ends there,
                // found stays false and the number from the message is used.
                if (phones->pPhone[i].Type == eSYSTEM_PType_MobilePhone) {
                    found = phones->pPhone[i].PhoneNumber != nullptr;
                    // Copied into sender, because the contact's content is released right after
                    // the loop.
                    sender = found ? phones->pPhone[i].PhoneNumber : L"";
                    break;
                }
            }
        }
        FreeContactContent(info);
    }
    // Used when the contact has no mobile number and also when there is no contacts application. A
    // missing number gives an empty sender.
    if (!found)
        sender = m.pstrReceiveMoblieNo ? m.pstrReceiveMoblieNo : L"";
    // Taken only after the last assignment to sender, which could have moved its buffer. The
    // string has to live until the delivery below is over.
    msg.pstrSendUser = sender.data();
    std::wstring content = m.pstrMsgContent ? m.pstrMsgContent : L"";
    m_log->Write(L"ProcessAuthServerMsg: eALayer_Message_UPInternetMS BillOrg:%I64d KeyID:%I64d OrgID:%I64d "
                 L"SendUser:%s SendTime:%s Send:Content:%s",
        msg.llBillOrgId, msg.llMKeyId, msg.llOrgId, sender.c_str(), L"", content.substr(0, 20).c_str());
    VARIANT v = vl::com::ByRefVariant(&msg);
    // Unlike for OnUpShortMessage, the listeners' results are not collected: the layer is answered
    // S_OK whether or not somebody stored the message.
    Deliver<CVLMsgService>([&](CVLMsgService* s) {
        s->m_cpEvents.Fire([&](_IVLMsgServiceEvents* e) { e->OnMessage(eVLMSG_MESSAGE_SHORT, &v); });
    });
}

} // namespace vlsm
