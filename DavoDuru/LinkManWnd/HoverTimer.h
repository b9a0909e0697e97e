// The hover state the contact panels share: the contact the pointer rests on and when it got
// there, checked by an 800 ms timer; the card shows once the same contact was seen at two
// ticks and its time has passed.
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
    const tagLMHoverInfo& Record() const { return m_record; }
    bool Pending() const { return m_bPending; }

private:
    static bool Earlier(const SYSTEMTIME& a, const SYSTEMTIME& b);

    std::mutex m_lock;
    LONG m_lContactId = 0;
    SYSTEMTIME m_time {};
    LONG m_lSnapshotId = 0;
    SYSTEMTIME m_snapshot {};
    bool m_bPending = false;
    tagLMHoverInfo m_record;
};

// The panels' reading of a hover notice: the card's own codes go to the card, a contact
// starts the hover, anything else hides the card.
void HandleTreeHover(CHoverTimer& hover, WORD kind, const tagLMHoverInfo* record);
// The timer's end: shows the card for the rested-on contact.
void TickTreeHover(CHoverTimer& hover);

} // namespace shell
