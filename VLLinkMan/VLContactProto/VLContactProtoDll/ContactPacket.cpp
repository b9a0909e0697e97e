#include "ContactPacket.h"

#include "VLContactProtoDll.h"

namespace vl::contactproto {

namespace {

void PutU16(std::vector<uint8_t>& out, uint16_t v)
{
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}

void PutU32(std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back(uint8_t(v >> 24));
    out.push_back(uint8_t(v >> 16));
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}

uint32_t GetU32(const uint8_t* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

} // namespace

void PayloadWriter::AppendTlv(uint16_t tag, const void* value, size_t length)
{
    PutU16(m_bytes, tag);
    PutU32(m_bytes, uint32_t(length));
    const auto* v = static_cast<const uint8_t*>(value);
    m_bytes.insert(m_bytes.end(), v, v + length);
}

void PayloadWriter::AppendU32(uint16_t tag, uint32_t value)
{
    const uint8_t bytes[4] = {uint8_t(value >> 24), uint8_t(value >> 16), uint8_t(value >> 8), uint8_t(value)};
    AppendTlv(tag, bytes, sizeof bytes);
}

void PayloadWriter::AppendByte(uint16_t tag, uint8_t value)
{
    AppendTlv(tag, &value, 1);
}

void PayloadWriter::AppendText(uint16_t tag, std::string_view text, size_t limit)
{
    const size_t n = Utf8PrefixLength(text, limit);
    if (n > 0)
        AppendTlv(tag, text.data(), n);
}

void PayloadWriter::AppendContainer(uint16_t tag, const PayloadWriter& inner)
{
    if (!inner.Empty())
        AppendTlv(tag, inner.m_bytes.data(), inner.m_bytes.size());
}

std::vector<uint8_t> PackPacket(uint32_t command, uint32_t sequence, const PayloadWriter& payload)
{
    std::vector<uint8_t> packet;
    packet.reserve(kHeaderSize + payload.Bytes().size());
    PutU32(packet, uint32_t(payload.Bytes().size() + kHeaderSize));
    PutU32(packet, command);
    PutU32(packet, sequence);
    packet.insert(packet.end(), payload.Bytes().begin(), payload.Bytes().end());
    return packet;
}

bool UnpackHeader(const uint8_t* data, size_t size, PacketHeader* header)
{
    if (!data || size < kHeaderSize)
        return false;
    header->length = GetU32(data);
    header->command = GetU32(data + 4);
    header->sequence = GetU32(data + 8);
    return true;
}

uint32_t Item::U32() const
{
    return value.size() >= 4 ? GetU32(reinterpret_cast<const uint8_t*>(value.data())) : 0;
}

uint8_t Item::Byte() const
{
    return value.empty() ? 0 : uint8_t(value[0]);
}

uint16_t ItemReader::PeekTag() const
{
    return uint16_t((m_data[m_pos] << 8) | m_data[m_pos + 1]);
}

bool ItemReader::Next(Item* item)
{
    if (!HasHead())
        return false;
    const uint16_t tag = PeekTag();
    const uint32_t length = GetU32(m_data + m_pos + 2);
    if (length > Remaining() - kItemHeadSize) {
        m_malformed = true;
        return false;
    }
    item->tag = tag;
    item->value = std::string_view(reinterpret_cast<const char*>(m_data + m_pos + kItemHeadSize), length);
    m_pos += kItemHeadSize + length;
    return true;
}

bool ItemReader::SkipHead()
{
    if (!HasHead())
        return false;
    m_pos += kItemHeadSize;
    return true;
}

bool ItemReader::ReadU32(uint32_t* value)
{
    if (m_malformed || Remaining() < 4)
        return false;
    *value = GetU32(m_data + m_pos);
    m_pos += 4;
    return true;
}

} // namespace vl::contactproto
