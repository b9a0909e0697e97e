// Builds byte vectors field by field in the protocol's layout, independently of the
// protocol's own writers, for feeding decoders and comparing encoders.
#pragma once

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

namespace authtest {

struct Bytes {
    std::vector<uint8_t> v;

    Bytes& u8(uint8_t x)
    {
        v.push_back(x);
        return *this;
    }
    Bytes& u16(uint16_t x) { return u8(uint8_t(x >> 8)).u8(uint8_t(x)); }
    Bytes& u32(uint32_t x) { return u16(uint16_t(x >> 16)).u16(uint16_t(x)); }
    Bytes& u64(uint64_t x) { return u32(uint32_t(x >> 32)).u32(uint32_t(x)); }
    Bytes& raw(const std::string& s)
    {
        v.insert(v.end(), s.begin(), s.end());
        return *this;
    }
    Bytes& zeros(size_t n)
    {
        v.insert(v.end(), n, 0);
        return *this;
    }
    // A fixed-width text field: the bytes, then zeros up to the width.
    Bytes& text(const std::string& s, size_t width) { return raw(s.substr(0, width)).zeros(width - std::min(width, s.size())); }
    Bytes& add(const Bytes& o)
    {
        v.insert(v.end(), o.v.begin(), o.v.end());
        return *this;
    }
    Bytes& item(uint16_t type, const Bytes& value) { return u16(type).u32(uint32_t(value.v.size())).add(value); }
    Bytes& item(uint16_t type, const std::string& value) { return u16(type).u32(uint32_t(value.size())).raw(value); }
    Bytes& item64(uint16_t type, uint64_t value) { return item(type, Bytes().u64(value)); }

    size_t size() const { return v.size(); }
    const uint8_t* data() const { return v.data(); }
};

// A whole packet: TotalLen (the real length unless given), command, serial, body.
inline Bytes Packet(uint32_t command, uint32_t serial, const Bytes& body, int64_t totalLen = -1)
{
    Bytes p;
    p.u32(totalLen < 0 ? uint32_t(12 + body.size()) : uint32_t(totalLen)).u32(command).u32(serial).add(body);
    return p;
}

// "00 00 01 02" -> bytes.
inline std::vector<uint8_t> Hex(const std::string& s)
{
    std::vector<uint8_t> out;
    std::istringstream in(s);
    std::string b;
    while (in >> b)
        out.push_back(uint8_t(std::stoul(b, nullptr, 16)));
    return out;
}

inline std::string ToHex(const uint8_t* p, size_t n)
{
    std::string s;
    char buf[4];
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(buf, sizeof buf, i ? " %02X" : "%02X", p[i]);
        s += buf;
    }
    return s;
}
inline std::string ToHex(const std::vector<uint8_t>& v)
{
    return ToHex(v.data(), v.size());
}

} // namespace authtest
