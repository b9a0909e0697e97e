// Text lines that arrive from other threads, with waits for them: what the roads and the
// engine's tests record events, requests and window states in.
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace vldemo {

using LineObserver = std::function<void(const std::string&)>;

class LineLog {
public:
    void Add(std::string line)
    {
        std::lock_guard lock(m_lock);
        m_lines.push_back(std::move(line));
        m_changed.notify_all();
    }
    std::vector<std::string> Lines() const
    {
        std::lock_guard lock(m_lock);
        return m_lines;
    }
    size_t Size() const
    {
        std::lock_guard lock(m_lock);
        return m_lines.size();
    }
    bool Has(const std::string& line) const
    {
        std::lock_guard lock(m_lock);
        return std::find(m_lines.begin(), m_lines.end(), line) != m_lines.end();
    }
    bool WaitFor(const std::string& line, int ms = 5000)
    {
        std::unique_lock lock(m_lock);
        return m_changed.wait_for(lock, std::chrono::milliseconds(ms),
            [&] { return std::find(m_lines.begin(), m_lines.end(), line) != m_lines.end(); });
    }
    bool WaitForCount(size_t n, int ms = 5000)
    {
        std::unique_lock lock(m_lock);
        return m_changed.wait_for(lock, std::chrono::milliseconds(ms), [&] { return m_lines.size() >= n; });
    }
    // The first line at or after position `from` that starts with `prefix`; empty when none
    // came within `ms`.
    std::string WaitForPrefix(const std::string& prefix, size_t from, int ms = 20000)
    {
        std::unique_lock lock(m_lock);
        std::string found;
        m_changed.wait_for(lock, std::chrono::milliseconds(ms), [&] {
            for (size_t i = from; i < m_lines.size(); ++i)
                if (m_lines[i].rfind(prefix, 0) == 0) {
                    found = m_lines[i];
                    return true;
                }
            return false;
        });
        return found;
    }
    // The first line at or after position `from` for which `match` holds; empty when none
    // came within `ms`.
    std::string WaitForMatch(const std::function<bool(const std::string&)>& match, size_t from, int ms = 20000)
    {
        std::unique_lock lock(m_lock);
        std::string found;
        m_changed.wait_for(lock, std::chrono::milliseconds(ms), [&] {
            for (size_t i = from; i < m_lines.size(); ++i)
                if (match(m_lines[i])) {
                    found = m_lines[i];
                    return true;
                }
            return false;
        });
        return found;
    }
    void Clear()
    {
        std::lock_guard lock(m_lock);
        m_lines.clear();
    }

private:
    mutable std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<std::string> m_lines;
};

} // namespace vldemo
