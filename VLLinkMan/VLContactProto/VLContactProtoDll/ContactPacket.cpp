/*
 * Builds outgoing packets in a byte vector and reads incoming payloads through a cursor. Writers
 * append whole items, so a nested container is built in its own PayloadWriter first and then
 * appended as one value. The reader copies nothing: items are views into the caller's buffer,
 * which must outlive them. A value that overruns the buffer puts the reader into a malformed state
 * it does not leave.
 */
#include "ContactPacket.h"

#include "VLContactProtoDll.h"

#include "win/bytes.h"

namespace vl::contactproto {

using vl::be::GetU32;

// AppendU32(37, 5), for example, adds ten bytes: 00 25, 00 00 00 04, 00 00 00 05. The value must
// not point into this writer's own bytes, because adding the head can move them.
void PayloadWriter::AppendTlv(uint16_t tag, const void* value, size_t length)
{
    uint8_t head[kItemHeadSize];
    vl::tlv::PackItemHead(head, tag, uint32_t(length));
    m_bytes.insert(m_bytes.end(), head, head + kItemHeadSize);
    const auto* v = static_cast<const uint8_t*>(value);
    m_bytes.insert(m_bytes.end(), v, v + length);
}

void PayloadWriter::AppendU32(uint16_t tag, uint32_t value)
{
    uint8_t bytes[4];
    vl::be::PutU32(bytes, value);
    AppendTlv(tag, bytes, sizeof bytes);
}

void PayloadWriter::AppendByte(uint16_t tag, uint8_t value)
{
    AppendTlv(tag, &value, 1);
}

void PayloadWriter::AppendText(uint16_t tag, std::string_view text, size_t limit)
{
    const size_t n = vl::Utf8CutLength(text, limit);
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
    // Makes room for the header, which is then written in place; a payload of 10 bytes gives a
    // length field of 22.
    packet.resize(kHeaderSize);
    vl::tlv::PackHeader(packet.data(), {uint32_t(payload.Bytes().size() + kHeaderSize), command, sequence});
    packet.insert(packet.end(), payload.Bytes().begin(), payload.Bytes().end());
    return packet;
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
    return vl::be::GetU16(m_data + m_pos);
}

bool ItemReader::Next(Item* item)
{
    if (!HasHead())
        return false;
    const vl::tlv::ItemView read = vl::tlv::ItemAt(m_data, m_size, m_pos);
    // The position stays at the faulty item, but the flag makes HasHead false from now on, so
    // loops built on it cannot spin here.
    if (!read.whole) {
        m_malformed = true;
        return false;
    }
    item->tag = read.type;
    item->value = std::string_view(reinterpret_cast<const char*>(read.value), read.length);
    m_pos = read.next;
    return true;
}

bool ItemReader::SkipHead()
{
    if (!HasHead())
        return false;
    m_pos += kItemHeadSize;
    return true;
}

// Reads a bare number without an item head. Too few bytes return false without setting Malformed.
bool ItemReader::ReadU32(uint32_t* value)
{
    if (m_malformed || Remaining() < 4)
        return false;
    *value = GetU32(m_data + m_pos);
    m_pos += 4;
    return true;
}

} // namespace vl::contactproto
