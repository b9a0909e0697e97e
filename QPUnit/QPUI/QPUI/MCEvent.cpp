/*
 * Builds event records and keeps the list of waits that the multi-party page sets up for dials,
 * hang-ups and duration queries. An entry is added with a budget of ticks; Feed hands it engine
 * events that may mark it done, and Tick counts it down and removes it once OnTick returns
 * non-zero. A done entry stays listed until its ticks run out, but it neither blocks an equal new
 * entry nor reports a time-out. Outcomes reach the page through its host's PostPage, since entries
 * run while the list's lock is held.
 */
#include "MCEvent.h"

#include "MCConference.h"

namespace qpui {

MCEventRecord MCEventRecord::Action(LONG session, LONG result, USHORT res, LONG action)
{
    MCEventRecord r;
    r.lSessionID = session;
    r.lResult = result;
    r.nRes = res;
    r.lActionOrValue = action;
    return r;
}

MCEventRecord MCEventRecord::State(LONG session, SHORT state, LONG eventType, LONG seatHook)
{
    MCEventRecord r;
    r.lSessionID = session;
    r.sState = state;
    r.lEvent = eventType;
    r.lSeatHook = seatHook;
    return r;
}

MCEventRecord MCEventRecord::Other(LONG event, LONG value)
{
    MCEventRecord r;
    r.lEvent = event;
    r.lActionOrValue = value;
    return r;
}

// OnReset tests session -1 together with lResetAction. The other builders leave lResetAction at
// -2, so their records match no action.
MCEventRecord MCEventRecord::ResetProbe(LONG action)
{
    MCEventRecord r;
    r.lSessionID = -1;
    r.lResetAction = action;
    return r;
}

// ---- the base ---------------------------------------------------------------------------

int TimeOutNotify::OnTick()
{
    // The result stays 0 however low the count falls, so Tick never removes a plain entry; only
    // Clear does.
    --m_nTicks;
    return 0;
}

int TimeOutNotify::OnEvent(const MCEventRecord&)
{
    return 1;
}

int TimeOutNotify::IsSame(const TimeOutNotify&) const
{
    return 1;
}

int TimeOutNotify::IsPending() const
{
    return 1;
}

int TimeOutNotify::OnReset(const MCEventRecord&)
{
    return 1;
}

// ---- a member's dial or hang-up -----------------------------------------------------------

namespace {

// "正在接通" / "正在挂机" with one to three dots, padded to the same width with blanks.
CString Animated(const wchar_t* text, LONG ticks)
{
    // Ticks count down, so the dots grow: 5 gives one, 4 gives two, 3 gives three, and 2 starts
    // again at one. The clamps matter for a negative count: -1 % 3 is -1, which would give four.
    int dots = 3 - int(ticks % 3);
    if (dots < 1)
        dots = 1;
    if (dots > 3)
        dots = 3;
    CString s(text);
    for (int i = 0; i < dots; ++i)
        s += L'.';
    for (int i = dots; i < 3; ++i)
        s += L' ';
    return s;
}

} // namespace

CMCPmTimeOutNotify::CMCPmTimeOutNotify(CMCConference* page, int card, LONG action, LONG session, LONG ticks)
    : m_pPage(page), m_nCard(card), m_lSession(session)
{
    m_nAction = action;
    m_nTicks = ticks;
    m_nListKind = kMCWaitAction;
}

int CMCPmTimeOutNotify::OnTick()
{
    --m_nTicks;
    if (!m_bDone && m_pPage) {
        const UINT mode = m_pPage->Card(m_nCard).m_nMode;
        if (m_nAction == kMCActionHangUp) {
            m_pPage->SetCardTip(m_nCard, mode == kMCIdle ? CString(L"已断开") : Animated(L"正在挂机", m_nTicks));
        } else if (m_nAction == kMCActionDial) {
            if (mode == kMCConnecting)
                m_pPage->SetCardTip(m_nCard, Animated(L"正在接通", m_nTicks), kMCTipRed);
            else if (mode == kMCConnected)
                m_pPage->SetCardTip(m_nCard, L" ");
        }
    }
    // With a budget of 5 the first four calls return 0 and the fifth ends the entry. An entry
    // already done also waits for that fifth call, but skips TimedOut.
    if (m_nTicks > 0)
        return 0;
    if (!m_bDone)
        TimedOut();
    return 1;
}

void CMCPmTimeOutNotify::TimedOut()
{
    if (!m_pPage)
        return;
    const UINT mode = m_pPage->Card(m_nCard).m_nMode;
    if (m_nAction == kMCActionDial) {
        // A card that has left the connecting mode keeps its state, and no kMCDialEnded is posted
        // for it.
        if (mode != kMCConnecting)
            return;
        m_pPage->SetCardMode(m_nCard, kMCIdle);
        m_pPage->SetCardTip(m_nCard, m_nCard == 0 ? L"主叫无响应" : L"呼叫超时", kMCTipRed);
        m_pPage->Host()->PostPage(WM_MC_PROGRESS, WPARAM(m_nCard), kMCDialEnded);
    } else if (m_nAction == kMCActionHangUp) {
        if (mode == kMCConnecting || mode == kMCConnected) {
            m_pPage->SetCardMode(m_nCard, kMCIdle);
            m_pPage->Card(m_nCard).m_crTip = kMCTipRed;
            m_pPage->SetCardSession(m_nCard, -1);
        } else if (mode == kMCEmpty) {
            m_pPage->Card(m_nCard).Reset();
            m_pPage->SetCardSession(m_nCard, -1);
            m_pPage->Host()->CardChanged(m_nCard);
        }
        // Unlike the dial's branch, this reports the end whatever mode the card was in.
        m_pPage->Host()->PostPage(WM_MC_PROGRESS, WPARAM(m_nCard), kMCHangUpEnded);
    }
}

int CMCPmTimeOutNotify::OnEvent(const MCEventRecord& probe)
{
    if (m_bDone || probe.lSessionID != m_lSession || !m_pPage)
        return 0;
    const SHORT state = probe.sState;
    if (m_nAction == kMCActionDial) {
        // Session 0 completes its dial on eQPTalking, the other sessions on eQPConfTalk. A hook or
        // ended state ends the dial early only for those others; session 0 keeps waiting for its
        // ticks to run out.
        if (state == eQPTalking && m_lSession == 0) {
            m_bDone = 1;
            m_pPage->Host()->PostPage(WM_MC_PROGRESS, WPARAM(m_nCard), kMCStepOver);
        } else if (state == eQPConfTalk && m_lSession != 0) {
            m_bDone = 1;
            m_pPage->Host()->PostPage(WM_MC_PROGRESS, WPARAM(m_nCard), kMCStepOver);
        } else if ((state == eQPHook || state == eQPEnded) && m_lSession != 0) {
            m_bDone = 1;
            m_pPage->Host()->PostPage(WM_MC_PROGRESS, WPARAM(m_nCard), kMCDialEnded);
        }
    } else if (m_nAction == kMCActionHangUp) {
        if (state == eQPHook || state == eQPEnded)
            m_bDone = 1;
    }
    return 0;
}

// Add asks this of the entry already listed. A done entry equals nothing, so the same session can
// be dialled again while the old entry is still counting down.
int CMCPmTimeOutNotify::IsSame(const TimeOutNotify& other) const
{
    auto* o = dynamic_cast<const CMCPmTimeOutNotify*>(&other);
    return !m_bDone && o && o->m_lSession == m_lSession && o->m_nAction == m_nAction;
}

int CMCPmTimeOutNotify::OnReset(const MCEventRecord& probe)
{
    if (probe.lSessionID == -1 && probe.lResetAction == m_nAction)
        m_bDone = 1;
    return 0;
}

// ---- the wait for duration answers ---------------------------------------------------------

CMCQMTimeOutNotify::CMCQMTimeOutNotify(CMCConference* page, int expected, int card, LONG ticks)
    : m_pPage(page), m_nOutstanding(expected), m_nExpected(expected), m_nCard(card)
{
    m_nAction = kMCActionQuery;
    m_nTicks = ticks;
    m_nListKind = kMCWaitQuery;
}

int CMCQMTimeOutNotify::OnEvent(const MCEventRecord&)
{
    if (m_bDone || m_nAction != kMCActionQuery || !m_pPage)
        return 0;
    // The record is not looked at, so whatever is fed to this kind counts as one answer. With 3
    // expected, the third call brings the count to 0 and posts kMCQuerySeveralIn.
    if (--m_nOutstanding <= 0) {
        m_bDone = 1;
        m_pPage->Host()->PostPage(
            WM_MC_QUERYDONE, WPARAM(m_nCard), m_nExpected == 1 ? kMCQueryOneIn : kMCQuerySeveralIn);
    }
    return 0;
}

int CMCQMTimeOutNotify::OnTick()
{
    --m_nTicks;
    if (m_nTicks > 0)
        return 0;
    // The single query's wait names the card it asked for, so its time-out resets that card
    // rather than whichever card the answer count would point at.
    if (!m_bDone && m_pPage && m_nAction == kMCActionQuery)
        m_pPage->Host()->PostPage(
            WM_MC_QUERYDONE, m_nExpected < 2 ? WPARAM(m_nCard) : kMCQueryEveryCard, kMCQueryTimedOut);
    return 1;
}

// ---- the list ------------------------------------------------------------------------------

int CMCTimeOutList::Add(std::unique_ptr<TimeOutNotify> notify)
{
    if (!notify)
        return 1;
    std::lock_guard guard(m_lock);
    // On a refusal the new entry is destroyed on return, as the list was given its ownership.
    for (auto& e : m_list)
        if (e->m_nListKind == notify->m_nListKind && e->IsSame(*notify))
            return 1;
    m_list.push_back(std::move(notify));
    return 0;
}

void CMCTimeOutList::Tick()
{
    std::lock_guard guard(m_lock);
    for (auto it = m_list.begin(); it != m_list.end();) {
        // erase destroys the entry and yields the next position. An OnTick must not lead to Clear:
        // the recursive lock would let the same thread in and leave this iterator dangling.
        if ((*it)->OnTick())
            it = m_list.erase(it);
        else
            ++it;
    }
}

void CMCTimeOutList::Feed(BYTE kind, const MCEventRecord& probe)
{
    std::lock_guard guard(m_lock);
    for (auto& e : m_list)
        if (e->m_nListKind == kind)
            e->OnEvent(probe);
}

void CMCTimeOutList::Reset(BYTE kind, const MCEventRecord& probe)
{
    std::lock_guard guard(m_lock);
    for (auto& e : m_list)
        if (e->m_nListKind == kind)
            e->OnReset(probe);
}

int CMCTimeOutList::AnyPending(BYTE kind) const
{
    std::lock_guard guard(m_lock);
    // Dial and hang-up entries answer 0 here even while they wait, so in effect this finds
    // unfinished query rounds.
    for (auto& e : m_list)
        if (e->m_nListKind == kind && e->IsPending())
            return 1;
    return 0;
}

size_t CMCTimeOutList::Size() const
{
    std::lock_guard guard(m_lock);
    return m_list.size();
}

void CMCTimeOutList::Clear()
{
    std::lock_guard guard(m_lock);
    m_list.clear();
}

} // namespace qpui
