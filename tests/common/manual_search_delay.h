// A contact search bar's wait on a clock of the test's own: Advance fires the bar's timer once
// its time is up, so a test says exactly when the wait ends.
#pragma once

#include "ContactSearchBar.h"

class ManualSearchDelay final : public ISearchDelay {
public:
    void Start(CWnd* bar, UINT ms) override
    {
        m_bar = bar;
        m_due = m_now + ms;
        m_armed = true;
        ++starts;
    }
    void Stop(CWnd*) override { m_armed = false; }
    void Advance(UINT ms)
    {
        m_now += ms;
        if (m_armed && m_now >= m_due) {
            m_armed = false;
            m_bar->SendMessage(WM_TIMER, kSearchBarTimer);
        }
    }
    bool Armed() const { return m_armed; }
    int starts = 0;

private:
    CWnd* m_bar = nullptr;
    UINT m_now = 0, m_due = 0;
    bool m_armed = false;
};
