// The access packet format against byte vectors written from the format tables.
#include "access_header.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace gatelink;

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Tail(const Bytes& b, size_t n)
{
    return Bytes(b.end() - long(n), b.end());
}

Bytes Slice(const Bytes& b, size_t from, size_t n)
{
    return Bytes(b.begin() + long(from), b.begin() + long(from + n));
}

} // namespace

TEST(AccessHeaderTest, WritesAndReadsTheTwentyBigEndianBytes)
{
    AccessHeader h;
    h.cls = 3;
    h.flags = 0x10;
    h.command = 0x5001;
    h.totalLength = 121;
    h.source = {0x32, 0xFF, 0xFFFF};
    h.destination = {0x04, 0xFF, 0xFFFF};
    h.sequence = 0x0102;
    h.headerLength = 20;
    uint8_t out[20];
    EXPECT_EQ(WriteHeader(out, h), 121u);
    const Bytes expected = {0x03, 0x10, 0x50, 0x01, 0x00, 0x00, 0x00, 0x79, 0x32, 0xFF,
        0xFF, 0xFF, 0x04, 0xFF, 0xFF, 0xFF, 0x01, 0x02, 0x00, 0x14};
    EXPECT_EQ(Bytes(out, out + 20), expected);

    AccessHeader r;
    EXPECT_EQ(ReadHeader(expected.data(), &r), 121u);
    EXPECT_EQ(r.cls, 3);
    EXPECT_EQ(r.command, 0x5001);
    EXPECT_EQ(r.source, (AccessAddress {0x32, 0xFF, 0xFFFF}));
    EXPECT_EQ(r.destination, (AccessAddress {0x04, 0xFF, 0xFFFF}));
    EXPECT_EQ(r.sequence, 0x0102);
    EXPECT_EQ(r.headerLength, 20);
}

// The counter is process-wide; a fresh process shows its first values.
TEST(AccessHeaderDeathTest, SequenceStartsAtOneAndWrapsToZero)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            if (NextSequence() != 1)
                std::exit(1);
            uint16_t v = 1;
            for (int i = 2; i <= 65536; ++i)
                v = NextSequence();
            std::exit(v == 0 && NextSequence() == 1 ? 0 : 2);
        },
        testing::ExitedWithCode(0), "");
}

TEST(AccessHeaderTest, ItemWriters)
{
    uint8_t out[32];
    EXPECT_EQ(WriteUserIdItem(out, 0x0102030405060708ull), 12u);
    EXPECT_EQ(Bytes(out, out + 12), (Bytes {0, 1, 0, 8, 1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(WriteOrgItem(out, nullptr), 0u);
    EXPECT_EQ(WriteOrgItem(out, ""), 4u);
    EXPECT_EQ(Bytes(out, out + 4), (Bytes {0, 2, 0, 0}));
    EXPECT_EQ(WriteOrgItem(out, "abc"), 7u);
    EXPECT_EQ(Bytes(out, out + 7), (Bytes {0, 2, 0, 3, 'a', 'b', 'c'}));
    EXPECT_EQ(WriteCompressionItem(out, 1, 0), 8u);
    EXPECT_EQ(Bytes(out, out + 8), (Bytes {0, 4, 0, 4, 0, 1, 0, 0}));
    EXPECT_EQ(WriteLoginModeItem(out, 2), 7u);
    EXPECT_EQ(Bytes(out, out + 7), (Bytes {0x00, 0x44, 0x00, 0x00, 0x00, 0x01, 0x02}));
}

TEST(AccessHeaderTest, ContactPacketItemsFollowEachOther)
{
    const uint8_t payload[] = {'X', 'Y'};
    PacketSpec s;
    s.cls = kClassContact;
    s.command = kCmdContact;
    s.source = kOwnAddressAtStart;
    s.destination = kDestContact;
    s.userId = 0x0102030405060708ull;
    s.orgId = "abc";
    Bytes p = BuildPacket(s, payload, sizeof payload);
    ASSERT_EQ(p.size(), 41u);
    const Bytes expected = {
        0x02, 0x10, 0x40, 0x01, 0x00, 0x00, 0x00, 0x29, 0x11, 0xFF, 0xFF, 0xFF, 0x03, 0xFF, 0xFF, 0xFF,
        p[16], p[17], 0x00, 0x27,                                          // header length 39
        0x00, 0x01, 0x00, 0x08, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, // user id
        0x00, 0x02, 0x00, 0x03, 'a', 'b', 'c',                             // organisation id
        'X', 'Y'};
    EXPECT_EQ(p, expected);

    s.orgId = "";
    p = BuildPacket(s, payload, sizeof payload);
    EXPECT_EQ(GetU16(p.data() + 18), 36);
    EXPECT_EQ(Slice(p, 32, 4), (Bytes {0, 2, 0, 0}));

    s.orgId = nullptr;
    p = BuildPacket(s, payload, sizeof payload);
    EXPECT_EQ(GetU16(p.data() + 18), 32);
    EXPECT_EQ(GetU32(p.data() + 4), 34u);
}

TEST(AccessHeaderTest, LoginWithModeTwoCarriesTheModeItemOutsideTheHeaderLength)
{
    Bytes record = BuildLoginRecord(7, "ab", "0123456789abcdef0123456789abcdef");
    ASSERT_EQ(record.size(), 94u);
    PacketSpec s;
    s.cls = kClassAuth;
    s.command = kCmdLogin;
    s.source = {0x32, 0xFF, 0xFFFF};
    s.destination = kDestAuth;
    s.loginMode = 2;
    Bytes p = BuildPacket(s, record.data(), record.size());
    ASSERT_EQ(p.size(), 121u);
    EXPECT_EQ(GetU16(p.data() + 18), 20);
    EXPECT_EQ(GetU32(p.data() + 4), 121u);
    EXPECT_EQ(p[8], 0x32);
    EXPECT_EQ(Tail(p, 7), (Bytes {0x00, 0x44, 0x00, 0x00, 0x00, 0x01, 0x02}));
    // The record's own length field is not changed.
    EXPECT_EQ(GetU32(p.data() + 20), 94u);

    // Modes other than 1, 2, 3 add nothing.
    s.loginMode = 4;
    EXPECT_EQ(BuildPacket(s, record.data(), record.size()).size(), 114u);
}

TEST(AccessHeaderTest, LoginAndLogoutRecords)
{
    Bytes r = BuildLoginRecord(0x01020304, "13800000000", std::string(32, 'p'));
    EXPECT_EQ(Slice(r, 0, 12), (Bytes {0, 0, 0, 94, 0x10, 0, 0, 1, 1, 2, 3, 4}));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(&r[12])), "13800000000");
    EXPECT_EQ(Slice(r, 23, 39), Bytes(39, 0));
    EXPECT_EQ(Slice(r, 62, 32), Bytes(32, 'p')); // a full field, no terminating zero

    // Too long texts are cut to their fields and never spill into the next one.
    r = BuildLoginRecord(1, std::string(60, 'a'), std::string(40, 'b'));
    EXPECT_EQ(Slice(r, 12, 50), Bytes(50, 'a'));
    EXPECT_EQ(Slice(r, 62, 32), Bytes(32, 'b'));

    EXPECT_EQ(BuildLogoutRecord(9), (Bytes {0, 0, 0, 12, 0x10, 0, 0, 3, 0, 0, 0, 9}));
}

TEST(AccessHeaderTest, CompressedPayloadIsOneGzipMemberWithOsByteEleven)
{
    std::string text;
    for (int i = 0; i < 200; ++i)
        text += "contact ";
    PacketSpec s;
    s.cls = kClassAuth;
    s.command = kCmdAuthRequest;
    s.source = kOwnAddressAtStart;
    s.destination = kDestAuth;
    s.userId = 5;
    s.compressionItem = true;
    s.requestCompressed = 1;
    s.answerCompressed = 1;
    Bytes p = BuildPacket(s, reinterpret_cast<const uint8_t*>(text.data()), text.size());
    ASSERT_FALSE(p.empty());
    EXPECT_EQ(GetU16(p.data() + 18), 40);
    EXPECT_EQ(Slice(p, 32, 8), (Bytes {0, 4, 0, 4, 0, 1, 0, 1}));
    EXPECT_EQ(GetU32(p.data() + 4), p.size());
    // Magic, deflate, no flags, modification time 0, then the OS byte 11.
    EXPECT_EQ(Slice(p, 40, 8), (Bytes {0x1F, 0x8B, 0x08, 0x00, 0, 0, 0, 0}));
    EXPECT_EQ(p[49], 11);
    // The trailer's size is little-endian.
    EXPECT_EQ(Tail(p, 4), (Bytes {uint8_t(text.size()), uint8_t(text.size() >> 8), 0, 0}));

    auto inflated = GunzipMember(p.data() + 40, p.size() - 40);
    ASSERT_TRUE(inflated);
    EXPECT_EQ(std::string(inflated->begin(), inflated->end()), text);

    // Request flag 0 with answer flag 1: the payload goes as it is.
    s.requestCompressed = 0;
    p = BuildPacket(s, reinterpret_cast<const uint8_t*>(text.data()), text.size());
    EXPECT_EQ(p.size(), 40 + text.size());
    EXPECT_EQ(Slice(p, 32, 8), (Bytes {0, 4, 0, 4, 0, 0, 0, 1}));
}

TEST(AccessHeaderTest, GunzipRefusesWhatItCannotTrust)
{
    const std::string text = "a payload that is compressed";
    Bytes gz = GzipMember(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    ASSERT_GE(gz.size(), 18u);

    struct Case {
        const char* name;
        void (*spoil)(Bytes&);
    } cases[] = {
        {"trailer claims more than the limit", [](Bytes& b) { b[b.size() - 1] = 0x7F; }},
        {"trailer claims one byte less", [](Bytes& b) { b[b.size() - 4] -= 1; }},
        {"trailer claims one byte more", [](Bytes& b) { b[b.size() - 4] += 1; }},
        {"damaged deflate data", [](Bytes& b) { b[12] ^= 0xFF; b[13] ^= 0xFF; }},
        {"cut short", [](Bytes& b) { b.resize(b.size() - 9); }},
        {"not gzip", [](Bytes& b) { b[0] = 0; }},
    };
    for (const Case& c : cases) {
        Bytes b = gz;
        c.spoil(b);
        EXPECT_FALSE(GunzipMember(b.data(), b.size())) << c.name;
    }
    EXPECT_FALSE(GunzipMember(gz.data(), 10));
    EXPECT_FALSE(GunzipMember(nullptr, 0));

    Bytes empty = GzipMember(nullptr, 0);
    auto back = GunzipMember(empty.data(), empty.size());
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->empty());
}

TEST(AccessHeaderTest, CompressionFinderWalksItemsWithinTheHeader)
{
    // user id item, organisation "ab", compression item: header length 20 + 12 + 6 + 8.
    Bytes p(46, 0);
    PutU16(p.data() + 18, 46);
    size_t at = 20;
    at += WriteUserIdItem(p.data() + at, 1);
    at += WriteOrgItem(p.data() + at, "ab");
    WriteCompressionItem(p.data() + at, 1, 0);
    uint16_t req = 9, ans = 9;
    EXPECT_EQ(FindCompressionItem(p.data(), 46, p.size(), &req, &ans), 8);
    EXPECT_EQ(req, 1);
    EXPECT_EQ(ans, 0);

    // The header length ends before the compression item: not found.
    EXPECT_EQ(FindCompressionItem(p.data(), 38, p.size(), &req, &ans), -1);
    // An item whose length runs past the header, and a compression item cut short, are not
    // read past what is held.
    Bytes cut(p.begin(), p.begin() + 44);
    EXPECT_EQ(FindCompressionItem(cut.data(), 46, cut.size(), &req, &ans), -1);
    PutU16(p.data() + 22, 0xFFFF);
    EXPECT_EQ(FindCompressionItem(p.data(), 46, p.size(), &req, &ans), -1);
}
