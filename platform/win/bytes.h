// Big-endian numbers in byte buffers, the order every wire format of the system uses:
// readers and writers at a position (the caller holds the bytes) and appenders that grow a
// vector.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vl::be {

inline uint16_t GetU16(const uint8_t* p)
{
    return uint16_t((p[0] << 8) | p[1]);
}
inline uint32_t GetU32(const uint8_t* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}
inline uint64_t GetU64(const uint8_t* p)
{
    return (uint64_t(GetU32(p)) << 32) | GetU32(p + 4);
}

inline void PutU16(uint8_t* p, uint16_t v)
{
    p[0] = uint8_t(v >> 8);
    p[1] = uint8_t(v);
}
inline void PutU32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}
inline void PutU64(uint8_t* p, uint64_t v)
{
    PutU32(p, uint32_t(v >> 32));
    PutU32(p + 4, uint32_t(v));
}

inline void AppendU16(std::vector<uint8_t>& out, uint16_t v)
{
    uint8_t b[2];
    PutU16(b, v);
    out.insert(out.end(), b, b + 2);
}
inline void AppendU32(std::vector<uint8_t>& out, uint32_t v)
{
    uint8_t b[4];
    PutU32(b, v);
    out.insert(out.end(), b, b + 4);
}
inline void AppendU64(std::vector<uint8_t>& out, uint64_t v)
{
    uint8_t b[8];
    PutU64(b, v);
    out.insert(out.end(), b, b + 8);
}

} // namespace vl::be
