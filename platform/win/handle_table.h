// Objects reached through 32-bit ids instead of addresses. Kernel handles are such ids,
// and so are the cookies and packed parameters that carry "a pointer" in a 32-bit value:
// a stale id finds nothing instead of freed memory.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vl {

template <typename T>
class HandleTable {
public:
    using Id = uint32_t;
    static constexpr Id kInvalid = 0;

    // firstId only lets tests start near the wrap-around.
    explicit HandleTable(Id firstId = 1) : m_next(firstId) {}
    HandleTable(const HandleTable&) = delete;
    HandleTable& operator=(const HandleTable&) = delete;

    // Stores the object and returns its id, never 0 and never an id that is still live.
    // Ids count up; after 2^32 insertions they wrap and skip the live ones. Returns 0
    // for a null object or when every id is in use.
    Id Add(std::shared_ptr<T> object)
    {
        if (!object)
            return kInvalid;
        std::lock_guard lock(m_mutex);
        if (m_objects.size() >= kMaxLive)
            return kInvalid;
        for (;;) {
            Id id = m_next++;
            if (id == kInvalid || id == kReserved)
                continue;
            if (m_objects.try_emplace(id, std::move(object)).second)
                return id;
        }
    }

    // The object, or null when the id is not (or no longer) live.
    std::shared_ptr<T> Get(Id id) const
    {
        std::lock_guard lock(m_mutex);
        auto it = m_objects.find(id);
        return it == m_objects.end() ? nullptr : it->second;
    }

    // For a table whose every Add and Remove runs on one thread, called on that thread:
    // nothing else changes the map, so its own reads need no lock (other threads still
    // take it in Get, and every change takes it). The pointer is the table's own entry,
    // good until that thread removes the id; null when the id is not live.
    const std::shared_ptr<T>* FindOnWritingThread(Id id) const
    {
        auto it = m_objects.find(id);
        return it == m_objects.end() ? nullptr : &it->second;
    }

    // Forgets the id and hands back its object (null when it was not live). The object
    // lives on while anyone still holds it.
    std::shared_ptr<T> Remove(Id id)
    {
        std::lock_guard lock(m_mutex);
        auto it = m_objects.find(id);
        if (it == m_objects.end())
            return nullptr;
        auto object = std::move(it->second);
        m_objects.erase(it);
        return object;
    }

    bool Contains(Id id) const
    {
        std::lock_guard lock(m_mutex);
        return m_objects.count(id) != 0;
    }

    size_t Size() const
    {
        std::lock_guard lock(m_mutex);
        return m_objects.size();
    }

    // A copy of the live entries, for walking without holding the table's lock.
    std::vector<std::pair<Id, std::shared_ptr<T>>> Snapshot() const
    {
        std::lock_guard lock(m_mutex);
        return {m_objects.begin(), m_objects.end()};
    }

private:
    // 0xFFFFFFFF is kept out so that an id never reads as a 32-bit "-1" failure value.
    static constexpr Id kReserved = 0xFFFFFFFFu;
    static constexpr size_t kMaxLive = 0xFFFFFFF0u;

    mutable std::mutex m_mutex;
    std::unordered_map<Id, std::shared_ptr<T>> m_objects;
    Id m_next;
};

} // namespace vl
