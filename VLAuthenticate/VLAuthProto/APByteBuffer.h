// The growable byte buffer every encoder writes a packet or an item into.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace vlap {

// Writes take an optional position: without one the bytes are appended; with one they are
// written there and the length grows when they end beyond it. Integers are written as
// given; callers convert them to big-endian first (AuthWire.h does). When a write needs
// more room the block is reallocated to exactly the size needed, so after a run of appends
// the capacity equals the length. A write returns false only when memory ran out.
class CAPByteBuffer {
public:
    CAPByteBuffer() = default;
    ~CAPByteBuffer() { Release(); }
    CAPByteBuffer(const CAPByteBuffer&) = delete;
    CAPByteBuffer& operator=(const CAPByteBuffer&) = delete;

    // Length 0, the data block kept for reuse.
    void Rewind() { m_length = 0; }
    // Frees the data block; length and capacity 0.
    void Release();
    // Hands the data block to the caller, who frees it with std::free; the buffer is left empty.
    uint8_t* Detach();

    uint64_t Length() const { return m_length; }
    uint64_t Capacity() const { return m_capacity; }
    const uint8_t* Data() const { return m_data; }

    bool WriteByte(uint8_t v, std::optional<uint64_t> pos = {}) { return WriteBytes(&v, 1, pos); }
    bool Write16(uint16_t v, std::optional<uint64_t> pos = {}) { return WriteBytes(&v, 2, pos); }
    bool Write32(uint32_t v, std::optional<uint64_t> pos = {}) { return WriteBytes(&v, 4, pos); }
    bool Write64(uint64_t v, std::optional<uint64_t> pos = {}) { return WriteBytes(&v, 8, pos); }
    // No source or a count of 0 writes nothing (and succeeds).
    bool WriteBytes(const void* src, uint64_t count, std::optional<uint64_t> pos = {});

private:
    uint8_t* m_data = nullptr;
    uint64_t m_length = 0;
    uint64_t m_capacity = 0;
};

} // namespace vlap
