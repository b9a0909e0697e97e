/*
 * Packs and parses the header and item heads of a packet held in the caller's buffer, copying no
 * values. A body is walked by calling ItemAt again with the returned `next` while `whole` is true.
 */
#include "TlvPacket.h"

#include "win/bytes.h"

namespace vl::tlv {

void PackHeader(uint8_t* out, const Header& header)
{
    vl::be::PutU32(out, header.length);
    vl::be::PutU32(out + 4, header.command);
    vl::be::PutU32(out + 8, header.sequence);
}

bool UnpackHeader(const uint8_t* data, size_t size, Header* header)
{
    if (!data || size < kHeaderSize)
        return false;
    header->length = vl::be::GetU32(data);
    header->command = vl::be::GetU32(data + 4);
    header->sequence = vl::be::GetU32(data + 8);
    return true;
}

void PackItemHead(uint8_t* out, uint16_t type, uint32_t length)
{
    vl::be::PutU16(out, type);
    vl::be::PutU32(out + 2, length);
}

ItemView ItemAt(const uint8_t* data, size_t size, size_t at)
{
    ItemView item;
    // The first comparison keeps size - at from wrapping.
    if (!data || at > size || size - at < kItemHeadSize)
        return item;
    item.type = vl::be::GetU16(data + at);
    item.length = vl::be::GetU32(data + at + 2);
    // Subtracting avoids an addition that could wrap where size_t has 32 bits.
    if (item.length > size - at - kItemHeadSize)
        return item;
    item.value = data + at + kItemHeadSize;
    item.next = at + kItemHeadSize + item.length;
    item.whole = true;
    return item;
}

} // namespace vl::tlv
