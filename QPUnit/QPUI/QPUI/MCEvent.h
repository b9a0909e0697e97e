// The multi-party page's event records and its time-out list: what the page's sink copies out
// of each engine event for the card's event window, and the notifications that give up on
// dials and hang-ups and wait for the duration answers, ticked once a second.
#pragma once

#include "QPKernel_i.h"

#include "win/types.h"

#include <list>
#include <memory>
#include <mutex>

namespace qpui {

// What a time-out list entry waits for: a member's dial or hang-up, or a charge query.
enum MCWaitKind : BYTE { kMCWaitAction = 0, kMCWaitQuery = 1 };

class CMCConference;

// Messages of the hidden event windows (wParam: the record, deleted after the call).
constexpr UINT WM_MCEVENT_STATE = 0x465;
constexpr UINT WM_MCEVENT_ACTION = 0x466;
constexpr UINT WM_MCEVENT_OTHER = 0x467;
constexpr UINT WM_MCEVENT_NOTHING = 0x468;

// One engine event as the page hands it on; -2 marks a field the event does not fill.
struct MCEventRecord {
    LONG lSessionID = -2;
    LONG lResult = -2;
    SHORT sState = -2;
    USHORT nRes = 0x101;
    LONG lEvent = -2;
    LONG lReserved = 0;
    LONG lResetAction = -2;
    LONG lActionOrValue = -2;
    LONG lSeatHook = -2;
    // Other event 1: the conference's call record id from the event's detail (0 when none).
    LONGLONG llDetail = 0;

    static MCEventRecord Action(LONG session, LONG result, USHORT res, LONG action);
    static MCEventRecord State(LONG session, SHORT state, LONG eventType, LONG seatHook);
    static MCEventRecord Other(LONG event, LONG value);
    // Marks the pending notifications of `action` (4 dial, 5 hang up) done.
    static MCEventRecord ResetProbe(LONG action);
};

// The page's own query kind, and the engine's dial and hang-up of a user that its time-outs follow.
enum MCAction : LONG { kMCActionQuery = 1, kMCActionDial = eActDialUser, kMCActionHangUp = eActHookUser };

// One entry of the time-out list. A non-zero OnTick result removes the entry.
class TimeOutNotify {
public:
    virtual ~TimeOutNotify() = default;

    virtual int OnTick();
    virtual int OnEvent(const MCEventRecord& probe);
    virtual int IsSame(const TimeOutNotify& other) const;
    virtual int IsPending() const;
    virtual int OnReset(const MCEventRecord& probe);

    LONG m_nAction = -1;
    int m_bDone = 0;
    LONG m_nTicks = 5;
    BYTE m_nListKind = kMCWaitAction;
};

// A dial (action 4) or hang-up (action 5) of one card.
class CMCPmTimeOutNotify : public TimeOutNotify {
public:
    CMCPmTimeOutNotify(CMCConference* page, int card, LONG action, LONG session, LONG ticks);
    int OnTick() override;
    int OnEvent(const MCEventRecord& probe) override;
    int IsSame(const TimeOutNotify& other) const override;
    int IsPending() const override { return 0; }
    int OnReset(const MCEventRecord& probe) override;

    CMCConference* m_pPage;
    int m_nCard;
    LONG m_lSession;

private:
    void TimedOut();
};

// The wait for the duration answers of one query round (action 1).
class CMCQMTimeOutNotify : public TimeOutNotify {
public:
    CMCQMTimeOutNotify(CMCConference* page, int expected, int card, LONG ticks);
    int OnTick() override;
    int OnEvent(const MCEventRecord& probe) override;
    int IsSame(const TimeOutNotify&) const override { return !m_bDone; }
    int IsPending() const override { return !m_bDone; }
    int OnReset(const MCEventRecord&) override { return 0; }

    CMCConference* m_pPage;
    int m_nOutstanding;
    int m_nExpected;
    int m_nCard; // the only, or the first, member queried
};

// The page's time-out list; every operation holds the list's lock, so the firing thread and
// the window's thread never see an entry half gone.
class CMCTimeOutList {
public:
    // Refused (non-zero) when an entry of the same kind answers IsSame; else appended, 0.
    int Add(std::unique_ptr<TimeOutNotify> notify);
    void Tick();
    void Feed(BYTE kind, const MCEventRecord& probe);
    void Reset(BYTE kind, const MCEventRecord& probe);
    int AnyPending(BYTE kind) const;
    size_t Size() const;
    void Clear();

private:
    mutable std::recursive_mutex m_lock;
    std::list<std::unique_ptr<TimeOutNotify>> m_list;
};

} // namespace qpui
