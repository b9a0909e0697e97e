/*
 * Receives the protocol object's events and turns them into the layer's own state, events and
 * acknowledgements. An answer is unpacked with Rec, dumped, mapped to a layer code, stored in
 * CDataCenter on success, and then closed by Finish, which uses the cookie to reach whoever asked.
 * A push goes through Push: copied to a layer record, raised to the listeners, and only then
 * acknowledged through CAuthProtoAgent. Store data must be written before Finish, because Finish
 * wakes waiters that read it. The store is guarded by its own lock, the one pending
 * synchronisation notice by m_pendingLock.
 */
#include "AuthProtoEventSink.h"

#include "AuthProtoAgent.h"
#include "DataCenter.h"
#include "LayerLog.h"
#include "PrintAssitant.h"
#include "ProcessEngine.h"
#include "RequestCookie.h"

#include <initializer_list>
#include <utility>

namespace vlau {

namespace {

// The record an event carries (a VARIANT of type exactly 0x4000), or null.
template <class T>
const T* Rec(VARIANT& v)
{
    // The cast is unchecked: T must be exactly the record that the event is defined to carry.
    // Handlers answer a null result with S_FALSE and touch nothing.
    return static_cast<const T*>(vl::com::ByRefAddress(&v));
}

// Rows from the server's result of an answer to the layer's result code.
using CodeRow = std::pair<int, USHORT>;
using CodeTable = std::initializer_list<CodeRow>;

// The rows most answers share; the protocol makes the link-break and time-out answers itself.
constexpr CodeRow kOk {eVLAP_Ret_Success, ALAYER_ERROR_SUCCESS};
// Kept apart from the common table because some answers list only a few of these rows and give
// other numbers a meaning of their own.
constexpr CodeRow kServerError {eVLAP_Ret_ServerError, ALAYER_ERROR_SERVERERROR};
constexpr CodeRow kLinkBreak {eVLAP_Ret_LinkBreak, ALAYER_ERROR_LINKBREAK};
constexpr CodeRow kTimeout {eVLAP_Ret_Timeout, ALAYER_ERROR_TIMEOUT};

// Scans the rows in order, and the first match wins; `other` is returned when no row fits. With
// the rows {1, A} and {3, B}, a result of 3 gives B and a result of 7 gives `other`.
USHORT MapCode(SHORT rc, CodeTable table, USHORT other)
{
    for (const auto& [from, to] : table)
        if (from == rc)
            return to;
    return other;
}

// The mapping of every answer without one of its own.
USHORT Common(SHORT rc)
{
    return MapCode(rc, {kOk, {eVLAP_Ret_Failed, ALAYER_ERROR_FAILED}, kServerError, kLinkBreak, kTimeout},
        ALAYER_ERROR_UNKNOWNRESULT);
}

// The common mapping with some results of the answer's own.
USHORT CommonWith(SHORT rc, CodeTable own)
{
    // The answer's own rows are tried first, so they override a common row for the same number.
    // For example, 2 with the row {2, ALAYER_ERROR_MODIFYPASSWORD2} gives that code, while a
    // time-out falls through to Common.
    for (const auto& [from, to] : own)
        if (from == rc)
            return to;
    return Common(rc);
}

// Runs `f` on the cached entry of the organisation, under the store's lock; nothing when the
// organisation is not cached.
template <class F>
void WithOrg(LONGLONG llOrgId, F&& f)
{
    // `f` runs with the store locked, so keep it short and do not raise events from it. The
    // reference it gets is valid only during the call. The caller is not told when the
    // organisation is missing, so an answer can be reported as a success with nothing cached.
    auto& dc = CDataCenter::GetInstance();
    auto lock = dc.Lock();
    if (COrgData* org = dc.Orgs.FindOrg(llOrgId))
        f(*org);
}

CAuthProtoAgent& Agent()
{
    return CAuthProtoAgent::GetInstance();
}

// The layer copy of a pushed message detail, its texts held by `t`.
tagVLALayerIMessageDetail MessageDetail(const tagVLAPIMessageDetail& m, TaskTexts& t)
{
    // The text pointers in the result belong to `t`, so the record may be used only while `t` is
    // alive.
    return {m.llMsgId, m.nType, m.llUserId, m.llOrgId, m.llUserDetailId, t(m.pstrAreaCode), t(m.pstrCountryType),
        t(m.pstrShortName), t(m.pstrMsgTitle), t(m.pstrInstantMsgContent)};
}

// A server push: dumped, raised as OnServiceMessage with the layer record that `build(texts)`
// makes, then acknowledged with `ack(record)`. With no agent recorded it is neither raised
// nor acknowledged; a listener that answers a failure (an incoming message it could not
// store) leaves it unacknowledged too, and the server sends it again. The event returns
// only after the listeners have kept what they must, so the acknowledgement never runs
// ahead of the store.
template <class Proto, class Dump, class Build, class Ack>
HRESULT Push(const Proto* r, Dump dump, tagEVLALayerMessageType type, Build build, Ack ack)
{
    // An event without a usable record is not dumped, raised or acknowledged.
    if (!r)
        return S_FALSE;
    dump(r);
    // Declared before the record that points into it and alive until the function returns, so the
    // texts are valid both for the listeners and for `ack`.
    TaskTexts texts;
    auto record = build(*r, texts);
    if (!FireServiceMessage(type, &record))
        return S_FALSE;
    // The outcome of the acknowledgement is not looked at: S_OK here means that the listeners took
    // the message, not that the acknowledgement was sent.
    ack(*r, record);
    return S_OK;
}

} // namespace

// Tells Finish what to do after an answer. A handler starts with the code and chains what applies,
// as in Report {code}.Result(a, &out).Step(b); parts left out keep their null action and are
// skipped. Result speaks to the caller, Step and Update to the process engine, and List to a
// pending notice.
struct CAuthProtoEventSink::Report {
    // Step leads to OnStepResult; Update leads to OnUpdateStepResult, which gets the caller's
    // cookie as well.
    enum class Engine { None, Step, Update };

    USHORT code = 0;
    tagEALayerAction result = eALayer_Action_Null; // OnRequestResult to raise, if any
    // Borrowed, not copied: it points to a local of the handler, which is enough because Finish
    // raises the event before it returns.
    const void* resultRecord = nullptr;
    tagEALayerAction list = eALayer_Action_Null; // list answers: a pending synchronisation notice
    Engine engine = Engine::None;
    // Shared by Step() and Update(), so a report can address only one of them; if both are
    // chained, the later call wins.
    tagEALayerAction step = eALayer_Action_Null;

    // For answers that raise no result and move no engine step. Finish still takes the cookie and
    // completes it, so a waiter is woken.
    static Report None() { return {}; }
    Report& Result(tagEALayerAction a, const void* record = nullptr)
    {
        result = a;
        resultRecord = record;
        return *this;
    }
    Report& Step(tagEALayerAction a)
    {
        engine = Engine::Step;
        step = a;
        return *this;
    }
    Report& Update(tagEALayerAction a)
    {
        engine = Engine::Update;
        step = a;
        return *this;
    }
    Report& List(tagEALayerAction a)
    {
        list = a;
        return *this;
    }
};

// Completion of an answer whose data are stored: wakes a waiter, raises OnRequestResult for
// an asynchronous caller that is still there, lets go of the record and reports the step
// to the process engine.
void CAuthProtoEventSink::Finish(ULONG uCookies, const Report& report)
{
    // Cookie 0 means that nobody asked, as with the acknowledgements sent from this sink.
    if (uCookies == 0)
        return;
    // Taken before anything is reported. An answer whose cookie has no record, for instance
    // because ReleaseProto dropped it, is logged and goes no further: no event and no engine step.
    CookieRef record = TakeRequestCookie(uCookies);
    if (!record) {
        LogW(1, L"AuthProtoEventSink answer without request [uCookies:%u]", unsigned(uCookies));
        return;
    }
    // Wakes the waiter first and also tells whether the caller has given up. An abandoned or
    // internal request raises no event, but its flow below still goes on, so the engine does not
    // hang on a caller who left.
    const bool abandoned = CompleteRequestCookie(*record);
    if (!record->bInternal && !abandoned) {
        if (report.result != eALayer_Action_Null)
            FireRequestResult(report.result, report.code, record->uCallerCookie, report.resultRecord);
        if (report.list != eALayer_Action_Null)
            ListAnswered(*record, report.list, report.code);
    }
    // Copied out because the record is let go before the engine is called; the engine may start
    // the next request from within that call.
    const INT flow = record->nFlow;
    const UINT callerCookie = record->uCallerCookie;
    record.reset();
    // Only requests sent as part of a flow have a step to report; a plain request ends here.
    if (flow <= 0)
        return;
    // Every code but success counts as a failure for the engine, including informative ones such
    // as ALAYER_ERROR_LASTORG. The code is passed along so that the engine can tell them apart.
    const bool failed = report.code != ALAYER_ERROR_SUCCESS;
    if (report.engine == Report::Engine::Step)
        CProcessEngine::GetInstance().OnStepResult(report.step, failed, report.code);
    else if (report.engine == Report::Engine::Update)
        CProcessEngine::GetInstance().OnUpdateStepResult(report.step, failed, report.code, callerCookie);
}

// Delivers a synchronisation notice that waited for a fresh phone list. OnOperSynMsgResponse parks
// the notice and asks for the list; when the list answer arrives, this raises the switch result
// and then the notice. With nothing parked the list answer raises no event here, which is the case
// for an ordinary list pull.
void CAuthProtoEventSink::ListAnswered(const tagRequestCookie& record, tagEALayerAction action, USHORT code)
{
    tagVLAPOperateSynchronousMessagePush notice;
    {
        // Copied and cleared in one locked step, so two list answers cannot both deliver the same
        // notice. The events are raised after the lock is gone, so a listener that leads back into
        // this sink does not block on it.
        std::lock_guard lock(m_pendingLock);
        if (!m_pendingOperSyn)
            return;
        notice = m_pendingOperSynMsg;
        m_pendingOperSyn = false;
        m_pendingOperSynMsg = {};
    }
    // Raised whatever the code is: a failed refresh still delivers the notice, and the listener
    // sees the failure in this first event.
    FireRequestResult(action, code, record.uCallerCookie, nullptr);
    tagVLALayerOperSynMsg message {notice.nMessageType, notice.llOrgId, notice.bResend};
    FireServiceMessage(eALayer_Message_OperSynMsg, &message);
}

// ---- state and notices -----------------------------------------------------------------------

HRESULT CAuthProtoEventSink::OnProtoStateChangeNotify(tagEMAuthState eState)
{
    LogW(1, L"AuthProtoEventSink OnProtoStateChangeNotify [eState:%d]", int(eState));
    // The store gets the new state and decides what follows from it; no event is raised from here.
    CDataCenter::GetInstance().OnProtoState(eState);
    return S_OK;
}

// Logged only. The request itself is completed by its own answer event, which then carries the
// time-out result, so finishing it here as well would close it twice.
HRESULT CAuthProtoEventSink::OnPacketTimeoutNotify(LONG lRequestType, LONG lReserved, ULONG)
{
    LogW(1, L"AuthProtoEventSink OnPacketTimeoutNotify [lRequestType:%d],[lReserved:%d]", int(lRequestType),
        int(lReserved));
    return S_OK;
}

HRESULT CAuthProtoEventSink::OnReserved(VARIANT*, ULONG)
{
    LogW(1, L"AuthProtoEventSink OnReserved");
    return S_OK;
}

// The state of the access link is only logged; the layer's working state follows
// OnProtoStateChangeNotify.
HRESULT CAuthProtoEventSink::OnAccessStateChangeNotify(INT eState)
{
    LogW(1, L"AuthProtoEventSink OnAccessStateChangeNotify [eState:%d]", int(eState));
    return S_OK;
}

HRESULT CAuthProtoEventSink::OnForceOffLineMessage(VARIANT v, ULONG)
{
    auto* r = Rec<tagVLAPForceOffLineMessage>(v);
    if (!r)
        return S_FALSE;
    dump::ForceOffLine(r);
    // Set before the event goes out, so a listener that asks for the state during the event
    // already finds the forced offline mode.
    CDataCenter::GetInstance().SetState(VLPROTOLAY_WORKMODE_FORCEOFFLINE);
    FireWorkState(LONG(VLPROTOLAY_WORKMODE_FORCEOFFLINE));
    return S_OK;
}

// Only dumped: a rejected request is not matched to a cookie here, and no waiter is woken.
HRESULT CAuthProtoEventSink::OnRequestRejectNotify(VARIANT v, ULONG)
{
    auto* r = Rec<tagVLAPReqRejectResponse>(v);
    if (!r)
        return S_FALSE;
    dump::RequestReject(r);
    return S_OK;
}

HRESULT CAuthProtoEventSink::OnDataInvalidNotify(VARIANT v, ULONG)
{
    auto* r = Rec<tagVLAPDataInvalidResponse>(v);
    if (!r)
        return S_FALSE;
    dump::DataInvalid(r);
    return S_OK;
}

// Raised as a service event and not through Finish, so it is not tied to any request. The server's
// raw result goes out unmapped as a 16-bit integer.
HRESULT CAuthProtoEventSink::OnPullUpdatePermission(VARIANT v, ULONG)
{
    auto* r = Rec<tagVLAPUpdatePermissionResponse>(v);
    if (!r)
        return S_FALSE;
    dump::UpdatePermission(r);
    // Lives on the stack, and its address goes into the event, so a listener has to copy the value
    // before it returns. A VT_I2 owns nothing and needs no clearing.
    VARIANT w;
    w.vt = VT_I2;
    w.iVal = r->nRetCode;
    FireLayer(LayerEvent::Service, eALayer_Event_UpdatePermission, &w, nullptr);
    return S_OK;
}

HRESULT CAuthProtoEventSink::OnSMTmpStateRecvNotify(VARIANT v, ULONG uCookies)
{
    auto* r = Rec<tagVLAPSMTmpStateMessageRecvNotify>(v);
    if (!r)
        return S_FALSE;
    dump::SMTmpStateRecvNotify(r);
    // Only closes the request, if there is one; no code reaches the caller and nothing is stored.
    Finish(uCookies, Report::None());
    return S_OK;
}

// The acknowledgements' own answers: nothing to do.
HRESULT CAuthProtoEventSink::OnSMStateRecvNotify(VARIANT, ULONG)
{
    return S_OK;
}
HRESULT CAuthProtoEventSink::OnUPSMRecvNotify(VARIANT, ULONG)
{
    return S_OK;
}
HRESULT CAuthProtoEventSink::OnIMMessageRecvNotify(VARIANT, ULONG)
{
    return S_OK;
}
HRESULT CAuthProtoEventSink::OnIVRSwitchSeatPhoneMessageRecvNotify(VARIANT, ULONG)
{
    return S_OK;
}

// ---- answers of the login process ---------------------------------------------------------------

HRESULT CAuthProtoEventSink::OnLoginResponse(VARIANT v, ULONG)
{
    auto* r = Rec<tagVLAPLoginResponse>(v);
    if (!r)
        return S_FALSE;
    dump::Login(r);
    auto& dc = CDataCenter::GetInstance();
    // Used by the two results that identify the user. The lock ends with the lambda, so the state
    // change that follows is made without holding it.
    auto storeLogin = [&] {
        auto lock = dc.Lock();
        dc.llUserId = r->llUserId;
        dc.SetQZID(r->pstrQZID);
        dc.SetAreaCode(r->pstrAreaCode);
        dc.SetRegMobile(r->pstrRegMobilePhone);
    };
    // Starts as a failure, so the refusal cases need to set only their code; a result that lets
    // the login go on has to clear it explicitly.
    bool failed = true;
    USHORT code;
    switch (r->nRetCode) {
    case eVLAP_Login_Success:
        // The user's data go in before the authenticated state, so whoever sees that state also
        // finds the user id and the numbers.
        storeLogin();
        dc.OrState(VLPROTOLAY_WORKMODE_AUTHENTICATED);
        failed = false;
        code = ALAYER_ERROR_SUCCESS;
        break;
    // The user is known and authenticated, yet the step is still reported as failed, with a code
    // of its own. The login is taken up again by OnIVRInfoCompleteResponse, which reports the same
    // login step a second time.
    case eVLAP_Login_IVRRegister:
        storeLogin();
        dc.OrState(VLPROTOLAY_WORKMODE_IVRREGISTER | VLPROTOLAY_WORKMODE_AUTHENTICATED);
        code = ALAYER_ERROR_IVRREGISTER;
        break;
    // Counts as passed for the engine, but no user data are stored and the authenticated state is
    // not set.
    case eVLAP_Login_HardSeatRegister:
        dc.OrState(VLPROTOLAY_WORKMODE_HARDSEATREGISTER);
        failed = false;
        code = ALAYER_ERROR_HARDSEATREGISTER;
        break;
    case eVLAP_Login_Password: code = ALAYER_ERROR_PASSWORD; break;
    case eVLAP_Login_AccountDisabled: code = ALAYER_ERROR_ACCOUNTDISABLED; break;
    case eVLAP_Login_RegMobile: code = ALAYER_ERROR_REGMOBILE; break;
    case eVLAP_Login_RegEmail: code = ALAYER_ERROR_REGEMAIL; break;
    // Results that are not specific to the login: the link and server failures have a code each,
    // and anything else becomes ALAYER_ERROR_UNKNOWNRESULT.
    default:
        code = MapCode(r->nRetCode,
            {kServerError, kLinkBreak, kTimeout, {eVLAP_Ret_LocateFailed, ALAYER_ERROR_LOCATEFAILED},
                {eVLAP_Ret_LoginNotCarried, ALAYER_ERROR_LOGINNOTCARRIED},
                {eVLAP_Ret_ConnectFailed4, ALAYER_ERROR_CONNECTFAILED4}},
            ALAYER_ERROR_UNKNOWNRESULT);
        break;
    }
    // The request is over once its answer is in, and so before anyone hears of it: a caller
    // told of a refused login may send the next one at once, and that one's flag must not be
    // cleared by this answer.
    dc.ClearState(VLPROTOLAY_WORKMODE_LOGINREQUEST);
    // Called directly and not through Finish, because the login has no request cookie.
    CProcessEngine::GetInstance().OnStepResult(eALayer_Action_Login, failed, code);
    return S_OK;
}

HRESULT CAuthProtoEventSink::OnLogoutResponse(VARIANT v, ULONG uCookies)
{
    auto* r = Rec<tagVLAPLogoutResponse>(v);
    if (!r)
        return S_FALSE;
    dump::Logout(r);
    // Nothing is stored: the outcome matters only to a waiter and to the flow that asked for the
    // logout.
    Finish(uCookies, Report {Common(r->nRetCode)}.Step(eALayer_Action_Logout));
    return S_OK;
}

HRESULT CAuthProtoEventSink::OnPullOrgListResponse(VARIANT v, ULONG uCookies)
{
    auto* r = Rec<tagVLAPOrgListResponse>(v);
    if (!r)
        return S_FALSE;
    dump::OrgList(r);
    const USHORT code = Common(r->nRetCode);
    if (code == ALAYER_ERROR_SUCCESS) {
        auto& dc = CDataCenter::GetInstance();
        auto lock = dc.Lock();
        // The personal entry has id 0 and is made here, not taken from the server. The check keeps
        // a later pull from adding a second one, and creating it before the merge means that it is
        // there whatever the server's list holds.
        if (!dc.Orgs.FindOrg(0)) {
            auto personal = std::make_unique<COrgData>(0);
            personal->name = L"个人";
            personal->shortName = L"个人";
            dc.Orgs.AddOrg(std::move(personal));
        }
        dc.Orgs.MergeOrgList(&r->OrgArray);
        // Set only after a successful merge, so a failed pull leaves the flag and the entries as
        // they were.
        dc.Orgs.pull.bLoaded = TRUE;
    }
    // Outside the block above, so the store's lock is already released when waiters wake and the
    // engine moves on.
    Finish(uCookies, Report {code}.Step(eALayer_Action_PullOrgList));
    return S_OK;
}

HRESULT CAuthProtoEventSink::OnPullLastLoginOrgResponse(VARIANT v, ULONG uCookies)
{
    auto* r = Rec<tagVLAPPullLastLoginOrgResponse>(v);
    if (!r)
        return S_FALSE;
    dump::PullLastLoginOrg(r);
    // Has a table of its own because 1 and 2 mean something special here: 1 becomes
    // ALAYER_ERROR_LASTORG, which the engine gets as a failed step with that code, and 2 becomes
    // the general failure.
    const USHORT code = MapCode(r->nRetCode,
        {kOk, {1, ALAYER_ERROR_LASTORG}, {2, ALAYER_ERROR_FAILED}, kLinkBreak, kTimeout},
        ALAYER_ERROR_UNKNOWNRESULT);
    if (code == ALAYER_ERROR_SUCCESS) {
        auto& dc = CDataCenter::GetInstance();
        auto lock = dc.Lock();
        // The id is written before the engine is told that it is known, and both happen under the
        // store's lock, so no reader of the store sees one without the other. SetLastOrgKnown must
        // therefore not wait for a thread that needs this lock.
        dc.llCurOrgId = r->llOrgId;
        CProcessEngine::GetInstance().SetLastOrgKnown();
    }
    Finish(uCookies, Report {code}.Step(eALayer_Action_PullLastOrg));
    return S_OK;
}

HRESULT CAuthProtoEventSink::OnUpdateLastLoginOrgResponse(VARIANT v, ULONG uCookies)
{
    auto* r = Rec<tagVLAPUpdateLastLoginOrgResponse>(v);
    if (!r)
        return S_FALSE;
    dump::UpdateLastLoginOrg(r);
    // Read under the lock into a local, so that the engine call below runs without holding the
    // store.
    LONGLONG previous;
    {
        auto& dc = CDataCenter::GetInstance();
        auto lock = dc.Lock();
        previous = dc.llPrevOrgId;
    }
    // Only a refusal for an organisation other than the previous one fails the switch. With 5 as
    // the previous organisation, a refused update to 7 calls FailSwitch, while a refused update
    // back to 5 does not. Other errors, such as a time-out, do not fail it either.
    if (r->nRetCode == eVLAP_Ret_Failed && r->llOrgId != previous)
        CProcessEngine::GetInstance().FailSwitch(eALayer_Action_BeginChangeOrg);
    Finish(uCookies, Report::None());
    return S_OK;
}

HRESULT CAuthProtoEventSink::OnPullUserDetailResponse(VARIANT v, ULONG uCookies)
{
    auto* r = Rec<tagVLAPGetLADetailResponse>(v);
    if (!r)
        return S_FALSE;
    dump::UserDetail(r);
    const USHORT code = Common(r->nRetCode);
    if (code == ALAYER_ERROR_SUCCESS) {
        auto& dc = CDataCenter::GetInstance();
        auto lock = dc.Lock();
        // An organisation that is no longer cached is passed over in silence; the answer is still
        // reported as a success.
        if (COrgData* org = dc.Orgs.FindOrg(r->llOrgId)) {
            org->detail.SetFromProto(r->LADetail);
            org->detail.pull.bLoaded = TRUE;
            // Also copied to the settings, the same field that a later strategy update writes, so
            // readers find the current value in one place.
            org->settings.nUPSMRecvStrategy = r->LADetail.bUPSMessageTransfertype;
            // Only the personal entry, id 0, supplies the registered e-mail address. Without a
            // plain address in the detail, the stored one stays.
            if (org->llOrgId == 0)
                if (const tagVLALayerEmailNode* email = org->detail.FirstPlainEmail())
                    dc.SetRegEmail(email->TEmail);
        }
    }
    Finish(uCookies, Report {code}.Step(eALayer_Action_PullOrgLADetail));
    return S_OK;
}

HRESULT CAuthProtoEventSink::OnPullSeatPhoneListResponse(VARIANT v, ULONG uCookies)
{
    auto* r = Rec<tagVLAPSeatPhoneListResponse>(v);
    if (!r)
        return S_FALSE;
    dump::SeatPhoneList(r);
    const USHORT code = Common(r->nRetCode);
    // On a failure the cached list and its loaded flag are left alone, so an earlier list remains
    // usable.
    if (code == ALAYER_ERROR_SUCCESS)
        WithOrg(r->llOrgId, [&](COrgData& org) {
            org.SetSeatPhones(&r->SeatPhoneArray);
            org.seatPull.bLoaded = TRUE;
        });
    // List has an effect only while a synchronisation notice is pending; Step serves the flow that
    // pulled the list. Which of them applies depends on the request's record, so the handler names
    // both.
    Finish(uCookies, Report {code}.List(eALayer_Action_SwitchSeatPhone).Step(eALayer_Action_PullSeatPhoneList));
    return S_OK;
}

HRESULT CAuthProtoEventSink::OnPullOrgOutPhoneListResponse(VARIANT v, ULONG uCookies)
{
    auto* r = Rec<tagVLAPOutPhoneListResponse>(v);
    if (!r)
        return S_FALSE;
    dump::OutPhoneList(r);
    const USHORT code = Common(r->nRetCode);
    if (code == ALAYER_ERROR_SUCCESS) {
        // Locked by hand instead of through WithOrg, because the hidden entry also needs the user
        // id from the store.
        auto& dc = CDataCenter::GetInstance();
        auto lock = dc.Lock();
        if (COrgData* org = dc.Orgs.FindOrg(r->llOrgId)) {
            org->SetOutPhones(&r->OutPhoneArray);
            org->outPull.bLoaded = TRUE;
            // The hidden number is an entry made by the layer. It is added when the list just set
            // has none, so that a caller can choose to hide the number like any other choice.
            if (!org->FindOutPhoneByType(eALayer_OPhoneType_Hide)) {
                tagVLALayerOutPhone hidden {};
                hidden.llOrgId = r->llOrgId;
                hidden.llUserId = dc.llUserId;
                hidden.eType = eALayer_OPhoneType_Hide;
                CopyText(hidden.TPhoneNumber, L"隐藏号码");
                CopyText(hidden.TDisplyNumber, L"隐藏号码");
                org->AppendOutPhone(hidden);
            }
            // Must come last: the list has been replaced, and the hidden entry has to be in it
            // before a bound number is settled.
            org->EnsureBoundOutPhone();
        }
    }
    Finish(uCookies, Report {code}.List(eALayer_Action_SwitchOutPhone).Step(eALayer_Action_PullOutPhoneList));
    return S_OK;
}

HRESULT CAuthProtoEventSink::OnPullXrcDistributeAccountResponse(VARIANT v, ULONG uCookies)
{
    auto* r = Rec<tagVLAPPullDistributeXrcAccountResponse>(v);
    if (!r)
        return S_FALSE;
    dump::XrcAccounts(r);
    // Result 1 counts as a success here just as the ordinary success does, so it also replaces the
    // cached accounts. Handling it like other answers would turn it into a failure.
    const USHORT code
        = MapCode(r->nRetCode, {kOk, {1, ALAYER_ERROR_SUCCESS}, kLinkBreak, kTimeout}, ALAYER_ERROR_UNKNOWNRESULT);
    if (code == ALAYER_ERROR_SUCCESS)
        WithOrg(r->llOrgId, [&](COrgData& org) {
            org.SetXrcAccounts(&r->XrcAccountArray);
            org.xrcAccountPull.bLoaded = TRUE;
        });
    Finish(uCookies, Report {code}.Step(eALayer_Action_PullXrcAccountList));
    return S_OK;
}

HRESULT CAuthProtoEventSink::OnPullXrcDistributeIPResponse(VARIANT v, ULONG uCookies)
{
    auto* r = Rec<tagVLAPPullDistributeXrcIpResponse>(v);
    if (!r)
        return S_FALSE;
    dump::XrcServers(r);
    // As with the accounts, 1 is a success too, but here 2 is also known and becomes the general
    // failure.
    const USHORT code = MapCode(r->nRetCode,
        {kOk, {1, ALAYER_ERROR_SUCCESS}, {2, ALAYER_ERROR_FAILED}, kLinkBreak, kTimeout},
        ALAYER_ERROR_UNKNOWNRESULT);
    if (code == ALAYER_ERROR_SUCCESS)
        WithOrg(r->llOrgId, [&](COrgData& org) {
            org.SetXrcServers(&r->XrcIPArray);
            org.xrcServerPull.bLoaded = TRUE;
        });
    Finish(uCookies, Report {code}.Step(eALayer_Action_PullXrcIPAddrList));
    return S_OK;
}

HRESULT CAuthProtoEventSink::OnPullOrgBalanceResponse(VARIANT v, ULONG uCookies)
{
    auto* r = Rec<tagVLAPBalanceResponse>(v);
    if (!r)
        return S_FALSE;
    dump::Balance(r);
    const USHORT code = Common(r->nRetCode);
    // Only the fact that billing data arrived is cached; the figures themselves go out in the
    // record below.
    if (code == ALAYER_ERROR_SUCCESS)
        WithOrg(r->llOrgId, [](COrgData& org) { org.billing.bLoaded = TRUE; });
    // Filled on a failure as well and carries the server's raw result next to the mapped code, so
    // a listener should check the code before it uses the figures.
    tagVLALayBalanceResponse out {r->nRetCode, r->llBalance, r->llAdditionalBalance, r->llOrgId};
    // Serves both uses of the pull: a caller gets the figures, and a flow gets its step.
    Finish(uCookies, Report {code}.Result(eALayer_Action_PullOrgBalance, &out).Step(eALayer_Action_PullOrgBalance));
    return S_OK;
}

HRESULT CAuthProtoEventSink::OnIVRInfoCompleteResponse(VARIANT v, ULONG uCookies)
{
    auto* r = Rec<tagVLAPCompleteIVRInfoResponse>(v);
    if (!r)
        return S_FALSE;
    dump::CompleteIVRInfo(r);
    const USHORT code = CommonWith(r->nRetCode, {{2, ALAYER_ERROR_IVRNOTNEEDED}, {3, ALAYER_ERROR_IVREMAILUSED}});
    // Stored before Finish wakes the waiter, which could otherwise read the result of an earlier
    // attempt.
    CSyncInvokeAssitant::GetInstance().SetIVRResult(code);
    Finish(uCookies, Report::None());
    // Whoever waits or not: the answer resumes a login parked for the IVR data.
    CProcessEngine::GetInstance().OnStepResult(eALayer_Action_Login, code != ALAYER_ERROR_SUCCESS, code);
    return S_OK;
}

// ---- answers of the caller's requests -----------------------------------------------------------

HRESULT CAuthProtoEventSink::OnPullOrgStateResponse(VARIANT v, ULONG uCookies)
{
    auto* r = Rec<tagVLAPOrgStateResponse>(v);
    if (!r)
        return S_FALSE;
    dump::OrgState(r);
    // No mapped code is needed, as the report carries none; on a success the new state is found in
    // the store.
    if (r->nRetCode == eVLAP_Ret_Success) {
        auto& dc = CDataCenter::GetInstance();
        auto lock = dc.Lock();
        dc.Orgs.SetOrgStatus(r->llOrgId, r->nState);
    }
    Finish(uCookies, Report::None());
    return S_OK;
}

// Shared by the single and the group message; the two differ only in the action that the result is
// raised under. Results 1 to 4 have codes of their own, the rest follow the common mapping.
HRESULT CAuthProtoEventSink::SendSMAnswer(VARIANT v, ULONG uCookies, tagEALayerAction action)
{
    auto* r = Rec<tagVLAPSendSMResponse>(v);
    if (!r)
        return S_FALSE;
    dump::SendSM(r);
    const USHORT code = CommonWith(r->nRetCode,
        {{1, ALAYER_ERROR_SENDSM1}, {2, ALAYER_ERROR_SENDSM2}, {3, ALAYER_ERROR_SENDSM3}, {4, ALAYER_ERROR_SENDSM4}});
    // Owns the texts that `out` points to, so it has to live until Finish has raised the event.
    TaskTexts t;
    tagVLALayerSMSResponse out {r->nRetCode, t(r->pstrSendTime), t(r->pstrIllegalStr), t(r->pstrMsId)};
    Finish(uCookies, Report {code}.Result(action, &out));
    return S_OK;
}

HRESULT CAuthProtoEventSink::OnSendSMSResponse(VARIANT v, ULONG uCookies)
{
    return SendSMAnswer(v, uCookies, eALayer_Action_SendSM);
}

HRESULT CAuthProtoEventSink::OnSendGSMSResponse(VARIANT v, ULONG uCookies)
{
    return SendSMAnswer(v, uCookies, eALayer_Action_SendGSM);
}

HRESULT CAuthProtoEventSink::OnSwitchSeatPhoneResponse(VARIANT v, ULONG uCookies)
{
    auto* r = Rec<tagVLAPSwtichSeatPhoneResponse>(v);
    if (!r)
        return S_FALSE;
    dump::SwitchSeatPhone(r);
    const USHORT code = Common(r->nRetCode);
    // The cached binding follows the server's confirmation, not the request, so a refused switch
    // leaves the old phone bound.
    if (code == ALAYER_ERROR_SUCCESS)
        WithOrg(r->llOrgId, [&](COrgData& org) { org.BindSeatPhone(r->llSeatPhoneMainKeyId); });
    Finish(uCookies, Report {code}.Result(eALayer_Action_SwitchSeatPhone));
    return S_OK;
}

HRESULT CAuthProtoEventSink::OnUpdateUserDetailResponse(VARIANT v, ULONG uCookies)
{
    auto* r = Rec<tagVLAPUpdateLADetailResponse>(v);
    if (!r)
        return S_FALSE;
    dump::UpdateUserDetail(r);
    const USHORT code = CommonWith(r->nRetCode, {{2, ALAYER_ERROR_MODIFYPASSWORD2}});
    // The store takes the detail that comes back in the answer, so no second pull is needed to see
    // the change. The loaded flag is not touched.
    if (code == ALAYER_ERROR_SUCCESS)
        WithOrg(r->llOrgId, [&](COrgData& org) { org.detail.SetFromProtoDetail(r->LADetail); });
    // A change made by a direct caller ends with Result; one made as part of an update flow also
    // reports its step, together with the caller's cookie.
    Finish(uCookies, Report {code}.Result(eALayer_Action_UpdateLADetail).Update(eALayer_Action_UpdateLADetail));
    return S_OK;
}

HRESULT CAuthProtoEventSink::OnAddSeatPhoneResponse(VARIANT v, ULONG uCookies)
{
    auto* r = Rec<tagVLAPAddSeatPhoneResponse>(v);
    if (!r)
        return S_FALSE;
    dump::AddSeatPhone(r);
    const USHORT code = CommonWith(r->nRetCode,
        {{2, ALAYER_ERROR_ADDSEATPHONE2}, {3, ALAYER_ERROR_ADDSEATPHONE3}, {4, ALAYER_ERROR_ADDSEATPHONE4}});
    if (code == ALAYER_ERROR_SUCCESS)
        WithOrg(r->llOrgId, [&](COrgData& org) {
            // Copied because the event's record is read-only and the key has to change: the new
            // phone is stored under llUserPhoneId from the answer, which later switch, modify and
            // delete answers must match.
            tagVLAPPhoneNode phone = r->SeatPhone;
            phone.llMainKeyId = r->llUserPhoneId;
            org.AddBoundSeatPhone(phone);
        });
    tagVLALayerAddSeatPhoneResponse out {r->nRetCode, r->llUserPhoneId};
    Finish(uCookies, Report {code}.Result(eALayer_Action_AddNewSeatPhone, &out));
    return S_OK;
}

HRESULT CAuthProtoEventSink::OnClientReadiedResponse(VARIANT v, ULONG uCookies)
{
    auto* r = Rec<tagVLAPClientReadiedResponse>(v);
    if (!r)
        return S_FALSE;
    dump::ClientReadied(r);
    // Nothing to store: the mapped code is all that the caller gets.
    Finish(uCookies, Report {Common(r->nRetCode)}.Result(eALayer_Action_ClientReady));
    return S_OK;
}

HRESULT CAuthProtoEventSink::OnPullXrcAccountAndPasswordResponse(VARIANT v, ULONG)
{
    // The layer never asks for it; the answer is left alone.
    return Rec<tagVLAPZRQAccountAndPswResponse>(v) ? S_OK : S_FALSE;
}

HRESULT CAuthProtoEventSink::OnSwtichOutPhoneResponse(VARIANT v, ULONG uCookies)
{
    auto* r = Rec<tagVLAPSwitchOutPhoneResponse>(v);
    if (!r)
        return S_FALSE;
    dump::SwitchOutPhone(r);
    const USHORT code = Common(r->nRetCode);
    if (code == ALAYER_ERROR_SUCCESS)
        WithOrg(r->llOrgId, [&](COrgData& org) { org.BindOutPhoneByNumber(r->OutPhone.pstrPhoneNumber); });
    Finish(uCookies, Report {code}.Result(eALayer_Action_SwitchOutPhone));
    return S_OK;
}

HRESULT CAuthProtoEventSink::OnModifyPasswordResponse(VARIANT v, ULONG uCookies)
{
    auto* r = Rec<tagVLAPModifyPasswordResponse>(v);
    if (!r)
        return S_FALSE;
    dump::ModifyPassword(r);
    const USHORT code = CommonWith(r->nRetCode, {{2, ALAYER_ERROR_MODIFYPASSWORD2}, {3, ALAYER_ERROR_MODIFYPASSWORD3}});
    // The new password is not kept in the store here; only the outcome is passed on.
    Finish(uCookies, Report {code}.Result(eALayer_Action_ModifyPassword).Update(eALayer_Action_ModifyPassword));
    return S_OK;
}

HRESULT CAuthProtoEventSink::OnModifySeatPhoneResponse(VARIANT v, ULONG uCookies)
{
    auto* r = Rec<tagVLAPModifySeatPhoneResponse>(v);
    if (!r)
        return S_FALSE;
    dump::ModifySeatPhone(r);
    const USHORT code = Common(r->nRetCode);
    if (code == ALAYER_ERROR_SUCCESS)
        WithOrg(r->llOrgId, [&](COrgData& org) { org.UpdateSeatPhone(r->SeatPhone); });
    Finish(uCookies, Report {code}.Result(eALayer_Action_ModifySeatPhone));
    return S_OK;
}

HRESULT CAuthProtoEventSink::OnCancelOutPhoneBindResponse(VARIANT v, ULONG uCookies)
{
    auto* r = Rec<tagVLAPResetOutPhoneBindResponse>(v);
    if (!r)
        return S_FALSE;
    dump::CancelOutPhoneBind(r);
    const USHORT code = Common(r->nRetCode);
    if (code == ALAYER_ERROR_SUCCESS)
        WithOrg(r->llOrgId, [](COrgData& org) { org.BindHiddenOutPhone(); });
    Finish(uCookies, Report {code}.Result(eALayer_Action_ResetOutBindPhone));
    return S_OK;
}

HRESULT CAuthProtoEventSink::OnSMessageMaxLenResponse(VARIANT v, ULONG uCookies)
{
    auto* r = Rec<tagVLAPPullSMMaxLengthResponse>(v);
    if (!r)
        return S_FALSE;
    dump::SMMaxLength(r);
    if (r->nRetCode == eVLAP_Ret_Success) {
        auto& dc = CDataCenter::GetInstance();
        auto lock = dc.Lock();
        dc.GlobalSettings.SetLengths(USHORT(r->nSingleSmsMaxLength), USHORT(r->nEnglishSmsMaxLength),
            USHORT(r->nEnAndChSmsMaxLength));
        dc.GlobalSettings.SetLongLength(USHORT(r->nLongSmsMaxLength));
        // Set last, after all the lengths and under the same lock, so whoever sees the flag finds
        // a complete set.
        dc.GlobalSettings.bLengthsLoaded = TRUE;
    }
    Finish(uCookies, Report::None());
    return S_OK;
}

HRESULT CAuthProtoEventSink::OnPullMobileDetailResponse(VARIANT v, ULONG uCookies)
{
    auto* r = Rec<tagVLAPMobileDetailResponse>(v);
    if (!r)
        return S_FALSE;
    dump::MobileDetail(r);
    const USHORT code = Common(r->nRetCode);
    if (code == ALAYER_ERROR_SUCCESS) {
        // Kept for a waiting caller before Finish wakes it: first the detail, then its result. On
        // a failure neither is written here, and an asynchronous caller learns of it through the
        // event.
        auto& assistant = CSyncInvokeAssitant::GetInstance();
        assistant.StoreMobileDetail(r->MobileDetail);
        assistant.SetMobileDetailResult(ALAYER_ERROR_SUCCESS);
    }
    const tagVLAPMobileDetail& m = r->MobileDetail;
    TaskTexts t;
    tagVLALayerMobileDetail out {
        m.llMobilePrex, t(m.pstrProvinceName), t(m.pstrCityName), t(m.pstrBossType), t(m.pstrMobileType)};
    Finish(uCookies, Report {code}.Result(eALayer_Action_PullMobileDetail, &out));
    return S_OK;
}

HRESULT CAuthProtoEventSink::OnPullConsumeLimitedResponse(VARIANT v, ULONG uCookies)
{
    auto* r = Rec<tagVLAPConsumeLimitResponse>(v);
    if (!r)
        return S_FALSE;
    dump::ConsumeLimit(r);
    tagVLALayerConsumeLimitResponse out {r->nRetCode, r->bIsLimit, r->llConsumeLimit, r->llConsumeed, r->llOrgId};
    // Passed through without caching; `out` keeps the raw result beside the mapped code.
    Finish(uCookies, Report {Common(r->nRetCode)}.Result(eALayer_Action_PullConsumeLimited, &out));
    return S_OK;
}

HRESULT CAuthProtoEventSink::OnPullBalanceETCResponse(VARIANT v, ULONG uCookies)
{
    auto* r = Rec<tagVLAPPullBalanceEtcResponse>(v);
    if (!r)
        return S_FALSE;
    dump::BalanceEtc(r);
    const USHORT code = Common(r->nRetCode);
    if (code == ALAYER_ERROR_SUCCESS)
        WithOrg(r->llOrgId, [](COrgData& org) { org.billing.bLoaded = TRUE; });
    // One record joins balance, price and limit, so that a caller needs a single request. It is
    // filled whatever the result, with the raw result as its first field.
    tagVLALayerPullBalanceEtcResponse out {r->nRetCode, r->nServiceType, r->llBalance, r->llAdditionalBalance,
        r->llPrice, r->bIsLimit, r->llConsumeLimit, r->llConsumeed, r->llOrgId};
    Finish(uCookies, Report {code}.Result(eALayer_Action_PullOrgBalanceEtc, &out));
    return S_OK;
}

HRESULT CAuthProtoEventSink::OnPullMaxCallDurResponse(VARIANT v, ULONG uCookies)
{
    auto* r = Rec<tagVLAPPullMaxCallDurResponse>(v);
    if (!r)
        return S_FALSE;
    dump::MaxCallDur(r);
    // Every result but the three failures counts as an answer with figures.
    const USHORT code = MapCode(r->nRetCode, {kServerError, kLinkBreak, kTimeout}, ALAYER_ERROR_SUCCESS);
    if (code == ALAYER_ERROR_SUCCESS)
        WithOrg(r->llOrgId, [](COrgData& org) { org.billing.bLoaded = TRUE; });
    // Carries the raw nRetCode, the only way for a listener to tell the different results apart
    // that were all mapped to success above.
    tagVLALayerPullMaxCallDurResponse out {r->nRetCode, r->llMaxCallDur, r->llBalance, r->llAdditionalBalance,
        r->llPrice, r->bIsLimit, r->llConsumeLimit, r->llConsumeed, r->llOrgId};
    Finish(uCookies, Report {code}.Result(eALayer_Action_PullMaxcalldur, &out));
    return S_OK;
}

HRESULT CAuthProtoEventSink::OnDelSeatPhoneResponse(VARIANT v, ULONG uCookies)
{
    auto* r = Rec<tagVLAPDelSeatPhoneResponse>(v);
    if (!r)
        return S_FALSE;
    dump::DelSeatPhone(r);
    const USHORT code = Common(r->nRetCode);
    if (code == ALAYER_ERROR_SUCCESS)
        WithOrg(r->llOrgId, [&](COrgData& org) { org.RemoveSeatPhone(r->llMainKeyId); });
    Finish(uCookies, Report {code}.Result(eALayer_Action_DelSeatPhone));
    return S_OK;
}

HRESULT CAuthProtoEventSink::OnPullPhoneOPPermissionResponse(VARIANT v, ULONG uCookies)
{
    auto* r = Rec<tagVLAPPhoneOPPermissionResponse>(v);
    if (!r)
        return S_FALSE;
    dump::PhoneOPPermission(r);
    // Both flags are taken together from one answer; on any other result the former settings stay.
    // The caller gets no event, as the report is empty.
    if (r->nRetCode == eVLAP_Ret_Success)
        WithOrg(r->llOrgId, [&](COrgData& org) {
            org.settings.bAnswerPhoneFlag = r->bAnswerPhoneFlag;
            org.settings.bExclusivePhoneFlag = r->bExclusivePhoneFlag;
        });
    Finish(uCookies, Report::None());
    return S_OK;
}

HRESULT CAuthProtoEventSink::OnPullAreaCodeResponse(VARIANT v, ULONG uCookies)
{
    auto* r = Rec<tagVLAPPullAreaCodeResponse>(v);
    if (!r)
        return S_FALSE;
    dump::PullAreaCode(r);
    if (r->nRetCode == eVLAP_Ret_Success) {
        auto& dc = CDataCenter::GetInstance();
        auto lock = dc.Lock();
        // The store takes the area code in the answer, replacing the one that the login brought.
        dc.SetAreaCode(r->pstrAreaCode);
    }
    Finish(uCookies, Report::None());
    return S_OK;
}

HRESULT CAuthProtoEventSink::OnUpdateAreaCodeResponse(VARIANT v, ULONG uCookies)
{
    auto* r = Rec<tagVLAPUpdateAreaCodeResponse>(v);
    if (!r)
        return S_FALSE;
    dump::UpdateAreaCode(r);
    // Does not use the common mapping, because 3 has a code of its own here and the server failure
    // has no row; any result not listed becomes ALAYER_ERROR_UNKNOWNRESULT.
    const USHORT code = MapCode(r->nRetCode,
        {kOk, {1, ALAYER_ERROR_FAILED}, {3, ALAYER_ERROR_UPDATEAREACODE3}, kLinkBreak, kTimeout},
        ALAYER_ERROR_UNKNOWNRESULT);
    if (code == ALAYER_ERROR_SUCCESS) {
        auto& dc = CDataCenter::GetInstance();
        auto lock = dc.Lock();
        dc.SetAreaCode(r->pstrAreaCode);
    }
    Finish(uCookies,
        Report {code}.Result(eALayer_Action_UpdateDefaultAreaCode).Update(eALayer_Action_UpdateDefaultAreaCode));
    return S_OK;
}

HRESULT CAuthProtoEventSink::OnUpdateUPSMRecvMobileResponse(VARIANT v, ULONG uCookies)
{
    auto* r = Rec<tagVLAPUpdateUPSMRecvMobileResponse>(v);
    if (!r)
        return S_FALSE;
    dump::UpdateUPSMRecvMobile(r);
    // The numbers 1, 4 and 5 are separate refusals, each with its own code, while 2 is the general
    // failure. Going through Common would lose that difference.
    const USHORT code = MapCode(r->nRetCode,
        {kOk, {1, ALAYER_ERROR_UPSMRECVMOBILE1}, {2, ALAYER_ERROR_FAILED}, {4, ALAYER_ERROR_UPSMRECVMOBILE4},
            {5, ALAYER_ERROR_UPSMRECVMOBILE5}, kLinkBreak, kTimeout},
        ALAYER_ERROR_UNKNOWNRESULT);
    if (code == ALAYER_ERROR_SUCCESS)
        WithOrg(r->llOrgId, [&](COrgData& org) { org.SetUPSMReceiver(r->llSeatMainkeyId); });
    Finish(uCookies,
        Report {code}.Result(eALayer_Action_UpdateSMSRecvMobile).Update(eALayer_Action_UpdateSMSRecvMobile));
    return S_OK;
}

HRESULT CAuthProtoEventSink::OnUpdateUPSMRecvStrategyResponse(VARIANT v, ULONG uCookies)
{
    auto* r = Rec<tagVLAPUpdateUPSMRecvStrategyResponse>(v);
    if (!r)
        return S_FALSE;
    dump::UpdateUPSMRecvStrategy(r);
    const USHORT code = MapCode(r->nRetCode, {kOk, {2, ALAYER_ERROR_FAILED}, kLinkBreak, kTimeout},
        ALAYER_ERROR_UNKNOWNRESULT);
    if (code == ALAYER_ERROR_SUCCESS)
        WithOrg(r->llOrgId, [&](COrgData& org) { org.settings.nUPSMRecvStrategy = r->bSMessageRecveType; });
    Finish(uCookies, Report {code}.Result(eALayer_Action_UpdateSMSRecvType).Update(eALayer_Action_UpdateSMSRecvType));
    return S_OK;
}

// ---- pushes ---------------------------------------------------------------------------------------------

HRESULT CAuthProtoEventSink::OnSMStateResponse(VARIANT v, ULONG)
{
    return Push(
        Rec<tagVLAPSMStateMessage>(v), dump::SMState, eALayer_Message_SMState,
        [](const tagVLAPSMStateMessage& m, TaskTexts& t) {
            return tagVLALayerSMStateMessage {
                m.nState, t(m.pstrSMessageId), m.lSmsServerId, t(m.pstrToMobile), t(m.pstrReport)};
        },
        [](const tagVLAPSMStateMessage& m, const tagVLALayerSMStateMessage&) {
            // The agent is asked for the object at this moment: if it was released while the
            // listeners ran, Forward does nothing and the push stays unacknowledged.
            Agent().Forward([&](IVLAuthProtocol* p) {
                // The method takes a BSTR, so the text is wrapped for the call and freed again
                // when the lambda ends.
                CComBSTR id(m.pstrSMessageId);
                // Result 0 reports that the message was received; cookie 0 means that no record
                // waits for the answer to this acknowledgement.
                return p->SMStateRecvNotify(0, id, m.lSmsServerId, 0);
            });
        });
}

HRESULT CAuthProtoEventSink::OnUPSMSResponse(VARIANT v, ULONG)
{
    return Push(
        Rec<tagVLAPUPSMMessage>(v), dump::UPSMS, eALayer_Message_UPSMS,
        [](const tagVLAPUPSMMessage& m, TaskTexts& t) {
            return tagVLALayerUPSMMessage {
                m.llMKeyId, t(m.pstrSendUser), t(m.pstrSendTime), m.llOrgId, m.llBillOrgId, t(m.pstrMsgContent)};
        },
        [](const tagVLAPUPSMMessage& m, const tagVLALayerUPSMMessage&) {
            // Acknowledged by the message's key alone, without a text id.
            Agent().Forward([&](IVLAuthProtocol* p) { return p->SMReplyRecvNotify(0, m.llMKeyId, 0); });
        });
}

HRESULT CAuthProtoEventSink::OnIMNoticeMessage(VARIANT v, ULONG)
{
    return Push(
        Rec<tagVLAPIMNoticeMessage>(v), dump::IMNotice, eALayer_Message_OrgNotic,
        [](const tagVLAPIMNoticeMessage& m, TaskTexts& t) {
            // The common part is built by MessageDetail with the same `t`, so all texts of the
            // record live equally long.
            return tagVLALayerIMNoticeMessage {MessageDetail(m.IMessageDetail, t), t(m.pstrViewUrl), t(m.pstrCreateTime)};
        },
        [](const tagVLAPIMNoticeMessage& m, const tagVLALayerIMNoticeMessage&) {
            // Organisation notices are acknowledged with their fixed type, whatever they carry.
            Agent().Forward([&](IVLAuthProtocol* p) { return p->IMessageRecvNotify(41, 0, m.IMessageDetail.llMsgId, 0); });
        });
}

HRESULT CAuthProtoEventSink::OnIMPhoneOPMessage(VARIANT v, ULONG)
{
    return Push(
        Rec<tagVLAPIMPhoneOPTMessage>(v), dump::IMPhoneOP, eALayer_Message_OrgMemberPhoneChanged,
        [](const tagVLAPIMPhoneOPTMessage& m, TaskTexts& t) {
            return tagVLALayerIMPhoneOPMessage {
                MessageDetail(m.IMessageDetail, t), m.bListenPhoneFlag, m.bDisplayPhoneFlag, t(m.pstrPhoneNO)};
        },
        [](const tagVLAPIMPhoneOPTMessage& m, const tagVLALayerIMPhoneOPMessage&) {
            Agent().Forward([&](IVLAuthProtocol* p) {
                // Sends back the type that the message itself carries, unlike the organisation
                // notices with their fixed one, together with the message id.
                return p->IMessagePhoneChangeRecvNotify(m.IMessageDetail.nType, 0, m.IMessageDetail.llMsgId, 0);
            });
        });
}

HRESULT CAuthProtoEventSink::OnIMModifyMemberMessage(VARIANT v, ULONG)
{
    return Push(
        Rec<tagVLAPIMModifyOrgMemberMessage>(v), dump::IMModifyMember, eALayer_Message_OrgModifyMember,
        [](const tagVLAPIMModifyOrgMemberMessage& m, TaskTexts& t) {
            return tagVLALayerIMModifyOrgMemberMessage {MessageDetail(m.IMessageDetail, t), t(m.pstrSeatPhone),
                t(m.pstrNewDeptName), m.llNewDeptId, t(m.pstrInstantPosition), t(m.pstrUserName)};
        },
        [](const tagVLAPIMModifyOrgMemberMessage& m, const tagVLALayerIMModifyOrgMemberMessage&) {
            Agent().Forward([&](IVLAuthProtocol* p) {
                // Has a method of its own, though it takes the same type, result and id as the
                // phone change.
                return p->IMessageModifyOrgMemberRecvNotify(m.IMessageDetail.nType, 0, m.IMessageDetail.llMsgId, 0);
            });
        });
}

HRESULT CAuthProtoEventSink::OnIVRSwitchSeatPhoneMessage(VARIANT v, ULONG)
{
    // Unpacked here and not in the call to Push, because the binding has to be stored first; Push
    // deals with a null record itself.
    auto* r = Rec<tagVLAPIVRSwitchSeatPhoneMessage>(v);
    if (r) {
        // The switch is kept even when nobody hears of it.
        WithOrg(r->SeatPhone.llOrgId, [&](COrgData& org) { org.BindSeatPhone(r->SeatPhone.llMainKeyId); });
    }
    return Push(
        r, dump::IVRSwitchSeatPhone, eALayer_Message_IVRSwitchSeatPhone,
        [](const tagVLAPIVRSwitchSeatPhoneMessage& m, TaskTexts&) {
            return tagVLALayerIVRSwitchSeatPhoneMessage {m.SeatPhone.llOrgId, m.SeatPhone.llMainKeyId};
        },
        [](const tagVLAPIVRSwitchSeatPhoneMessage&, const tagVLALayerIVRSwitchSeatPhoneMessage&) {
            // Takes no message id: the acknowledgement says only that a switch notice was
            // received.
            Agent().Forward([&](IVLAuthProtocol* p) { return p->IMessageIVRSwitchSeatPhoneRecvNotify(0, 0); });
        });
}

HRESULT CAuthProtoEventSink::OnSMTmpStateResponse(VARIANT v, ULONG)
{
    return Push(
        Rec<tagVLAPSMTmpStateMessage>(v), dump::SMTmpState, eALayer_Message_SMTmpState,
        [](const tagVLAPSMTmpStateMessage& m, TaskTexts& t) {
            return tagVLALayerSMTmpStateMessage {m.nState, t(m.pstrSMessageId), m.lSmsServerId, t(m.pstrToMobile)};
        },
        [](const tagVLAPSMTmpStateMessage& m, const tagVLALayerSMTmpStateMessage&) {
            // Same pattern as the final state message, but through its own method, so the two
            // kinds of state are acknowledged separately.
            Agent().Forward([&](IVLAuthProtocol* p) {
                CComBSTR id(m.pstrSMessageId);
                return p->SMTmpStateRecvNotify(0, id, m.lSmsServerId, 0);
            });
        });
}

HRESULT CAuthProtoEventSink::OnUPInternetMessageResponse(VARIANT v, ULONG)
{
    return Push(
        Rec<tagVLAPUPInternetMessage>(v), dump::UPInternetMessage, eALayer_Message_UPInternetMS,
        [](const tagVLAPUPInternetMessage& m, TaskTexts& t) {
            return tagVLALayerUPInternetMessage {m.llOrgId, m.llBillOrgId, m.fromUserId, m.lSmsServerId,
                t(m.pstrSMessageId), t(m.pstrReceiveMoblieNo), t(m.pstrMsgContent)};
        },
        [](const tagVLAPUPInternetMessage&, const tagVLALayerUPInternetMessage& copy) {
            // Acknowledged from the copy, before it is freed.
            Agent().Forward([&](IVLAuthProtocol* p) {
                CComBSTR id(copy.pstrSMessageId);
                // The message is identified by its text id and the server id together.
                return p->InternetMSReplyRecvNotify(0, id, copy.lSmsServerId, 0);
            });
        });
}

HRESULT CAuthProtoEventSink::OnQDNewTask(VARIANT v, ULONG)
{
    return Push(
        Rec<tagVLQDNewTask>(v), dump::QDNewTask, eALayer_Message_QDNewTask,
        [](const tagVLQDNewTask& m, TaskTexts&) { return tagVLALayerQDNewTask {m.llOrgId, m.llUserId}; },
        [](const tagVLQDNewTask&, const tagVLALayerQDNewTask&) {
            Agent().Forward([&](IVLAuthProtocol* p) { return p->QDNewTaskResponese(0, 0); });
        });
}

// Tells the layer that something was changed elsewhere. A changed identity is passed on at once; a
// changed phone list is fetched anew first, and the notice is delivered by ListAnswered when the
// list is in, so listeners never read the old list. This push does not go through Push and sends
// no acknowledgement.
HRESULT CAuthProtoEventSink::OnOperSynMsgResponse(VARIANT v, ULONG)
{
    auto* r = Rec<tagVLAPOperateSynchronousMessagePush>(v);
    if (!r)
        return S_FALSE;
    dump::OperSynMsg(r);
    // Without an agent nobody would hear the notice, so it is neither parked nor followed by a
    // refresh.
    if (!CDataCenter::GetInstance().HasAgent())
        return S_FALSE;
    // A negative id names no organisation; the notice is dropped but counts as handled. Id 0, the
    // personal entry, passes.
    if (r->llOrgId < 0)
        return S_OK;
    switch (r->nMessageType) {
    case eVLAP_OperSyn_SwitchIdentity: {
        tagVLALayerOperSynMsg message {r->nMessageType, r->llOrgId, r->bResend};
        FireServiceMessage(eALayer_Message_OperSynMsg, &message);
        break;
    }
    case eVLAP_OperSyn_OutPhones:
    case eVLAP_OperSyn_SeatPhones: {
        // Pending before the refresh leaves: its answer may come back on this very call.
        {
            // The lock covers only the parking and ends before the request leaves. There is room
            // for one notice, so a newer one replaces one that still waits.
            std::lock_guard lock(m_pendingLock);
            m_pendingOperSyn = true;
            m_pendingOperSynMsg = *r;
        }
        // Taken out with the choice below, so the sending lambda needs only these two values and
        // not the event's record.
        const LONGLONG org = r->llOrgId;
        const bool outPhones = r->nMessageType == eVLAP_OperSyn_OutPhones;
        // The zeros show that no caller stands behind the request; the flow marks it for the
        // engine. The new cookie ties the list answer to this request, and Finish leads from there
        // to ListAnswered.
        SendWithCookie(0, 0, eALayer_Flow_SwtichIdentify, [&](ULONG cookie) {
            return Agent().Forward([&](IVLAuthProtocol* p) {
                // The notice type decides which list is fetched: an out-phone notice asks for the
                // out phones, a seat-phone notice for the seat phones, both with the same cookie.
                return outPhones ? p->GetOutPhoneList(org, cookie) : p->GetSeatPhoneList(org, cookie);
            });
        });
        break;
    }
    // Other types are only dumped above and still return S_OK.
    default:
        break;
    }
    return S_OK;
}

} // namespace vlau
