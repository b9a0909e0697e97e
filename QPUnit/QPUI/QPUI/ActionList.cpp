/*
 * Keeps the open requests in one mutex-guarded list, each stamped by m_now, so that calls from
 * different threads can mix. AddAction opens an entry and TakeAction, RemoveSession or RemoveAll
 * closes it. Expiry is only reported, so the caller has to remove what FirstExpired returns.
 */
#include "ActionList.h"

namespace qpui {

int CActionTimeoutList::AddAction(int kind, LONG session)
{
    std::lock_guard l(m_lock);
    for (const Entry& e : m_entries)
        if (e.session == session && e.kind == kind)
            return 0;
    m_entries.push_back({0, kind, session, m_now()});
    return 1;
}

void CActionTimeoutList::RemoveSession(LONG session)
{
    std::lock_guard l(m_lock);
    // Drops the session's entries of every kind at once, so a dial and a hang-up can both be added
    // again.
    m_entries.remove_if([&](const Entry& e) { return e.session == session; });
}

LONG CActionTimeoutList::FirstExpired() const
{
    std::lock_guard l(m_lock);
    const time_t now = m_now();
    // An entry stamped 100 is still open at 109 and expired at 110.
    for (const Entry& e : m_entries)
        if (difftime(now, e.created) >= kExpirySeconds)
            return e.session;
    return -1;
}

BOOL CActionTimeoutList::HasSession(LONG session) const
{
    std::lock_guard l(m_lock);
    for (const Entry& e : m_entries)
        if (e.session == session)
            return TRUE;
    return FALSE;
}

int CActionTimeoutList::TakeAction(int kind, LONG session)
{
    std::lock_guard l(m_lock);
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it)
        if (it->kind == kind && it->session == session) {
            int result = it->result;
            m_entries.erase(it);
            return result;
        }
    return 0;
}

void CActionTimeoutList::RemoveAll()
{
    std::lock_guard l(m_lock);
    m_entries.clear();
}

size_t CActionTimeoutList::Count() const
{
    std::lock_guard l(m_lock);
    return m_entries.size();
}

} // namespace qpui
