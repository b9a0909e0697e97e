// Call sessions: IQPCall, IQPMonitor, the two session lists and their upkeep, the end of a
// session and its call ticket.

#include "QPEngine.h"

#include "win/codepage.h"
#include "win/kernel.h"

#include <algorithm>
#include <string>
#include <new>
#include <utility>
#include <cstring>
#include <ctime>

namespace qpk {

namespace {

// The call-control field of a call's longest duration is 16 bits: a longer limit stays the
// longest one the field can say instead of wrapping round to a short one, or to 0 (no limit).
// A negative value came from a duration beyond the signed range and is as long.
USHORT CallControlDuration(LONG seconds)
{
    // Without the limit the cast would keep the low 16 bits: 65536 would become 0 and 70000 would
    // become 4464.
    if (seconds < 0 || seconds > 0xFFFF)
        return 0xFFFF;
    return USHORT(seconds);
}

std::wstring Wide(const char* text)
{
    return text ? vl::Utf8ToWide(text) : std::wstring();
}

// Null and empty count as the same text, so a missing area code equals an empty one.
bool SameText(const char* a, const char* b)
{
    return std::strcmp(a ? a : "", b ? b : "") == 0;
}

bool Contains(const std::optional<std::string>& text, const char* part)
{
    return text && text->find(part) != std::string::npos;
}

// A time as ctime writes it, without its line feed.
std::string CtimeText(int64_t seconds)
{
    // ctime_r needs room for at least 26 bytes and writes local time; the zeroed buffer gives an
    // empty text if nothing is written.
    time_t t = time_t(seconds);
    char text[32] = {};
    ctime_r(&t, text);
    std::string out = text;
    if (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

// Relies on the numeric order of the states from eQPIdle to eQPRingBack. An idle session that has
// not been dialled yet counts as calling too, so the 30-second limit in PurgeSessions applies to
// it.
bool IsCalling(const CQPSession* s)
{
    return s->State() >= eQPIdle && s->State() <= eQPRingBack;
}

} // namespace

// ---- lists and lookups ----------------------------------------------------------------------------

CQPSession* CQPEngine::FindSession(LONG id) const
{
    // Looks through the user sessions; the seat's session is held apart in m_pSeat and is not
    // found here.
    for (const auto& s : m_sessions)
        if (s->m_nSessionID == id)
            return s.get();
    return nullptr;
}

CQPSession* CQPEngine::FindByCallId(USHORT callId) const
{
    // 256 is still looked up; a larger call id gives null without a search.
    if (callId > 256)
        return nullptr;
    for (const auto& s : m_sessions)
        if (s->m_nCallID == callId)
            return s.get();
    return nullptr;
}

int CQPEngine::BusyCount() const
{
    return int(std::count_if(m_sessions.begin(), m_sessions.end(), [](const auto& s) { return s->IsBusy(); }));
}

bool CQPEngine::AnyInConference() const
{
    return std::any_of(m_sessions.begin(), m_sessions.end(),
        [](const auto& s) { return s->State() == eQPConfTalk || s->State() == eQPConfListen; });
}

bool CQPEngine::IsSeatPhone(const PHONE_INFO& phone) const
{
    // Country and area may be missing on both sides, but the number itself must be present and
    // equal. An unset seat phone therefore does not turn an ordinary call into a call to the seat.
    PHONE_INFO seat = m_seatPhone.View();
    return SameText(phone.pstrCountry, seat.pstrCountry) && SameText(phone.pstrArea, seat.pstrArea)
        && phone.pstrPhone && *phone.pstrPhone && seat.pstrPhone && SameText(phone.pstrPhone, seat.pstrPhone);
}

CQPSession* CQPEngine::NewSession(char direction)
{
    // The counter moves on before use and is not turned back when a session goes, so a late
    // request for a closed session does not reach a newer one. The returned pointer survives
    // growth of the list, because the list owns the sessions through unique_ptr.
    LONG id = ++m_nSessionCounter;
    m_sessions.push_back(std::make_unique<CQPSession>(this, id, direction, Now()));
    return m_sessions.back().get();
}

void CQPEngine::RemoveFromConference(CQPSession* session)
{
    m_conference.erase(std::remove(m_conference.begin(), m_conference.end(), session), m_conference.end());
}

void CQPEngine::DeleteSession(CQPSession* session)
{
    // m_pCurrent and the conference list hold bare pointers, so both let go before the owning
    // entry is erased. The caller's pointer is dead afterwards.
    if (m_pCurrent == session)
        m_pCurrent = nullptr;
    RemoveFromConference(session);
    auto it = std::find_if(m_sessions.begin(), m_sessions.end(), [&](const auto& s) { return s.get() == session; });
    if (it != m_sessions.end())
        m_sessions.erase(it);
}

// Ends a user session in three stages: a ticket if one is due, removal from the lists, then what
// the seat has to do now. Null and the seat's own session are ignored. The pointer passed in must
// not be used after the call.
void CQPEngine::ReleaseSession(CQPSession* s)
{
    if (!s || s == m_pSeat.get())
        return;
    const LONG id = s->m_nSessionID;
    m_log.Write(L"释放会话(ReleaseSession):会话ID(%d)", id);
    // A ticket needs a hung-up session with a call result. A multi-party call also needs its
    // conference id, and a quick dial gets none.
    if (s->State() == eQPHook) {
        if (s->m_strCallRes.empty())
            m_log.Write(L"没有呼叫结果，不产生话单:会话ID(%d)", id);
        else if (s->m_nMultiMark != eSingleCall && s->m_nConfId == 0)
            m_log.Write(L"多方通话没有会议ID,不产生话单:会话ID(%d)", id);
        else if (s->m_bQuickDial)
            m_log.Write(L"快拨呼叫不产生话单");
        else {
            m_log.Write(L"产生对应话单:会话ID(%d)", id);
            // TicketCutSessions skips marked sessions, so a network cut in the meantime does not
            // ticket this call again.
            s->m_bTicketed = true;
            ProduceTicket(*s);
        }
    }
    if (s->m_nMultiMark != eSingleCall)
        m_log.Write(L"[QPKernel].ReleaseSession 从会议链表中删除:会话ID %d ", id);
    // Copied out now, because the decisions about the seat come after the session has been
    // destroyed.
    const bool member = s->m_nMultiMark == eConferenceMember;
    const bool quickDial = s->m_bQuickDial != 0;
    const LONGLONG confId = s->m_nConfId;
    // Out of every list before it goes, so nothing keeps its address.
    DeleteSession(s);

    // With the last user session gone the seat's line is hung up too, unless that session was a
    // conference member or a quick dial.
    if (m_sessions.empty() && m_pSeat && m_pSeat->State() != eQPHook && !member && !quickDial) {
        m_log.Write(L"[QPKernel]当最后一通会话释放时，把坐席也挂断");
        m_proto.PostHookSeat();
    }
    // When the released session had no conference id but others are still in conference, an idle
    // or talking seat is asked to join them. The pending mark keeps a second release from posting
    // the same request again.
    if (confId == 0 && m_pSeat && (m_pSeat->State() == eQPTalking || m_pSeat->State() == eQPIdle)
        && AnyInConference()) {
        m_log.Write(L"[QPKernel]把坐席加入会议");
        if (!m_pSeat->m_bActionPending) {
            m_proto.PostSeatJoinConf();
            m_pSeat->m_bActionPending = true;
        }
    }
}

// The modes drop sessions without the ticket and seat handling of ReleaseSession, so a call that
// needs a ticket has to go through that method instead.
void CQPEngine::PurgeSessions(PurgeMode mode)
{
    switch (mode) {
    case ePurgeReset:
        // The session objects go first; the bare pointers to them are cleared right after, before
        // other code can follow them. The seat's session survives and is put back to idle if it
        // was busy.
        m_sessions.clear();
        m_conference.clear();
        m_pCurrent = nullptr;
        if (m_pSeat && m_pSeat->IsBusy())
            m_pSeat->SetState(eQPIdle);
        m_log.Write(L"清空所有会话。");
        break;
    case ePurgeIdleAndHung: {
        // The sessions are gathered first because DeleteSession erases from m_sessions, which
        // would invalidate the iterators of a loop running over it.
        std::vector<CQPSession*> gone;
        for (const auto& s : m_sessions)
            if (!s->IsBusy())
                gone.push_back(s.get());
        for (CQPSession* s : gone)
            DeleteSession(s);
        m_log.Write(L"清空所有空闲会话和挂机状态的会话。");
        break;
    }
    case ePurgeTimedOut: {
        m_log.Write(L"清空所有超时呼叫的会话。");
        const int64_t now = Now();
        std::vector<CQPSession*> gone;
        // The limit is strict: a call started at second 100 stays at 130 and goes at 131.
        // StartDial and DialNextMember set the start anew when they dial.
        for (const auto& s : m_sessions)
            if (IsCalling(s.get()) && now - s->m_tStart > 30)
                gone.push_back(s.get());
        for (CQPSession* s : gone) {
            m_log.Write(L"删除超时呼叫:会话ID(%d),呼叫时间:%S,超时时间:%d", s->m_nSessionID, CtimeText(s->m_tStart).c_str(),
                int(now - s->m_tStart));
            if (std::find(m_conference.begin(), m_conference.end(), s) != m_conference.end())
                m_log.Write(L"[QPKernel] 超时 从会议链表中删除:会话ID %d ", s->m_nSessionID);
            DeleteSession(s);
        }
        break;
    }
    case ePurgeConference: {
        m_log.Write(L"清空所有会议链表中甬余的会话。");
        // With the seat hung up the whole conference queue is dropped, whatever the age of its
        // calls; the sessions themselves stay in m_sessions.
        if (m_pSeat && m_pSeat->State() == eQPHook) {
            m_conference.clear();
            break;
        }
        const int64_t now = Now();
        std::vector<CQPSession*> gone;
        for (CQPSession* s : m_conference)
            if (IsCalling(s) && now - s->m_tStart > 30)
                gone.push_back(s);
        for (CQPSession* s : gone) {
            m_log.Write(L"删除会议链表中超时呼叫:会话ID(%d),呼叫时间:%S,超时时间:%d", s->m_nSessionID,
                CtimeText(s->m_tStart).c_str(), int(now - s->m_tStart));
            // Takes the call out of the queue and from m_pCurrent but does not destroy it; the
            // session list still owns it.
            RemoveFromConference(s);
            if (m_pCurrent == s)
                m_pCurrent = nullptr;
        }
        break;
    }
    }
}

// ---- call tickets -------------------------------------------------------------------------------

void CQPEngine::FillTicket(const CQPSession& s, CRecordStore& store, CALL_TICKET& t) const
{
    // Copies everything but the phone, which the callers fill in their own ways. The text pointers
    // lead into the store, so the store must live as long as the ticket is read.
    t.llOrgId = s.m_llOrgId;
    t.uContactPersonID = s.m_uContactID;
    t.nContactType = s.m_nContactType;
    t.pstrContactPersonName = store.Keep(s.m_strContactName);
    // The names cross here: pstrSeatPhone takes m_strSeatNum, and pstrOutPhone takes
    // m_strSeatPhone.
    t.pstrSeatPhone = store.Keep(s.m_strSeatNum);
    t.pstrOutPhone = store.Keep(s.m_strSeatPhone);
    t.pstrBeginTime = store.Keep(s.m_strCallTime);
    t.pstrCallDur = store.Keep(s.m_strCallDur);
    t.uRID = UINT(s.m_nRID);
    t.cDirect = BYTE(s.m_cDirect);
    t.iMakeType = s.m_nMultiMark;
    t.bRecord = s.m_bRec;
    t.pstrDescription = store.Keep(s.m_strCallRes);
    t.nCDRType = s.m_nCDRType;
    t.nConfId = s.m_nConfId;
}

void CQPEngine::ProduceTicket(const CQPSession& s)
{
    // Ticket and texts share one heap object because the event is fired later from the outbox,
    // when ReleaseSession may already have deleted the session.
    auto owned = std::make_shared<OwnedTicket>();
    CALL_TICKET& t = owned->ticket;
    FillTicket(s, owned->store, t);
    t.Phone.nPhoneType = s.m_nPhoneType;
    // The stored default area code, without asking the account service again.
    PhoneText parts;
    if (AnalyzeWithDefaultArea(s.m_strUserPhone, parts)) {
        PHONE_INFO view = parts.View();
        owned->store.CopyPhone(view, t.Phone);
        // Written again after the copy, so the session's own phone type stands whatever the
        // analysed number carried.
        t.Phone.nPhoneType = s.m_nPhoneType;
    } else {
        // A number that cannot be split goes out whole, without country or area.
        t.Phone.pstrPhone = owned->store.Keep(s.m_strUserPhone);
    }
    // The variant refers to the ticket instead of holding it; the captured pointer keeps the
    // ticket alive until the sinks have been called.
    m_outbox.Post([this, owned] {
        m_cpServerEvents.Fire([&](_IQPServerEvents* sink) { sink->CallTicketNotify(vl::com::ByRefVariant(&owned->ticket)); });
    });
}

// Tickets the calls that a network loss cut off. The sessions stay in the list; removing them is
// left to the caller.
void CQPEngine::TicketCutSessions()
{
    const int64_t now = Now();
    for (const auto& s : m_sessions) {
        // Sessions without a call id have no call to report, and the ticket mark makes a second
        // pass harmless.
        if (s->m_nCallID == kNoCallId || s->m_bTicketed)
            continue;
        const LONG id = s->m_nSessionID;
        if (s->m_bQuickDial) {
            m_log.Write(L"快拨呼叫不产生话单");
            continue;
        }
        if (s->m_nMultiMark != eSingleCall && s->m_nConfId == 0) {
            m_log.Write(L"多方通话没有会议ID,不产生话单:会话ID(%d)", id);
            continue;
        }
        // An unanswered call counts 0 seconds. Talk from 1000 to 1065 gives 65, and a clock set
        // back below the start gives 0 instead of a negative duration.
        const int64_t talked = s->m_bTalked ? std::max<int64_t>(0, now - s->m_tTalkStart) : 0;
        // Result and duration must be in the session before ProduceTicket, which copies them from
        // there.
        s->m_strCallRes = "NetInterrupt";
        s->m_strCallDur = std::to_string(talked);
        s->m_bTicketed = true;
        m_log.Write(L"网络中断,产生对应话单:会话ID(%d),通话时长:%d", id, int(talked));
        ProduceTicket(*s);
    }
}

// ---- conference dialling ------------------------------------------------------------------------

void CQPEngine::DialNextMember(bool withMark)
{
    // The conference list is a queue dialled from the front, one member at a time. A front member
    // that is already dialling or past idle holds up the rest until it is removed.
    if (m_conference.empty() || m_conference.front()->State() != eQPIdle || m_conference.front()->m_bDialling)
        return;
    CQPSession* next = m_conference.front();
    // The state can still read eQPIdle after the request is posted, so this mark keeps a second
    // call from dialling the same member again.
    next->m_bDialling = true;
    m_pCurrent = next;
    // The 30 seconds before a call counts as timed out start at its own dialling, not while it
    // waited behind other members.
    next->m_tStart = Now();
    if (withMark)
        m_log.Write(L"[QPKernel]会议拨号继续:会话ID %d 用户号码:%S 去电号码:%S 通话时长%d 呼叫方式:%d", next->m_nSessionID,
            next->m_strUserPhone.c_str(), m_strDisplayNumber.c_str(), int(next->m_nMaxDuration), int(next->m_nMultiMark));
    else
        m_log.Write(L"[QPKernel]会议拨号继续:会话ID %d 用户号码:%S 去电号码:%S 通话时长%d", next->m_nSessionID,
            next->m_strUserPhone.c_str(), m_strDisplayNumber.c_str(), int(next->m_nMaxDuration));
    m_proto.PostDialUser(next->m_nSessionID, next->m_strUserPhone.c_str(), m_strDisplayNumber.c_str(), 0,
        next->m_nMaxDuration, 0);
}

void CQPEngine::ContinueConference(CQPSession* s, const wchar_t* logFormat)
{
    if (s->m_nMultiMark == eSingleCall)
        return;
    // Taking this session out brings the next member to the front, where DialNextMember can reach
    // it. The session is not deleted, and the log format has to take its id as a %d.
    RemoveFromConference(s);
    m_log.Write(logFormat, s->m_nSessionID);
    DialNextMember(true);
}

// ---- IQPCall ------------------------------------------------------------------------------------

HRESULT CQPEngine::CreateSession(LONG* pSessionID, LONG* pDetailState, LONG* retValue)
{
    // Refusals come back as S_FALSE with a reason in retValue. The detail is then the engine state
    // when not connected, the blocking session's id when busy, or 5 when the lines are full.
    if (!pSessionID || !pDetailState || !retValue)
        return E_POINTER;
    EngineCall call(*this);
    m_log.Write(L"创建会话开始");
    if (!Connected()) {
        *retValue = eQPCreateSession_NotConnected;
        *pDetailState = m_nState;
        m_log.Write(L"创建会话才失败:引擎状态不对 %d", m_nState);
        return S_FALSE;
    }
    // Stale calls go first, so they cannot make the engine look busy in the checks below; deleting
    // the current one also clears m_pCurrent.
    PurgeSessions(ePurgeTimedOut);
    PurgeSessions(ePurgeConference);
    if (m_pCurrent && m_pCurrent->State() >= eQPInComing && m_pCurrent->State() <= eQPRingBack) {
        *retValue = eQPCreateSession_Busy;
        *pDetailState = m_pCurrent->m_nSessionID;
        m_log.Write(L"创建会话失败:因为会话%d忙,状态:%d", m_pCurrent->m_nSessionID, m_pCurrent->State());
        return S_FALSE;
    }
    if (LinesFull()) {
        *retValue = eQPCreateSession_LinesFull;
        *pDetailState = 5;
        m_log.Write(L"创建会话失败:因为可以使用线路满。");
        return S_FALSE;
    }
    // The session is ready but nothing is dialled yet; the caller passes the id to StartDial.
    CQPSession* s = NewSession('O');
    *pSessionID = s->m_nSessionID;
    *retValue = eQPCreateSession_Created;
    *pDetailState = 0;
    m_log.Write(L"创建会话成功:%d", s->m_nSessionID);
    return S_OK;
}

HRESULT CQPEngine::CloseSession(LONG aSessionID)
{
    EngineCall call(*this);
    // Id 0 asks for a clean-up of the sessions that are not busy; another id changes nothing.
    if (aSessionID == 0)
        PurgeSessions(ePurgeIdleAndHung);
    return S_OK;
}

HRESULT CQPEngine::GetMaxCallLine(LONG* plMaxCallLine)
{
    if (!plMaxCallLine)
        return E_POINTER;
    EngineCall call(*this);
    *plMaxCallLine = m_nLineCount;
    return S_OK;
}

HRESULT CQPEngine::GetFreeLine(LONG* plFreeLine)
{
    if (!plFreeLine)
        return E_POINTER;
    EngineCall call(*this);
    *plFreeLine = m_nLineCount - BusyCount();
    // Created but idle sessions do not use up a line: with 8 lines and 3 sessions of which 2 are
    // busy, 6 are free.
    return S_OK;
}

// Copies the call data into sessions made by CreateSession and dials the first entry. Further
// conference members wait in m_conference for DialNextMember.
HRESULT CQPEngine::StartDial(MAKE_CALL_ARRAY a)
{
    EngineCall call(*this);
    if (!m_bStarted || !Connected())
        return S_FALSE;
    // Members left from an earlier conference would mix with the new ones, so a new dial waits
    // until that queue is empty.
    if (!m_conference.empty()) {
        m_log.Write(L"[QPUI]发起呼叫失败:StartDial 因为处于会议发起过程中。");
        return S_FALSE;
    }
    if (LinesFull()) {
        m_log.Write(L"[QPUI]发起呼叫失败:StartDial 因为使用线路已满。");
        return S_FALSE;
    }
    CQPSession* first = nullptr;
    const MAKE_CALL_INFO* firstInfo = nullptr;
    // A null array counts as empty, whatever count came with it.
    const int count = a.pMakeCallInfo ? a.nMakeCallCount : 0;
    for (int i = 0; i < count; ++i) {
        const MAKE_CALL_INFO& info = a.pMakeCallInfo[i];
        if (info.iSessionID <= 0) {
            m_log.Write(L"[QPUI]发起呼叫失败:StartDial 因为SessionID不对(%d)。", info.iSessionID);
            return S_FALSE;
        }
        CQPSession* s = FindSession(info.iSessionID);
        if (!s)
            return S_FALSE;
        s->m_llOrgId = info.nOrgId;
        s->m_uContactID = info.uContactPersonID;
        s->m_nContactType = info.nContactType;
        s->m_nMaxDuration = CallControlDuration(info.uMaxDur);
        s->m_strUserPhone = info.pPhone ? FormatXrcNumber(*info.pPhone) : std::string();
        if (info.pPhone)
            s->m_nPhoneType = info.pPhone->nPhoneType;
        if (info.pstrContactPersonName)
            s->m_strContactName = info.pstrContactPersonName;
        if (a.iMakeType) {
            s->m_nMultiMark = eConferenceMember;
            // A session listed twice is queued once; otherwise it could come up for dialling
            // again.
            if (std::find(m_conference.begin(), m_conference.end(), s) == m_conference.end())
                m_conference.push_back(s);
        } else {
            s->m_nMultiMark = eSingleCall;
        }
        s->m_bQuickDial = a.usDialType == eQPDialQuick ? 1 : 0;
        // The first entry is the one dialled now. As the queue was empty before, it is also the
        // front member of a conference.
        if (!first) {
            first = s;
            firstInfo = &info;
            m_pCurrent = s;
        }
    }

    USHORT hide = 0;
    std::string display;
    // The display number is formatted only when neither marker for a hidden number is found. A
    // marker, or a number that formats to nothing, hides the caller's number; otherwise the text
    // is limited by CutText.
    if (Contains(m_displayPhone.phone, "NoPhoneNumber") || Contains(m_displayPhone.phone, "隐藏号码")
        || (display = FormatXrcNumber(m_displayPhone.View())).empty()) {
        m_strDisplayNumber = "NoPhoneNumber";
        hide = 1;
    } else {
        m_strDisplayNumber = CutText(display, 63);
    }

    // With no entry or no phone there is nothing to dial, but the sessions and the display number
    // stay prepared.
    if (!first || !firstInfo->pPhone)
        return S_OK;
    const std::string number = FormatXrcNumber(*firstInfo->pPhone);
    if (number.empty())
        return S_OK;
    if (IsSeatPhone(*firstInfo->pPhone)) {
        // Hook looks for this mark and hangs up the seat for such a call instead of a user line.
        m_pCurrent->m_nMultiMark = eCallToSeat;
        m_log.Write(L"[QPUI]呼叫坐席");
        m_proto.PostDialSeat(first->m_nSessionID, m_strDisplayNumber.c_str());
    } else if (m_pCurrent) {
        m_pCurrent->m_tStart = Now();
        // Marks the front conference member as under way, so DialNextMember leaves it alone while
        // its state is still idle.
        m_pCurrent->m_bDialling = true;
        m_log.Write(L"[QPUI]开始拨号:会话ID %d 用户号码:%S 去电号码:%S 通话时长%d 呼叫方式:%d", m_pCurrent->m_nSessionID,
            number.c_str(), m_strDisplayNumber.c_str(), firstInfo->uMaxDur, int(m_pCurrent->m_nMultiMark));
        m_proto.PostDialUser(m_pCurrent->m_nSessionID, number.c_str(), m_strDisplayNumber.c_str(), hide,
            CallControlDuration(firstInfo->uMaxDur), a.usDialType);
    }
    return S_OK;
}

HRESULT CQPEngine::Hook(LONG aSessionID)
{
    EngineCall call(*this);
    if (!m_bStarted || !Connected())
        return S_FALSE;
    CQPSession* s = FindSession(aSessionID);
    auto hangUpSeat = [this] {
        m_log.Write(L"[QPUI]挂断坐席:Hook(0)");
        m_proto.PostHookSeat();
    };
    // An unknown id such as 0, a session with a request under way and a call to the seat all lead
    // to the seat's line. It is hung up unless it is down already or a single call is still in the
    // list.
    if (!s || s->m_bActionPending || s->m_nMultiMark == eCallToSeat) {
        const bool singleCall = std::any_of(m_sessions.begin(), m_sessions.end(),
            [](const auto& x) { return x->m_nMultiMark == eSingleCall; });
        if (m_pSeat && m_pSeat->State() != eQPHook && !singleCall)
            hangUpSeat();
    } else if (s->IsBusy()) {
        m_log.Write(L"[QPUI]挂断用户:Hook(%d)", aSessionID);
        if (m_pCurrent == s)
            m_pCurrent = nullptr;
        // Only the request goes out here; the session stays in the list. The mark keeps another
        // Hook from posting a second hang-up for the same user.
        s->m_bActionPending = true;
        m_proto.PostHookUser(s->m_nSessionID, s->m_nCallID);
        // A quick dial takes the seat's line down with it, unless the seat is talking.
        if (s->m_bQuickDial && (!m_pSeat || m_pSeat->State() != eQPTalking))
            hangUpSeat();
    } else if (m_pCurrent == s) {
        // This session is not busy, so there is no line to hang up and it is just let go. Leaving
        // the queue stops it from blocking the members behind it.
        if (s->m_nMultiMark == eConferenceMember && !m_conference.empty())
            RemoveFromConference(s);
        m_pCurrent = nullptr;
    }
    return S_OK;
}

HRESULT CQPEngine::Keep(LONG aSessionID)
{
    EngineCall call(*this);
    if (!Connected())
        return S_FALSE;
    CQPSession* s = FindSession(aSessionID);
    // In another state nothing is posted, yet the caller still gets S_OK.
    if (s && s->State() == eQPTalking) {
        m_log.Write(L"[QPUI]会话保持:HoldUser(%d)", aSessionID);
        m_proto.PostHoldUser(s->m_nSessionID, s->m_nCallID);
    }
    return S_OK;
}

HRESULT CQPEngine::Accept(LONG aSessionID)
{
    EngineCall call(*this);
    CQPSession* s = FindSession(aSessionID);
    if (!Connected() || !s)
        return S_FALSE;
    // Without a seat the value -1 matches none of the states below, so no call is taken.
    const int seat = m_pSeat ? m_pSeat->State() : -1;
    const int state = s->State();
    const bool seatFree = seat == eQPIdle || seat == eQPTalking || seat == eQPConfTalk || seat == eQPConfListen;
    // Covers a call still being set up as well as a held user, so the same method answers and
    // resumes.
    const bool waiting = (state >= eQPInComing && state <= eQPRingBack) || state == eQPUserHold;
    if (seatFree && waiting) {
        m_log.Write(L"[QPUI]解除保持:UnHoldUser(%d)", aSessionID);
        // Later requests that work on the current session, such as TransferDecide, now concern
        // this call.
        m_pCurrent = s;
        m_proto.PostAcceptUser(s->m_nSessionID, s->m_nCallID);
    }
    return S_OK;
}

HRESULT CQPEngine::ChangeUserTalkMode(LONG aSessionID, INT mode)
{
    EngineCall call(*this);
    if (!Connected())
        return S_FALSE;
    // Id 0 addresses the seat, another id a user. Mode 1 leaves the conference and other values
    // join it; an unknown user id posts nothing.
    if (aSessionID != 0) {
        if (CQPSession* s = FindSession(aSessionID)) {
            m_pCurrent = s;
            if (mode == 1) {
                m_log.Write(L"[QPUI]用户离开会议:ConfToTalk(%d)", aSessionID);
                m_proto.PostConfToTalk(s->m_nSessionID, s->m_nCallID);
            } else {
                m_log.Write(L"[QPUI]用户进入会议:UserJoinConf(%d)", aSessionID);
                m_proto.PostUserJoinConf(s->m_nSessionID, s->m_nCallID);
            }
        }
    } else if (mode == 1) {
        m_log.Write(L"QPUI坐席离开会议:SeatLeaveConf(%d)", aSessionID);
        m_proto.PostSeatLeaveConf();
    } else {
        m_log.Write(L"[QPUI]坐席进入会议:SeatJoinConf(%d)", aSessionID);
        m_proto.PostSeatJoinConf();
    }
    return S_OK;
}

HRESULT CQPEngine::ChangeUserConfState(LONG aSessionID, INT state)
{
    EngineCall call(*this);
    if (!Connected())
        return S_FALSE;
    if (CQPSession* s = FindSession(aSessionID)) {
        m_log.Write(L"[QPUI]用户会议状态改变:SetConfUser(%d),状态:%d", aSessionID, state);
        // The session becomes current, and the state number is passed on as 16 bits without being
        // interpreted here.
        m_pCurrent = s;
        m_proto.PostSetConfUser(s->m_nSessionID, s->m_nCallID, USHORT(state));
    }
    return S_OK;
}

HRESULT CQPEngine::TalkRecordStart(LONG aSessionID)
{
    EngineCall call(*this);
    CQPSession* s = FindSession(aSessionID);
    if (!Connected() || !s)
        return S_FALSE;
    m_log.Write(L"[QPUI]用户录音开始:StartCallRec(%d)", aSessionID);
    m_proto.PostStartCallRec(s->m_nSessionID, s->m_nCallID);
    return S_OK;
}

HRESULT CQPEngine::TalkRecordStop(LONG aSessionID)
{
    EngineCall call(*this);
    if (!Connected())
        return S_FALSE;
    // An unknown id is accepted quietly here, while TalkRecordStart answers it with S_FALSE.
    if (CQPSession* s = FindSession(aSessionID)) {
        m_log.Write(L"[QPUI]用户录音结束:StopCallRec(%d)", aSessionID);
        m_proto.PostStopCallRec(s->m_nSessionID, s->m_nCallID);
    }
    return S_OK;
}

HRESULT CQPEngine::ConfRecordStart()
{
    EngineCall call(*this);
    if (!Connected())
        return S_FALSE;
    m_log.Write(L"[QPUI]会议录音开始:StartConfRec");
    m_proto.PostStartConfRec();
    return S_OK;
}

HRESULT CQPEngine::ConfRecordStop()
{
    EngineCall call(*this);
    if (!Connected())
        return S_FALSE;
    m_log.Write(L"[QPUI]会议录音结束:StopConfRec");
    m_proto.PostStopConfRec();
    return S_OK;
}

HRESULT CQPEngine::PlayRecord(LONG)
{
    EngineCall call(*this);
    return Connected() ? S_OK : S_FALSE;
}

HRESULT CQPEngine::SendDTMF(LONG aSessionID, LPSTR pDTMF)
{
    EngineCall call(*this);
    if (!Connected())
        return S_FALSE;
    if (CQPSession* s = FindSession(aSessionID))
        m_proto.PostSendDTMF(s->m_nSessionID, s->m_nCallID, pDTMF);
    return S_OK;
}

HRESULT CQPEngine::TranslatePhoneNumber(UINT aTo, PHONE_INFO* pPhone, VARIANT* pStrVar)
{
    m_log.Write(L"[QPUI]号码转换:TranslatePhoneNumber(%d).", int(aTo));
    // The server's sinks do the conversion and write the answer into the caller's pStrVar. No
    // EngineCall is opened here, unlike in the neighbouring methods.
    return FireServer(
        [&](_IQPServerEvents* s) { return s->TranslatePhoneNumber(aTo, vl::com::ByRefVariant(pPhone), pStrVar); });
}

HRESULT CQPEngine::GetSessionDetailInfo(LONG aSessionID, CALL_TICKET* pTicket)
{
    if (!pTicket)
        return S_FALSE;
    EngineCall call(*this);
    CQPSession* s = FindSession(aSessionID);
    if (!s)
        return S_OK;
    m_log.Write(L"[QPUI]获取会话详细信息:GetSessionDetailInfo(%d).", aSessionID);
    // The texts are copies, so the caller may read them after the lock is let go.
    auto& store = m_detailTexts[GetCurrentThreadId()];
    // There is one store per calling thread. The texts handed out stay valid until the same thread
    // asks again, which replaces the store; other threads do not disturb them.
    store = std::make_unique<CRecordStore>();
    FillTicket(*s, *store, *pTicket);
    // The number goes in undivided, where ProduceTicket tries to split it into country, area and
    // phone.
    pTicket->Phone.pstrPhone = store->Keep(s->m_strUserPhone);
    return S_OK;
}

HRESULT CQPEngine::CallInTransfer(LONG aSession, PHONE_INFO* pSrcPhone, PHONE_INFO* pDestPhone, LPSTR pType)
{
    if (!pSrcPhone || !pDestPhone || !pType)
        return S_FALSE;
    EngineCall call(*this);
    if (!m_bStarted || !Connected())
        return S_FALSE;
    const std::string source = FormatXrcNumber(*pSrcPhone);
    const std::string target = FormatXrcNumber(*pDestPhone);
    // A number that formats to nothing posts no transfer, though the result is still S_OK.
    if (!source.empty() && !target.empty()) {
        m_log.Write(L"[QPUI]开始来电转移: 来电号码:%s 目标号码:%s 转移方式:%s", Wide(source.c_str()).c_str(),
            Wide(target.c_str()).c_str(), Wide(pType).c_str());
        // "DIRECT" is sent as "0" and another text as "1"; the comparison is case-sensitive.
        m_proto.PostCallInTransfer(aSession, source.c_str(), target.c_str(),
            std::strcmp(pType, "DIRECT") == 0 ? "0" : "1");
    }
    return S_OK;
}

HRESULT CQPEngine::TransferDecide(LONG, LPSTR pType)
{
    if (!pType)
        return S_FALSE;
    EngineCall call(*this);
    if (!m_bStarted || !Connected())
        return S_FALSE;
    // The decision applies to the current session; the id argument is not used. "AFFIRM" is sent
    // as "0", another text as "1".
    if (m_pCurrent) {
        m_log.Write(L"[QPUI]确认或取消来电转移:%s", Wide(pType).c_str());
        m_proto.PostTransferDecide(m_pCurrent->m_nSessionID, std::strcmp(pType, "AFFIRM") == 0 ? "0" : "1");
    }
    return S_OK;
}

HRESULT CQPEngine::GetSessionState(LONG aSessionID, LONG* nState)
{
    if (!nState)
        return E_POINTER;
    EngineCall call(*this);
    if (!m_bStarted)
        return S_FALSE;
    *nState = -1;
    // Id 0 asks for the seat. An unknown id or a missing seat leaves the -1 set above.
    if (aSessionID != 0) {
        if (CQPSession* s = FindSession(aSessionID)) {
            *nState = s->State();
            m_log.Write(L"[QPKernel]获取会话%d 用户状态: %s ", aSessionID, StateName(s->State()));
        }
    } else if (m_pSeat) {
        *nState = m_pSeat->State();
        m_log.Write(L"[QPKernel]获取会话0(坐席)状态: %s ", StateName(m_pSeat->State()));
    }
    return S_OK;
}

// ---- IQPMonitor ---------------------------------------------------------------------------------

HRESULT CQPEngine::GetAllSession(SESSION_ARRAY* pSessionArray)
{
    if (!pSessionArray)
        return E_POINTER;
    EngineCall call(*this);
    struct Entry {
        const CQPSession* session;
        const char* marker;
    };
    // The current session and the conference members are listed a second time, with a marker in
    // place of the account. A seat and two sessions, one current and both in conference, give 1 +
    // 2 + 1 + 2 = 6 entries.
    std::vector<Entry> entries;
    if (m_pSeat)
        entries.push_back({m_pSeat.get(), nullptr});
    for (const auto& s : m_sessions)
        entries.push_back({s.get(), nullptr});
    if (m_pCurrent)
        entries.push_back({m_pCurrent, "pCurrent"});
    for (const CQPSession* s : m_conference)
        entries.push_back({s, "Meeting"});

    // One block holds the entries and copies of their texts: the caller frees it once, and
    // the texts stay readable whatever the sessions do meanwhile.
    static constexpr std::pair<LPSTR SESSION_INFO::*, std::string CQPSession::*> kTexts[] = {
        {&SESSION_INFO::strCallTime, &CQPSession::m_strCallTime},
        {&SESSION_INFO::strRingBackTime, &CQPSession::m_strRingBackTime},
        {&SESSION_INFO::strSeatAnswerTime, &CQPSession::m_strSeatAnswerTime},
        {&SESSION_INFO::strUserAnswerTime, &CQPSession::m_strUserAnswerTime},
        {&SESSION_INFO::strUserPhone, &CQPSession::m_strUserPhone},
        {&SESSION_INFO::strSeatPhone, &CQPSession::m_strSeatPhone},
        {&SESSION_INFO::strSeatNum, &CQPSession::m_strSeatNum},
        {&SESSION_INFO::strCallRes, &CQPSession::m_strCallRes},
        {&SESSION_INFO::strCallDur, &CQPSession::m_strCallDur},
        {&SESSION_INFO::strCorpName, &CQPSession::m_strCorpName},
    };
    auto accountOf = [](const Entry& e) { return e.marker ? std::string(e.marker) : e.session->m_strAccount; };
    // First pass: adds up the entries and their texts with terminators. It must count exactly what
    // the second pass copies, which is why both use accountOf and kTexts; a text added to one pass
    // alone would overrun the block.
    size_t bytes = entries.size() * sizeof(SESSION_INFO);
    for (const Entry& e : entries) {
        bytes += accountOf(e).size() + 1;
        for (const auto& text : kTexts)
            bytes += (e.session->*text.second).size() + 1;
    }
    auto* block = static_cast<char*>(CoTaskMemAlloc(bytes));
    if (!block)
        return E_OUTOFMEMORY;
    auto* infos = reinterpret_cast<SESSION_INFO*>(block);
    // The texts follow the entries, since characters need no alignment while the structures do,
    // and the block's start provides it.
    char* pool = block + entries.size() * sizeof(SESSION_INFO);
    auto keep = [&pool](const std::string& text) {
        char* out = pool;
        // The terminator is copied too, and the pool moves on by the same amount: "abc" takes 4
        // bytes.
        std::memcpy(out, text.c_str(), text.size() + 1);
        pool += text.size() + 1;
        return out;
    };
    for (size_t i = 0; i < entries.size(); ++i) {
        const Entry& e = entries[i];
        const CQPSession& s = *e.session;
        // The block is raw memory, so each entry is constructed in place before its fields are
        // set.
        SESSION_INFO* info = new (&infos[i]) SESSION_INFO;
        info->nSessionID = s.m_nSessionID;
        info->state = s.State();
        info->nCallID = s.m_nCallID;
        info->nCDRType = s.m_nCDRType;
        info->cDirect = BYTE(s.m_cDirect);
        info->bRec = s.m_bRec;
        info->bSeatHook = s.m_bSeatHook;
        info->nRID = s.m_nRID;
        info->nConfId = s.m_nConfId;
        info->nConfRec = s.m_nConfRec;
        info->strTAccount = keep(accountOf(e));
        for (const auto& text : kTexts)
            info->*text.first = keep(s.*text.second);
    }
    // The caller's array is filled in last, so a failed allocation leaves it as it was.
    pSessionArray->nSessionCount = INT(entries.size());
    pSessionArray->pSessionInfo = infos;
    return S_OK;
}

} // namespace qpk
