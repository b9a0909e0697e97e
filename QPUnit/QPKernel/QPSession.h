// A call session: the engine's record of one call leg (a call to or from one remote party,
// or the seat's own leg, session 0) and the state machine that follows it.
#pragma once

#include "QPKernel_i.h"
#include "QPRecords.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace qpk {

// The engine's states are the contract's: the windows compare against the same names.
using QPSessionState = ::emQPSessionState;
using enum ::emQPSessionState;

// The log name of a state index ("QP_IDLE_STATE" ...); "" outside 0-8.
const wchar_t* StateName(int state);

class CQPSession;

// What a session's states need of the engine that owns it. Called with the engine lock held.
class IQPStateHost {
public:
    virtual CQPSession* SeatSession() = 0;
    virtual CQPSession* CurrentSession() = 0;
    virtual void FireActionReturn(LONG sessionId, LONG result, USHORT res, LONG actionType) = 0;
    // callRes null: the event carries no call result.
    virtual void FireStateEvent(LONG sessionId, SHORT state, LONG eventType, LONG seatHook,
        const std::string* callRes) = 0;
    // Seconds since 1970, for the talk start a session notes.
    virtual int64_t Clock() { return 0; }

protected:
    ~IQPStateHost() = default;
};

class CQPState;

// Multi-party marks.
enum : USHORT {
    eSingleCall = 0,
    eConferenceMember = 1,
    eCallToSeat = 2,
};

class CQPSession {
public:
    CQPSession(IQPStateHost* engine, LONG id, char direction, int64_t startTime);
    ~CQPSession();
    CQPSession(const CQPSession&) = delete;
    CQPSession& operator=(const CQPSession&) = delete;

    // Stores the index; for 0-8 the state object follows, above 8 it stays.
    void SetState(int index);
    int State() const { return m_nState; }
    // Neither idle nor hung up.
    bool IsBusy() const { return m_nState != eQPIdle && m_nState != eQPHook; }

    // Hands an action result to the current state, then clears the action-pending mark.
    void DispatchActionReturn(const QP_ACTION_RESULT& result);
    void DispatchEvent(const QP_EVENT& event);

    IQPStateHost* Engine() const { return m_pEngine; }

    LONG m_nSessionID;
    bool m_bActionPending = false;
    USHORT m_nMultiMark = eSingleCall;
    USHORT m_nMaxDuration = 0;
    USHORT m_bQuickDial = 0;
    int64_t m_tStart = 0; // seconds since 1970
    LONGLONG m_llOrgId = -1;
    UINT m_uContactID = 0xFFFFFFFFu;
    INT m_nContactType = 0;
    std::wstring m_strContactName;
    INT m_nPhoneType = -1;
    USHORT m_nCallID = kNoCallId;
    USHORT m_nCDRType = 0;
    std::string m_strAccount;
    std::string m_strCallTime;
    std::string m_strRingBackTime;
    std::string m_strSeatAnswerTime; // never filled
    std::string m_strUserAnswerTime; // never filled
    std::string m_strUserPhone;
    std::string m_strSeatPhone;
    std::string m_strSeatNum;
    std::string m_strCallRes;
    std::string m_strCallDur;
    std::string m_strCorpName;
    USHORT m_bRec = 0;
    USHORT m_bSeatHook = 0;
    LONG m_nRID = 0;
    char m_cDirect;
    LONGLONG m_nConfId = 0;
    USHORT m_nConfRec = 0;
    // Set when the session first reaches a talking state; a cut call's duration runs from it.
    bool m_bTalked = false;
    int64_t m_tTalkStart = 0;
    // Its ticket is out; no second one, whatever arrives later.
    bool m_bTicketed = false;
    // A dial is on its way to the platform and its answer not yet handled; the session is still
    // idle meanwhile, and must not be dialled again.
    bool m_bDialling = false;

private:
    IQPStateHost* m_pEngine;
    int m_nState = eQPIdle;
    CQPState* m_pState = nullptr;
    std::array<std::unique_ptr<CQPState>, 9> m_states;
};

} // namespace qpk
