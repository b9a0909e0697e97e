/*
 * Implements the layer's agent object as a front over process-wide singletons: the data store, the
 * process engine, the protocol agent and the holder of waited results. StartAuthLayer registers
 * the object with the store and starts the protocol, and StopAuthLayer undoes this after logging
 * out if online. The other calls read the store under its lock, send a request and return at once,
 * or block on a waited request and then read what its answer left behind. Events leave through
 * FireLayerEvent to the sinks connected to this one object.
 */
#include "VLAuthLayerAgent.h"

#include "DataCenter.h"
#include "LayerCalls.h"
#include "ProcessEngine.h"

using namespace vlau;

VL_DECLARE_SERVER_MODULE(LIBID_VLAuthUtilityLayerLib)
OBJECT_ENTRY_AUTO(CLSID_VLAuthLayerAgent, CVLAuthLayerAgent)

HRESULT CVLAuthLayerAgent::InterfaceSupportsErrorInfo(REFIID riid)
{
    return riid == __uuidof(IVLAuthLayerAgent) || riid == __uuidof(IVLAuthUtility) ? S_OK : S_FALSE;
}

// Hands the event to the connected sinks and returns the first failure without stopping at it.
// With sinks returning S_OK, E_FAIL and E_POINTER in that order, the result is E_FAIL; S_FALSE is
// a success code and is not reported.
HRESULT CVLAuthLayerAgent::FireLayerEvent(LayerEvent event, LONG nType, VARIANT* pWParam, VARIANT* pLParam)
{
    HRESULT first = S_OK;
    m_cpEvents.Fire([&](_IVLAuthLayerAgentEvents* sink) {
        HRESULT hr = S_OK;
        switch (event) {
        case LayerEvent::Service: hr = sink->OnServiceEvent(nType, pWParam, pLParam); break;
        case LayerEvent::Message: hr = sink->OnServiceMessage(nType, pWParam, pLParam); break;
        case LayerEvent::Result: hr = sink->OnRequestResult(nType, pWParam, pLParam); break;
        }
        if (FAILED(hr) && SUCCEEDED(first))
            first = hr;
    });
    return first;
}

namespace {

CDataCenter& Store()
{
    return CDataCenter::GetInstance();
}

// The current organisation's entry and its bound out phone (under the store's lock).
struct BoundOutPhone {
    COrgData* org = nullptr;
    tagVLALayerOutPhone* phone = nullptr;
};
BoundOutPhone CurrentBoundOutPhone()
{
    // A non-null phone implies a non-null org, so callers that have tested the phone may use the
    // org without a test of its own.
    COrgData* org = Store().CurrentOrg();
    return {org, org ? org->BoundOutPhone() : nullptr};
}

void FireOwnWorkState(CVLAuthLayerAgent* self, LONG value)
{
    // Lives on the stack, so a sink may read it only during the call.
    VARIANT w;
    w.vt = VT_I4;
    w.lVal = value;
    self->FireLayerEvent(LayerEvent::Service, eALayer_Event_MWorkState, &w, nullptr);
}

} // namespace

HRESULT CVLAuthLayerAgent::SetLogDirectPath(BSTR sLogDirectPath)
{
    // A null path is handed to the store too, before the early return; only the log itself keeps
    // its former folder then.
    Store().SetLogFolder(sLogDirectPath);
    if (!sLogDirectPath)
        return S_OK;
    LayerLog().SetFolder(sLogDirectPath);
    LayerLog().SetTag(L"VLAU");
    // The path goes in as an argument and not as the format, so a percent sign in it is not taken
    // for a conversion.
    LogW(2, L"%s", sLogDirectPath);
    return S_OK;
}

HRESULT CVLAuthLayerAgent::GetState(ULONG* pdwVal)
{
    if (!pdwVal)
        return S_FALSE;
    *pdwVal = Store().State();
    return S_OK;
}

HRESULT CVLAuthLayerAgent::StartAuthLayer(tagVLALayerServerInfoArray* pServerArray)
{
    auto& dc = Store();
    // A repeated start changes nothing and only announces the state again, through the calling
    // object, which need not be the one that was registered by the first start.
    if (dc.State() & VLPROTOLAY_WORKMODE_STARTED) {
        FireOwnWorkState(this, LONG(VLPROTOLAY_WORKMODE_STARTED));
        return S_OK;
    }
    // Registered before the protocol is started, and taken back below if the start fails, so a
    // failed start leaves no agent behind in the store.
    dc.SetAgent(static_cast<IVLAuthLayerAgent*>(this), this);
    std::wstring folder;
    bool hasFolder;
    {
        // The folder is copied under the lock so that StartProto can run without it. The separate
        // flag keeps "never set" (null is passed) apart from an empty folder text (an empty string
        // is passed).
        auto lock = dc.Lock();
        hasFolder = dc.LogFolder() != nullptr;
        if (hasFolder)
            folder = dc.LogFolder();
    }
    if (!CAuthProtoAgent::GetInstance().StartProto(pServerArray, hasFolder ? folder.c_str() : nullptr)) {
        dc.SetAgent(nullptr, nullptr);
        LogW(3, L"启动认证模块失败");
        return S_FALSE;
    }
    dc.SetState(VLPROTOLAY_WORKMODE_STARTED);
    FireWorkState(LONG(VLPROTOLAY_WORKMODE_STARTED));
    return S_OK;
}

HRESULT CVLAuthLayerAgent::StopAuthLayer()
{
    // Logging out needs the protocol object, so it has to come before ReleaseProto.
    if (Store().State() & VLPROTOLAY_WORKMODE_ONLINE)
        Logout();
    CAuthProtoAgent::GetInstance().ReleaseProto();
    Store().SetState(0);
    Store().Clear();
    // Sent through this object directly, with 0 as the state, once the store has been cleared.
    FireOwnWorkState(this, 0);
    return S_OK;
}

HRESULT CVLAuthLayerAgent::Login(BSTR sAccount, BSTR sPassword)
{
    auto& dc = Store();
    {
        // The test and the setting of LOGINREQUEST share one lock, so two threads cannot both pass
        // the test. The lock is given up before the protocol is called.
        auto lock = dc.Lock();
        constexpr DWORD kBusy
            = VLPROTOLAY_WORKMODE_AUTHENTICATED | VLPROTOLAY_WORKMODE_ONLINE | VLPROTOLAY_WORKMODE_LOGINREQUEST;
        // The mask is 0x2 | 0x4 | 0x800 = 0x806. A started, idle layer (0x1) passes and becomes
        // 0x801; a second login then finds 0x800 and is refused.
        if (dc.State() & kBusy) {
            LogW(3, L"已经处于认证、认证中、在线状态中的一种状态");
            return S_FALSE;
        }
        LogW(3, L"开始登录");
        dc.OrState(VLPROTOLAY_WORKMODE_LOGINREQUEST);
        CProcessEngine::GetInstance().ResetForLogin();
    }
    // S_OK tells only that the protocol took the request, not that the account was accepted.
    if (CAuthProtoAgent::GetInstance().Forward([&](IVLAuthProtocol* p) { return p->Login(sAccount, sPassword); }))
        return S_OK;
    LogW(3, L"登录认证协议模块失败");
    // Without this the state would stay busy and each later login would be refused.
    dc.ClearState(VLPROTOLAY_WORKMODE_LOGINREQUEST);
    // Raised through this object: the login may come before the layer was started.
    tagVLALayerEventDetail detail {eALayer_Action_Login, ALAYER_ERROR_FAILED, nullptr, 0};
    // Points at the local detail record, which is why the event must be handled before this method
    // returns.
    VARIANT l = vl::com::ByRefVariant(&detail);
    FireLayerEvent(LayerEvent::Service, eALayer_Event_LoginProcess, nullptr, &l);
    return S_FALSE;
}

HRESULT CVLAuthLayerAgent::Logout()
{
    // Replaces the state before the protocol is asked, so it already reads as logout while the
    // call runs.
    Store().SetState(VLPROTOLAY_WORKMODE_LOGOUT);
    if (CAuthProtoAgent::GetInstance().Logout(0))
        return S_OK;
    LogW(3, L"登出认证协议模块失败");
    return S_FALSE;
}

HRESULT CVLAuthLayerAgent::GetUpdatePermission(BSTR sVersion, BSTR sUpdateTime, BYTE bUpdateMode,
    UINT* pUpdatePermission, UINT uCookies)
{
    LogW(2, L"UPDATE ==  %s  %s  %d", sVersion, sUpdateTime, int(bUpdateMode));
    // The null tests come first and keep the protocol from being called with a missing argument.
    // uCookies is passed on as it is, with no request record made for it.
    const bool passed = sVersion && sUpdateTime && pUpdatePermission
        && CAuthProtoAgent::GetInstance().Forward([&](IVLAuthProtocol* p) {
               return p->GetUpdatePermission(sVersion, sUpdateTime, bUpdateMode, pUpdatePermission, uCookies);
           });
    if (passed)
        return S_OK;
    LogW(3, L"调用登录前升级许可接口失败");
    return S_FALSE;
}

HRESULT CVLAuthLayerAgent::CompleteIVRInfo(BSTR sLName, BSTR sLEmail, USHORT* puRetCode)
{
    auto& assistant = CSyncInvokeAssitant::GetInstance();
    // Clears the result of an earlier call. kNone has the same value as ALAYER_ERROR_FAILED
    // (0xFFFF), so an answer that stored no code reads as a failure.
    assistant.SetIVRResult(CSyncInvokeAssitant::kNone);
    WaitOutcome outcome = WaitedRequest(L"完善IVR注册资料请求失败", L"完善IVR注册资料请求超时失败", RequestWaitMs(),
        [&](IVLAuthProtocol* p, ULONG cookie) { return p->CompleteIVRInfo(sLName, sLEmail, cookie); });
    USHORT code;
    if (outcome == WaitOutcome::Answered) {
        code = assistant.GetIVRResult();
    } else {
        assistant.SetIVRResult(CSyncInvokeAssitant::kNone);
        // A timeout is reported as 272 and a request that was not sent as 0xFFFF; both make the
        // method return S_FALSE.
        code = outcome == WaitOutcome::TimedOut ? USHORT(ALAYER_ERROR_TIMEOUT) : USHORT(ALAYER_ERROR_FAILED);
    }
    if (puRetCode)
        *puRetCode = code;
    return code == ALAYER_ERROR_SUCCESS ? S_OK : S_FALSE;
}

HRESULT CVLAuthLayerAgent::ClientInitReady()
{
    WaitOutcome outcome = WaitedRequest(L"客户端初始化完毕通知请求失败", L"客户端初始化完毕通知请求超时", RequestWaitMs(),
        [](IVLAuthProtocol* p, ULONG cookie) { return p->ClientInitReady(cookie); });
    // Only the arrival of an answer counts; its result code is not looked at.
    return outcome == WaitOutcome::Answered ? S_OK : S_FALSE;
}

HRESULT CVLAuthLayerAgent::GetMobilePhoneDetail(BSTR sMobilePhoneNO, tagVLALayerMobileDetail* pMobileDetail)
{
    if (!pMobileDetail)
        return S_FALSE;
    LogW(3, L"开始查询手机号码详情");
    auto& assistant = CSyncInvokeAssitant::GetInstance();
    // Emptied first, so that texts of an earlier number cannot be returned for this one.
    assistant.ResetMobileDetail();
    WaitOutcome outcome
        = WaitedRequest(L"查询手机号码详情请求失败", L"查询手机号码详情请求超时", kMobileDetailWaitMs,
            [&](IVLAuthProtocol* p, ULONG cookie) { return p->PullMobilePhoneDetail(sMobilePhoneNO, cookie); });
    if (outcome != WaitOutcome::Answered) {
        assistant.ResetMobileDetail();
        return S_FALSE;
    }
    // An answer may itself carry a failure, hence the second test. The caller's record is written
    // only after both have passed.
    if (assistant.MobileDetailResult() != ALAYER_ERROR_SUCCESS)
        return S_FALSE;
    assistant.CopyMobileDetailOut(pMobileDetail);
    return S_OK;
}

HRESULT CVLAuthLayerAgent::GetXrcDistributeAccountAndPsw(tagVLALayerXrcDistAccountArray* pAccountArray)
{
    // Held to the end, because org and bound point into the store.
    auto lock = Store().Lock();
    auto [org, bound] = CurrentBoundOutPhone();
    if (!bound || !pAccountArray)
        return S_FALSE;
    // Ids of 0 or below are passed as 0: -1 becomes 0, while 7 stays 7.
    org->CopyXrcAccount(bound->llBelongServerId > 0 ? bound->llBelongServerId : 0, pAccountArray);
    return S_OK;
}

HRESULT CVLAuthLayerAgent::GetXrcDistributeServer(tagVLALayerXrcDistIPArray* pIPArray)
{
    auto lock = Store().Lock();
    auto [org, bound] = CurrentBoundOutPhone();
    if (!bound || !pIPArray || !org->xrcServerPull.bLoaded)
        return S_FALSE;
    const bool hidden = bound->eType == eALayer_OPhoneType_Hide;
    const tagVLALayerXrcDistAccountDetail* account = nullptr;
    for (const auto& a : org->xrcAccounts) {
        // A hidden out phone takes the first account marked as default, any other type the first
        // account of its own server. With accounts for server 5 (not default) and server 8
        // (default), a hidden phone gets 8 and a mobile phone bound to server 5 gets 5.
        if (hidden ? a.bDefaultServer != 0 : a.llBelongServerId == bound->llBelongServerId) {
            account = &a;
            break;
        }
    }
    if (!account)
        return S_FALSE;
    org->CopyXrcServers(account->llBelongServerId, pIPArray);
    return S_OK;
}

HRESULT CVLAuthLayerAgent::GetBalancETC(SHORT uServiceType, BSTR sCallPhoneNo, BSTR sCalledPhoneNo, UINT uCookies)
{
    LONGLONG org;
    {
        // Only the id is read under the lock; the request is sent without it.
        auto lock = Store().Lock();
        org = Store().llCurOrgId;
    }
    tagVLAPBalanceEtcRequest request {uServiceType, org, sCallPhoneNo, sCalledPhoneNo};
    // The request is a local captured by reference, so the callback must run before AsyncRequest
    // returns.
    return AsyncRequest(uCookies, L"查询当前组织账户余额扩展接口失败",
        [&](IVLAuthProtocol* p, ULONG cookie) { return p->PullBalancETC(&request, cookie); });
}

HRESULT CVLAuthLayerAgent::GetMaxCallDur(BSTR sCallPhoneNo, BSTR sCalledPhoneNo, BSTR sShowPhoneNo, UINT uCookies)
{
    // The number to show is optional and may be null; the other two are required.
    if (!sCallPhoneNo || !sCalledPhoneNo)
        return S_FALSE;
    tagVLAPMaxCallDurRequest request {};
    {
        auto lock = Store().Lock();
        request.llUserId = Store().llUserId;
        request.llOrgId = Store().llCurOrgId;
    }
    request.pstrCallPhoneNo = sCallPhoneNo;
    request.pstrCalledPhoneNo = sCalledPhoneNo;
    request.pstrShowPhoneNo = sShowPhoneNo;
    return AsyncRequest(uCookies, L"查询当前组织账户呼叫最大通话时长接口调用失败",
        [&](IVLAuthProtocol* p, ULONG cookie) { return p->PullMaxCallDur(&request, cookie); });
}

HRESULT CVLAuthLayerAgent::GetSMMaxLength(USHORT* puSingleSmsMaxLength, USHORT* puEnglishSmsMaxLength,
    USHORT* puEnAndChSmsMaxLength, USHORT* puLongSmsMaxLength)
{
    auto& dc = Store();
    // Takes the lock just for the flag, so it is not held during the wait below.
    auto loaded = [&] {
        auto lock = dc.Lock();
        return dc.GlobalSettings.bLengthsLoaded != FALSE;
    };
    if (!loaded()) {
        WaitedRequest(L"客户端请求短信长度限制失败", L"客户端请求短信长度限制请求超时失败", RequestWaitMs(),
            [](IVLAuthProtocol* p, ULONG cookie) { return p->PullSMMaxLength(cookie); });
        // The wait's outcome is ignored on purpose of this second look: the stored flag alone
        // decides whether there are lengths to return.
        if (!loaded())
            return S_FALSE;
    }
    auto lock = dc.Lock();
    const tagOrgSettings& s = dc.GlobalSettings;
    for (auto [out, value] : {std::pair {puSingleSmsMaxLength, s.nSingleLen}, std::pair {puEnglishSmsMaxLength, s.nEnglishLen},
             std::pair {puEnAndChSmsMaxLength, s.nMixedLen}, std::pair {puLongSmsMaxLength, s.nLongLen}})
        if (out)
            *out = value;
    return S_OK;
}

namespace {

// The protocol's copy of a short-message request (the texts stay the caller's).
bool SMRequest(const tagVLALayerSendSMRequest* in, tagVLAPSendSMRequest& out)
{
    // The fixed time is not tested and may be null, even with bEnableFixTime set.
    if (!in || !in->pstrMsId || !in->pstrReceiveMoblieNo || !in->pstrMsgContent)
        return false;
    // Filled by position, so the order must follow the fields of tagVLAPSendSMRequest.
    out = {in->llOrgId, in->llBillOrgId, in->pstrMsId, in->pstrReceiveMoblieNo, in->pstrMsgContent,
        in->bEnableFixTime, in->pstrFixedTime, in->lToUserId};
    return true;
}

} // namespace

HRESULT CVLAuthLayerAgent::SendSM(tagVLALayerSendSMRequest* pSendSMPacket, UINT uCookies)
{
    // Has no defined content until SMRequest returns true.
    tagVLAPSendSMRequest request;
    if (!SMRequest(pSendSMPacket, request))
        return S_FALSE;
    return AsyncRequest(uCookies, L"发送短信接口调用失败",
        [&](IVLAuthProtocol* p, ULONG cookie) { return p->SendSM(&request, cookie); });
}

HRESULT CVLAuthLayerAgent::SendGroupSM(tagVLALayerSendSMRequest* pSendSMPacket, UINT uCookies)
{
    tagVLAPSendSMRequest request;
    if (!SMRequest(pSendSMPacket, request))
        return S_FALSE;
    // A group message carries no single receiving user, so the caller's lToUserId is overridden;
    // the rest goes out as in SendSM.
    request.lToUserId = 0;
    return AsyncRequest(uCookies, L"发送短信接口调用失败",
        [&](IVLAuthProtocol* p, ULONG cookie) { return p->SendGroupSM(&request, cookie); });
}
