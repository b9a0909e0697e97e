// What a recording sink heard, shared with the test's thread: events are added on the
// thread that fires them, and the test reads them or waits, up to a reaper limit, until
// what it expects has come (a missing event fails the test instead of hanging it).
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <utility>
#include <vector>

namespace vltest {

template <class Event>
class EventRecorder {
public:
    void Add(Event e)
    {
        {
            std::lock_guard lock(m_lock);
            m_events.push_back(std::move(e));
        }
        m_changed.notify_all();
    }

    std::vector<Event> Events() const
    {
        std::lock_guard lock(m_lock);
        return m_events;
    }
    // The events so far; the recorder starts again empty.
    std::vector<Event> Take()
    {
        std::lock_guard lock(m_lock);
        return std::exchange(m_events, {});
    }
    void Clear() { Take(); }

    // Waits until done(events) holds; false when `limit` passed first.
    template <class Done>
    bool WaitUntil(Done done, std::chrono::milliseconds limit)
    {
        std::unique_lock lock(m_lock);
        return m_changed.wait_for(lock, limit, [&] { return done(std::as_const(m_events)); });
    }
    // Waits until some event satisfies match.
    template <class Match>
    bool WaitForAny(Match match, std::chrono::milliseconds limit)
    {
        return WaitUntil([&](const std::vector<Event>& events) { return CountOf(events, match) > 0; }, limit);
    }
    // Waits until `count` events satisfy match.
    template <class Match>
    bool WaitForCount(Match match, size_t count, std::chrono::milliseconds limit)
    {
        return WaitUntil([&](const std::vector<Event>& events) { return CountOf(events, match) >= count; }, limit);
    }

    template <class Match>
    static size_t CountOf(const std::vector<Event>& events, Match match)
    {
        size_t n = 0;
        for (const Event& e : events)
            n += match(e) ? 1 : 0;
        return n;
    }

private:
    mutable std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<Event> m_events;
};

} // namespace vltest
