#include "WorkerPool.h"

#include "QuickDialLog.h"

#include "com/com.h"

#include <chrono>

namespace vlqd {

CWorkerPool::CWorkerPool() = default;

CWorkerPool::~CWorkerPool()
{
    Stop();
}

CWorkerPool::LaneQueue& CWorkerPool::Of(Lane lane)
{
    switch (lane) {
    case Lane::Submit: return m_submit;
    case Lane::Entry: return m_entry;
    default: return m_fetch;
    }
}

bool CWorkerPool::Start(Lane lane, std::function<void()> job)
{
    return Of(lane).Start(std::move(job));
}

bool CWorkerPool::WaitIdle(Lane lane, unsigned ms)
{
    return Of(lane).WaitIdle(ms);
}

void CWorkerPool::Stop()
{
    m_fetch.Stop(true);
    m_submit.Stop(false);
    m_entry.Stop(false);
}

bool CWorkerPool::LaneQueue::Start(std::function<void()> job)
{
    std::lock_guard lock(m_lock);
    if (m_stopping)
        return false;
    m_jobs.push_back(std::move(job));
    if (m_waiting == 0 && m_threads.size() < m_maxThreads)
        m_threads.emplace_back([this] { Run(); });
    else
        m_wake.notify_one();
    return true;
}

bool CWorkerPool::LaneQueue::WaitIdle(unsigned ms)
{
    std::unique_lock lock(m_lock);
    return m_idle.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_jobs.empty() && m_running == 0; });
}

void CWorkerPool::LaneQueue::Stop(bool dropQueued)
{
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(m_lock);
        m_stopping = true;
        if (dropQueued)
            m_jobs.clear();
        threads.swap(m_threads);
        m_wake.notify_all();
    }
    for (auto& t : threads)
        t.join();
}

void CWorkerPool::LaneQueue::Run()
{
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    std::unique_lock lock(m_lock);
    for (;;) {
        ++m_waiting;
        m_wake.wait(lock, [this] { return !m_jobs.empty() || m_stopping; });
        --m_waiting;
        if (m_jobs.empty())
            break; // stopping, nothing left
        auto job = std::move(m_jobs.front());
        m_jobs.pop_front();
        ++m_running;
        lock.unlock();
        try {
            job();
        } catch (const std::exception& e) {
            LogPrint(L"func %s deal failed at %d: %S", L"CWorkerPool::Run", 1, e.what());
        } catch (...) {
            LogPrint(L"func %s deal failed at %d", L"CWorkerPool::Run", 2);
        }
        job = nullptr;
        lock.lock();
        --m_running;
        if (m_jobs.empty() && m_running == 0)
            m_idle.notify_all();
    }
    lock.unlock();
    CoUninitialize();
}

} // namespace vlqd
