#include "win/bytes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Most significant byte first, at every width; reading gives back what was written.
TEST(BigEndian, WritersAndReadersAgreeOnTheByteOrder)
{
    uint8_t b[8] = {};
    vl::be::PutU16(b, 0x1234);
    EXPECT_EQ(Bytes(b, b + 2), (Bytes {0x12, 0x34}));
    EXPECT_EQ(vl::be::GetU16(b), 0x1234);

    vl::be::PutU32(b, 0x89ABCDEF);
    EXPECT_EQ(Bytes(b, b + 4), (Bytes {0x89, 0xAB, 0xCD, 0xEF}));
    EXPECT_EQ(vl::be::GetU32(b), 0x89ABCDEFu);

    vl::be::PutU64(b, 0x0102030405060708ull);
    EXPECT_EQ(Bytes(b, b + 8), (Bytes {1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(vl::be::GetU64(b), 0x0102030405060708ull);

    // The top bit of each byte is data, not a sign.
    const uint8_t high[8] = {0xFF, 0xFE, 0xFD, 0xFC, 0xFB, 0xFA, 0xF9, 0xF8};
    EXPECT_EQ(vl::be::GetU16(high), 0xFFFE);
    EXPECT_EQ(vl::be::GetU32(high), 0xFFFEFDFCu);
    EXPECT_EQ(vl::be::GetU64(high), 0xFFFEFDFCFBFAF9F8ull);
}

TEST(BigEndian, AppendersGrowTheVector)
{
    Bytes out {0xAA};
    vl::be::AppendU16(out, 0x0102);
    vl::be::AppendU32(out, 0x03040506);
    vl::be::AppendU64(out, 0x0708090A0B0C0D0Eull);
    EXPECT_EQ(out, (Bytes {0xAA, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}));
}

} // namespace
