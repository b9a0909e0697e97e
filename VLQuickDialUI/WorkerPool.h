// The threads that run the quick-dial server's web requests, in three lanes so that no kind
// of work waits behind another: fetches (several at once), submissions of call results
// (never behind a fetch) and the entry work of the user switch (number recycling and the
// pauses before the task list), which runs in the order it was handed in. Handing in never
// blocks: the queues have no bound, because getters hand in work while they hold the data
// lock. Threads start on demand, up to the lane's limit.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace vlqd {

enum class Lane { Fetch, Submit, Entry };

class CWorkerPool {
public:
    CWorkerPool();
    ~CWorkerPool();
    CWorkerPool(const CWorkerPool&) = delete;
    CWorkerPool& operator=(const CWorkerPool&) = delete;

    // False once the pool was stopped: the job is dropped.
    bool Start(Lane lane, std::function<void()> job);
    // True when the lane has no queued or running job within `ms`.
    bool WaitIdle(Lane lane, unsigned ms);
    // Refuses further jobs, drops the fetches not yet started, lets the queued submissions
    // and entry jobs run, and joins every thread.
    void Stop();

private:
    class LaneQueue {
    public:
        explicit LaneQueue(unsigned maxThreads) : m_maxThreads(maxThreads) {}
        bool Start(std::function<void()> job);
        bool WaitIdle(unsigned ms);
        void Stop(bool dropQueued);

    private:
        void Run();

        const unsigned m_maxThreads;
        std::mutex m_lock;
        std::condition_variable m_wake;
        std::condition_variable m_idle;
        std::deque<std::function<void()>> m_jobs;
        std::vector<std::thread> m_threads;
        unsigned m_waiting = 0; // threads waiting for a job
        unsigned m_running = 0; // jobs running
        bool m_stopping = false;
    };

    LaneQueue& Of(Lane lane);

    LaneQueue m_fetch {4};
    LaneQueue m_submit {2};
    LaneQueue m_entry {1};
};

} // namespace vlqd
