/*
 * Turns action results and platform events into state changes of a session and reports to the
 * engine. A session passes a record to its current state object, which picks by type or code what
 * it handles and drops the rest. For events the shared helpers store the record's fields, move the
 * session, then report. The data lives in the session; the seat's and the current session are
 * reached through the engine. Reports mostly carry the platform's state number, which differs from
 * the engine's for 1 to 3 and can differ after a hang-up.
 */
#include "QPState.h"

#include "QPSession.h"

namespace qpk {

namespace {

// Indexed by platform state, giving the engine's: 1 becomes 2 (out-calling), 2 becomes 3
// (ring-back), 3 becomes 1 (incoming), and 4 to 7 stay. The tables part at 8 and 9, where kMapA
// gives 0 (idle) and kMapB gives 8 (hook).
constexpr int kMapA[10] = {0, 2, 3, 1, 4, 5, 6, 7, 0, 0};
constexpr int kMapB[10] = {0, 2, 3, 1, 4, 5, 6, 7, 8, 8};

using Map = int (*)(int);

// ---- reporting ----------------------------------------------------------------------------

LONG CurrentId(CQPSession& s)
{
    CQPSession* cur = s.Engine()->CurrentSession();
    // 0 stands for no current call; it is also the seat's own session id.
    return cur ? cur->m_nSessionID : 0;
}

void AR(CQPSession& s, LONG sessionId, const QP_ACTION_RESULT& r, LONG type)
{
    s.Engine()->FireActionReturn(sessionId, r.R, r.P, type);
}

// The state is the number to report, not necessarily the one the session takes. seatHook has a
// second use: several callers pass a session id in it, so its meaning depends on the event type.
void SE(CQPSession& s, LONG sessionId, int state, LONG eventType, LONG seatHook, bool withCallRes = false)
{
    s.Engine()->FireStateEvent(sessionId, SHORT(state), eventType, seatHook, withCallRes ? &s.m_strCallRes : nullptr);
}

void SetMapped(CQPSession& s, int mapped)
{
    // A negative value comes from a platform state outside 0-9; the session then keeps the state
    // it has.
    if (mapped >= 0)
        s.SetState(mapped);
}

void SetSeatState(CQPSession& s, int state)
{
    // The seat has a session of its own, so a result handled by a user's session can move it too;
    // without a seat session nothing happens.
    if (CQPSession* seat = s.Engine()->SeatSession())
        seat->SetState(state);
}

bool SeatIn(CQPSession& s, int state)
{
    CQPSession* seat = s.Engine()->SeatSession();
    return seat && seat->State() == state;
}

bool Succeeded(const QP_ACTION_RESULT& r)
{
    // Needs both the library's result 0 and the platform's success code. Many handlers below look
    // at P alone, so the two tests are not interchangeable.
    return r.R == 0 && r.P == eQPPlatform_Succeeded;
}

// ---- field updates an event makes when a state handles it -------------------------------------

void SetText(std::string& field, const char* text)
{
    // An empty text leaves the earlier value: a hook event without a phone number keeps the number
    // the incoming event brought.
    if (text[0])
        field = text;
}

// Has to run before the report, because hook reports read m_bSeatHook and m_strCallRes from the
// session. Numbers and flags are overwritten even by 0, texts only by non-empty ones; a seat state
// change thus replaces the conference id with whatever it carries.
void UpdateFields(CQPSession& s, const QP_EVENT& e)
{
    switch (e.code) {
    case eEvUserIncoming:
        s.m_nRID = LONG(e.rid);
        SetText(s.m_strUserPhone, e.userPhone);
        SetText(s.m_strCallTime, e.time);
        SetText(s.m_strSeatPhone, e.seatPhone);
        SetText(s.m_strCorpName, e.corpName);
        break;
    case eEvUserStateChange:
        s.m_bRec = e.rec;
        break;
    case eEvSeatStateChange:
        s.m_nConfId = e.confId;
        s.m_nConfRec = e.rec;
        SetText(s.m_strUserPhone, e.userPhone);
        break;
    case eEvUserHook:
        s.m_bSeatHook = e.seatHook;
        s.m_nCDRType = e.cdrType;
        s.m_bRec = e.rec;
        s.m_nRID = LONG(e.rid);
        SetText(s.m_strAccount, e.account);
        SetText(s.m_strCallTime, e.time);
        SetText(s.m_strUserPhone, e.userPhone);
        SetText(s.m_strSeatPhone, e.seatPhone);
        SetText(s.m_strSeatNum, e.seatNum);
        SetText(s.m_strCallRes, e.callRes);
        SetText(s.m_strCallDur, e.callDur);
        break;
    case eEvSeatHook:
        s.m_bSeatHook = e.seatHook;
        SetText(s.m_strCallTime, e.time);
        SetText(s.m_strCallRes, e.callRes);
        break;
    case eEvSeatRingBack:
    case eEvUserRing:
        SetText(s.m_strRingBackTime, e.time);
        break;
    case eEvUserAnswer:
    case eEvSeatAnswer:
        SetText(s.m_strCallTime, e.time);
        break;
    default:
        break;
    }
}

// ---- event handlers shared by several states ----------------------------------------------------

void UserIncoming(CQPSession& s, const QP_EVENT& e)
{
    // Session 0 is the seat's own leg, so it takes no incoming user; the event is dropped without
    // a report.
    if (s.m_nSessionID <= 0)
        return;
    UpdateFields(s, e);
    s.SetState(eQPInComing);
    SE(s, s.m_nSessionID, e.state, eEvUserIncoming, 0);
}

// The session takes the mapped state while the report keeps the platform's: state 3 through MapA
// puts the session in Incoming (1) but goes out as 3.
void UserStateChange(CQPSession& s, const QP_EVENT& e, Map map)
{
    UpdateFields(s, e);
    SetMapped(s, map(e.state));
    SE(s, s.m_nSessionID, e.state, eEvUserStateChange, 0);
}

void SeatStateChange(CQPSession& s, const QP_EVENT& e, Map map)
{
    UpdateFields(s, e);
    SetMapped(s, map(e.state));
    // Reported under id 0 for the seat, whichever session handled it, with the current session's
    // id in the seatHook place.
    SE(s, 0, e.state, eEvSeatStateChange, CurrentId(s));
}

void SeatRingBack(CQPSession& s, const QP_EVENT& e)
{
    UpdateFields(s, e);
    s.SetState(eQPRingBack);
    SE(s, 0, e.state, eEvSeatRingBack, CurrentId(s));
}

void UserAnswer(CQPSession& s, const QP_EVENT& e)
{
    UpdateFields(s, e);
    // Talking is 4 in both numberings, so no map is needed; another state is reported without
    // moving the session.
    if (e.state == eQPTalking)
        s.SetState(eQPTalking);
    SE(s, s.m_nSessionID, e.state, eEvUserAnswer, 0);
}

void SeatAnswer(CQPSession& s, const QP_EVENT& e, LONG reportedType)
{
    UpdateFields(s, e);
    // Only the seat's own leg starts talking here; another session just stores the fields and
    // reports.
    if (e.state == eQPTalking && s.m_nSessionID == 0)
        s.SetState(eQPTalking);
    SE(s, s.m_nSessionID, e.state, reportedType, CurrentId(s));
}

void UserRing(CQPSession& s, const QP_EVENT& e)
{
    UpdateFields(s, e);
    s.SetState(eQPRingBack);
    SE(s, s.m_nSessionID, e.state, eEvUserRing, 0);
}

// A user's hook is reported with the seat's hook type (18), not its own.
void UserHook(CQPSession& s, const QP_EVENT& e)
{
    UpdateFields(s, e);
    s.SetState(eQPHook);
    // Goes out as Hook whatever state the event names. The call result is read from the session,
    // so an earlier one is sent when the event's text is empty.
    SE(s, s.m_nSessionID, eQPHook, eEvSeatHook, s.m_bSeatHook, true);
}

// hangsUp decides only whether the state changes; the fields are stored and the event is reported
// either way.
void SeatHook(CQPSession& s, const QP_EVENT& e, bool hangsUp, int toState)
{
    UpdateFields(s, e);
    if (hangsUp)
        s.SetState(toState);
    SE(s, 0, e.state, eEvSeatHook, s.m_bSeatHook, true);
}

// What Incoming does with an event; the other calling states take a part of it.
void CallingEvent(CQPSession& s, const QP_EVENT& e)
{
    switch (e.code) {
    case eEvUserStateChange:
        UserStateChange(s, e, MapA);
        break;
    case eEvSeatStateChange:
        SeatStateChange(s, e, MapA);
        break;
    case eEvUserHook:
        UserHook(s, e);
        break;
    case eEvSeatHook:
        SeatHook(s, e, s.m_nSessionID == 0, eQPHook);
        break;
    case eEvSeatRingBack:
        SeatRingBack(s, e);
        break;
    case eEvUserAnswer:
        UserAnswer(s, e);
        break;
    case eEvSeatAnswer:
        SeatAnswer(s, e, eEvSeatAnswer);
        break;
    case eEvUserRing:
        UserRing(s, e);
        break;
    default:
        break;
    }
}

// ---- action results shared by several states ----------------------------------------------------

void DialSeatResult(CQPSession& s, const QP_ACTION_RESULT& r, LONG seatHookReported)
{
    // On a session other than the seat's the result is dropped without a report.
    if (s.m_nSessionID != 0)
        return;
    if (Succeeded(r)) {
        s.SetState(eQPOutCalling);
        // V is the seat state here. The state event goes out ahead of the action's return and only
        // on success; a failure gives the return alone.
        SE(s, 0, r.V, 1, seatHookReported);
    }
    AR(s, 0, r, eActDialSeat);
}

void DialUserResult(CQPSession& s, const QP_ACTION_RESULT& r)
{
    // V holds the call id, W the rid and X the state to report. Call id and rid are stored on
    // failure too, replacing the older ones.
    s.m_nCallID = r.V;
    s.m_nRID = LONG(r.W);
    if (r.P == eQPPlatform_Succeeded) {
        s.SetState(eQPInComing);
        SE(s, s.m_nSessionID, r.X, 3, 0);
    }
    AR(s, s.m_nSessionID, r, eActDialUser);
}

void HangUpResult(CQPSession& s, const QP_ACTION_RESULT& r)
{
    if (r.P == eQPPlatform_Succeeded)
        s.SetState(eQPHook);
    // No state event goes with this hang-up, only the action's return.
    AR(s, s.m_nSessionID, r, r.type);
}

// Talking, on hold and in conference: the user is hung up.
void HookUserResult(CQPSession& s, const QP_ACTION_RESULT& r)
{
    if (r.P == eQPPlatform_Succeeded)
        s.SetState(eQPHook);
    // The return comes first and the state event follows even on failure, with the state V
    // carries. The calling states do it the other way round and send the event only on success.
    AR(s, s.m_nSessionID, r, eActHookUser);
    SE(s, s.m_nSessionID, r.V, 4, 0);
}

// For a hold, V is the platform's result and W the seat state.
void HoldResult(CQPSession& s, const QP_ACTION_RESULT& r)
{
    CQPSession* seat = s.Engine()->SeatSession();
    // Moves the seat, not this session: with V 1 and W 4 a seat in state 5 goes back to talking,
    // while one in conference talk stays there. The user's session gets its hold state from a
    // state change event, through the maps.
    if (r.V == 1 && r.W == eQPTalking && seat && seat->State() != eQPConfTalk)
        seat->SetState(eQPTalking);
    // AR would pass P as the result, so the engine is called directly with V.
    s.Engine()->FireActionReturn(s.m_nSessionID, r.R, r.V, eActHoldUser);
    SE(s, 0, int(r.W), 5, 0);
}

void JoinResult(CQPSession& s, const QP_ACTION_RESULT& r)
{
    // Stored whatever the outcome; only the state change depends on P.
    s.m_nConfId = r.confId;
    if (r.P == eQPPlatform_Succeeded)
        s.SetState(eQPConfTalk);
    AR(s, s.m_nSessionID, r, r.type);
    SE(s, s.m_nSessionID, r.V, r.type == eActSeatJoinConf ? 9 : 11, 0);
}

// Conference: the seat is hung up; reported for the seat.
void ConfHookSeatResult(CQPSession& s, const QP_ACTION_RESULT& r)
{
    if (r.P == eQPPlatform_Succeeded)
        s.SetState(eQPHook);
    AR(s, 0, r, eActHookSeat);
    // State 9, type 2 and hook flag 1 are fixed values and go out whatever P says.
    SE(s, 0, 9, 2, 1);
}

// Success leads back to Talking on both paths. When the seat leaves, the event goes out for id 0
// with type 10; when a conference turns back into a talk, for the session's own id with type 13.
void LeaveResult(CQPSession& s, const QP_ACTION_RESULT& r, LONG seatReportedId, LONG eventType)
{
    if (r.P == eQPPlatform_Succeeded)
        s.SetState(eQPTalking);
    AR(s, s.m_nSessionID, r, r.type);
    SE(s, seatReportedId, r.V, eventType, 0);
}

// Conference talk passes listen as toState and listen passes talk, so success flips the session
// between the two. A refusal leaves the state alone, yet both reports still go out.
void SetConfUserResult(CQPSession& s, const QP_ACTION_RESULT& r, int toState)
{
    if (r.P == eQPPlatform_Succeeded)
        s.SetState(toState);
    AR(s, s.m_nSessionID, r, eActSetConfUser);
    SE(s, s.m_nSessionID, r.V, 12, 0);
}

// What conference talk and conference listen share.
bool ConferenceResult(CQPSession& s, const QP_ACTION_RESULT& r)
{
    // True means the result is dealt with, reports included, and the caller must stop; false
    // leaves it to the caller's own cases.
    switch (r.type) {
    case eActHookSeat:
        ConfHookSeatResult(s, r);
        return true;
    case eActHookUser:
        HookUserResult(s, r);
        return true;
    case eActSeatLeaveConf:
        LeaveResult(s, r, 0, 10);
        return true;
    case eActConfToTalk:
        LeaveResult(s, r, s.m_nSessionID, 13);
        return true;
    default:
        return false;
    }
}

// What talking and on hold share.
bool InCallResult(CQPSession& s, const QP_ACTION_RESULT& r)
{
    // Accepting a user is left to the callers because they differ: talking also wants V to be 4
    // before it moves the seat, hold does not.
    switch (r.type) {
    case eActHookUser:
        HookUserResult(s, r);
        return true;
    case eActHoldUser:
        HoldResult(s, r);
        return true;
    case eActSeatJoinConf:
    case eActUserJoinConf:
        JoinResult(s, r);
        return true;
    default:
        return false;
    }
}

} // namespace

// Sends the hang-up states back to idle: 8 gives 0. Beyond the table's ten entries the answer is
// -1, which SetMapped ignores, so the bounds here must follow the table's size.
int MapA(int platformState)
{
    return platformState >= 0 && platformState <= 9 ? kMapA[platformState] : -1;
}

// Like MapA, but 8 and 9 give Hook (8). Idle and hook use it for the seat's state changes, talking
// for the user's as well.
int MapB(int platformState)
{
    return platformState >= 0 && platformState <= 9 ? kMapB[platformState] : -1;
}

// ---- Idle (0) -----------------------------------------------------------------------------------

void CQPIdleState::OnActionReturn(CQPSession& s, const QP_ACTION_RESULT& r)
{
    switch (r.type) {
    case eActDialSeat:
        // The last argument is the hook flag in the seat's state event: 1 when dialled from idle,
        // 0 from hook.
        DialSeatResult(s, r, 1);
        break;
    case eActDialUser:
        DialUserResult(s, r);
        break;
    case eActSeatJoinConf:
        // JoinResult would not fit here: from idle the state event comes before the return, goes
        // out for session 0 and is sent only on success.
        s.m_nConfId = r.confId;
        if (r.P == eQPPlatform_Succeeded) {
            s.SetState(eQPConfTalk);
            SE(s, 0, r.V, 9, 0);
        }
        AR(s, s.m_nSessionID, r, eActSeatJoinConf);
        break;
    default:
        break;
    }
}

void CQPIdleState::OnEvent(CQPSession& s, const QP_EVENT& e)
{
    switch (e.code) {
    case eEvUserIncoming:
        UserIncoming(s, e);
        break;
    case eEvSeatStateChange:
        // Idle maps a seat's hang-up states to Hook, where the calling states go back to Idle.
        SeatStateChange(s, e, MapB);
        break;
    case eEvUserStateChange:
    case eEvSeatRingBack:
    case eEvUserAnswer:
    case eEvSeatAnswer:
    case eEvUserRing:
        // The hook events (17, 18) are not listed, so they have no effect on an idle session.
        CallingEvent(s, e);
        break;
    default:
        break;
    }
}

// ---- Incoming (1) and Out-calling (2) -------------------------------------------------------------

void CQPCallingState::OnActionReturn(CQPSession& s, const QP_ACTION_RESULT& r)
{
    switch (r.type) {
    case eActHookSeat:
        HangUpResult(s, r);
        break;
    case eActHookUser:
        // Stricter than the hang-up during a talk, since R must be 0 as well. Event 17 goes out
        // ahead of the return, and on failure the return goes alone.
        if (Succeeded(r)) {
            s.SetState(eQPHook);
            SE(s, s.m_nSessionID, r.V, 17, 0);
        }
        AR(s, s.m_nSessionID, r, eActHookUser);
        break;
    default:
        break;
    }
}

void CQPInComingState::OnEvent(CQPSession& s, const QP_EVENT& e)
{
    CallingEvent(s, e);
}

void CQPOutCallingState::OnEvent(CQPSession& s, const QP_EVENT& e)
{
    switch (e.code) {
    case eEvUserStateChange:
    case eEvSeatStateChange:
    case eEvUserHook:
    case eEvSeatHook:
    case eEvSeatRingBack:
        // Answer and user ring events (21, 22, 23) are dropped here. An outgoing call reaches
        // ring-back by event 20 or a state change to 2, and talking by a state change to 4.
        CallingEvent(s, e);
        break;
    default:
        break;
    }
}

// ---- Ring-back (3) ------------------------------------------------------------------------------

void CQPRingBackState::OnActionReturn(CQPSession& s, const QP_ACTION_RESULT& r)
{
    if (r.type == eActHookSeat)
        HangUpResult(s, r);
}

void CQPRingBackState::OnEvent(CQPSession& s, const QP_EVENT& e)
{
    switch (e.code) {
    case eEvUserStateChange:
    case eEvSeatStateChange:
    case eEvUserHook:
    case eEvSeatHook:
    case eEvUserAnswer:
        // A user ring (23) is not passed on; the session is in ring-back already.
        CallingEvent(s, e);
        break;
    case eEvSeatAnswer:
        // The seat answering its own ring-back is reported as type 7.
        SeatAnswer(s, e, 7);
        break;
    default:
        break;
    }
}

// ---- Talking (4) --------------------------------------------------------------------------------

void CQPTalkingState::OnActionReturn(CQPSession& s, const QP_ACTION_RESULT& r)
{
    if (InCallResult(s, r))
        return;
    switch (r.type) {
    case eActHookSeat:
        // Success alone is not enough: the seat state in V must be one of the hang-up states, 8 or
        // 9, or the session stays in Talking.
        if (r.P == eQPPlatform_Succeeded && (r.V == 8 || r.V == 9))
            s.SetState(eQPHook);
        AR(s, s.m_nSessionID, r, eActHookSeat);
        break;
    case eActAcceptUser:
        // It is the seat's session that moves to talking, not this one. The event below goes out
        // for session 0 and names this user in the seatHook place.
        if (r.P == eQPPlatform_Succeeded && r.V == eQPTalking)
            SetSeatState(s, eQPTalking);
        AR(s, s.m_nSessionID, r, eActAcceptUser);
        SE(s, 0, r.V, 7, s.m_nSessionID);
        break;
    default:
        break;
    }
}

void CQPTalkingState::OnEvent(CQPSession& s, const QP_EVENT& e)
{
    switch (e.code) {
    case eEvUserStateChange:
        UpdateFields(s, e);
        SetMapped(s, MapB(e.state));
        // Talking reported to a talking session only updates the fields, with no event. State 5
        // puts it on hold and is reported; 8 takes it to Hook through MapB.
        if (e.state != eQPTalking)
            SE(s, s.m_nSessionID, e.state, eEvUserStateChange, 0);
        break;
    case eEvSeatStateChange:
        UpdateFields(s, e);
        SetMapped(s, MapB(e.state));
        if (e.state != eQPTalking)
            SE(s, 0, e.state, eEvSeatStateChange, CurrentId(s));
        break;
    case eEvUserHook:
        UserHook(s, e);
        break;
    case eEvSeatHook:
        // A seat hook with another state, or on a user's session, is stored and reported without
        // ending the talk.
        SeatHook(s, e, s.m_nSessionID == 0 && (e.state == eQPHook || e.state == eQPEnded), eQPHook);
        break;
    default:
        break;
    }
}

// ---- User hold (5) ------------------------------------------------------------------------------

void CQPUserHoldState::OnActionReturn(CQPSession& s, const QP_ACTION_RESULT& r)
{
    if (InCallResult(s, r))
        return;
    if (r.type == eActAcceptUser) {
        // Success is enough here, whatever state V names.
        if (r.P == eQPPlatform_Succeeded)
            SetSeatState(s, eQPTalking);
        AR(s, s.m_nSessionID, r, eActAcceptUser);
        SE(s, 0, r.V, 7, s.m_nSessionID);
    }
}

void CQPUserHoldState::OnEvent(CQPSession& s, const QP_EVENT& e)
{
    switch (e.code) {
    case eEvUserStateChange:
    case eEvSeatStateChange:
    case eEvUserHook:
        // These go through MapA, so a user state of 8 or 9 leads from hold to idle (0), while the
        // user's hook event leads to Hook (8).
        CallingEvent(s, e);
        break;
    case eEvSeatHook:
        // A seat that hangs up while it holds a user goes back to idle.
        SeatHook(s, e, s.m_nSessionID == 0, eQPIdle);
        break;
    default:
        break;
    }
}

// ---- Conference talk (6) --------------------------------------------------------------------------

void CQPConfTalkState::OnActionReturn(CQPSession& s, const QP_ACTION_RESULT& r)
{
    if (ConferenceResult(s, r))
        return;
    switch (r.type) {
    case eActAcceptUser:
        // A seat in conference talk keeps that state; setting it to talking would make the engine
        // lose track of the conference it is in.
        if (r.P == eQPPlatform_Succeeded && r.V == eQPTalking && !SeatIn(s, eQPConfTalk))
            SetSeatState(s, eQPTalking);
        AR(s, s.m_nSessionID, r, eActAcceptUser);
        SE(s, 0, r.V, 7, CurrentId(s));
        break;
    case eActSetConfUser:
        SetConfUserResult(s, r, eQPConfListen);
        break;
    case eActUserJoinConf:
        // The platform may report the member in the conference before the join's answer comes.
        // The windows know the state already; the conference id is still needed, or the member's
        // hang-up would give no ticket.
        if (r.P == eQPPlatform_Succeeded && s.m_nConfId == 0)
            s.m_nConfId = r.confId;
        break;
    default:
        break;
    }
}

void CQPConfTalkState::OnEvent(CQPSession& s, const QP_EVENT& e)
{
    switch (e.code) {
    case eEvUserStateChange:
    case eEvUserHook:
    case eEvSeatHook:
        CallingEvent(s, e);
        break;
    case eEvSeatStateChange:
        // The fields are stored even if the session does not move. The change to plain talk is the
        // one case reported from here.
        UpdateFields(s, e);
        if (e.state == eQPTalking) {
            // Only the seat of a single call leaves the conference for plain talk.
            CQPSession* cur = s.Engine()->CurrentSession();
            if (s.m_nSessionID == 0 && cur && cur->m_nMultiMark == eSingleCall) {
                s.SetState(eQPTalking);
                SE(s, 0, eQPTalking, eEvSeatStateChange, cur->m_nSessionID);
            }
        } else {
            // Other states move the session without a report: 7 gives conference listen, 8 gives
            // idle, and 12 changes nothing.
            SetMapped(s, MapA(e.state));
        }
        break;
    default:
        break;
    }
}

// ---- Conference listen (7) ------------------------------------------------------------------------

void CQPConfListenState::OnActionReturn(CQPSession& s, const QP_ACTION_RESULT& r)
{
    if (ConferenceResult(s, r))
        return;
    if (r.type == eActSetConfUser)
        SetConfUserResult(s, r, eQPConfTalk);
}

void CQPConfListenState::OnEvent(CQPSession& s, const QP_EVENT& e)
{
    switch (e.code) {
    case eEvUserStateChange:
    case eEvSeatStateChange:
    case eEvUserHook:
    case eEvSeatHook:
        // Plain MapA applies: platform state 4 takes the session to talking and 6 to conference
        // talk, without the look at the current session that conference talk makes.
        CallingEvent(s, e);
        break;
    default:
        break;
    }
}

// ---- Hook (8) -----------------------------------------------------------------------------------

void CQPHookState::OnActionReturn(CQPSession& s, const QP_ACTION_RESULT& r)
{
    switch (r.type) {
    case eActDialSeat:
        // A hung-up session can be dialled again: success takes the seat's leg to out-calling, and
        // a user's to incoming in the case below.
        DialSeatResult(s, r, 0);
        break;
    case eActDialUser:
        DialUserResult(s, r);
        break;
    default:
        break;
    }
}

void CQPHookState::OnEvent(CQPSession& s, const QP_EVENT& e)
{
    switch (e.code) {
    case eEvSeatDialing:
        // Hook is the only state that handles this event. The report uses type 19, not the event's
        // own code 1.
        s.SetState(eQPInComing);
        SE(s, 0, e.state, 19, 0);
        break;
    case eEvSeatStateChange:
        SeatStateChange(s, e, MapB);
        break;
    case eEvUserHook:
        // The session is hung up already, so late details such as the call result and duration are
        // stored without a state change or a report.
        UpdateFields(s, e);
        break;
    case eEvSeatRingBack:
        SeatRingBack(s, e);
        break;
    case eEvSeatAnswer:
        SeatAnswer(s, e, eEvSeatAnswer);
        break;
    default:
        break;
    }
}

} // namespace qpk
