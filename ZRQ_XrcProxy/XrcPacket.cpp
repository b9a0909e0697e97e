#include "XrcPacket.h"

#include "win/bytes.h"
#include "win/codepage.h"
#include "win/gbk_cut.h"

#include <climits>
#include <cstring>

namespace xrc {

namespace {

// Source and destination nodes of every request: the client (2.0) and the call-control
// platform (8.0), each with the "any" last part.
constexpr BYTE kSourceFirst = 2;
constexpr BYTE kDestinationFirst = 8;
constexpr USHORT kAnyNode = 0xFFFF;
constexpr USHORT kUserIdItemLength = 8;

} // namespace

// ---- requests -----------------------------------------------------------------------------

Request::Request(USHORT command, size_t total, USHORT sequence, ULONGLONG userId)
    : m_command(command), m_bytes(total < kHeaderLength ? kHeaderLength : total, 0)
{
    BYTE* h = m_bytes.data();
    h[0] = kClass;
    h[1] = kFlags;
    vl::be::PutU16(h + 2, command);
    vl::be::PutU32(h + 4, uint32_t(m_bytes.size()));
    h[8] = kSourceFirst;
    h[9] = 0;
    vl::be::PutU16(h + 10, kAnyNode);
    h[12] = kDestinationFirst;
    h[13] = 0;
    vl::be::PutU16(h + 14, kAnyNode);
    vl::be::PutU16(h + 16, sequence);
    vl::be::PutU16(h + 18, kHeaderLength);
    vl::be::PutU16(h + 20, kItemUserId);
    vl::be::PutU16(h + 22, kUserIdItemLength);
    vl::be::PutU64(h + 24, userId);
}

BYTE* Request::At(size_t off, size_t size)
{
    // The payload tables are fixed; a field outside its packet is a programming error.
    if (kHeaderLength + off + size > m_bytes.size())
        return nullptr;
    return m_bytes.data() + kHeaderLength + off;
}

Request& Request::U8(size_t off, BYTE v)
{
    if (BYTE* p = At(off, 1))
        *p = v;
    return *this;
}

Request& Request::U16(size_t off, USHORT v)
{
    if (BYTE* p = At(off, 2))
        vl::be::PutU16(p, v);
    return *this;
}

Request& Request::U64(size_t off, ULONGLONG v)
{
    if (BYTE* p = At(off, 8))
        vl::be::PutU64(p, v);
    return *this;
}

Request& Request::Text(size_t off, size_t width, const char* utf8)
{
    if (BYTE* p = At(off, width)) {
        std::string wire = ToWireText(utf8, width - 1);
        std::memcpy(p, wire.data(), wire.size());
    }
    return *this;
}

std::string ToWireText(const char* utf8, size_t maxBytes)
{
    if (!utf8 || !*utf8)
        return {};
    std::string gbk = vl::Utf8ToGbk(utf8);
    gbk.resize(vl::GbkFit(gbk, maxBytes));
    return gbk;
}

int DecimalPrefix(const char* text)
{
    if (!text)
        return 0;
    const char* p = text;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    long long v = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        v = v * 10 + (*p - '0');
        if (v > static_cast<long long>(INT_MAX) + 1)
            v = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative)
        v = -v;
    if (v > INT_MAX)
        v = INT_MAX;
    return static_cast<int>(v);
}

// ---- received packets ---------------------------------------------------------------------

PacketReader::PacketReader(const BYTE* data, size_t len) : m_data(data), m_len(data ? len : 0)
{
    if (m_len >= kAccessHeaderLength) {
        m_command = vl::be::GetU16(m_data + 2);
        m_headerLength = vl::be::GetU16(m_data + 18);
    }
}

bool PacketReader::HeaderOk() const
{
    return m_len >= kAccessHeaderLength && m_headerLength >= kAccessHeaderLength && m_headerLength <= m_len;
}

const BYTE* PacketReader::Field(size_t off, size_t size)
{
    size_t start = size_t(m_headerLength) + off;
    if (!HeaderOk() || start > m_len || size > m_len - start) {
        m_complete = false;
        return nullptr;
    }
    return m_data + start;
}

BYTE PacketReader::U8(size_t off)
{
    const BYTE* p = Field(off, 1);
    return p ? *p : 0;
}

USHORT PacketReader::U16(size_t off)
{
    const BYTE* p = Field(off, 2);
    return p ? vl::be::GetU16(p) : 0;
}

ULONG PacketReader::U32(size_t off)
{
    const BYTE* p = Field(off, 4);
    return p ? vl::be::GetU32(p) : 0;
}

LONGLONG PacketReader::I64(size_t off)
{
    const BYTE* p = Field(off, 8);
    return p ? LONGLONG(vl::be::GetU64(p)) : 0;
}

namespace {

std::string FromWire(const BYTE* p, size_t max)
{
    size_t n = 0;
    while (n < max && p[n])
        ++n;
    return vl::GbkToUtf8(std::string_view(reinterpret_cast<const char*>(p), n));
}

} // namespace

std::string PacketReader::Text(size_t off, size_t width)
{
    const BYTE* p = Field(off, width);
    return p && width ? FromWire(p, width - 1) : std::string();
}

std::string PacketReader::TailText(size_t off, size_t max)
{
    const BYTE* p = Field(off, 0);
    if (!p)
        return {};
    size_t rest = m_len - (p - m_data);
    return FromWire(p, rest < max ? rest : max);
}

} // namespace xrc
