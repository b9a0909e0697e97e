#include "win/codepage.h"
#include "win/gbk_cut.h"
#include "win/utf8.h"
#include "win/kernel.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// "中文测试" in code page 936, byte for byte.
const std::string kGbkChinese = "\xD6\xD0\xCE\xC4\xB2\xE2\xCA\xD4";
const std::string kUtf8Chinese = "\xE4\xB8\xAD\xE6\x96\x87\xE6\xB5\x8B\xE8\xAF\x95";

TEST(CodePage, GbkRoundTripOfChineseText)
{
    EXPECT_EQ(vl::WideToGbk(L"中文测试"), kGbkChinese);
    EXPECT_EQ(vl::GbkToWide(kGbkChinese), L"中文测试");
    EXPECT_EQ(vl::Utf8ToGbk(kUtf8Chinese), kGbkChinese);
    EXPECT_EQ(vl::GbkToUtf8(kGbkChinese), kUtf8Chinese);
    EXPECT_EQ(vl::WideToGbk(L"ab中c"), "ab\xD6\xD0" "c");
    EXPECT_EQ(vl::GbkToWide("ab\xD6\xD0" "c"), L"ab中c");
    EXPECT_EQ(vl::WideToGbk(L""), "");
    // Code page 936's single-byte euro sign.
    EXPECT_EQ(vl::WideToGbk(L"\u20AC"), "\x80");
    EXPECT_EQ(vl::GbkToWide("\x80"), L"\u20AC");
}

TEST(CodePage, UnmappableOrBrokenTextBecomesQuestionMarks)
{
    EXPECT_EQ(vl::WideToGbk(L"a\U0001F600b"), "a?b");
    EXPECT_EQ(vl::Utf8ToGbk("a\xF0\x9F\x98\x80" "b"), "a?b");
    struct Case {
        std::string gbk;
        std::wstring wide;
    } cases[] = {
        {"\xD6", L"?"},               // lead byte cut off at the end
        {"a\xFF" "b", L"a?b"},        // no character starts with 0xFF
        {"\xD6\xD0\xD6", L"中?"},
        {"\xD6\xD0" "a\xFF\x80", L"中a?\u20AC"},
        // Each one-byte euro sign takes three bytes of UTF-8: more than any other character.
        {std::string(40, '\x80'), std::wstring(40, L'\u20AC')},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(vl::GbkToWide(c.gbk), c.wide);
        EXPECT_EQ(vl::GbkToUtf8(c.gbk), vl::WideToUtf8(c.wide));
    }
}

TEST(CodePage, Utf8RoundTripAndMalformedInput)
{
    EXPECT_EQ(vl::WideToUtf8(L"中文测试"), kUtf8Chinese);
    EXPECT_EQ(vl::Utf8ToWide(kUtf8Chinese), L"中文测试");
    EXPECT_EQ(vl::WideToUtf8(L"\U0001F600"), "\xF0\x9F\x98\x80");
    EXPECT_EQ(vl::Utf8ToWide("\xF0\x9F\x98\x80"), L"\U0001F600");
    EXPECT_EQ(vl::Utf8ToWide(std::string("a\0b", 3)), std::wstring(L"a\0b", 3));

    struct Case {
        const char* name;
        std::string utf8;
        std::wstring wide;
    } cases[] = {
        {"overlong", "\xC0\x80", L"\uFFFD\uFFFD"},
        {"surrogate", "\xED\xA0\x80", L"\uFFFD\uFFFD\uFFFD"},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", L"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"cut off", "a\xE4\xB8", L"a\uFFFD\uFFFD"},
        {"stray continuation", "\x80z", L"\uFFFDz"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(vl::Utf8ToWide(c.utf8), c.wide) << c.name;
    EXPECT_EQ(vl::WideToUtf8(std::wstring(1, static_cast<wchar_t>(0xD800))), "\xEF\xBF\xBD");
    // Every length of sequence in one text, with values that are no character between them.
    const std::wstring mixed = std::wstring(L"a\u00E9") + static_cast<wchar_t>(0x110000) + L"\u4E2D" +
                               static_cast<wchar_t>(0xDFFF) + L"\U0001F600z";
    EXPECT_EQ(vl::WideToUtf8(mixed), "a\xC3\xA9\xEF\xBF\xBD\xE4\xB8\xAD\xEF\xBF\xBD\xF0\x9F\x98\x80z");
}

TEST(CodePage, Utf16PairsJoinAndSplit)
{
    const std::u16string utf16 = u"a\U0001F600\u4E2D";
    EXPECT_EQ(utf16.size(), 4u);
    EXPECT_EQ(vl::Utf16ToWide(utf16), L"a\U0001F600\u4E2D");
    EXPECT_EQ(vl::WideToUtf16(L"a\U0001F600\u4E2D"), utf16);
    const uint16_t lone[] = {0x41, 0xD800, 0x42, 0xDC00};
    EXPECT_EQ(vl::Utf16ToWide(lone, 4), L"A\uFFFDB\uFFFD");
}

TEST(MultiByteToWideChar, SizeQueryThenConversion)
{
    for (UINT cp : {CP_UTF8, CP_ACP, 936u}) {
        const std::string& in = cp == CP_UTF8 ? kUtf8Chinese : kGbkChinese;
        // -1: the terminator is converted and counted.
        int needed = MultiByteToWideChar(cp, 0, in.c_str(), -1, nullptr, 0);
        ASSERT_EQ(needed, 5) << cp;
        std::wstring out(needed, L'x');
        EXPECT_EQ(MultiByteToWideChar(cp, 0, in.c_str(), -1, out.data(), needed), 5);
        EXPECT_EQ(out, std::wstring(L"中文测试\0", 5));

        // An explicit length converts just those bytes, with no terminator.
        EXPECT_EQ(MultiByteToWideChar(cp, 0, in.data(), static_cast<int>(in.size()), nullptr, 0), 4);

        SetLastError(0);
        wchar_t small[4];
        EXPECT_EQ(MultiByteToWideChar(cp, 0, in.c_str(), -1, small, 4), 0);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    }
}

TEST(MultiByteToWideChar, RefusesBadArgumentsAndStrictFailures)
{
    wchar_t buf[8];
    struct Case {
        UINT cp;
        DWORD flags;
        const char* in;
        int len;
        DWORD error;
    } cases[] = {
        {1252, 0, "abc", -1, ERROR_INVALID_PARAMETER},
        {CP_UTF8, 0, nullptr, -1, ERROR_INVALID_PARAMETER},
        {CP_UTF8, 0, "abc", 0, ERROR_INVALID_PARAMETER},
        {CP_UTF8, MB_ERR_INVALID_CHARS, "a\xC0\x80", 3, ERROR_NO_UNICODE_TRANSLATION},
        {936, MB_ERR_INVALID_CHARS, "a\xFF", 2, ERROR_NO_UNICODE_TRANSLATION},
    };
    for (const auto& c : cases) {
        SetLastError(0);
        EXPECT_EQ(MultiByteToWideChar(c.cp, c.flags, c.in, c.len, buf, 8), 0) << c.cp;
        EXPECT_EQ(GetLastError(), c.error) << c.cp;
    }
}

TEST(WideCharToMultiByte, SizeQueryConversionAndDefaultChar)
{
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, L"中文测试", -1, nullptr, 0, nullptr, nullptr), 9);
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, L"中文测试", -1, nullptr, 0, nullptr, nullptr), 13);
    char out[16];
    EXPECT_EQ(WideCharToMultiByte(936, 0, L"中文测试", 4, out, sizeof(out), nullptr, nullptr), 8);
    EXPECT_EQ(std::string(out, 8), kGbkChinese);

    BOOL usedDefault = FALSE;
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, L"x\U0001F600", 2, out, sizeof(out), nullptr, &usedDefault), 2);
    EXPECT_EQ(std::string(out, 2), "x?");
    EXPECT_TRUE(usedDefault);
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, L"x\U0001F600", 2, out, sizeof(out), "#", &usedDefault), 2);
    EXPECT_EQ(std::string(out, 2), "x#");
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, L"xy", 2, out, sizeof(out), nullptr, &usedDefault), 2);
    EXPECT_FALSE(usedDefault);

    SetLastError(0);
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, L"中文", -1, out, 3, nullptr, nullptr), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    // UTF-8 has no default character, as on Windows.
    SetLastError(0);
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, L"x", -1, out, sizeof(out), nullptr, &usedDefault), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

// A cut never leaves half a character: it steps back to the lead byte of the character it
// would split, and keeps a text that fits whole.
TEST(CodePage, Utf8CutKeepsWholeCharacters)
{
    const std::string mixed = "a\xE4\xB8\xAD\xF0\x9F\x98\x80" "b"; // a, 中 (3 bytes), U+1F600 (4 bytes), b
    struct Case {
        const char* name;
        std::string text;
        size_t maxBytes;
        std::string expected;
    } cases[] = {
        {"fits whole", mixed, 99, mixed},
        {"exactly the size", mixed, mixed.size(), mixed},
        {"zero bytes", mixed, 0, ""},
        {"before a lead byte", mixed, 1, "a"},
        {"inside a 3-byte character", mixed, 2, "a"},
        {"last byte of a 3-byte character missing", mixed, 3, "a"},
        {"after a 3-byte character", mixed, 4, "a\xE4\xB8\xAD"},
        {"inside a 4-byte character", mixed, 7, "a\xE4\xB8\xAD"},
        {"after a 4-byte character", mixed, 8, mixed.substr(0, 8)},
        {"empty text", "", 5, ""},
        {"continuation bytes only", "\x80\x80\x80", 2, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(vl::Utf8CutLength(c.text, c.maxBytes), c.expected.size());
        EXPECT_EQ(vl::Utf8Cut(c.text, c.maxBytes), c.expected);
    }
}

} // namespace

// The one GBK cut every fixed-width field goes through: code page 936 writes the euro sign as
// the single byte 0x80, so a cut that takes 0x80 for a lead byte swallows the next character.
TEST(CodePage, GbkCutsKeepWholeCharactersWithinTheWidth)
{
    struct Case {
        const char* name;
        std::wstring text;
        size_t width;
        std::wstring kept;
    } cases[] = {
        {"ASCII cut", L"abcdef", 4, L"abcd"},
        {"ASCII whole", L"abc", 8, L"abc"},
        {"Chinese, cut at a character's end", L"中文测试", 4, L"中文"},
        {"Chinese, cut one byte inside", L"中文测试", 5, L"中文"},
        {"euro alone", L"\u20AC", 1, L"\u20AC"},
        {"euro before Chinese, both fit", L"\u20AC中", 3, L"\u20AC中"},
        {"euro before Chinese, cut inside", L"\u20AC中", 2, L"\u20AC"},
        {"euros before ASCII", L"\u20AC\u20ACab", 3, L"\u20AC\u20ACa"},
        {"mixed, cut at the end of a pair", L"a中b", 3, L"a中"},
        {"mixed, cut inside a pair", L"a中b", 2, L"a"},
        {"nothing fits", L"中", 1, L""},
        {"no room", L"abc", 0, L""},
        {"a character GBK lacks is one '?'", L"\U0001F600中", 3, L"\U0001F600中"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(vl::CutToGbkWidth(k.text, k.width), k.kept);
        EXPECT_EQ(vl::CutUtf8ToGbkWidth(vl::WideToUtf8(k.text), k.width), vl::WideToUtf8(k.kept));
        const std::string gbk = vl::WideToGbk(k.text);
        const std::string cut = gbk.substr(0, vl::GbkFit(gbk, k.width));
        EXPECT_LE(cut.size(), k.width);
        EXPECT_EQ(cut, vl::WideToGbk(k.kept));
        EXPECT_EQ(vl::WideToGbk(vl::GbkToWide(cut)), cut) << "the cut decodes whole";
    }
}

TEST(CodePage, GbkCharacterLengthsFollowTheCodePageTable)
{
    struct Case {
        std::string gbk;
        size_t at;
        size_t length;
    } cases[] = {
        {"a", 0, 1},
        {"\x80" "a", 0, 1},               // the euro sign
        {"\xD6\xD0", 0, 2},
        {"\x81\x40", 0, 2},                // the first lead byte
        {"\xFE\xFE", 0, 2},                // the last
        {"\xFF" "a", 0, 1},                // no character starts with 0xFF
        {"\xD6", 0, 1},                    // a lead byte cut off at the end stays one byte
        {"ab", 2, 0},                      // past the end
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::PrintToString(k.gbk));
        EXPECT_EQ(vl::GbkCharLength(k.gbk, k.at), k.length);
    }
}
