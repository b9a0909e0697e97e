// The locate exchange's request and reply against byte vectors from the format tables.
#include "access_core.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace gatelink;

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Entry(uint8_t kind, const char* host, uint16_t tcp, uint16_t udp, uint8_t flags, uint32_t load)
{
    Bytes e(74, 0);
    e[0] = kind;
    std::memcpy(&e[1], host, std::strlen(host));
    PutU16(&e[65], tcp);
    PutU16(&e[67], udp);
    e[69] = flags;
    PutU32(&e[70], load);
    return e;
}

Bytes Reply(const std::vector<Bytes>& entries, size_t count, size_t headerLength = 20)
{
    Bytes p(headerLength, 0);
    p[0] = 4;
    p.push_back(uint8_t(count));
    for (const Bytes& e : entries)
        p.insert(p.end(), e.begin(), e.end());
    PutU32(&p[4], uint32_t(p.size()));
    PutU16(&p[18], uint16_t(headerLength));
    return p;
}

std::vector<std::string> Resolver(const char* host)
{
    if (std::string(host) == "vas.example")
        return {"127.0.0.1", "10.1.2.3"};
    if (std::string(host) == "loop.example")
        return {"127.0.0.1"};
    return {host};
}

} // namespace

TEST(LocateCodecTest, RequestCarriesTheLocatorAddressBytesReversed)
{
    Bytes r = BuildLocateRequest({"192.168.0.5", 9000}, kOwnAddressAtStart);
    ASSERT_EQ(r.size(), 27u);
    const Bytes header = {0x04, 0x11, 0x20, 0x02, 0x00, 0x00, 0x00, 0x1B, 0x11, 0xFF,
        0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, r[16], r[17], 0x00, 0x14};
    EXPECT_EQ(Bytes(r.begin(), r.begin() + 20), header);
    EXPECT_EQ(Bytes(r.begin() + 20, r.end()), (Bytes {0x06, 0x05, 0x00, 0xA8, 0xC0, 0x23, 0x28}));

    // The source is the own address as the login mode left it.
    r = BuildLocateRequest({"10.0.0.1", 1}, {0x32, 0xFF, 0xFFFF});
    EXPECT_EQ(r[8], 0x32);
    EXPECT_EQ(Bytes(r.begin() + 20, r.end()), (Bytes {0x06, 0x01, 0x00, 0x00, 0x0A, 0x00, 0x01}));
}

TEST(LocateCodecTest, ReplyEntriesWithFlagBitSixAreLeftOut)
{
    Bytes p = Reply({Entry(1, "10.0.0.1", 8000, 8001, 0x40, 5), Entry(2, "10.0.0.2", 8100, 8101, 0x05, 70000),
                        Entry(3, "10.0.0.3", 8200, 8201, 0x47, 1)},
        3);
    auto entries = ParseLocateReply(p.data(), p.size(), Resolver);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].kind, 2);
    EXPECT_EQ(entries[0].address, "10.0.0.2");
    EXPECT_EQ(entries[0].tcpPort, 8100);
    EXPECT_EQ(entries[0].udpPort, 8101);
    EXPECT_EQ(entries[0].modeBits, 5);
    EXPECT_EQ(entries[0].load, 70000u);
}

TEST(LocateCodecTest, ReplyIsReadOnlyAsFarAsItsBytesGo)
{
    const Bytes a = Entry(1, "10.0.0.1", 1, 2, 0, 0), b = Entry(1, "10.0.0.2", 3, 4, 0, 0);
    // A count beyond the entries present: only whole entries are read.
    Bytes p = Reply({a, b}, 200);
    EXPECT_EQ(ParseLocateReply(p.data(), p.size(), Resolver).size(), 2u);
    // A total length beyond the bytes held, and a cut last entry.
    Bytes cut(p.begin(), p.end() - 10);
    EXPECT_EQ(ParseLocateReply(cut.data(), cut.size(), Resolver).size(), 1u);
    // Fewer than 13 bytes behind the header: no entries.
    Bytes tiny = Reply({}, 1);
    tiny.resize(tiny.size() + 11, 0);
    PutU32(&tiny[4], uint32_t(tiny.size()));
    EXPECT_TRUE(ParseLocateReply(tiny.data(), tiny.size(), Resolver).empty());
    // A header length beyond the packet.
    Bytes bad = p;
    PutU16(&bad[18], 60000);
    EXPECT_TRUE(ParseLocateReply(bad.data(), bad.size(), Resolver).empty());
    // Items in the header move the entries back.
    Bytes withItems = Reply({a}, 1, 28);
    auto entries = ParseLocateReply(withItems.data(), withItems.size(), Resolver);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].address, "10.0.0.1");
    // A host text that fills its 64 bytes has no terminator and is still read safely.
    Bytes full = Entry(1, "", 1, 2, 0, 0);
    std::memset(&full[1], 'h', 64);
    Bytes fp = Reply({full}, 1);
    EXPECT_EQ(ParseLocateReply(fp.data(), fp.size(), [](const char* host) {
        return std::vector<std::string> {std::to_string(std::strlen(host))};
    })[0].address, "64");
}

TEST(LocateCodecTest, ServerAddressIsTheLastOneThatIsNotLoopbackOne)
{
    Bytes p = Reply({Entry(1, "vas.example", 1, 2, 0, 0), Entry(1, "loop.example", 1, 2, 0, 0)}, 2);
    auto entries = ParseLocateReply(p.data(), p.size(), Resolver);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].address, "10.1.2.3");
    EXPECT_EQ(entries[1].address, "");
    EXPECT_EQ(PickServerAddress({"10.0.0.1", "10.0.0.2", "127.0.0.1"}), "10.0.0.2");
    EXPECT_EQ(PickServerAddress({}), "");
}
