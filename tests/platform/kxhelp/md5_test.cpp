#include "kxhelp/MD5.h"

#include <gtest/gtest.h>

namespace {

struct Md5Case {
    const char* name;
    std::string bytes;
    const char* digest;
};

TEST(CMD5, EncodeLowerCaseGivesTheReferenceDigests)
{
    const Md5Case cases[] = {
        {"empty", "", "d41d8cd98f00b204e9800998ecf8427e"},
        {"abc", "abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"rfc1321 message digest", "message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"password in GBK bytes", "\xD5\xC5\xC8\xFD", "894152fff4f97e8fb2b8f304c5c56ebb"},
        {"embedded zero byte", std::string("a\0b", 3), "70350f6027bce3713f6b76473084309b"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CMD5::EncodeLowerCase(c.bytes), c.digest) << c.name;
}

} // namespace
