// The multi-party page's six hidden event windows, one per member card. The page's sink copies
// each engine event into a record on the engine's thread and posts it to the card's window;
// here, on the window's thread, the record reaches the conference logic.
#pragma once

#include "MCEvent.h"

#include "mfc/afx.h"

#include <atomic>
#include <memory>

namespace qpui {

class CMCConference;

class CMCallEvent : public CWnd {
public:
    CMCallEvent() = default;
    ~CMCallEvent() override;

    // A hidden pop-up owned by `owner`.
    BOOL CreateHidden(CWnd* owner);
    void Bind(CMCConference* conference, int card)
    {
        m_pConference = conference;
        m_nCard = card;
    }
    int GetCardIndex() const { return m_nCard; }
    // From any thread: the record goes to this window (or is freed when it cannot).
    void Post(UINT message, std::unique_ptr<MCEventRecord> record);

protected:
    LRESULT OnEventRecord(WPARAM wParam, LPARAM lParam);
    LRESULT OnNothing(WPARAM, LPARAM) { return 0; }
    void OnDestroy();
    DECLARE_MESSAGE_MAP()

private:
    CMCConference* m_pConference = nullptr;
    int m_nCard = -1;
    std::atomic<HWND> m_hTarget {nullptr};
};

} // namespace qpui
