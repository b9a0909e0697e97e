// IVLAuthUtility: the account's data from the store, loaded with waited requests where not
// cached, and the account's change requests.
#include "VLAuthLayerAgent.h"

#include "DataCenter.h"
#include "LayerCalls.h"
#include "ProcessEngine.h"

using namespace vlau;

namespace {

// Takes no lock itself; callers hold Store().Lock() for as long as they use what they read through
// the reference.
CDataCenter& Store()
{
    return CDataCenter::GetInstance();
}

// Runs `f(COrgData&)` on the organisation's entry under the store's lock; false when there
// is no entry (or a negative id), else what `f` returns.
template <class F>
bool OnOrg(LONGLONG llOrgId, F&& f)
{
    // Only negative ids are turned away here; zero goes on to the lookup.
    if (llOrgId < 0)
        return false;
    // Held until `f` returns, because `org` points into the store. `f` should copy out what it
    // needs and must not keep the reference or wait for a request.
    auto lock = Store().Lock();
    COrgData* org = Store().Orgs.FindOrg(llOrgId);
    return org && f(*org);
}

// The same on the current organisation's entry.
template <class F>
bool OnCurrentOrg(F&& f)
{
    // The current organisation is found and used under one hold of the lock, so a switch on
    // another thread cannot come between the two.
    auto lock = Store().Lock();
    COrgData* org = Store().CurrentOrg();
    return org && f(*org);
}

// Copies the entry `find(COrgData&)` finds in the current organisation; false when there
// is none (or no current organisation).
template <class T, class Find>
bool CopyFromCurrentOrg(T* out, Find&& find)
{
    // A null `out` gives false before the lock is taken. When nothing is found, `*out` keeps its
    // old content.
    return out && OnCurrentOrg([&](COrgData& o) {
        const T* found = find(o);
        if (found)
            *out = *found;
        return found != nullptr;
    });
}

// The state is a set of bits, and one of these three is enough. The seat phone and out phone lists
// use this to refuse at once instead of starting a waited request in the middle of such a process.
bool InProcess()
{
    return Store().State()
        & (VLPROTOLAY_WORKMODE_LOGIN | VLPROTOLAY_WORKMODE_SWITCHORG | VLPROTOLAY_WORKMODE_UPDATEDETAIL);
}

struct Ids {
    LONGLONG org;
    LONGLONG user;
};
Ids CurrentIds()
{
    // Both ids are read under one hold, so they belong together. They are copies, and a later
    // switch does not change them.
    auto lock = Store().Lock();
    return {Store().llCurOrgId, Store().llUserId};
}

// The caller owns the new BSTR and frees it with SysFreeString. A null text gives a null BSTR and
// still S_OK. When the text lies in the store, the lock must be held around this call.
HRESULT OutText(const wchar_t* text, BSTR* out)
{
    if (!out)
        return S_FALSE;
    *out = SysAllocString(text);
    return S_OK;
}

const wchar_t* const kUserDetailFail = L"查询组织用户详情请求失败";
const wchar_t* const kUserDetailTimeout = L"查询组织用户详情请求超时";
// GetSeatPhoneList also logs this text when the list is still not loaded after the wait, so it can
// appear after a timeout too.
const wchar_t* const kSeatPhonesFail = L"获取组织接听话机列表请求失败";
const wchar_t* const kSeatPhonesTimeout = L"获取组织接听话机列表请求超时";

} // namespace

// Does not tell an unknown organisation from one not yet loaded: both send a request. Callers
// therefore check first that the entry exists.
bool CVLAuthLayerAgent::EnsureUserDetail(LONGLONG llOrgId)
{
    // Run before and after the request. Each run takes and releases the lock, so the lock is not
    // held during the wait.
    auto loaded = [&] { return OnOrg(llOrgId, [](COrgData& o) { return o.detail.pull.bLoaded != FALSE; }); };
    if (loaded())
        return true;
    WaitedRequest(kUserDetailFail, kUserDetailTimeout, RequestWaitMs(),
        [&](IVLAuthProtocol* p, ULONG cookie) { return p->GetUserDetail(llOrgId, cookie); });
    // The flag in the store decides, not the outcome of the wait. An answer that loaded nothing
    // gives false, and a detail loaded meanwhile by another request gives true.
    return loaded();
}

bool CVLAuthLayerAgent::EnsureSeatPhones(LONGLONG llOrgId)
{
    // The seat phones have a pull flag of their own, so a loaded user detail does not count as a
    // loaded phone list.
    auto loaded = [&] { return OnOrg(llOrgId, [](COrgData& o) { return o.seatPull.bLoaded != FALSE; }); };
    if (loaded())
        return true;
    WaitedRequest(kSeatPhonesFail, kSeatPhonesTimeout, RequestWaitMs(),
        [&](IVLAuthProtocol* p, ULONG cookie) { return p->GetSeatPhoneList(llOrgId, cookie); });
    return loaded();
}

// S_FALSE is a success code in COM: SUCCEEDED() holds for it, so callers of these methods have to
// compare with S_OK to know that the output was written.
HRESULT CVLAuthLayerAgent::GetIdentify(LONGLONG* pllOrgId)
{
    if (!pllOrgId)
        return S_FALSE;
    *pllOrgId = CurrentIds().org;
    return S_OK;
}

HRESULT CVLAuthLayerAgent::GetUserId(LONGLONG* pllUserId)
{
    if (!pllUserId)
        return S_FALSE;
    *pllUserId = CurrentIds().user;
    return S_OK;
}

HRESULT CVLAuthLayerAgent::GetOrgList(tagVLALayerOrgArray* pOrgArray)
{
    auto lock = Store().Lock();
    Store().Orgs.CopyOrgList(pOrgArray);
    return S_OK;
}

HRESULT CVLAuthLayerAgent::GetOrgState(LONGLONG llOrgId, USHORT* puState)
{
    if (!puState)
        return S_FALSE;
    // Answers from the store alone and sends no request; an unknown organisation gives S_FALSE and
    // leaves `*puState` as it was.
    return OnOrg(llOrgId, [&](COrgData& o) {
        *puState = USHORT(o.nStatus);
        return true;
    }) ? S_OK : S_FALSE;
}

HRESULT CVLAuthLayerAgent::GetUserDetail(LONGLONG llOrgId, tagVLALayerLADetail* pLADetail)
{
    // The lambda that just returns true makes OnOrg a test for existence, which keeps an unknown
    // id from costing a request and a wait.
    if (!pLADetail || !OnOrg(llOrgId, [](COrgData&) { return true; }))
        return S_FALSE;
    if (!EnsureUserDetail(llOrgId))
        return S_FALSE;
    const LONGLONG user = CurrentIds().user;
    // The entry is looked up again because the lock was released since the check above and the
    // entry may be gone.
    return OnOrg(llOrgId, [&](COrgData& o) {
        if (!o.detail.CopyOut(pLADetail))
            return false;
        // Set after CopyOut, so that these ids stand whatever the copy wrote there.
        pLADetail->llOrgId = llOrgId;
        pLADetail->llUserId = user;
        return true;
    }) ? S_OK : S_FALSE;
}

HRESULT CVLAuthLayerAgent::UpdateUserDetail(tagVLALayerLADetail* pLADetail, UINT uCookies)
{
    if (!pLADetail)
        return S_FALSE;
    const Ids ids = CurrentIds();
    // Passed to the conversion along with the detail, and kept in this scope so that it outlives
    // the request call, which is given the address of `detail`.
    ProtoDetailHolder hold;
    tagVLAPLADetail detail = DetailToProto(DetailFromLayer(*pLADetail), hold);
    // The ids are the current ones, not the caller's: with organisation 7 current, a detail that
    // says 5 is sent as 7.
    detail.llOrgId = ids.org;
    detail.llUserId = ids.user;
    detail.nOrgState = pLADetail->nOrgState;
    return AsyncRequest(uCookies, nullptr,
        [&](IVLAuthProtocol* p, ULONG cookie) { return p->UpdateUserDetail(&detail, cookie); });
}

HRESULT CVLAuthLayerAgent::GetSeatPhoneList(LONGLONG llOrgId, tagVLALayerPhoneArray* pPhoneArray)
{
    if (InProcess() || !pPhoneArray || !OnOrg(llOrgId, [](COrgData&) { return true; }))
        return S_FALSE;
    if (!EnsureSeatPhones(llOrgId)) {
        LogW(2, L"%s", kSeatPhonesFail);
        return S_FALSE;
    }
    // A fresh lookup after the possible wait: an entry removed meanwhile gives S_FALSE instead of
    // a stale pointer.
    if (!OnOrg(llOrgId, [&](COrgData& o) {
            o.CopySeatPhones(pPhoneArray);
            return true;
        }))
        return S_FALSE;
    LogW(2, L"获取组织接听话机列表请求成功,数目:%d", int(pPhoneArray->nSize));
    return S_OK;
}

namespace {

// The protocol's record of one of the current organisation's seat phones, sent by `call`.
template <class Call>
HRESULT SeatPhoneRequest(LONGLONG llMainKeyId, bool bind, UINT uCookies, const wchar_t* failText, Call&& call)
{
    if (llMainKeyId <= 0)
        return S_FALSE;
    const Ids ids = CurrentIds();
    tagVLALayerPhoneNode node {};
    // `node` is a copy, so the ids and the bind flag set below go into the request only and the
    // stored phone stays unchanged.
    if (!CopyFromCurrentOrg(&node, [&](COrgData& o) { return o.FindSeatPhone(llMainKeyId); }))
        return S_FALSE;
    node.llOrgId = ids.org;
    node.llUserId = ids.user;
    // Set for a switch only; a deletion sends the bind flag as it is stored.
    if (bind)
        node.bBind = 1;
    // Declared before `phone` and alive until the return, since the conversion is given it
    // together with the node.
    TaskTexts texts;
    tagVLAPPhoneNode phone = PhoneToProto(node, texts);
    return AsyncRequest(uCookies, failText, [&](IVLAuthProtocol* p, ULONG cookie) { return call(p, &phone, cookie); });
}

// The protocol's record of a caller's seat phone for the current organisation.
template <class Call>
HRESULT CallerSeatPhoneRequest(const tagVLALayerPhoneNode& in, UINT uCookies, const wchar_t* failText, Call&& call)
{
    const Ids ids = CurrentIds();
    // Works on a copy, so the caller's record is not altered when the current ids replace its own.
    tagVLALayerPhoneNode node = in;
    node.llOrgId = ids.org;
    node.llUserId = ids.user;
    TaskTexts texts;
    tagVLAPPhoneNode phone = PhoneToProto(node, texts);
    return AsyncRequest(uCookies, failText, [&](IVLAuthProtocol* p, ULONG cookie) { return call(p, &phone, cookie); });
}

} // namespace

HRESULT CVLAuthLayerAgent::SwitchSeatPhone(LONGLONG llMainKeyId, UINT uCookies)
{
    return SeatPhoneRequest(llMainKeyId, true, uCookies, L"切换接听话机请求发送失败",
        [](IVLAuthProtocol* p, tagVLAPPhoneNode* phone, ULONG cookie) { return p->SwitchSeatPhone(phone, cookie); });
}

HRESULT CVLAuthLayerAgent::DelSeatPhone(LONGLONG llMainKeyId, UINT uCookies)
{
    return SeatPhoneRequest(llMainKeyId, false, uCookies, L"删除接听话机请求发送失败",
        [](IVLAuthProtocol* p, tagVLAPPhoneNode* phone, ULONG cookie) { return p->DelSeatPhone(phone, cookie); });
}

HRESULT CVLAuthLayerAgent::AddSeatPhone(tagVLALayerPhoneNode* pSeatPhone, UINT uCookies)
{
    // A new phone must be both validated and bound. Its key is not checked, unlike in
    // ModifySeatPhone, which needs the key of an existing phone.
    if (!pSeatPhone || !pSeatPhone->bValidation || !pSeatPhone->bBind)
        return S_FALSE;
    return CallerSeatPhoneRequest(*pSeatPhone, uCookies, L"新增接听话机请求发送失败",
        [](IVLAuthProtocol* p, tagVLAPPhoneNode* phone, ULONG cookie) { return p->AddSeatPhone(phone, cookie); });
}

HRESULT CVLAuthLayerAgent::ModifySeatPhone(tagVLALayerPhoneNode* pSeatPhone, UINT uCookies)
{
    // Needs a positive key to name the phone to change; the bind flag may have either value here.
    if (!pSeatPhone || !pSeatPhone->bValidation || pSeatPhone->llMainKeyId <= 0)
        return S_FALSE;
    return CallerSeatPhoneRequest(*pSeatPhone, uCookies, L"修改接听话机请求发送失败",
        [](IVLAuthProtocol* p, tagVLAPPhoneNode* phone, ULONG cookie) { return p->ModifySeatPhone(phone, cookie); });
}

HRESULT CVLAuthLayerAgent::GetOutPhoneList(LONGLONG llOrgId, tagVLALayerOutPhoneArray* pOutPhoneArray)
{
    if (InProcess() || !OnOrg(llOrgId, [](COrgData&) { return true; }))
        return S_FALSE;
    // Tests the flag and copies under one hold of the lock, so the list cannot be dropped between
    // the two steps. It serves both the cached case and the second try after the wait.
    auto copyIfLoaded = [&] {
        return OnOrg(llOrgId, [&](COrgData& o) {
            if (!o.outPull.bLoaded)
                return false;
            o.CopyOutPhones(pOutPhoneArray);
            return true;
        });
    };
    if (copyIfLoaded())
        return S_OK;
    WaitedRequest(L"获取组织Velmor号码列表请求失败", L"获取组织Velmor号码列表请求超时", RequestWaitMs(),
        [&](IVLAuthProtocol* p, ULONG cookie) { return p->GetOutPhoneList(llOrgId, cookie); });
    return copyIfLoaded() ? S_OK : S_FALSE;
}

HRESULT CVLAuthLayerAgent::SwitchOutPhone(LONGLONG llMainKeyId, UINT uCookies)
{
    if (llMainKeyId <= 0)
        return S_FALSE;
    const Ids ids = CurrentIds();
    tagVLALayerOutPhone node {};
    // The phone must already be in the current organisation's stored list; no request is made to
    // load it, and a key not found gives S_FALSE.
    if (!CopyFromCurrentOrg(&node, [&](COrgData& o) { return o.FindOutPhone(llMainKeyId); }))
        return S_FALSE;
    node.llUserId = ids.user;
    node.llOrgId = ids.org;
    node.bBind = 1;
    TaskTexts texts;
    tagVLAPOutPhone phone = OutPhoneToProto(node, texts);
    // The organisation is passed on its own as well as in the record; both come from the same
    // CurrentIds() call, so they agree.
    return AsyncRequest(uCookies, L"切换Velmor号码（显示号码）请求发送失败",
        [&](IVLAuthProtocol* p, ULONG cookie) { return p->SwitchOutPhone(ids.org, &phone, cookie); });
}

HRESULT CVLAuthLayerAgent::SetHideOutPhone(UINT uCookies)
{
    const LONGLONG org = CurrentIds().org;
    return AsyncRequest(uCookies, L"隐藏Velmor号码（显示号码）请求发送失败",
        [&](IVLAuthProtocol* p, ULONG cookie) { return p->SetHideOutPhone(org, cookie); });
}

HRESULT CVLAuthLayerAgent::GetPhoneOPPermission(USHORT* pAnswerPhoneFlag, USHORT* pExclusivePhoneFlag)
{
    if (!pAnswerPhoneFlag || !pExclusivePhoneFlag)
        return S_FALSE;
    // Set inside the lambda to tell "no current organisation" from "flags not both 1", as
    // writeIfBoth returns false for either. Only the second case goes on to a request.
    bool hasOrg = false;
    auto writeIfBoth = [&] {
        return OnCurrentOrg([&](COrgData& o) {
            hasOrg = true;
            // With flags 1 and 0 neither output is written and the first try leads to a request;
            // if they are still 1 and 0 afterwards, the call returns S_FALSE.
            if (o.settings.bAnswerPhoneFlag != 1 || o.settings.bExclusivePhoneFlag != 1)
                return false;
            *pAnswerPhoneFlag = o.settings.bAnswerPhoneFlag;
            *pExclusivePhoneFlag = o.settings.bExclusivePhoneFlag;
            return true;
        });
    };
    if (writeIfBoth())
        return S_OK;
    if (!hasOrg)
        return S_FALSE;
    const LONGLONG org = CurrentIds().org;
    WaitedRequest(L"请求接听话机、显示号码操作权限请求发送失败", L"请求接听话机、显示号码操作权限请求超时", RequestWaitMs(),
        [&](IVLAuthProtocol* p, ULONG cookie) { return p->PullPhoneOPPermission(org, cookie); });
    return writeIfBoth() ? S_OK : S_FALSE;
}

HRESULT CVLAuthLayerAgent::ModifyPassword(BSTR sOldPassword, BSTR sNewPassword, UINT uCookies)
{
    return AsyncRequest(uCookies, L"修改密码请求发送失败",
        [&](IVLAuthProtocol* p, ULONG cookie) { return p->ModifyPassword(sOldPassword, sNewPassword, cookie); });
}

HRESULT CVLAuthLayerAgent::GetOrgBalance(LONGLONG llOrgId, UINT uCookies)
{
    // The balance is not returned here: the result concerns the request, and the answer comes
    // through the event sink.
    return AsyncRequest(uCookies, L"获取当前组织账户余额请求发送失败",
        [&](IVLAuthProtocol* p, ULONG cookie) { return p->GetOrgBalance(llOrgId, cookie); });
}

HRESULT CVLAuthLayerAgent::GetConsumelimit(LONGLONG llOrgId, SHORT nConsumeType, UINT uCookies)
{
    return AsyncRequest(uCookies, L"获取当前组织账户消费限额请求发送失败",
        [&](IVLAuthProtocol* p, ULONG cookie) { return p->GetConsumelimit(llOrgId, nConsumeType, cookie); });
}

HRESULT CVLAuthLayerAgent::GetAreaCode(BSTR* pstrAreaCode)
{
    if (!pstrAreaCode)
        return S_FALSE;
    bool ask;
    {
        auto lock = Store().Lock();
        // Tested and set under one hold, so of two simultaneous callers only one asks. The other
        // does not wait for that answer and returns what the store holds at that moment.
        ask = !Store().bAreaCodeRequested;
        Store().bAreaCodeRequested = TRUE;
    }
    // Asked once per login data: later calls answer from the store, whatever the first gave.
    if (ask) {
        WaitOutcome outcome = WaitedRequest(L"查询缺省区号请求失败", L"查询缺省区号请求超时", RequestWaitMs(),
            [](IVLAuthProtocol* p, ULONG cookie) { return p->GetAreaCode(cookie); });
        // Here the outcome of the wait matters, since the area code has no loaded flag to check
        // afterwards.
        if (outcome != WaitOutcome::Answered)
            return S_FALSE;
    }
    auto lock = Store().Lock();
    *pstrAreaCode = SysAllocString(Store().szAreaCode);
    return S_OK;
}

HRESULT CVLAuthLayerAgent::UpdateAreaCode(BSTR sAreaCode, UINT uCookies)
{
    return AsyncRequest(uCookies, L"更新缺省区号请求发送失败",
        [&](IVLAuthProtocol* p, ULONG cookie) { return p->UpdateAreaCode(sAreaCode, cookie); });
}

HRESULT CVLAuthLayerAgent::UpdateUPSMRecvMobile(LONGLONG llOrgId, LONGLONG llSeatPhoneMainKeyId, UINT uCookies)
{
    return AsyncRequest(uCookies, L"更新组织短信接收手机请求发送失败", [&](IVLAuthProtocol* p, ULONG cookie) {
        return p->UpdateUPSMRecvMobile(llOrgId, llSeatPhoneMainKeyId, cookie);
    });
}

HRESULT CVLAuthLayerAgent::UpdateUPSMRecvStrategy(LONGLONG llOrgId, SHORT nSMessageRecveType, UINT uCookies)
{
    return AsyncRequest(uCookies, L"更新组织短信接收方式请求发送失败", [&](IVLAuthProtocol* p, ULONG cookie) {
        return p->UpdateUPSMRecvStrategy(llOrgId, nSMessageRecveType, cookie);
    });
}

HRESULT CVLAuthLayerAgent::UpdateUserDetailAndConfigure(tagVLALayerUpdateUDetailAndConfigure* pRequest, UINT uCookies)
{
    if (!pRequest)
        return S_FALSE;
    // The detail is optional: without it nothing is stamped and the update is still started.
    if (tagVLALayerLADetail* d = pRequest->pUserDetail) {
        const LONGLONG user = CurrentIds().user;
        // Written into the caller's own structure, so the caller sees the changed ids after the
        // call.
        d->llUserId = user;
        d->llUserDetailId = 0;
        // Generic because the three arrays have different element types that share these two id
        // fields.
        auto stamp = [&](auto* items, INT count) {
            // A null array is skipped whatever its count, and a count of zero or less runs no
            // step.
            for (INT i = 0; items && i < count; ++i) {
                items[i].llOrgId = 0;
                items[i].llUserId = user;
            }
        };
        stamp(d->PhoneArray.pArray, d->PhoneArray.nSize);
        stamp(d->IMArray.pArray, d->IMArray.nSize);
        stamp(d->EmailArray.pArray, d->EmailArray.nSize);
    }
    // The engine's start gives no result that is looked at here, so S_OK means only that the
    // request was handed over.
    CProcessEngine::GetInstance().StartUpdate(pRequest, uCookies);
    return S_OK;
}

HRESULT CVLAuthLayerAgent::SwtichIdentify(LONGLONG llOrgId, UINT uCookies)
{
    // Unlike the update above, the engine's own result goes back to the caller.
    return CProcessEngine::GetInstance().SwitchIdentity(llOrgId, uCookies);
}

HRESULT CVLAuthLayerAgent::GetOrgDetail(LONGLONG llOrgId, tagVLALayerOrgDetail* pOrgDetail)
{
    if (!pOrgDetail)
        return S_FALSE;
    return OnOrg(llOrgId, [&](COrgData& o) {
        o.CopyOrgDetail(pOrgDetail);
        return true;
    }) ? S_OK : S_FALSE;
}

namespace {

// Copies one list of the organisation's user detail once the detail is loaded.
template <class Copy>
HRESULT UserList(CVLAuthLayerAgent* self, LONGLONG llOrgId, const void* out, Copy&& copy,
    bool (CVLAuthLayerAgent::*ensure)(LONGLONG))
{
    // `out` serves only for the null test; the typed pointer is the one captured by `copy`.
    if (!out || !OnOrg(llOrgId, [](COrgData&) { return true; }))
        return S_FALSE;
    // The caller picks the loader, because some lists come with the user detail and others with
    // the seat phones.
    if (!(self->*ensure)(llOrgId))
        return S_FALSE;
    return OnOrg(llOrgId, [&](COrgData& o) {
        copy(o);
        return true;
    }) ? S_OK : S_FALSE;
}

} // namespace

HRESULT CVLAuthLayerAgent::GetUserPhoneList(LONGLONG llOrgId, tagVLALayerPhoneArray* pPhoneArray)
{
    return UserList(this, llOrgId, pPhoneArray, [&](COrgData& o) { o.detail.CopyPhones(pPhoneArray); },
        &CVLAuthLayerAgent::EnsureUserDetail);
}

HRESULT CVLAuthLayerAgent::GetUserEmailList(LONGLONG llOrgId, tagVLALayerEmailArray* pEmailArray)
{
    return UserList(this, llOrgId, pEmailArray, [&](COrgData& o) { o.detail.CopyEmails(pEmailArray); },
        &CVLAuthLayerAgent::EnsureUserDetail);
}

HRESULT CVLAuthLayerAgent::GetUserIMList(LONGLONG llOrgId, tagVLALayerIMArray* pIMArray)
{
    return UserList(this, llOrgId, pIMArray, [&](COrgData& o) { o.detail.CopyIMs(pIMArray); },
        &CVLAuthLayerAgent::EnsureUserDetail);
}

HRESULT CVLAuthLayerAgent::GetOrgUPSMRecvStrategy(LONGLONG llOrgId, USHORT* puStrategy)
{
    // Although the value lies in the settings, the user detail is what has to be loaded before it
    // is read.
    return UserList(this, llOrgId, puStrategy, [&](COrgData& o) { *puStrategy = USHORT(o.settings.nUPSMRecvStrategy); },
        &CVLAuthLayerAgent::EnsureUserDetail);
}

HRESULT CVLAuthLayerAgent::GetOrgUPSMRecvMobile(LONGLONG llOrgId, tagVLALayerPhoneArray* pPhoneArray)
{
    // The receivers are copied once the seat phones are loaded, so this one passes the other
    // loader.
    return UserList(this, llOrgId, pPhoneArray, [&](COrgData& o) { o.CopyUPSMReceivers(pPhoneArray); },
        &CVLAuthLayerAgent::EnsureSeatPhones);
}

HRESULT CVLAuthLayerAgent::GetUserQZID(BSTR* pstrQZID)
{
    // Held across OutText, because the text passed to it is the store's own and must not change
    // while it is copied.
    auto lock = Store().Lock();
    return OutText(Store().szQZID, pstrQZID);
}

HRESULT CVLAuthLayerAgent::GetUserRegisteMobilePhone(BSTR* pstrMobilePhone)
{
    auto lock = Store().Lock();
    return OutText(Store().szRegMobile, pstrMobilePhone);
}

HRESULT CVLAuthLayerAgent::GetUserRegisterEmail(BSTR* pstrEmail)
{
    auto lock = Store().Lock();
    return OutText(Store().szRegEmail, pstrEmail);
}

HRESULT CVLAuthLayerAgent::GetBindSeatPhone(tagVLALayerPhoneNode* pBindSeatPhone)
{
    // Sends no request. No bound phone, no current organisation and a null pointer all give
    // S_FALSE.
    return CopyFromCurrentOrg(pBindSeatPhone, [](COrgData& o) { return o.BoundSeatPhone(); }) ? S_OK : S_FALSE;
}

HRESULT CVLAuthLayerAgent::GetBindOutPhone(tagVLALayerOutPhone* pBindOutPhone)
{
    return CopyFromCurrentOrg(pBindOutPhone, [](COrgData& o) { return o.BoundOutPhone(); }) ? S_OK : S_FALSE;
}

HRESULT CVLAuthLayerAgent::GetOrgSize(USHORT* pSize)
{
    if (!pSize)
        return S_FALSE;
    auto lock = Store().Lock();
    *pSize = USHORT(Store().Orgs.Size());
    return S_OK;
}

HRESULT CVLAuthLayerAgent::GetSeatPhoneById(LONGLONG llMainKeyId, tagVLALayerPhoneNode* pSeatPhone)
{
    // Keys of zero or less are refused before the store is touched; a null `pSeatPhone` is caught
    // in CopyFromCurrentOrg.
    if (llMainKeyId <= 0)
        return S_FALSE;
    return CopyFromCurrentOrg(pSeatPhone, [&](COrgData& o) { return o.FindSeatPhone(llMainKeyId); }) ? S_OK
                                                                                                      : S_FALSE;
}
