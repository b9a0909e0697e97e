// The contact protocol's packets: a 12-byte big-endian header (length = payload + 12,
// command, sequence) and a payload of items, each a 2-byte tag, a 4-byte value length and the
// value, with no padding. Numbers are 4-byte big-endian unless one byte; texts carry no
// terminator. Packing and unpacking only; no state, no link.
#pragma once

#include "ContactCommands.h"
#include "TlvPacket.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vl::contactproto {

// Bytes of the packet header.
inline constexpr size_t kHeaderSize = vl::tlv::kHeaderSize;
// Bytes of an item head (tag and value length).
inline constexpr size_t kItemHeadSize = vl::tlv::kItemHeadSize;

// Item tags.
enum Tag : uint16_t {
    kTagName = 2,
    kTagSex = 3,
    kTagJobTitle = 4,
    kTagTitle2 = 5,
    kTagBirthdayType = 6,
    kTagBirthday = 7,
    kTagHomeAddress = 8,
    kTagHomePostCode = 9,
    kTagCompanyName = 16,
    kTagTradeCode = 17,
    kTagCompanyAddress = 18,
    kTagCompanyPostCode = 19,
    kTagDepartmentName = 20,
    kTagFurtherText = 21, // also an organisation's short name
    kTagContactId = 37,
    kTagGroupId = 39,
    kTagLastUpdate = 40,
    kTagPublic = 41,
    kTagGroupType = 54,
    kTagTargetGroup = 55, // also the extra value of DeleteGroup
    kTagOrder = 57,
    kTagTimeStamp = 65,
    kTagStatus = 67,
    kTagWebSite = 68,
    kTagItemType = 69,
    kTagCountryCode = 70,
    kTagAreaCode = 71,
    kTagNumber = 72,
    kTagExtension = 73,
    kTagEmailAddress = 80,
    kTagImAccount = 81,
    kTagRemark = 83,
    kTagModifyFlag = 84,
    kTagDelContactTime = 85,
    kTagOrgId = 86,
    kTagDeptId = 87, // also an organisation's root group id
    kTagOrgText88 = 88,
    kTagOrgText89 = 89,
    kTagOrgText96 = 96,
    kTagParentDeptId = 97,
    kTagPageSize = 98,
    kTagLastPage = 99,
    kTagPageNumber = 100,
    kTagMapUserId = 513,
    kTagOrgEnabled = 517,
    kTagIdListFlag = 524,
    kTagPageNumber2 = 525,

    kTagPhoneItem = 4116,
    kTagEmailItem = 4117,
    kTagImItem = 4118,
    kTagRecord4257 = 4257,
    kTagRecord4258 = 4258,
    kTagRecord4259 = 4259,
    kTagPrivateContact = 4260,
    kTagOrgContact = 4261,
};

// Container tags: on receipt only their 6-byte head is skipped (their length is not used), so
// a container head also marks where the next record starts.
constexpr bool IsContainerTag(uint16_t tag)
{
    return (tag >= kTagPhoneItem && tag <= kTagImItem) || (tag >= kTagRecord4257 && tag <= kTagOrgContact);
}

// Builds a payload item by item.
class PayloadWriter {
public:
    void AppendTlv(uint16_t tag, const void* value, size_t length);
    void AppendU32(uint16_t tag, uint32_t value);
    void AppendByte(uint16_t tag, uint8_t value);
    // The text cut to `limit` bytes (at a character boundary); an empty text writes nothing.
    void AppendText(uint16_t tag, std::string_view text, size_t limit);
    // A container holding the items `inner` wrote; nothing when it wrote none.
    void AppendContainer(uint16_t tag, const PayloadWriter& inner);

    const std::vector<uint8_t>& Bytes() const { return m_bytes; }
    bool Empty() const { return m_bytes.empty(); }

private:
    std::vector<uint8_t> m_bytes;
};

// The whole packet: header (length = payload + 12, command, sequence) and payload.
std::vector<uint8_t> PackPacket(uint32_t command, uint32_t sequence, const PayloadWriter& payload);

// The header of the first 12 bytes (the shared packet codec's); false when fewer are given.
using PacketHeader = vl::tlv::Header;
using vl::tlv::UnpackHeader;

struct Item {
    uint16_t tag = 0;
    std::string_view value;

    uint32_t U32() const; // the first 4 bytes, big-endian; 0 when shorter
    uint8_t Byte() const; // the first byte; 0 when empty
};

// Reads items from a payload. An item whose value runs past the end sets Malformed() and
// ends the reading; nothing is ever read beyond the bytes given.
class ItemReader {
public:
    ItemReader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}

    size_t Remaining() const { return m_size - m_pos; }
    bool Malformed() const { return m_malformed; }
    // At least an item head is left and nothing went wrong.
    bool HasHead() const { return !m_malformed && Remaining() >= kItemHeadSize; }
    // The next tag without reading it (call only when HasHead()).
    uint16_t PeekTag() const;
    // Reads an item head and its value.
    bool Next(Item* item);
    // Passes over an item head alone (a container's).
    bool SkipHead();
    // Reads 4 bytes (the result word of an answer).
    bool ReadU32(uint32_t* value);

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
    bool m_malformed = false;
};

} // namespace vl::contactproto
