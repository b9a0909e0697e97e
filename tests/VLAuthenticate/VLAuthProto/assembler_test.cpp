// Putting received chunks together into packets.
#include "GatelinkSink.h"

#include "wire_bytes.h"

#include <gtest/gtest.h>

using namespace vlap;
using authtest::Bytes;
using authtest::Packet;

namespace {

// An assembler with a copy of each packet it delivers. The bytes are copied inside the callback,
// so the checks do not depend on how long the delivered pointer stays valid.
struct Collector {
    PacketAssembler assembler;
    std::vector<std::vector<uint8_t>> packets;
    // Feeds the bytes from `from` up to but not including `to` as one chunk.
    void Feed(const std::vector<uint8_t>& bytes, size_t from, size_t to)
    {
        assembler.Feed(bytes.data() + from, to - from,
            [&](const uint8_t* p, size_t n) { packets.emplace_back(p, p + n); });
    }
    void Feed(const std::vector<uint8_t>& bytes) { Feed(bytes, 0, bytes.size()); }
};

// 22 bytes: a header of 12, then a body of 2 + 8. The length in the header counts the header too,
// so the packet without a body has length 12.
const std::vector<uint8_t> kPacket = Packet(0x80000045, 3, Bytes().u16(0).u64(12)).v;
const std::vector<uint8_t> kHeaderOnly = Packet(0x80000002, 4, Bytes()).v;

} // namespace

TEST(PacketAssembler, AWholePacketInOneChunk)
{
    Collector c;
    c.Feed(kPacket);
    ASSERT_EQ(c.packets.size(), 1u);
    EXPECT_EQ(c.packets[0], kPacket);
    EXPECT_FALSE(c.assembler.HasPending());
}

TEST(PacketAssembler, AHeaderOnlyPacketIsNeverPending)
{
    Collector c;
    c.Feed(kHeaderOnly);
    EXPECT_EQ(c.packets.size(), 1u);
    EXPECT_FALSE(c.assembler.HasPending());
}

TEST(PacketAssembler, OnlyTheSplitAfterTheHeaderIsPutTogether)
{
    // Splits run from 1 to 21. Only 12 gives a complete header followed by its 10-byte body; split
    // 10 leaves a tail of 22 - 10 = 12 bytes, the size of a header.
    for (size_t split = 1; split < kPacket.size(); ++split) {
        Collector c;
        c.Feed(kPacket, 0, split);
        c.Feed(kPacket, split, kPacket.size());
        EXPECT_EQ(c.packets.size(), split == 12 ? 1u : 0u) << "split at " << split;
        if (split == 12) {
            EXPECT_EQ(c.packets[0], kPacket);
        }
        // A 12-byte tail looks like a header and waits for its rest; the chunk after it is
        // then dropped with it. After that, a whole packet is read afresh.
        const size_t before = c.packets.size();
        if (c.assembler.HasPending())
            c.Feed(kHeaderOnly);
        c.Feed(kHeaderOnly);
        ASSERT_EQ(c.packets.size(), before + 1) << "split at " << split;
        EXPECT_EQ(c.packets.back(), kHeaderOnly);
    }
}

TEST(PacketAssembler, OneByteAtATimeIsDropped)
{
    Collector c;
    // No chunk is ever 12 bytes long, so none is taken for a header and nothing is kept.
    for (size_t i = 0; i < kPacket.size(); ++i)
        c.Feed(kPacket, i, i + 1);
    EXPECT_TRUE(c.packets.empty());
}

TEST(PacketAssembler, BadChunksAreDropped)
{
    // Each case breaks the match between the stated length and what came: two packets together are
    // 34 bytes where the first says 22, a rest has 9 bytes instead of 10, a length says 40 for 14
    // bytes or 14 for 22.
    struct Case {
        const char* name;
        std::vector<std::vector<uint8_t>> chunks;
    } cases[] = {
        {"two packets in one chunk", {[] {
             auto two = kPacket;
             two.insert(two.end(), kHeaderOnly.begin(), kHeaderOnly.end());
             return two;
         }()}},
        {"a header whose length is below 12", {Bytes().u32(11).u32(0x80000002).u32(1).v}},
        {"a header, then a rest of another length", {std::vector<uint8_t>(kPacket.begin(), kPacket.begin() + 12),
                                                      std::vector<uint8_t>(kPacket.begin() + 12, kPacket.end() - 1)}},
        {"a length that is larger than what came", {Packet(0x80000045, 3, Bytes().u16(0), 40).v}},
        {"a length that is smaller than what came", {Packet(0x80000045, 3, Bytes().u16(0).u64(1), 14).v}},
        {"a header of 4 GB, then a little", {Bytes().u32(0xFFFFFFFF).u32(0x80000002).u32(1).v, Bytes().u16(0).v}},
        {"an empty chunk then a short one", {{}, {1, 2, 3}}},
    };
    for (const Case& c : cases) {
        Collector col;
        for (const auto& chunk : c.chunks)
            col.Feed(chunk);
        EXPECT_TRUE(col.packets.empty()) << c.name;
        // A dropped chunk must leave nothing waiting, or the next good packet would be taken for
        // its rest.
        EXPECT_FALSE(col.assembler.HasPending()) << c.name;
    }
}

TEST(PacketAssembler, ADeliveryMayFeedTheAssemblerAgain)
{
    PacketAssembler assembler;
    int delivered = 0;
    // A named std::function, because the callback passes itself to the inner Feed.
    std::function<void(const uint8_t*, size_t)> deliver = [&](const uint8_t*, size_t) {
        if (++delivered == 1) {
            // Runs while the outer Feed is still delivering. The waiting header must be cleared by
            // then; otherwise these 12 bytes would be measured against the 10 that were due, and
            // dropped, leaving the count at 1.
            assembler.Feed(kHeaderOnly.data(), 12, deliver);
        }
    };
    assembler.Feed(kPacket.data(), 12, deliver);
    assembler.Feed(kPacket.data() + 12, kPacket.size() - 12, deliver);
    EXPECT_EQ(delivered, 2);
}
