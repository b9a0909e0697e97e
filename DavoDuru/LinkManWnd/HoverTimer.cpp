/*
 * Decides when a contact under the pointer has been rested on long enough for its card. OnHover
 * stores the contact and time, and OnTick compares them with the snapshot of the previous tick.
 * Both end in FollowPending, which runs the window timer only while a card is pending.
 */
#include "HoverTimer.h"

#include "LMShortInfoPanel.h"
#include "LinkManHost.h"

namespace shell {

// Milliseconds are not compared: 10:59:58 is earlier than 11:00:03 by its hour, but two times
// within one second give false.
bool CHoverTimer::Earlier(const SYSTEMTIME& a, const SYSTEMTIME& b)
{
    // Any field smaller than now's counts, as the clock's fields are compared one by one.
    return a.wYear < b.wYear || a.wMonth < b.wMonth || a.wDay < b.wDay || a.wHour < b.wHour ||
        a.wMinute < b.wMinute || a.wSecond < b.wSecond;
}

bool CHoverTimer::OnHover(WORD kind, const tagLMHoverInfo* record)
{
    if (kind != kLMHoverContact)
        return false;
    if (!record || record->contactId <= 0 || record->contactType == eContactType_Stranger)
        return true;
    {
        std::lock_guard hold(m_lock);
        m_record = *record;
        m_lContactId = record->contactId;
        GetLocalTime(&m_time);
        m_bPending = true;
    }
    // FollowPending locks m_lock itself and the mutex is not recursive, so the block above must
    // have released it.
    FollowPending();
    return false;
}

bool CHoverTimer::OnTick()
{
    bool show = false;
    {
        std::lock_guard hold(m_lock);
        // Reading the local clock looks up the time zone each time: read it only when a hover
        // waits for its card.
        if (m_bPending && m_lContactId > 0 && m_lContactId == m_lSnapshotId && m_record.contactId > 0) {
            SYSTEMTIME now {};
            GetLocalTime(&now);
            if (Earlier(m_snapshot, now)) {
                m_bPending = false;
                show = true;
            }
        }
        // For a hover at 5.0 s, the tick at 5.8 takes the snapshot and the one at 6.6 shows the
        // card. A new contact in between restarts the wait.
        if (!show) {
            m_lSnapshotId = m_lContactId;
            m_snapshot = m_time;
        }
    }
    FollowPending();
    return show;
}

void CHoverTimer::Drive(HWND owner, UINT_PTR id, UINT interval)
{
    // The old timer is stopped before its owner and id are overwritten; a hover already pending
    // then starts the new one.
    if (m_bTicking && m_hOwner)
        ::KillTimer(m_hOwner, m_nTimerId);
    m_hOwner = owner;
    m_nTimerId = id;
    m_nInterval = interval;
    m_bTicking = false;
    FollowPending();
}

void CHoverTimer::FollowPending()
{
    bool pending;
    {
        std::lock_guard hold(m_lock);
        pending = m_bPending;
    }
    if (!m_hOwner || pending == m_bTicking)
        return;
    if (pending)
        ::SetTimer(m_hOwner, m_nTimerId, m_nInterval, nullptr);
    else
        ::KillTimer(m_hOwner, m_nTimerId);
    m_bTicking = pending;
}

void HandleTreeHover(CHoverTimer& hover, WORD kind, const tagLMHoverInfo* record)
{
    CLMShortInfoPanel* card = GetHoverCard();
    if (kind != kLMHoverContact) {
        if (card)
            card->HandleHoverCode(kind);
        return;
    }
    if (hover.OnHover(kind, record) && card)
        card->HideCard();
}

void TickTreeHover(CHoverTimer& hover)
{
    if (!hover.OnTick())
        return;
    if (CLMShortInfoPanel* card = GetHoverCard())
        card->ShowContactCard(hover.Record());
}

} // namespace shell
