// Hand-off of the engine's outgoing calls (events, call-window requests). Work produced
// under the engine lock is queued here and delivered once the producing thread has let the
// lock go, so no thread waits for another component while it holds the engine lock. Items
// are delivered one at a time in the order they were queued; a thread that finds another
// one delivering leaves its items to that thread and returns at once.
#pragma once

#include <deque>
#include <functional>
#include <mutex>

namespace qpk {

class COutbox {
public:
    using Item = std::function<void()>;

    void Post(Item item);
    // Runs every queued item, unless another thread is already doing so.
    void Deliver();
    // Drops what is still queued (the engine is going away).
    void Clear();

private:
    std::mutex m_lock;
    std::deque<Item> m_items;
    bool m_delivering = false;
};

} // namespace qpk
