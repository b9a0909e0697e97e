#include "QPOutbox.h"

#include <utility>

namespace qpk {

void COutbox::Post(Item item)
{
    std::lock_guard lock(m_lock);
    m_items.push_back(std::move(item));
}

void COutbox::Deliver()
{
    Item item;
    {
        std::lock_guard lock(m_lock);
        if (m_delivering || m_items.empty())
            return;
        m_delivering = true;
        item = std::move(m_items.front());
        m_items.pop_front();
    }
    for (;;) {
        try {
            item();
        } catch (...) {
            // A sink that throws loses its own delivery, not everyone else's.
        }
        std::lock_guard lock(m_lock);
        if (m_items.empty()) {
            // Cleared under the same lock a producer checks, so nothing queued is stranded.
            m_delivering = false;
            return;
        }
        item = std::move(m_items.front());
        m_items.pop_front();
    }
}

void COutbox::Clear()
{
    std::deque<Item> gone;
    std::lock_guard lock(m_lock);
    gone.swap(m_items);
}

} // namespace qpk
