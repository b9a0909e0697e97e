/*
 * Grows, fills and gives up a byte buffer from the C heap: writes append at the current length or
 * land at a given position, and a detached block becomes the caller's to release with free.
 */
#include "APByteBuffer.h"

#include <cstdlib>
#include <cstring>
#include <utility>

namespace vlap {

void CAPByteBuffer::Release()
{
    std::free(m_data);
    m_data = nullptr;
    m_length = 0;
    m_capacity = 0;
}

uint8_t* CAPByteBuffer::Detach()
{
    m_length = 0;
    m_capacity = 0;
    return std::exchange(m_data, nullptr);
}

bool CAPByteBuffer::WriteBytes(const void* src, uint64_t count, std::optional<uint64_t> pos)
{
    if (!src || count == 0)
        return true;
    const uint64_t at = pos.value_or(m_length);
    // Comparing by subtraction keeps at + count from wrapping.
    if (at > SIZE_MAX - count)
        return false;
    const uint64_t end = at + count;
    if (end > m_capacity) {
        auto* grown = static_cast<uint8_t*>(std::realloc(m_data, size_t(end)));
        // A failed realloc leaves the old block valid, so data, length and capacity stay as they
        // were.
        if (!grown)
            return false;
        // A positioned write past the end leaves no uninitialised hole behind.
        if (at > m_length)
            std::memset(grown + m_length, 0, size_t(at - m_length));
        m_data = grown;
        m_capacity = end;
    } else if (at > m_length) {
        std::memset(m_data + m_length, 0, size_t(at - m_length));
    }
    std::memcpy(m_data + at, src, size_t(count));
    if (end > m_length)
        m_length = end;
    return true;
}

} // namespace vlap
