/*
 * Drives login, logout, organisation switch and the combined settings update as chains in which
 * the result of one step triggers the next. OnStepResult picks the process from the state word,
 * fires the step's event and then ends the process or lets NextLoginPull or NextSwitchPull find
 * the next item whose bLoaded flag is still unset. An answer must therefore be stored before its
 * step is reported, or the same pull goes out again until its tries run out. The update runs a
 * chain of its own over m_update, from StartUpdate through NextUpdateStep and OnUpdateStepResult.
 * Values needed after the data center's lock is released are copied to locals first.
 */
#include "ProcessEngine.h"

#include "AuthProtoAgent.h"
#include "DataCenter.h"
#include "LayerLog.h"
#include "RequestCookie.h"

#include <algorithm>
#include <cwchar>

namespace vlau {

namespace {

// Limits the sends of one item, not the failures: a pull that is answered without error but leaves
// its item unloaded is repeated, and this bound ends that repetition.
constexpr INT kMaxPullTries = 3;

// Sends the pull named by its step action for `llOrgId`, with an internal record of `nFlow`.
bool SendPull(tagEALayerAction action, LONGLONG llOrgId, INT nFlow)
{
    // The caller cookie is 0 because no outside caller waits for a single pull; nFlow ties the
    // answer to its process.
    return SendWithCookie(1, 0, nFlow, [&](ULONG cookie) {
        return CAuthProtoAgent::GetInstance().Forward([&](IVLAuthProtocol* p) -> HRESULT {
            switch (action) {
            // The first two pulls concern the user as a whole and ignore llOrgId; the others load
            // one organisation.
            case eALayer_Action_PullOrgList: return p->GetOrgList(cookie);
            case eALayer_Action_PullLastOrg: return p->GetCurrentOrg(cookie);
            case eALayer_Action_PullOrgLADetail: return p->GetUserDetail(llOrgId, cookie);
            case eALayer_Action_PullSeatPhoneList: return p->GetSeatPhoneList(llOrgId, cookie);
            case eALayer_Action_PullOutPhoneList: return p->GetOutPhoneList(llOrgId, cookie);
            case eALayer_Action_PullXrcAccountList: return p->PullXrcDistributeAccountAndPsw(llOrgId, cookie);
            case eALayer_Action_PullXrcIPAddrList: return p->PullXrcDistributeServer(llOrgId, cookie);
            case eALayer_Action_PullOrgBalance: return p->GetOrgBalance(llOrgId, cookie);
            // Reached by an action that is not a pull. Nothing is sent then, so callers sort out
            // eALayer_Action_InitFinished before they come here.
            default: return S_FALSE;
            }
        });
    });
}

// What an organisation still lacks, in the order of the pulls: the step's action and the
// try counter of its item; eALayer_Action_InitFinished when nothing is missing.
struct OrgPull {
    tagEALayerAction action = eALayer_Action_InitFinished;
    // Points into the data center's own counter, so it may be used only while the lock is held;
    // null when nothing is missing, and then no try is counted.
    INT* tries = nullptr;
};
// The caller must hold the data center's lock. The first unloaded item wins, so with detail and
// seat phones loaded and the rest missing, the result is the out-phone pull and its counter.
OrgPull NextOrgPull(COrgData& org)
{
    if (!org.detail.pull.bLoaded)
        return {eALayer_Action_PullOrgLADetail, &org.detail.pull.nTries};
    if (!org.seatPull.bLoaded)
        return {eALayer_Action_PullSeatPhoneList, &org.seatPull.nTries};
    if (!org.outPull.bLoaded)
        return {eALayer_Action_PullOutPhoneList, &org.outPull.nTries};
    if (!org.xrcAccountPull.bLoaded)
        return {eALayer_Action_PullXrcAccountList, &org.xrcAccountPull.nTries};
    if (!org.xrcServerPull.bLoaded)
        return {eALayer_Action_PullXrcIPAddrList, &org.xrcServerPull.nTries};
    if (!org.billing.bLoaded)
        return {eALayer_Action_PullOrgBalance, &org.billing.nTries};
    return {};
}

// Counts one more try of a pull; false when it was already tried three times.
bool TakeTry(INT* tries)
{
    // The try is counted before the send: the counter goes 0 to 1, 1 to 2 and 2 to 3 for three
    // sends, and the fourth call finds 3 and refuses.
    if (*tries >= kMaxPullTries)
        return false;
    ++*tries;
    return true;
}

// Consulted when the login chooses its starting organisation; NextSwitchPull does not look at the
// status.
bool IsDisabledOrg(SHORT nStatus)
{
    return nStatus == 2 || nStatus == 3 || nStatus == -1;
}

// A VT_I8 variant holds its number inline and owns no memory, so the result needs no VariantClear.
VARIANT I8(LONGLONG v)
{
    VARIANT r;
    r.vt = VT_I8;
    r.llVal = v;
    return r;
}

} // namespace

CProcessEngine& CProcessEngine::GetInstance()
{
    static CProcessEngine instance;
    return instance;
}

// Replaces the whole state word instead of adding flags, so a logout or switch flag left from
// before cannot route the coming answers to the wrong process.
void CProcessEngine::ResetForLogin()
{
    auto& dc = CDataCenter::GetInstance();
    auto lock = dc.Lock();
    dc.SetState(VLPROTOLAY_WORKMODE_LOGIN | VLPROTOLAY_WORKMODE_LOGINREQUEST);
    nLastOrgTries = 0;
    // Makes the new login ask for the last organisation again, even if an earlier login already
    // knew it.
    bLastOrgKnown = FALSE;
}

// Has to run before the PullLastOrg step is reported to OnStepResult. Otherwise NextLoginPull
// still sees FALSE and sends the same request again.
void CProcessEngine::SetLastOrgKnown()
{
    auto lock = CDataCenter::GetInstance().Lock();
    bLastOrgKnown = TRUE;
}

void CProcessEngine::FireLoginEvent(tagEALayerAction eAction, USHORT uRetCode)
{
    auto& dc = CDataCenter::GetInstance();
    VARIANT w;
    {
        auto lock = dc.Lock();
        // Both codes put the user id into the event: a login that stops for
        // ALAYER_ERROR_IVRREGISTER reports the user as a successful one does.
        if (eAction == eALayer_Action_Login &&
            (uRetCode == ALAYER_ERROR_SUCCESS || uRetCode == ALAYER_ERROR_IVRREGISTER))
            w = I8(dc.llUserId);
        else if (eAction == eALayer_Action_PullLastOrg && uRetCode == ALAYER_ERROR_SUCCESS)
            w = I8(dc.llCurOrgId);
    }
    FireProcessEvent(eALayer_Event_LoginProcess, &w, eAction, uRetCode);
}

// The caller reports a step after its answer was stored. The flags are tested in the order login,
// logout, switch, so the login wins if several are set; with none of them set, the call only
// writes the log line.
void CProcessEngine::OnStepResult(tagEALayerAction eAction, bool bFailed, USHORT uRetCode)
{
    auto& dc = CDataCenter::GetInstance();
    LONGLONG curOrg;
    DWORD oldState;
    {
        auto lock = dc.Lock();
        curOrg = dc.llCurOrgId;
        oldState = dc.State();
    }
    // The branch uses the state copied at entry, so an event handler that changes the state does
    // not change which process this step belongs to.
    if (oldState & VLPROTOLAY_WORKMODE_LOGIN) {
        FireLoginEvent(eAction, uRetCode);
        // The event for this step leaves before the next request does, so listeners see the steps
        // in order.
        if (!bFailed)
            NextLoginPull();
        else if (uRetCode == ALAYER_ERROR_IVRREGISTER)
            StopForIvr();
        else
            FailLogin(uRetCode);
    } else if (oldState & VLPROTOLAY_WORKMODE_LOGOUT) {
        VARIANT empty;
        FireProcessEvent(eALayer_Event_LogoutProcess, &empty, eAction, uRetCode);
        if (bFailed)
            FailLogout();
        else
            FinishLogout();
    } else if (oldState & VLPROTOLAY_WORKMODE_SWITCHORG) {
        VARIANT w = I8(curOrg);
        FireProcessEvent(eALayer_Event_IdentifySwitchProcess, &w, eAction, uRetCode);
        if (bFailed)
            FailSwitch(eAction);
        else
            NextSwitchPull(curOrg);
    }
    // curOrg and oldState date from entry while dc.State() is read now, so the line shows the
    // change this step caused. After a failed switch it names the organisation that failed, not
    // the one returned to.
    LogW(1, L"流程处理(CurOrgID:%I64d):ModuleState:0x%08x NewModuleState:0x%08x eAction:%d bFailed:%d uRetCode:%d ",
        curOrg, oldState, dc.State(), int(eAction), int(bFailed), int(uRetCode));
}

// Chooses one request per call. The organisation list comes first, since the current organisation
// is looked up in it, and the last organisation second, since the remaining pulls need its id.
void CProcessEngine::NextLoginPull()
{
    auto& dc = CDataCenter::GetInstance();
    tagEALayerAction action;
    LONGLONG org = 0;
    bool givenUp = false;
    {
        auto lock = dc.Lock();
        INT* tries = nullptr;
        if (!dc.Orgs.pull.bLoaded) {
            action = eALayer_Action_PullOrgList;
            tries = &dc.Orgs.pull.nTries;
        } else if (!bLastOrgKnown) {
            action = eALayer_Action_PullLastOrg;
            tries = &nLastOrgTries;
        } else {
            COrgData* entry = dc.CurrentOrg();
            if (!entry || IsDisabledOrg(entry->nStatus)) {
                // The last organisation is gone or disabled: start with the personal one.
                entry = dc.Orgs.FindOrg(0);
                // The current id moves along with the entry, so later steps and events use the
                // same organisation. If the last one was 42 and its status is 2, the id becomes 0
                // and the details of 0 are pulled instead.
                dc.llCurOrgId = 0;
            }
            if (!entry)
                return;
            // Copied out because entry must not be used once the lock is released.
            org = entry->llOrgId;
            OrgPull pull = NextOrgPull(*entry);
            action = pull.action;
            tries = pull.tries;
        }
        // tries is null only when NextOrgPull found nothing missing, in which case the login is
        // complete and there is nothing to count.
        if (tries && !TakeTry(tries))
            givenUp = true;
    }
    if (givenUp)
        FailLogin(ALAYER_ERROR_PULLGIVENUP);
    else if (action == eALayer_Action_InitFinished)
        FinishLogin();
    else
        SendPull(action, org, eALayer_FlowType_Login);
}

// llOrgId is the current organisation as OnStepResult read it; the entry is looked up again here
// because no pointer to it is kept between steps.
void CProcessEngine::NextSwitchPull(LONGLONG llOrgId)
{
    auto& dc = CDataCenter::GetInstance();
    OrgPull pull;
    bool givenUp = false;
    {
        auto lock = dc.Lock();
        COrgData* entry = dc.CurrentOrg();
        if (!entry)
            return;
        pull = NextOrgPull(*entry);
        if (pull.tries && !TakeTry(pull.tries))
            givenUp = true;
    }
    // Only pull.action is read from here on; pull.tries points into data that the lock no longer
    // guards.
    if (givenUp)
        FailSwitch(pull.action);
    else if (pull.action == eALayer_Action_InitFinished)
        FinishSwitch(llOrgId);
    else
        SendPull(pull.action, llOrgId, eALayer_Flow_SwtichIdentify);
}

void CProcessEngine::FinishLogin()
{
    auto& dc = CDataCenter::GetInstance();
    {
        auto lock = dc.Lock();
        // One write takes LOGIN out and puts ONLINE in, so no reader finds the state between the
        // two.
        dc.SetState((dc.State() & ~VLPROTOLAY_WORKMODE_LOGIN) | VLPROTOLAY_WORKMODE_ONLINE);
    }
    VARIANT empty;
    FireProcessEvent(eALayer_Event_LoginProcess, &empty, eALayer_Action_InitFinished, 0);
    FireRequestResult(eALayer_Action_Login, 0, 0, nullptr);
    FireWorkState(LONG(VLPROTOLAY_WORKMODE_ONLINE));
}

// The process event carries the general ALAYER_ERROR_FAILED and only the request result carries
// the cause. When the tries run out, listeners get FAILED in the first and
// ALAYER_ERROR_PULLGIVENUP in the second.
void CProcessEngine::FailLogin(USHORT uRetCode)
{
    CDataCenter::GetInstance().ClearState(VLPROTOLAY_WORKMODE_LOGIN);
    VARIANT empty;
    FireProcessEvent(eALayer_Event_LoginProcess, &empty, eALayer_Action_InitFinished, ALAYER_ERROR_FAILED);
    FireRequestResult(eALayer_Action_Login, uRetCode, 0, nullptr);
    FireWorkState(LONG(VLPROTOLAY_WORKMODE_STARTED));
}

void CProcessEngine::StopForIvr()
{
    // The login state stays: the answer of CompleteIVRInfo resumes the process.
    VARIANT empty;
    // Unlike FailLogin, this sends no request result and no work state, because the login request
    // is still open.
    FireProcessEvent(eALayer_Event_LoginProcess, &empty, eALayer_Action_InitFinished, ALAYER_ERROR_FAILED);
}

void CProcessEngine::FinishLogout()
{
    auto& dc = CDataCenter::GetInstance();
    DWORD state;
    {
        auto lock = dc.Lock();
        // Keeps STARTED if it was set and drops every other flag, ONLINE and LOGOUT included. The
        // masked word is also what FireWorkState reports.
        state = dc.State() & VLPROTOLAY_WORKMODE_STARTED;
        dc.SetState(state);
    }
    FireWorkState(LONG(state));
}

void CProcessEngine::FailLogout()
{
    // Only the logout flag goes; an ONLINE flag stays, so a refused logout leaves the user logged
    // in.
    CDataCenter::GetInstance().ClearState(VLPROTOLAY_WORKMODE_LOGOUT);
    FireRequestResult(eALayer_Action_Logout, ALAYER_ERROR_FAILED, 0, nullptr);
}

HRESULT CProcessEngine::SwitchIdentity(LONGLONG llOrgId, UINT uCookies)
{
    auto& dc = CDataCenter::GetInstance();
    LONGLONG current;
    {
        auto lock = dc.Lock();
        current = dc.llCurOrgId;
    }
    if (llOrgId == current)
        return S_FALSE;
    BeginSwitch(llOrgId, current, false, uCookies);
    // No answer stands behind this step. It is reported by hand to fire the opening event and send
    // the first pull, which works because BeginSwitch has set the switch flag.
    OnStepResult(eALayer_Action_BeginChangeOrg, false, 0);
    return S_OK;
}

// bKeepCookie is true for a switch-back, which has to keep both the original caller's cookie and
// the bSwitchingBack mark set by FailSwitch.
void CProcessEngine::BeginSwitch(LONGLONG llNewOrgId, LONGLONG llOldOrgId, bool bKeepCookie, UINT uCookie)
{
    auto& dc = CDataCenter::GetInstance();
    auto lock = dc.Lock();
    if (!bKeepCookie) {
        uSwitchCookie = uCookie;
        bSwitchingBack = false;
    }
    // Fetched before llCurOrgId moves, so that DropLists acts on the organisation being left and
    // not on the new one.
    COrgData* left = dc.CurrentOrg();
    if (!left)
        return;
    left->DropLists();
    dc.OrState(VLPROTOLAY_WORKMODE_SWITCHORG);
    dc.llCurOrgId = llNewOrgId;
    dc.llPrevOrgId = llOldOrgId;
}

// Also ends a successful switch-back, which then reports under the original caller's cookie.
// bSwitchingBack is left alone, so after an ordinary switch a late refusal of UpdateCurrentOrg can
// still be undone once.
void CProcessEngine::FinishSwitch(LONGLONG llOrgId)
{
    auto& dc = CDataCenter::GetInstance();
    LONGLONG current;
    UINT cookie;
    {
        auto lock = dc.Lock();
        dc.ClearState(VLPROTOLAY_WORKMODE_SWITCHORG);
        current = dc.llCurOrgId;
        cookie = uSwitchCookie;
    }
    // Carries no record: only a refusal has an effect (the switch is then undone).
    CAuthProtoAgent::GetInstance().Forward([&](IVLAuthProtocol* p) { return p->UpdateCurrentOrg(llOrgId, 0); });
    VARIANT w = I8(current);
    FireProcessEvent(eALayer_Event_IdentifySwitchProcess, &w, eALayer_Action_ChangeOrgFinished, 0);
    tagVLALayerEventDetail last {eALayer_Action_ChangeOrgFinished, 0, nullptr, 0};
    FireRequestResult(eALayer_Action_SwitchIndentify, 0, cookie, &last);
}

// For a switch from 5 to 9 that fails, current is 9 and previous is 5, and the layer goes back to
// 5. If a pull for 5 fails too, bSwitchingBack is already true and the function stops after the
// log line, with 5 still current.
void CProcessEngine::FailSwitch(tagEALayerAction eAction)
{
    auto& dc = CDataCenter::GetInstance();
    LONGLONG current;
    LONGLONG previous;
    UINT cookie;
    bool switchBack;
    {
        auto lock = dc.Lock();
        dc.ClearState(VLPROTOLAY_WORKMODE_SWITCHORG);
        current = dc.llCurOrgId;
        // A negative id names no organisation to return to, so the personal one, 0, is taken.
        previous = dc.llPrevOrgId < 0 ? 0 : dc.llPrevOrgId;
        cookie = uSwitchCookie;
        // One switch-back per switch: a server that keeps refusing would otherwise keep the
        // layer switching back and forth for ever.
        switchBack = !bSwitchingBack;
        bSwitchingBack = true;
    }
    VARIANT w = I8(current);
    FireProcessEvent(eALayer_Event_IdentifySwitchProcess, &w, eAction, ALAYER_ERROR_FAILED);
    tagVLALayerEventDetail last {eAction, ALAYER_ERROR_FAILED, nullptr, 0};
    FireRequestResult(eALayer_Action_SwitchIndentify, ALAYER_ERROR_FAILED, cookie, &last);
    if (!switchBack) {
        LogW(3, L"切换回原组织失败(OrgID:%I64d)", previous);
        return;
    }
    // The previous id is passed as old id as well, so the organisation that just failed is not
    // remembered as a place to return to.
    BeginSwitch(previous, previous, true, 0);
    // Usually runs nested inside the OnStepResult call that reported the failure; the single
    // switch-back also bounds that nesting.
    OnStepResult(eALayer_Action_BeginChangeOrg, false, 0);
}

// ---- combined update ---------------------------------------------------------------------------

bool CProcessEngine::StartUpdate(const tagVLALayerUpdateUDetailAndConfigure* request, UINT uCookie)
{
    if (!request)
        return false;
    auto& dc = CDataCenter::GetInstance();
    {
        auto lock = dc.Lock();
        // Tested and set under one lock, so two callers cannot both start an update.
        if (m_update.bBusy)
            return false;
        dc.OrState(VLPROTOLAY_WORKMODE_UPDATEDETAIL);
        m_update = {};
        UpdateRequest& u = m_update;
        u.bBusy = true;
        u.uCookie = uCookie;
        // The parts are copied, not referenced: later steps run when answers arrive, after this
        // call has returned and the caller may have freed its request.
        if (request->pUserDetail) {
            u.detail = DetailFromLayer(*request->pUserDetail);
            u.llDetailOrgId = request->pUserDetail->llOrgId;
            u.llDetailUserId = request->pUserDetail->llUserId;
            u.detailState = Requested;
        }
        // Both passwords must be present; one alone leaves the part NotRequested.
        if (request->pstrOldPassword && request->pstrNewPassword) {
            CopyText(u.oldPassword, request->pstrOldPassword);
            CopyText(u.newPassword, request->pstrNewPassword);
            u.passwordState = Requested;
        }
        if (request->pstrDefaultAreaCode) {
            CopyText(u.areaCode, request->pstrDefaultAreaCode);
            u.areaCodeState = Requested;
        }
        // An array without entries leaves the part Requested with an empty list. NextUpdateStep
        // finds nothing to send for it and FinishUpdate stores nothing.
        if (const auto* types = request->pSMSReciveTypeArray) {
            for (INT i = 0; types->pArray && i < types->nSize; ++i)
                u.recvTypes.push_back({types->pArray[i].llOrgId, SHORT(types->pArray[i].eSMSTransferType), Requested});
            u.recvTypeState = Requested;
        }
        if (const auto* mobiles = request->pSMSReciveMobileArray) {
            for (INT i = 0; mobiles->pArray && i < mobiles->nSize; ++i)
                u.recvMobiles.push_back(
                    {mobiles->pArray[i].llOrgId, mobiles->pArray[i].llSeatPhoneMainKeyId, Requested});
            u.recvMobileState = Requested;
        }
    }
    // With nothing to send this goes straight to FinishUpdate, so the success result can reach the
    // caller before StartUpdate returns true.
    NextUpdateStep();
    return true;
}

// Sends one step per call, in the order password, area code, receive types, receive mobiles,
// detail. The next one waits for OnUpdateStepResult, so a failure keeps the later steps from being
// sent.
void CProcessEngine::NextUpdateStep()
{
    auto& dc = CDataCenter::GetInstance();
    auto& agent = CAuthProtoAgent::GetInstance();
    enum class Step { None, Password, AreaCode, RecvType, RecvMobile, Detail } step = Step::None;
    UpdateRequest u;
    LONGLONG itemOrg = 0;
    LONGLONG itemKey = 0;
    SHORT itemType = 0;
    {
        auto lock = dc.Lock();
        UpdateRequest& m = m_update;
        if (m.passwordState == Requested) {
            step = Step::Password;
        } else if (m.areaCodeState == Requested) {
            step = Step::AreaCode;
        }
        if (step == Step::None && m.recvTypeState == Requested) {
            for (const auto& item : m.recvTypes) {
                // Below Done means not answered yet, so this finds the first entry still to be
                // sent.
                if (item.state < Done) {
                    step = Step::RecvType;
                    itemOrg = item.llOrgId;
                    itemType = item.eType;
                    break;
                }
            }
        }
        if (step == Step::None && m.recvMobileState == Requested) {
            for (const auto& item : m.recvMobiles) {
                if (item.state < Done) {
                    // An entry of -1 and -1 ends the part: neither it nor the entries behind it
                    // are sent, and since step stays None, the detail can follow in the same call.
                    if (item.llOrgId == -1 && item.llSeatPhoneMainKeyId == -1) {
                        m.recvMobileState = NotRequested;
                    } else {
                        step = Step::RecvMobile;
                        itemOrg = item.llOrgId;
                        itemKey = item.llSeatPhoneMainKeyId;
                    }
                    break;
                }
            }
        }
        if (step == Step::None && m.detailState == Requested)
            step = Step::Detail;
        // Only these steps read the copied request; the item steps use the three item values taken
        // above.
        if (step == Step::Password || step == Step::AreaCode || step == Step::Detail)
            u = m;
    }
    // The receive-type and receive-mobile steps are told apart by their organisation's id.
    const UINT itemCookie = UINT(uint64_t(itemOrg) & 0xFFFFFFFFu);
    auto send = [&](UINT callerCookie, auto call) {
        SendWithCookie(1, callerCookie, eALayer_Flow_UpdateLADetailAndConfigure,
            [&](ULONG cookie) { return agent.Forward([&](IVLAuthProtocol* p) { return call(p, cookie); }); });
    };
    switch (step) {
    case Step::Password:
        send(0, [&](IVLAuthProtocol* p, ULONG c) {
            // The protocol takes BSTRs, which a plain WCHAR array is not. CComBSTR frees them when
            // the lambda returns, so the callee must not keep the pointers.
            CComBSTR oldPw(u.oldPassword);
            CComBSTR newPw(u.newPassword);
            return p->ModifyPassword(oldPw, newPw, c);
        });
        break;
    case Step::AreaCode:
        send(0, [&](IVLAuthProtocol* p, ULONG c) {
            CComBSTR area(u.areaCode);
            return p->UpdateAreaCode(area, c);
        });
        break;
    case Step::RecvType:
        send(itemCookie, [&](IVLAuthProtocol* p, ULONG c) { return p->UpdateUPSMRecvStrategy(itemOrg, itemType, c); });
        break;
    case Step::RecvMobile:
        send(itemCookie, [&](IVLAuthProtocol* p, ULONG c) { return p->UpdateUPSMRecvMobile(itemOrg, itemKey, c); });
        break;
    case Step::Detail:
        send(0, [&](IVLAuthProtocol* p, ULONG c) {
            ProtoDetailHolder hold;
            tagVLAPLADetail detail = DetailToProto(u.detail, hold);
            // The ids are kept beside the UserDetail in the request and are set after the
            // conversion, whose result fills the whole record.
            detail.llOrgId = u.llDetailOrgId;
            detail.llUserId = u.llDetailUserId;
            return p->UpdateUserDetail(&detail, c);
        });
        break;
    case Step::None:
        FinishUpdate();
        break;
    }
    // wmemset counts in wide characters, so 64 is the array length from UpdateRequest and has to
    // change with it.
    wmemset(u.oldPassword, 0, 64);
    wmemset(u.newPassword, 0, 64);
}

void CProcessEngine::OnUpdateStepResult(tagEALayerAction eAction, bool bFailed, USHORT uRetCode, UINT uCookie)
{
    auto& dc = CDataCenter::GetInstance();
    // Drops an answer that arrives after the update has ended and its flag was cleared.
    if (!(dc.State() & VLPROTOLAY_WORKMODE_UPDATEDETAIL))
        return;
    VARIANT empty;
    FireProcessEvent(eALayer_Event_UpdateDetailProcess, &empty, eAction, uRetCode);
    bool failed;
    {
        auto lock = dc.Lock();
        UpdateRequest& m = m_update;
        const int mark = bFailed ? Failed : Done;
        // An entry answers to the low 32 bits of its organisation's id, which is all its
        // cookie carries; a wider id would otherwise never be matched and resent for ever.
        auto markItem = [&](auto& items, int& partState) {
            for (auto& item : items) {
                // Ids 5 and 0x100000005 both give cookie 5. Entries are sent first to last, one at
                // a time, so the first unanswered match is the one just sent; repeated ids work
                // the same way.
                if (item.state < Done && UINT(uint64_t(item.llOrgId) & 0xFFFFFFFFu) == uCookie) {
                    item.state = mark;
                    // One failed entry fails the part at once, while success needs all of them:
                    // with entries for 5 and 8, the answer for 5 leaves the part Requested and the
                    // answer for 8 makes it Done.
                    if (bFailed)
                        partState = Failed;
                    else if (std::none_of(items.begin(), items.end(), [](const auto& i) { return i.state < Done; }))
                        partState = Done;
                    return;
                }
            }
        };
        switch (eAction) {
        case eALayer_Action_UpdateLADetail: m.detailState = mark; break;
        case eALayer_Action_ModifyPassword: m.passwordState = mark; break;
        case eALayer_Action_UpdateDefaultAreaCode: m.areaCodeState = mark; break;
        case eALayer_Action_UpdateSMSRecvType: markItem(m.recvTypes, m.recvTypeState); break;
        case eALayer_Action_UpdateSMSRecvMobile: markItem(m.recvMobiles, m.recvMobileState); break;
        default: break;
        }
        m.bFailed = bFailed;
        failed = m.bFailed;
    }
    if (failed)
        FailUpdate();
    else
        NextUpdateStep();
}

// Local data changes only here, after the last step, and only for parts that ended as Done;
// entries for organisations not in the list are skipped.
void CProcessEngine::FinishUpdate()
{
    auto& dc = CDataCenter::GetInstance();
    UINT cookie;
    {
        auto lock = dc.Lock();
        UpdateRequest& m = m_update;
        if (m.detailState == Done)
            if (COrgData* personal = dc.Orgs.FindOrg(0))
                personal->detail.SetFromLayer(m.detail);
        if (m.areaCodeState == Done)
            dc.SetAreaCode(m.areaCode);
        if (m.recvTypeState == Done)
            for (const auto& item : m.recvTypes)
                if (COrgData* org = dc.Orgs.FindOrg(item.llOrgId))
                    org->settings.nUPSMRecvStrategy = item.eType;
        if (m.recvMobileState == Done)
            for (const auto& item : m.recvMobiles)
                if (COrgData* org = dc.Orgs.FindOrg(item.llOrgId))
                    org->SetUPSMReceiver(item.llSeatPhoneMainKeyId);
        dc.ClearState(VLPROTOLAY_WORKMODE_UPDATEDETAIL);
        // Taken before the reset, which clears the cookie too. The reset also frees bBusy before
        // the result is fired, so a handler of that result can start the next update.
        cookie = m.uCookie;
        m_update = {};
    }
    FireRequestResult(eALayer_Action_UpdateLADetailAndConfigure, 0, cookie, nullptr);
}

// Ends the update at its first failure: the remaining parts are discarded and nothing is written
// to the data center's organisations or area code.
void CProcessEngine::FailUpdate()
{
    auto& dc = CDataCenter::GetInstance();
    UINT cookie;
    {
        auto lock = dc.Lock();
        dc.ClearState(VLPROTOLAY_WORKMODE_UPDATEDETAIL);
        cookie = m_update.uCookie;
        m_update = {};
    }
    FireRequestResult(eALayer_Action_UpdateLADetailAndConfigure, ALAYER_ERROR_FAILED, cookie, nullptr);
}

} // namespace vlau
