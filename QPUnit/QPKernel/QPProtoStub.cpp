// What comes back from the platform: action results from the action thread and events from
// the call-control library's event module.

#include "QPEngine.h"

#include "QPKernel_records.h"
#include "VLContactApp_i.h"
#include "win/codepage.h"
#include "win/kernel.h"

#include <cstring>

namespace qpk {

namespace {

// Initialises COM on the calling thread for one call, as the engine's entry points do.
class ComScope {
public:
    ComScope() { CoInitializeEx(nullptr, COINIT_MULTITHREADED); }
    ~ComScope() { CoUninitialize(); }
};

bool Failed(const QP_ACTION_RESULT& r)
{
    return r.R != 0 || r.P != eQPPlatform_Succeeded;
}

// What an action result's log line shows, after R and P.
enum class Shown { Nothing, Session, V_Session, V_X_W_Session, V_W_Session, V_Conf_Session };

struct ResultLine {
    INT type;
    const wchar_t* format;
    Shown shown;
};

// Transfers (24, 25) are not logged.
constexpr ResultLine kResultLines[] = {
    {eActLoginXrc, L"[协议层-动作返回]:IConnectServer LFRes=%d nSRes=%d", Shown::Nothing},
    {eActDialSeat, L"[协议层-动作返回]:IDialSeat LFRes=%d nSRes=%d nSeatState=%d  SessionID=%d", Shown::V_Session},
    {eActHookSeat, L"[协议层-动作返回]:IHookSeat LFRes=%d nSRes=%d nSeatState=%d  SessionID=%d", Shown::V_Session},
    {eActDialUser,
        L"[协议层-动作返回]:IDialUser LFRes=%d nSRes=%d nCallId=%d nUserState=%d nOutRID=%d  SessionID=%d",
        Shown::V_X_W_Session},
    {eActHookUser, L"[协议层-动作返回]:IHookUser LFRes=%d nSRes=%d nUserState=%d  SessionID=%d", Shown::V_Session},
    // A hold's P is its hold type, V the platform's result and W the seat state.
    {eActHoldUser, L"[协议层-动作返回]:IHoldUser LFRes=%d nHoldType=%d nSRes=%d nSeatState=%d  SessionID=%d",
        Shown::V_W_Session},
    {eActStartCallRec, L"[协议层-动作返回]:IStartCallRec LFRes=%d nSRes=%d SessionID=%d", Shown::Session},
    {eActStopCallRec, L"[协议层-动作返回]:IStopCallRec LFRes=%d nSRes=%d SessionID=%d", Shown::Session},
    {eActAcceptUser, L"[协议层-动作返回]:IAcceptUser LFRes=%d nSRes=%d nSeatState=%d SessionID=%d", Shown::V_Session},
    {eActSendDTMF, L"[协议层-动作返回]:ISendDTMF LFRes=%d nSRes=%d SessionID=%d", Shown::Session},
    {eActSeatJoinConf, L"[协议层-动作返回]:ISeatJoinConf LFRes=%d nSRes=%d nSeatState=%d nConfId=%I64d SessionID=%d",
        Shown::V_Conf_Session},
    {eActSeatLeaveConf, L"[协议层-动作返回]:ISeatLeaveConf LFRes=%d nSRes=%d nSeatState=%d SessionID=%d",
        Shown::V_Session},
    {eActUserJoinConf, L"[协议层-动作返回]:IUserJoinConf LFRes=%d nSRes=%d nUserState=%d nConfId=%I64d SessionID=%d",
        Shown::V_Conf_Session},
    {eActSetConfUser, L"[协议层-动作返回]:ISetConfUser LFRes=%d nSRes=%d nUserState=%d SessionID=%d",
        Shown::V_Session},
    {eActConfToTalk, L"[协议层-动作返回]:IConfToTalk LFRes=%d nSRes=%d nUserState=%d SessionID=%d", Shown::V_Session},
    {eActStartConfRec, L"[协议层-动作返回]:IStartConfRec LFRes=%d nSRes=%d ", Shown::Nothing},
    {eActStopConfRec, L"[协议层-动作返回]:IStopConfRec LFRes=%d nSRes=%d ", Shown::Nothing},
};

void LogActionResult(CQPLog& log, const QP_ACTION_RESULT& r)
{
    const int R = r.R, P = r.P, V = r.V, X = r.X, W = int(r.W), sid = r.sessionId;
    for (const ResultLine& line : kResultLines) {
        if (line.type != r.type)
            continue;
        switch (line.shown) {
        case Shown::Nothing:
            log.Write(line.format, R, P);
            break;
        case Shown::Session:
            log.Write(line.format, R, P, sid);
            break;
        case Shown::V_Session:
            log.Write(line.format, R, P, V, sid);
            break;
        case Shown::V_X_W_Session:
            log.Write(line.format, R, P, V, X, W, sid);
            break;
        case Shown::V_W_Session:
            log.Write(line.format, R, P, V, W, sid);
            break;
        case Shown::V_Conf_Session:
            log.Write(line.format, R, P, V, r.confId, sid);
            break;
        }
        return;
    }
}

} // namespace

// ---- action results -----------------------------------------------------------------------------

HRESULT CQPEngine::ProcessActionResponse(VARIANT* pvar)
{
    auto* result = static_cast<const QP_ACTION_RESULT*>(vl::com::ByRefAddress(pvar));
    if (!result || result->kind != eQPRecordActionResult)
        return S_FALSE;
    const QP_ACTION_RESULT& r = *result;
    ComScope com;
    EngineCall call(*this);

    LogActionResult(m_log, r);
    const int V = r.V, sid = r.sessionId;
    if (r.type == eActDialUser) {
        CQPSession* s = FindSession(sid);
        if (s)
            s->m_bDialling = false;
        if (s && s->m_nMultiMark == eSingleCall)
            PostOtherEvent(0, eQPOtherRecordId, sid, LONGLONG(r.W));
    } else if (r.type == eActUserJoinConf) {
        PostOtherEvent(0, eQPOtherRecordId, sid, r.confId);
    }

    if (r.type == eActLoginXrc) {
        if (r.R == 0 && r.P == eQPPlatform_Succeeded) {
            SetEngineState(eQPEngineConnected);
            m_log.Write(L"[QPProto]连接服务器成功");
        } else if (r.R == 0 && r.P == 3) {
            SetEngineState(eQPEngineIVRInUse);
            m_log.Write(L"[QPProto]IVR使用中");
        } else {
            SetEngineState(eQPEngineConnectFailed);
            m_log.Write(L"[QPProto]连接服务器失败");
        }
        PostServerEvent(1, 1, m_nState, m_strAccount);
        return S_OK;
    }
    if (sid < 0)
        return S_OK;
    if (sid == 0) {
        if (m_pSeat)
            m_pSeat->DispatchActionReturn(r);
        return S_OK;
    }
    if (r.type == eActDialUser) {
        CQPSession* other = nullptr;
        if (V <= 256)
            for (const auto& x : m_sessions)
                if (x->m_nCallID == V && x->m_nSessionID != sid) {
                    other = x.get();
                    break;
                }
        if (other) {
            m_log.Write(L"[QPKernel] 呼叫动作返回 删除冲突:会话ID %d ,CallID:%d", other->m_nSessionID, int(other->m_nCallID));
            ReleaseSession(other);
        }
    }
    CQPSession* s = FindSession(sid);
    if (!s)
        return S_OK;
    s->DispatchActionReturn(r);
    if (r.type == eActDialUser && Failed(r)) {
        ContinueConference(s, L"[QPKernel] 呼叫动作失败返回 从会议链表中删除:会话ID %d ");
    } else if (r.type == eActUserJoinConf && Failed(r)) {
        ContinueConference(s, L"[QPKernel] 加入会议动作失败返回 从会议链表中删除:会话ID %d ");
    } else if (s->State() == eQPHook) {
        m_log.Write(L"[QPProto]动作返回->会话%d已经处于挂机状态", sid);
    } else if (s->State() == eQPConfTalk) {
        ContinueConference(s, L"[QPKernel] 加入会议动作返回成功 从会议链表中删除:会话ID %d ");
    } else if (s->State() == eQPUserHold && s->m_nConfId == 0 && m_pSeat && m_pSeat->State() == eQPTalking
        && AnyInConference()) {
        m_log.Write(L"[QPKernel]单通(SessionID:%d)会话进入保持,把坐席加入会议", sid);
        if (!m_pSeat->m_bActionPending) {
            m_proto.PostSeatJoinConf();
            m_pSeat->m_bActionPending = true;
        }
    }
    return S_OK;
}

// ---- events -------------------------------------------------------------------------------------

void CQPEngine::LogEvent(const QP_EVENT& e)
{
    const int cur = m_pCurrent ? int(m_pCurrent->m_nSessionID) : -1;
    const int id = e.callId, state = e.state, rec = e.rec, hook = e.seatHook, cdr = e.cdrType;
    const int rid = int(e.rid);
    switch (e.code) {
    case eEvSeatDialing:
        m_log.Write(L"[协议层-事件返回]:EvSeatDialing nSeatState=%d ", state);
        break;
    case eEvUserIncoming:
        m_log.Write(L"[协议层-事件返回]:EvUserIncoming nCallId=%d strUserPhone=%S strTime=%S strSeatPhone =%S "
                    L"strCorpName=%S nInRID=%d nUserState=%d",
            id, e.userPhone, e.time, e.seatPhone, e.corpName, rid, state);
        break;
    case eEvUserStateChange:
        m_log.Write(L"[协议层-事件返回]:EvUserStateChange nCallId=%d nUserState=%d bConfRec=%d", id, state, rec);
        break;
    case eEvSeatStateChange:
        m_log.Write(L"[协议层-事件返回]:EvSeatStateChange nSeatState=%d strUserPhone=%S nConfId=%I64d bConfRec=%d "
                    L"CurSessionID=%d",
            state, e.userPhone, e.confId, rec, cur);
        break;
    case eEvUserHook:
        m_log.Write(L"[协议层-事件返回]:EvUserHook nCallId=%d strAccount=%S nCDRType=%d strCallTime=%S strUserPhone=%S "
                    L"strSeatPhone=%S strSeatNum=%S strCallRes=%S strCallDur=%S bRec=%d bSeatHook=%d nRID=%d",
            id, e.account, cdr, e.time, e.userPhone, e.seatPhone, e.seatNum, e.callRes, e.callDur, rec, hook, rid);
        break;
    case eEvSeatHook:
        m_log.Write(L"[协议层-事件返回]:EvSeatHook strTime=%S bSeatHook =%d strCallRes =%S nSeatState=%d", e.time, hook,
            e.callRes, state);
        break;
    case eEvSeatRingBack:
        m_log.Write(L"[协议层-事件返回]:EvSeatRingBack strTime=%S nSeatState=%d ", e.time, state);
        break;
    case eEvUserAnswer:
        m_log.Write(L"[协议层-事件返回]:EvUserAnswer nCallId=%d strTime =%S nUserState=%d", id, e.time, state);
        break;
    case eEvSeatAnswer:
        m_log.Write(L"[协议层-事件返回]:EvSeatAnswer strTime=%S nSeatState=%d strUserPhone=%S CurSessionID=%d", e.time,
            state, e.userPhone, cur);
        break;
    case eEvUserRing:
        m_log.Write(L"[协议层-事件返回]:EvUserRing nCallId=%d strTime =%S nUserState=%d", id, e.time, state);
        break;
    case eEvCallRecStop:
        m_log.Write(L"[协议层-事件返回]:EvCallRecStop nCallID =%d ", id);
        break;
    case eEvConfRecStop:
        m_log.Write(L"[协议层-事件返回]:EvConfRecStop nCallID =%d ", id);
        break;
    case eEvConfClose:
        m_log.Write(L"[协议层-事件返回]:EvConfClose nCallID =%d ", id);
        break;
    case eEvSeatReload:
        m_log.Write(L"[协议层-事件返回]:EvSeatReload nSeatState=%d,strTime=%S,strUserPhone=%S,strSeatPhone=%S,"
                    L"nConfID=%I64d,bRec=%d. ",
            state, e.time, e.userPhone, e.seatPhone, e.confId, rec);
        break;
    case eEvUserReload:
        m_log.Write(L"[协议层-事件返回]:EvUserReload nCallID=%d,nUserState=%d,strTime=%S,strUserPhone=%S,strSeatPhone=%S,"
                    L"nConfID=%I64d,cDirect=%c,bRec=%d,nRID=%d.",
            id, state, e.time, e.userPhone, e.seatPhone, e.confId, wchar_t(static_cast<unsigned char>(e.direct)), rec,
            rid);
        break;
    case eEvExceedCall:
        m_log.Write(L"[协议层-事件返回]:EvExceedCall strAccount=%S,nCDRType=%d,strCallTime=%S,strUserPhone=%S,"
                    L"strSeatPhone=%S,strSeatNum=%S,strCallRes=%S,strCallDur=%S,bRec=%d,bSeatHook=%d,nRID=%d.",
            e.account, cdr, e.time, e.userPhone, e.seatPhone, e.seatNum, e.callRes, e.callDur, rec, hook, rid);
        break;
    case eEvPlayRecFail:
        m_log.Write(L"[协议层-事件返回]:EvPlayRecFail nCallID =%d strCallRes=%S,strFileName=%S.", id, e.callRes,
            e.fileName);
        break;
    case eEvLoginConflict:
        m_log.Write(L"[协议层-事件返回]:EvLoginConflict nCallID =%d .", id);
        break;
    case eEvNetInterrupt:
        m_log.Write(L"[协议层-事件返回]:EvNetInterrupt strCode = %S.", e.text);
        break;
    case eEvIVRStateChange:
        m_log.Write(L"[协议层-事件返回]:EvIVRStateChange bExist = %d.", int(e.flag));
        break;
    default:
        break;
    }
}

HRESULT CQPEngine::ProcessEvent(VARIANT* pvar)
{
    auto* event = static_cast<const QP_EVENT*>(vl::com::ByRefAddress(pvar));
    if (!event || event->kind != eQPRecordEvent)
        return S_FALSE;
    const QP_EVENT& e = *event;
    ComScope com;
    if (e.code == eEvUserIncoming)
        return ProcessIncomingCall(e);

    if (e.code == eEvSeatHook) {
        // The windows hear that the seat's call ends, and get a moment for it, before the
        // hang-up itself is handled. Nobody waits under the lock.
        {
            EngineCall call(*this);
            LogEvent(e);
            FireStateEvent(0, 9, 0, 0, nullptr);
        }
        Sleep(100);
    }

    LONG joinLater = 0;
    {
        EngineCall call(*this);
        if (e.code != eEvSeatHook)
            LogEvent(e);
        switch (e.code) {
        case eEvCallRecStop:
        case eEvConfRecStop:
        case eEvExceedCall:
        case eEvPlayRecFail:
            PostOtherEvent(1, ULONG(e.code), m_nState);
            break;
        case eEvConfClose:
            PostOtherEvent(1, ULONG(e.code), m_nState);
            if (m_sessions.empty() && m_pSeat && m_pSeat->State() != eQPHook) {
                m_log.Write(L"[QPKernel]因为会议结束,挂断坐席.");
                m_proto.PostHookSeat();
            }
            break;
        case eEvSeatReload:
        case eEvUserReload:
            break;
        case eEvLoginConflict:
            SetEngineState(eQPEngineLoginConflict);
            PostCloseSCallUI();
            TicketCutSessions();
            PurgeSessions(ePurgeReset);
            PostServerEvent(1, 4, eQPEngineLoginConflict);
            PostOtherEvent(1, eEvLoginConflict, 0);
            break;
        case eEvNetInterrupt:
            SetEngineState(eQPEngineNetInterrupted);
            PostCloseSCallUI();
            TicketCutSessions();
            PurgeSessions(ePurgeReset);
            PostServerEvent(1, 3, eQPEngineNetInterrupted);
            PostOtherEvent(1, eEvNetInterrupt, eQPEngineNetInterrupted);
            break;
        case eEvIVRStateChange:
            SetEngineState(e.flag ? eQPEngineIVRInUse : eQPEngineConnected);
            PurgeSessions(ePurgeReset);
            PostServerEvent(1, 2, m_nState);
            PostOtherEvent(1, eEvIVRStateChange, m_nState);
            break;
        default:
            joinLater = HandleSessionEvent(e);
            break;
        }
    }
    if (joinLater) {
        // A member that answered joins the conference a moment later, when the seat may
        // have caught up; the pause is taken without the lock.
        Sleep(100);
        JoinAnsweredMember(joinLater, e.callId);
    }
    return S_OK;
}

LONG CQPEngine::HandleSessionEvent(const QP_EVENT& e)
{
    if (CQPSession* s = FindByCallId(e.callId)) {
        s->DispatchEvent(e);
        const LONG id = s->m_nSessionID;
        if (s->State() == eQPHook) {
            m_log.Write(L"[QPProto]事件返回->会话%d已经处于挂机状态", id);
            ReleaseSession(s);
            DialNextMember(false);
        } else if (s->State() == eQPTalking && s->m_nMultiMark == eConferenceMember) {
            return id;
        } else if (s->State() == eQPConfTalk && s->m_nMultiMark != eSingleCall) {
            RemoveFromConference(s);
            m_log.Write(L"[QPKernel]从会议链表中删除:会话ID %d ", id);
            DialNextMember(false);
        }
        return 0;
    }
    const bool seatEvent = e.code == eEvSeatDialing || e.code == eEvSeatStateChange || e.code == eEvSeatHook
        || e.code == eEvSeatRingBack || e.code == eEvSeatAnswer;
    if (!seatEvent || !m_pSeat)
        return 0;
    m_pSeat->DispatchEvent(e);
    const int seat = m_pSeat->State();
    if (seat == eQPHook) {
        m_log.Write(L"[QPProto]事件返回->坐席已经处于挂机状态");
        PurgeSessions(ePurgeIdleAndHung);
    } else if (seat == eQPTalking || seat == eQPConfTalk) {
        CQPSession* cur = m_pCurrent;
        if (cur && cur->State() == eQPTalking && cur->m_nMultiMark == eConferenceMember) {
            if (seat == eQPTalking) {
                m_pSeat->SetState(eQPConfTalk);
                FireStateEvent(0, eQPConfTalk, 0, 0, nullptr);
            }
            if (!cur->m_bActionPending) {
                cur->m_bActionPending = true;
                m_log.Write(L"[QPKernel]因为坐席状态变为通话中，当前呼通的用户加入会议:SessionID %d ", cur->m_nSessionID);
                m_proto.PostUserJoinConf(cur->m_nSessionID, cur->m_nCallID);
            }
        }
    }
    return 0;
}

void CQPEngine::JoinAnsweredMember(LONG sessionId, USHORT callId)
{
    EngineCall call(*this);
    CQPSession* s = FindSession(sessionId);
    if (!s || !m_pSeat)
        return;
    const int seat = m_pSeat->State();
    if ((seat == eQPTalking || seat == eQPConfTalk || seat == eQPConfListen) && !s->m_bActionPending) {
        s->m_bActionPending = true;
        m_log.Write(L"[QPKernel]因为用户状态变为通话中，当前呼通的用户加入会议:SessionID %d ", sessionId);
        m_proto.PostUserJoinConf(sessionId, callId);
    }
}

// ---- the incoming call --------------------------------------------------------------------------

HRESULT CQPEngine::ProcessIncomingCall(const QP_EVENT& e)
{
    {
        EngineCall call(*this);
        LogEvent(e);
        if (CQPSession* old = FindByCallId(e.callId)) {
            m_log.Write(L"[QPKernel] 用户重载 删除冲突:会话ID %d ,CallID:%d", old->m_nSessionID, int(old->m_nCallID));
            ReleaseSession(old);
        }
        if (std::strcmp(e.userPhone, e.seatPhone) == 0) {
            m_log.Write(L"[QPKernel]呼叫自己不弹屏。");
            return S_OK;
        }
    }

    // Who calls: the host answers synchronously, so it is asked with no engine lock held.
    PhoneText caller;
    caller.type = 6;
    caller.phone = std::string(e.userPhone);
    auto lookup = [this](const PhoneText& phone, std::optional<ContactCopy>& found) {
        PHONE_INFO view = phone.View();
        CONTACT_PERSON contact;
        HRESULT hr = FireServer([&](_IQPServerEvents* s) {
            return s->QueryContactPersonFromPhone(1, vl::com::ByRefVariant(&view), vl::com::ByRefVariant(&contact), 0);
        });
        if (hr == S_OK && contact.nContactType != eContactType_Stranger)
            found = ContactCopy::From(contact);
        vlqp::FreeContactPerson(&contact);
    };
    std::optional<ContactCopy> contact;
    lookup(caller, contact);
    if (!contact) {
        PhoneText structured;
        if (!AnalyzeXrcNumber(e.userPhone, structured)) {
            structured = PhoneText();
            structured.phone = std::string(e.userPhone);
        }
        caller = std::move(structured);
        lookup(caller, contact);
    }

    EngineCall call(*this);
    CQPSession* s = NewSession('I');
    s->m_nCallID = e.callId;
    s->m_nMultiMark = eSingleCall;
    s->m_nPhoneType = caller.type;

    auto parties = std::make_shared<OwnedPartyArray>();
    parties->array.iMakeType = 0;
    parties->array.nReserved = s->m_nSessionID;
    CALL_PARTY_INFO own;
    own.uWhoIsCall = eQPOwnSide;
    PHONE_INFO seatView = m_seatPhone.View();
    own.pPhone = &seatView;
    parties->Add(own);

    CALL_PARTY_INFO remote;
    remote.uWhoIsCall = eQPRemoteParty;
    PHONE_INFO callerView = caller.View();
    remote.pPhone = &callerView;
    PHONE_ARRAY contactPhones;
    std::vector<PHONE_INFO> phoneViews;
    if (contact) {
        s->m_nContactType = contact->nContactType;
        s->m_llOrgId = contact->uOrgID;
        s->m_uContactID = contact->uContactPersonID;
        if (contact->name)
            s->m_strContactName = *contact->name;
        remote.uContactPersonID = contact->uContactPersonID;
        remote.uOrgID = contact->uOrgID;
        remote.uHeadImageID = contact->uHeadImageID;
        remote.nContactType = contact->nContactType;
        remote.pstrDepartment = contact->department ? contact->department->data() : nullptr;
        remote.pstrUsr = contact->name ? contact->name->data() : nullptr;
        remote.nDefaultPhoneNum = contact->nDefaultPhoneNum;
        for (const PhoneText& p : contact->phones)
            phoneViews.push_back(p.View());
        contactPhones.nPhoneCount = INT(phoneViews.size());
        contactPhones.pPhone = phoneViews.empty() ? nullptr : phoneViews.data();
        remote.pPhoneArray = &contactPhones;
        // The host's default index is used only when it names one of its phones.
        const int index = contact->nDefaultPhoneNum;
        if (index >= 0 && size_t(index) < phoneViews.size())
            remote.pPhone = &phoneViews[size_t(index)];
    } else {
        s->m_nContactType = 0;
        s->m_llOrgId = 0;
        s->m_uContactID = 0;
        remote.nContactType = 0;
        static wchar_t kNoName[] = L"未命名";
        static wchar_t kStranger[] = L"陌生人";
        remote.pstrUsr = kNoName;
        remote.pstrDepartment = kStranger;
    }
    parties->Add(remote);
    parties->Seal();

    if (!m_pCurrent || m_pCurrent->m_cDirect != 'I')
        m_pCurrent = s;
    s->DispatchEvent(e);
    s->m_tStart = Now();
    m_log.Write(L"[QPKernel]打开呼入界面:对方电话号码:%S 对外号码:%S 接听号码:%S 用户状态:%d 会话ID(%d)", e.userPhone,
        e.seatPhone, m_seatPhone.Number().c_str(), int(e.state), s->m_nSessionID);
    PostOpenSCall(2, parties);
    PostOtherEvent(0, eQPOtherRecordId, s->m_nSessionID, LONGLONG(e.rid));
    return S_OK;
}

} // namespace qpk
