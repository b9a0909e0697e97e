#include "kxhelp/TextCodeConvertor.h"

#include <gtest/gtest.h>

namespace {

TEST(CTextCodeConvertor, AnsiIsGbk)
{
    EXPECT_EQ(CTextCodeConvertor::ConvertUnicodeToANSI(L"张三"), "\xD5\xC5\xC8\xFD");
    EXPECT_EQ(CTextCodeConvertor::ConvertUnicodeToANSI(L"Tom 吕"), "Tom \xC2\xC0");
    EXPECT_EQ(CTextCodeConvertor::ConvertUnicodeToANSI(L""), "");
    // A character GBK cannot hold becomes '?', the rest stays.
    EXPECT_EQ(CTextCodeConvertor::ConvertUnicodeToANSI(L"a\U0001F600b"), "a?b");
}

TEST(CTextCodeConvertor, Utf8LengthsAreThoseTheMessageCountRelies)
{
    // The short-message part count compares UTF-8 bytes with characters: equal for ASCII,
    // three times for Chinese.
    EXPECT_EQ(CTextCodeConvertor::ConvertUnicodeToUtf8(L"hello").size(), 5u);
    EXPECT_EQ(CTextCodeConvertor::ConvertUnicodeToUtf8(L"你好吗").size(), 9u);
    EXPECT_EQ(CTextCodeConvertor::ConvertUnicodeToUtf8(L"张三"), "\xE5\xBC\xA0\xE4\xB8\x89");
}

TEST(CTextCodeConvertor, EncodeUriEscapesEveryReservedByte)
{
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"", ""},
        {"abcXYZ019-_.~", "abcXYZ019-_.~"},
        {"\xD5\xC5\xC8\xFD", "%D5%C5%C8%FD"}, // 张三 in GBK
        {"a b&c=d", "a%20b%26c%3Dd"},        // would otherwise split the query it stands in
        {"%/?#+", "%25%2F%3F%23%2B"},
        {"\x01\x7F\xFF", "%01%7F%FF"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CTextCodeConvertor::EncodeURI(c.in), c.out) << c.in;
}

} // namespace
