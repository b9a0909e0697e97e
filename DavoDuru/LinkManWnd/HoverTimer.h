// The hover state the contact panels share: the contact the pointer rests on and when it got
// there, checked by an 800 ms timer; the card shows once the same contact was seen at two
// ticks and its time has passed. The timer runs only while a card waits: the pointer coming
// onto a contact starts it and the card shown stops it, so a panel nobody points at (the
// contacts window behind the login panel) never wakes the program.
#pragma once

#include "LMTreeBase.h"

#include "mfc/afx.h"

#include <mutex>

namespace shell {

class CHoverTimer {
public:
    // A hover notice of a tree (code 9): high word 1 on a contact; the record is the tree's.
    // True when the card must hide now (a stranger or no contact under the pointer).
    bool OnHover(WORD kind, const tagLMHoverInfo* record);
    // A timer tick: true when the card is to be shown now for Record().
    bool OnTick();
    // The window timer `id` of `owner` the hover starts and the card's showing stops, every
    // `interval` ms (GUI thread).
    void Drive(HWND owner, UINT_PTR id, UINT interval);
    bool Ticking() const { return m_bTicking; }
    const tagLMHoverInfo& Record() const { return m_record; }
    bool Pending() const { return m_bPending; }

private:
    static bool Earlier(const SYSTEMTIME& a, const SYSTEMTIME& b);
    // Starts or stops the driven timer to match the pending card.
    void FollowPending();

    std::mutex m_lock;
    LONG m_lContactId = 0;
    SYSTEMTIME m_time {};
    LONG m_lSnapshotId = 0;
    SYSTEMTIME m_snapshot {};
    bool m_bPending = false;
    tagLMHoverInfo m_record;
    HWND m_hOwner = nullptr;
    UINT_PTR m_nTimerId = 0;
    UINT m_nInterval = 0;
    bool m_bTicking = false;
};

// The panels' reading of a hover notice: the card's own codes go to the card, a contact
// starts the hover, anything else hides the card.
void HandleTreeHover(CHoverTimer& hover, WORD kind, const tagLMHoverInfo* record);
// The timer's end: shows the card for the rested-on contact.
void TickTreeHover(CHoverTimer& hover);

} // namespace shell
