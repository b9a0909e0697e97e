/*
 * Checks the decoded bytes, the returned length and the refusals of a base64 decoder, mostly
 * through a helper that supplies a buffer of a chosen size.
 */
#include "kxhelp/Base64.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

std::string Decode(const char* text, int room, int& length)
{
    std::string buffer(static_cast<size_t>(room), '#');
    length = Dllbase64_decode(text, reinterpret_cast<unsigned char*>(buffer.data()), room);
    // A refusal (-1) gives an empty string just as empty text does, so callers need length to tell
    // them apart.
    return buffer.substr(0, length > 0 ? static_cast<size_t>(length) : 0);
}

TEST(Dllbase64_decode, DecodesPaddedTextAndLineBreaks)
{
    int length = 0;
    EXPECT_EQ(Decode("aGVsbG8=", 64, length), "hello");
    EXPECT_EQ(length, 5);
    EXPECT_EQ(Decode("aGVs\r\nbG8h", 64, length), "hello!");
    // The explicit length 7 is needed because the first byte is zero.
    EXPECT_EQ(Decode("ACVKb5S53g==", 64, length), std::string("\x00\x25\x4A\x6F\x94\xB9\xDE", 7));
    EXPECT_EQ(Decode("", 64, length), "");
    EXPECT_EQ(length, 0);
}

TEST(Dllbase64_decode, RefusesBadTextAndSmallBuffers)
{
    int length = 0;
    Decode("a*b=", 64, length);
    EXPECT_EQ(length, -1);

    unsigned char buffer[4];
    std::memset(buffer, '#', sizeof buffer);
    // "hello" needs five bytes, one more than offered.
    EXPECT_EQ(Dllbase64_decode("aGVsbG8=", buffer, 4), -1);
    EXPECT_EQ(buffer[0], '#'); // untouched
    EXPECT_EQ(Dllbase64_decode(nullptr, buffer, 4), -1);
    EXPECT_EQ(Dllbase64_decode("aGVsbG8=", nullptr, 4), -1);
}

} // namespace
