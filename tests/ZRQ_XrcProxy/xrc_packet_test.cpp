// Field codecs of the call-control packets: texts in GBK cut at character boundaries,
// decimal prefixes read like atoi, and received fields read only inside the packet.

#include "XrcPacket.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

TEST(XrcPacket, WireTextsAreGbkCutAtACharacterBoundary)
{
    struct Case {
        const char* utf8;
        size_t max;
        std::string wire;
    } cases[] = {
        {"abc", 31, "abc"},
        {"abc", 2, "ab"},
        {"中文", 31, "\xD6\xD0\xCE\xC4"},
        {"中文", 3, "\xD6\xD0"},   // half a character is left out
        {"a中", 2, "a"},
        {"", 5, ""},
        {nullptr, 5, ""},
        {"\xF0\x9F\x98\x80", 5, "?"}, // no GBK form
        {"\xE2\x82\xAC\xE4\xB8\xAD", 3, "\x80\xD6\xD0"}, // the euro sign is one byte
        {"\xE2\x82\xAC\xE4\xB8\xAD", 2, "\x80"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.utf8 ? k.utf8 : "(null)");
        EXPECT_EQ(k.wire, xrc::ToWireText(k.utf8, k.max));
    }
}

TEST(XrcPacket, DecimalPrefixReadsLikeAtoi)
{
    struct Case {
        const char* text;
        int value;
    } cases[] = {{"12x", 12}, {"abc", 0}, {"", 0}, {nullptr, 0}, {"  \t42", 42}, {"+7", 7}, {"-15z", -15},
        {"99999999999999999999", INT_MAX}, {"-99999999999999999999", INT_MIN}, {"- 1", 0}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.text ? k.text : "(null)");
        EXPECT_EQ(k.value, xrc::DecimalPrefix(k.text));
    }
}

TEST(XrcPacket, ReaderTakesFieldsFromTheHeaderLengthOnwardsAndOnlyInsideThePacket)
{
    std::vector<BYTE> p(20, 0);
    p[2] = 0xE1;
    p[3] = 0x04;
    p[18] = 0;
    p[19] = 22;
    p.insert(p.end(), {0xAA, 0xBB, 0x01, 0x02, 'h', 'i', 0, 'x'});
    xrc::PacketReader r(p.data(), p.size());
    ASSERT_TRUE(r.HeaderOk());
    EXPECT_EQ(0xE104, r.Command());
    EXPECT_EQ(22, r.HeaderLength());
    EXPECT_EQ(0x0102, r.U16(0));
    EXPECT_EQ("hi", r.Text(2, 4));
    EXPECT_EQ("hi", r.TailText(2, 255));
    EXPECT_EQ("h", r.TailText(2, 1));
    EXPECT_EQ("", r.TailText(6, 255)); // ends at the packet's end
    EXPECT_TRUE(r.Complete());
    EXPECT_EQ(0u, r.U32(3));             // one byte short
    EXPECT_FALSE(r.Complete());

    xrc::PacketReader tooLong(p.data(), p.size());
    EXPECT_EQ("", tooLong.Text(4, 5));
    EXPECT_FALSE(tooLong.Complete());
    xrc::PacketReader beyond(p.data(), p.size());
    EXPECT_EQ(0, beyond.I64(1000));
    EXPECT_FALSE(beyond.Complete());

    for (BYTE headerLength : {0, 19, 29}) {
        p[19] = headerLength;
        xrc::PacketReader bad(p.data(), p.size());
        EXPECT_FALSE(bad.HeaderOk());
        EXPECT_EQ(0, bad.U16(0));
        EXPECT_FALSE(bad.Complete());
    }
    xrc::PacketReader empty(nullptr, 40);
    EXPECT_FALSE(empty.HeaderOk());
    xrc::PacketReader shortOne(p.data(), 19);
    EXPECT_FALSE(shortOne.HeaderOk());
}

TEST(XrcPacket, RequestFieldsOutsideTheirPacketAreLeftOut)
{
    xrc::Request req(0x6006, 34, 0, 0);
    req.U16(0, 0x1234).U16(2, 0x5678).Text(0, 32, "too wide");
    ASSERT_EQ(34u, req.Bytes().size());
    EXPECT_EQ(0x12, req.Bytes()[32]);
    EXPECT_EQ(0x34, req.Bytes()[33]);
}

} // namespace
