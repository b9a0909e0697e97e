// Private pieces of CAccessCore shared by its source files.
#pragma once

#include "access_core.h"

#include <deque>
#include <optional>

namespace gatelink {

// One connected link. Its threads hold it, so a thread that outlives a stop still finds
// its own socket and run flag, never the next link's.
struct CAccessCore::Link {
    vl::net::SOCKET sock = vl::net::INVALID_SOCKET;
    std::atomic<bool> run {true};
    std::atomic<bool> open {true}; // false once a read error or a protocol error closed it
    vl::net::Waker waker;
    std::thread sendThread;
    std::thread receiveThread;
    ~Link() { vl::net::CloseSocket(sock); }
};

// A blocking upgrade check waiting for the receive thread to hand it the answer.
struct CAccessCore::UpgradeWait {
    std::mutex mutex;
    std::condition_variable cv;
    bool answered = false;
    bool ok = false;
};

// Threads that report when they end, for "wait until any of them ended".
class EndedThreads {
public:
    void Started()
    {
        std::lock_guard lock(m_mutex);
        ++m_running;
    }
    void Ended(size_t index)
    {
        std::lock_guard lock(m_mutex);
        m_ended.push_back(index);
        --m_running;
        m_cv.notify_all();
    }
    // The next thread that ended, or nothing when none did within `timeout` (or the core
    // is closing).
    std::optional<size_t> WaitAny(Ms timeout, const std::atomic<bool>& closing)
    {
        std::unique_lock lock(m_mutex);
        auto deadline = std::chrono::steady_clock::now() + timeout;
        while (m_ended.empty() && !closing) {
            auto slice = std::min<std::chrono::steady_clock::duration>(deadline - std::chrono::steady_clock::now(), Ms(50));
            if (slice <= slice.zero())
                break;
            m_cv.wait_for(lock, slice);
        }
        if (m_ended.empty())
            return std::nullopt;
        size_t i = m_ended.front();
        m_ended.pop_front();
        return i;
    }
    // True when every thread ended within `timeout` (negative: no limit).
    bool WaitAll(Ms timeout)
    {
        std::unique_lock lock(m_mutex);
        if (timeout.count() < 0) {
            m_cv.wait(lock, [&] { return m_running == 0; });
            return true;
        }
        return m_cv.wait_for(lock, timeout, [&] { return m_running == 0; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::deque<size_t> m_ended;
    int m_running = 0;
};

// One locate run: its locators, the sockets their connect threads won, and whether the
// locator thread is done with them.
struct CAccessCore::LocateRun {
    std::vector<DmuEntry> locators;
    std::mutex mutex;
    std::vector<vl::net::SOCKET> sockets;
    bool over = false; // later connects close their own socket
    EndedThreads connects;

    std::condition_variable doneCv;
    bool done = false;

    bool WaitDone(Ms timeout)
    {
        std::unique_lock lock(mutex);
        return doneCv.wait_for(lock, timeout, [&] { return done; });
    }
    void MarkDone()
    {
        std::lock_guard lock(mutex);
        done = true;
        doneCv.notify_all();
    }
};

} // namespace gatelink
