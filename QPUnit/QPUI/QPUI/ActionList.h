// The call-control requests a window has sent and the engine has not answered yet, one per
// (session, kind): a second request of the same kind for the same session waits for the
// answer, an event of the session or the 10-second expiry of the first.
#pragma once

#include "win/types.h"

#include <ctime>
#include <functional>
#include <list>
#include <mutex>

namespace qpui {

enum emPendingAction : int {
    eActionDial = 1,
    eActionHangUp = 5,
    eActionCallInHangUp = 11,
};

class CActionTimeoutList {
public:
    static constexpr double kExpirySeconds = 10;

    // The clock the entries are stamped with; replaceable for tests.
    std::function<time_t()> m_now = [] { return time(nullptr); };

    // 0 when a request of that kind for that session is still open; else 1.
    int AddAction(int kind, LONG session);
    void RemoveSession(LONG session);
    // The session of the first entry at least 10 s old, in list order; -1 when none.
    LONG FirstExpired() const;
    BOOL HasSession(LONG session) const;
    // Removes the entry and gives its result word (0 when there was none).
    int TakeAction(int kind, LONG session);
    void RemoveAll();
    size_t Count() const;

private:
    struct Entry {
        int result;
        int kind;
        LONG session;
        time_t created;
    };
    mutable std::mutex m_lock; // the window's thread adds and checks, the event thread removes
    std::list<Entry> m_entries;
};

} // namespace qpui
