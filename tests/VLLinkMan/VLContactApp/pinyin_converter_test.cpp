// The pinyin search text of names: full form, initials and the stored "full|initials|".
#include "PinyinConverter.h"

#include "win/codepage.h"

#include <gtest/gtest.h>

namespace {

// One table row: the input bytes and both expected texts. gbk is a std::string built with an
// explicit length where raw bytes are needed, so half characters and stray lead bytes can be
// written down too.
struct Case {
    const char* label;
    std::string gbk; // the name as the converter reads it
    const char* full;
    const char* initials;
};

// The converter reads GBK bytes, not wide text, so each name is encoded first: 张 becomes D5 C5,
// the same pair that the 0x81 D5 C5 row spells out by hand.
std::string Gbk(const wchar_t* text)
{
    return vl::WideToGbk(text);
}

TEST(PinyinConverter, FullFormAndInitials)
{
    const Case cases[] = {
        {"two characters", Gbk(L"张三"), "zhangsan", "zs"},
        {"ASCII kept as it is, not cut to an initial", Gbk(L"Tom张"), "Tomzhang", "Tomz"},
        {"a GB2312 symbol gives one space", Gbk(L"张、三"), "zhang san", "z s"},
        {"a full-width letter gives one space", Gbk(L"Ａ张"), " zhang", " z"},
        {"u-umlaut written as u", Gbk(L"吕"), "lu", "l"},
        {"u-umlaut after n", Gbk(L"女"), "nu", "n"},
        {"u-umlaut before e", Gbk(L"略"), "lue", "l"},
        {"level-1 heteronym", Gbk(L"重行长乐"), "zhongxingchangle", "zxcl"},
        {"GBK extension: lead byte skipped, ASCII trail byte copied", std::string("\x81\x40", 2), "@", "@"},
        {"GBK extension: trail byte from 0xA1 pairs with the next byte", std::string("\x81\xD5\xC5", 3), "zhang",
            "z"},
        {"lone byte at the end", std::string("a\xD5", 2), "a", "a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The marker text shows that a conversion replaces what the buffer held and does not
        // append to it.
        std::string full = "untouched";
        std::string initials = "untouched";
        EXPECT_NE(PinyinConverter().GetFullPinyin(c.gbk, &full), 0);
        EXPECT_NE(PinyinConverter().GetInitials(c.gbk, &initials), 0);
        EXPECT_EQ(full, c.full);
        EXPECT_EQ(initials, c.initials);
        // The one-walk form gives both the same.
        std::string both[2] = {"untouched", "untouched"};
        EXPECT_NE(PinyinConverter::GetFullPinyinAndInitials(c.gbk, &both[0], &both[1]), 0);
        EXPECT_EQ(both[0], c.full);
        EXPECT_EQ(both[1], c.initials);
    }
}

TEST(PinyinConverter, OneWalkMatchesTheTwoCallsForEveryDoubleByteCode)
{
    // All 94 x 94 = 8836 two-byte codes of the GB2312 square are tried, those without a syllable
    // included. The counters are int because 0xFE does not fit a signed char.
    for (int lead = 0xA1; lead <= 0xFE; ++lead) {
        for (int trail = 0xA1; trail <= 0xFE; ++trail) {
            // Between two ASCII letters, so that a wrong length shows too.
            const std::string text {'a', char(lead), char(trail), 'b'};
            std::string full, initials, oneFull, oneInitials;
            PinyinConverter().GetFullPinyin(text, &full);
            PinyinConverter().GetInitials(text, &initials);
            PinyinConverter::GetFullPinyinAndInitials(text, &oneFull, &oneInitials);
            // Stops at the first difference, which would otherwise repeat for thousands of codes.
            // The message gives both bytes in decimal, so 0xD5 shows as 213.
            ASSERT_EQ(oneFull, full) << lead << ' ' << trail;
            ASSERT_EQ(oneInitials, initials) << lead << ' ' << trail;
        }
    }
}

TEST(PinyinConverter, EmptyTextLeavesTheBufferAndReturnsZero)
{
    std::string out = "before";
    // Zero means nothing was written, so a caller that reuses a buffer must look at the return
    // value before it uses the text.
    EXPECT_EQ(PinyinConverter().GetFullPinyin("", &out), 0);
    EXPECT_EQ(PinyinConverter().GetInitials("", &out), 0);
    std::string other = "before";
    EXPECT_EQ(PinyinConverter::GetFullPinyinAndInitials("", &out, &other), 0);
    EXPECT_EQ(out, "before");
    EXPECT_EQ(other, "before");
}

TEST(PinyinConverter, ConvertHonoursTheCaseFlags)
{
    const std::string name = Gbk(L"张三");
    std::string out;
    PinyinConverter upper; // the constructor keeps both cases upper
    upper.Convert(name, &out);
    EXPECT_EQ(out, "ZHANGSAN");
    PinyinConverter capitalised;
    // With this flag off, only the first letter of each syllable stays upper case: ZHANG and SAN
    // become ZhangSan.
    capitalised.bUpperRest = 0;
    capitalised.Convert(name, &out);
    EXPECT_EQ(out, "ZhangSan");
}

TEST(PinyinConverter, SyllablesOfZonePositionCodes)
{
    // A code is zone * 100 + position, each being the GB2312 byte less 0xA0: bytes B0 A1 give
    // 1601. Level 1 runs from 1601 to 5589 in pinyin order, so neighbours share a syllable; level
    // 2, from 5601, is in radical order and changes from code to code.
    const std::pair<int, const char*> codes[] = {{1601, "A"}, {1602, "A"}, {1603, "AI"}, {1625, "ANG"},
        {5582, "ZUO"}, {5589, "ZUO"}, {5601, "CHU"}, {5603, "WU"}, {5604, "GAI"}, {5605, "NIAN"}, {5606, "SA"},
        {8793, "HAN"}, {8794, "ZHA"}};
    for (auto [code, syllable] : codes) {
        SCOPED_TRACE(code);
        const char* got = PinyinConverter::LookupSyllable(code);
        ASSERT_NE(got, nullptr);
        EXPECT_STREQ(got, syllable);
    }
    // Symbol zones, the position just before the first character, the one just after the last, and
    // a zone past the table: each must give null and not a neighbour's syllable.
    for (int none : {101, 901, 1600, 8795, 9401})
        EXPECT_EQ(PinyinConverter::LookupSyllable(none), nullptr) << none;
}

TEST(PinyinConverter, StoredSearchText)
{
    // Both bars are written even when there is no name, so null and empty texts give the same
    // "||".
    EXPECT_EQ(vl::contacts::NamePinyinText(L"张三"), "zhangsan|zs|");
    EXPECT_EQ(vl::contacts::NamePinyinTextUtf8("Tom张"), "Tomzhang|Tomz|");
    EXPECT_EQ(vl::contacts::NamePinyinText(L""), "||");
    EXPECT_EQ(vl::contacts::NamePinyinText(nullptr), "||");
}

// A writer of many rows makes each row's text in one buffer: what the buffer held before
// never shows through.
TEST(PinyinConverter, StoredSearchTextIntoAReusedBuffer)
{
    std::string buffer = "left|over|from|before";
    // Long and short names alternate, with an empty one between, so a leftover tail would show.
    for (const char* name : {"张三丰", "李", "", "Tom张", "a"}) {
        vl::contacts::NamePinyinTextUtf8(name, &buffer);
        EXPECT_EQ(buffer, vl::contacts::NamePinyinTextUtf8(name)) << name;
    }
    // The loop compares the two overloads only with each other; this checks the buffer form
    // against a fixed text.
    vl::contacts::NamePinyinTextUtf8("王", &buffer);
    EXPECT_EQ(buffer, "wang|w|");
}

} // namespace
