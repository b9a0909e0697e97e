/*
 * Checks percent-encoding with tables of input, kept characters and expected output: a byte that
 * is not kept becomes a percent sign and two uppercase hex digits. The kept characters are given
 * first as a plain string, then as a vl::PercentKeep, and the last test encodes wide text by way
 * of UTF-8.
 */
#include "win/percent.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(PercentEncode, KeepsOnlyTheSafeCharacters)
{
    struct Case {
        std::string in;
        std::string keep;
        std::string out;
    };
    // The last row gives explicit lengths, since a plain literal would end at the zero byte. The
    // zero becomes %00 although the keep string names it.
    const Case cases[] = {
        {"AZaz09-._~", "-._~", "AZaz09-._~"},
        {"a b&c=d#e+f%", "-._~", "a%20b%26c%3Dd%23e%2Bf%25"},
        {"\t\n", "-._~", "%09%0A"},
        {"\xE4\xB8\xAD", "-._~", "%E4%B8%AD"},
        {"2015-09-30 10:00:00", "-:. ", "2015-09-30 10:00:00"},
        {std::string("a\0b", 3), std::string("\0", 1), "a%00b"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(vl::PercentEncode(c.in, c.keep), c.out) << c.in;
}

TEST(PercentEncode, EachKeepSetDecidesWhichBytesStay)
{
    struct Case {
        const char* what;
        vl::PercentKeep keep;
        std::string in;
        std::string out;
    };
    // Unreserved("") still keeps letters and digits, so "aZ9-" changes only in its hyphen, while
    // Nothing() encodes those too.
    const Case cases[] = {
        {"empty", vl::PercentKeep::Unreserved(), "", ""},
        {"unreserved", vl::PercentKeep::Unreserved(), "user@x.cn", "user%40x.cn"},
        {"'@' kept", vl::PercentKeep::Unreserved("-._~@"), "user@x.cn&a=1", "user@x.cn%26a%3D1"},
        {"letters and digits always", vl::PercentKeep::Unreserved(""), "aZ9-", "aZ9%2D"},
        {"every byte", vl::PercentKeep::Nothing(), "ok 1", "%6F%6B%20%31"},
        {"every byte, top bit set", vl::PercentKeep::Nothing(), "\xFF\x80", "%FF%80"},
        {"all but", vl::PercentKeep::AllBut("%?&"), "a b?c&d%\xE4\xB8\xAD", "a b%3Fc%26d%25\xE4\xB8\xAD"},
        {"zero byte never kept", vl::PercentKeep::AllBut(""), std::string("a\0", 2), "a%00"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(vl::PercentEncode(c.in, c.keep), c.out) << c.what;
}

TEST(PercentEncode, WideTextIsEncodedAsUtf8AndKeptCharactersComeBackWhole)
{
    EXPECT_EQ(vl::PercentEncodeUtf8(L"中 a", vl::PercentKeep::Unreserved()), L"%E4%B8%AD%20a");
    EXPECT_EQ(vl::PercentEncodeUtf8(L"张三 <z@x.cn>,", vl::PercentKeep::AllBut(", ")), L"张三%20<z@x.cn>%2C");
    // One character of four UTF-8 bytes gives four escapes.
    EXPECT_EQ(vl::PercentEncodeUtf8(L"\U0001F600", vl::PercentKeep::Nothing()), L"%F0%9F%98%80");
    EXPECT_EQ(vl::PercentEncodeUtf8(L"", vl::PercentKeep::Nothing()), L"");
}

} // namespace
