/*
 * Checks the byte layout that the packet functions write and read: a 12-byte header of three
 * big-endian 32-bit numbers, and items whose 6-byte head holds a 16-bit type and a 32-bit length.
 * The header tests compare packed bytes with a hand-written vector and unpack the same vector
 * again. The item tests read one shared body at several offsets and sizes, where an item counts as
 * whole only if its head and value both fit.
 */
#include "TlvPacket.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using namespace vl::tlv;

TEST(TlvPacketHeader, TwelveBigEndianBytes)
{
    uint8_t out[kHeaderSize] = {};
    PackHeader(out, {0x0000001E, 0x10000001, 0x00000102});
    const Bytes expected {0x00, 0x00, 0x00, 0x1E, 0x10, 0x00, 0x00, 0x01, 0x00, 0x00, 0x01, 0x02};
    EXPECT_EQ(Bytes(out, out + kHeaderSize), expected);

    Header h;
    ASSERT_TRUE(UnpackHeader(expected.data(), expected.size(), &h));
    EXPECT_EQ(h.length, 0x1Eu);
    EXPECT_EQ(h.command, 0x10000001u);
    EXPECT_EQ(h.sequence, 0x102u);

    // The top bits are data: an answer's command has its high bit set.
    const Bytes answer {0xFF, 0xFF, 0xFF, 0xFF, 0x80, 0x00, 0x00, 0x17, 0xFF, 0xFF, 0xFF, 0xFE};
    ASSERT_TRUE(UnpackHeader(answer.data(), answer.size(), &h));
    EXPECT_EQ(h.length, 0xFFFFFFFFu);
    EXPECT_EQ(h.command, 0x80000017u);
    EXPECT_EQ(h.sequence, 0xFFFFFFFEu);
}

TEST(TlvPacketHeader, FewerThanTwelveBytesAreNoHeader)
{
    const Bytes eleven(11, 0x01);
    // Marker values that must survive both refused calls. The second call gives a sufficient size
    // with a null pointer, so the pointer has to be checked on its own.
    Header h {7, 8, 9};
    EXPECT_FALSE(UnpackHeader(eleven.data(), eleven.size(), &h));
    EXPECT_FALSE(UnpackHeader(nullptr, 12, &h));
    EXPECT_EQ(h.length, 7u); // nothing read
    EXPECT_EQ(h.command, 8u);
    EXPECT_EQ(h.sequence, 9u);
}

TEST(TlvPacketItem, HeadIsTypeThenLength)
{
    uint8_t out[kItemHeadSize] = {};
    PackItemHead(out, 0x1009, 0x00010203);
    EXPECT_EQ(Bytes(out, out + kItemHeadSize), (Bytes {0x10, 0x09, 0x00, 0x01, 0x02, 0x03}));
}

// Two items, "ab" of type 2 and an empty one of type 0x1005, then a head that promises more
// than is left.
const Bytes kBody {0x00, 0x02, 0x00, 0x00, 0x00, 0x02, 'a', 'b', 0x10, 0x05, 0x00, 0x00, 0x00, 0x00, 0x00, 0x48,
    0x00, 0x00, 0x00, 0x09, 'x'};

TEST(TlvPacketItem, ItemsAreReadOnlyWhenTheyLieWhollyInside)
{
    // The first item ends at 6 + 2 = 8 and the empty one at 8 + 6 = 14. The head at 14 ends at 20
    // and promises 9 bytes where one is left. Type and length are still reported when only the
    // value is cut; next is 0 whenever the item is not whole.
    struct Case {
        const char* name;
        size_t size, at;
        bool whole;
        uint16_t type;
        uint32_t length;
        size_t next;
    } cases[] = {
        {"a text item", kBody.size(), 0, true, 2, 2, 8},
        {"an empty item", kBody.size(), 8, true, 0x1005, 0, 14},
        {"an empty item ending the data", 14, 8, true, 0x1005, 0, 14},
        {"a value past the end", kBody.size(), 14, false, 0x48, 9, 0},
        {"a value cut by the size given", 7, 0, false, 2, 2, 0},
        {"a head cut short", 5, 0, false, 0, 0, 0},
        {"at the end", kBody.size(), kBody.size(), false, 0, 0, 0},
        {"past the end", kBody.size(), kBody.size() + 1, false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ItemView item = ItemAt(kBody.data(), c.size, c.at);
        EXPECT_EQ(item.whole, c.whole);
        EXPECT_EQ(item.type, c.type);
        EXPECT_EQ(item.length, c.length);
        EXPECT_EQ(item.next, c.next);
        EXPECT_EQ(item.value, c.whole ? kBody.data() + c.at + kItemHeadSize : nullptr);
    }
    EXPECT_FALSE(ItemAt(nullptr, 10, 0).whole);
}

TEST(TlvPacketItem, ALengthNearTheTopOfItsRangeIsRefusedWithoutOverflow)
{
    // In 32 bits, 6 + 0xFFFFFFFF wraps to 5, which would seem to fit into these 7 bytes. The
    // length has to be compared with what is left after the head instead.
    const Bytes huge {0x00, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 'x'};
    const ItemView item = ItemAt(huge.data(), huge.size(), 0);
    EXPECT_FALSE(item.whole);
    EXPECT_EQ(item.length, 0xFFFFFFFFu);
}

} // namespace
