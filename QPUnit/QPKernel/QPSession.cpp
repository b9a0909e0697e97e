/*
 * Holds one call leg's current state and passes action results and platform events to the matching
 * state object. The nine state objects are built up front and take the session as an argument;
 * they move it on by calling SetState.
 */
#include "QPSession.h"

#include "QPState.h"

namespace qpk {

const wchar_t* StateName(int state)
{
    static const wchar_t* const kNames[9] = {L"QP_IDLE_STATE", L"QP_INCOMING_STATE", L"QP_OUTCALLING_STATE",
        L"QP_RINGBACK_STATE", L"QP_TALKING_STATE", L"QP_USERHOLD_STATE", L"QP_CONFTALK_STATE",
        L"QP_CONFLISTEN_STATE", L"QP_HOOK_STATE"};
    return state >= 0 && state <= 8 ? kNames[state] : L"";
}

CQPSession::CQPSession(IQPStateHost* engine, LONG id, char direction, int64_t startTime)
    : m_nSessionID(id), m_tStart(startTime), m_cDirect(direction), m_pEngine(engine)
{
    m_states[eQPIdle] = std::make_unique<CQPIdleState>();
    m_states[eQPInComing] = std::make_unique<CQPInComingState>();
    m_states[eQPOutCalling] = std::make_unique<CQPOutCallingState>();
    m_states[eQPRingBack] = std::make_unique<CQPRingBackState>();
    m_states[eQPTalking] = std::make_unique<CQPTalkingState>();
    m_states[eQPUserHold] = std::make_unique<CQPUserHoldState>();
    m_states[eQPConfTalk] = std::make_unique<CQPConfTalkState>();
    m_states[eQPConfListen] = std::make_unique<CQPConfListenState>();
    m_states[eQPHook] = std::make_unique<CQPHookState>();
    m_pState = m_states[eQPIdle].get();
}

// Defaulted here because unique_ptr needs the complete CQPState to delete it, and the header only
// declares that type.
CQPSession::~CQPSession() = default;

void CQPSession::SetState(int index)
{
    m_nState = index;
    // The talk start is noted once per session, so a later hold or conference doesn't restart it.
    const bool talking = index == eQPTalking || index == eQPUserHold || index == eQPConfTalk || index == eQPConfListen;
    if (talking && !m_bTalked) {
        m_bTalked = true;
        m_tTalkStart = m_pEngine ? m_pEngine->Clock() : 0;
    }
    // A handler may get here from inside the state object being replaced; m_states still owns that
    // object, so it stays alive.
    if (index >= 0 && index <= 8)
        m_pState = m_states[size_t(index)].get();
}

void CQPSession::DispatchActionReturn(const QP_ACTION_RESULT& result)
{
    m_pState->OnActionReturn(*this, result);
    // Cleared last, so the mark is still set while the state reports the result.
    m_bActionPending = false;
}

void CQPSession::DispatchEvent(const QP_EVENT& event)
{
    m_pState->OnEvent(*this, event);
}

} // namespace qpk
