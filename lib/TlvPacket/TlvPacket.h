// The packets of the authentication and contact protocols: a 12-byte big-endian header
// (total length of the packet, header included; command; sequence) and a body of items,
// each a 2-byte type, a 4-byte value length and the value, with no padding. Packing and
// unpacking only: what a body's items mean, and which lengths a peer may send, is each
// protocol's own.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vl::tlv {

// The number of bytes of a packet header: total length, command, sequence.
inline constexpr size_t kHeaderSize = 12;
// The number of bytes of an item head: type and value length.
inline constexpr size_t kItemHeadSize = 6;

struct Header {
    uint32_t length = 0;
    uint32_t command = 0;
    uint32_t sequence = 0;
};

// Writes the 12 header bytes to `out`.
void PackHeader(uint8_t* out, const Header& header);
// Reads the header from the first 12 bytes; false (and nothing read) when fewer are given.
bool UnpackHeader(const uint8_t* data, size_t size, Header* header);

// Writes the 6 bytes of an item head to `out`.
void PackItemHead(uint8_t* out, uint16_t type, uint32_t length);

// One item of a body. `whole` is true when both its head and its value lie inside the data;
// then `value` points at the value and `next` is the offset after it. When only the head
// fits, type and length are read and `whole` is false; when not even the head fits,
// nothing is read.
struct ItemView {
    uint16_t type = 0;
    uint32_t length = 0;
    const uint8_t* value = nullptr;
    size_t next = 0;
    bool whole = false;
};
// The item whose head starts at offset `at` of `size` bytes; never reads outside them.
ItemView ItemAt(const uint8_t* data, size_t size, size_t at);

} // namespace vl::tlv
