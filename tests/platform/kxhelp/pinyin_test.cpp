#include "kxhelp/HZ2PinYin.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

struct NameCase {
    const wchar_t* name;
    const wchar_t* full;
    const wchar_t* initials;
};

TEST(CHZ2PinYin, NamesGiveFullPinyinAndInitials)
{
    const NameCase cases[] = {
        {L"张三", L"zhangsan", L"zs"},
        {L"吕", L"lu", L"l"},             // u-umlaut written as u
        {L"女", L"nu", L"n"},
        {L"略", L"lue", L"l"},
        {L"Tom张", L"Tomzhang", L"Tomz"}, // ASCII kept, never cut to an initial
        {L"张、三", L"zhang san", L"z s"}, // a GB2312 symbol gives one space
        {L"Ａ", L" ", L" "},               // so does a full-width letter
        {L"", L"", L""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CHZ2PinYin::GetFullPinyin(c.name), c.full);
        EXPECT_EQ(CHZ2PinYin::GetInitials(c.name), c.initials);
    }
}

TEST(CHZ2PinYin, CharactersWithSeveralReadingsTakeTheContactStoreReading)
{
    const struct {
        wchar_t ch;
        const char* syllable;
    } cases[] = {
        {L'重', "ZHONG"}, {L'行', "XING"}, {L'长', "CHANG"}, {L'乐', "LE"},
        {L'阿', "A"},     {L'厦', "XIA"},  {L'曾', "ZENG"},  {L'单', "DAN"},
    };
    for (const auto& c : cases) {
        const char* syllable = CHZ2PinYin::GetSyllable(c.ch);
        ASSERT_NE(syllable, nullptr) << static_cast<int>(c.ch);
        EXPECT_STREQ(syllable, c.syllable) << static_cast<int>(c.ch);
    }
}

TEST(CHZ2PinYin, CodesFollowGb2312Layout)
{
    const struct {
        int code;
        const char* syllable; // null: none
    } cases[] = {
        {1601, "A"},    {1602, "A"},    {1603, "AI"},   {1615, "AI"},   {1616, "AN"},
        {1624, "AN"},   {1625, "ANG"},  {1627, "ANG"},  {1628, "AO"},   {1636, "AO"},
        {1637, "BA"},   {1654, "BA"},   {5566, "ZU"},   {5573, "ZU"},   {5574, "ZUAN"},
        {5575, "ZUAN"}, {5576, "ZUI"},  {5579, "ZUI"},  {5580, "ZUN"},  {5581, "ZUN"},
        {5582, "ZUO"},  {5589, "ZUO"},  {5601, "CHU"},  {5603, "WU"},   {5604, "GAI"},
        {5605, "NIAN"}, {5606, "SA"},   {8793, "HAN"},  {8794, "ZHA"},
        {101, nullptr},  // symbol zone
        {921, nullptr},
        {1600, nullptr}, // before the first character
        {5590, nullptr}, // zone 55 ends at position 89
        {8795, nullptr}, // after the last character
        {0, nullptr},    {-5, nullptr},  {100000, nullptr},
    };
    for (const auto& c : cases) {
        const char* syllable = CHZ2PinYin::LookupSyllable(c.code);
        if (!c.syllable)
            EXPECT_EQ(syllable, nullptr) << c.code;
        else if (!syllable)
            ADD_FAILURE() << "no syllable for " << c.code;
        else
            EXPECT_STREQ(syllable, c.syllable) << c.code;
    }
}

TEST(CHZ2PinYin, LevelOneRunsInPinyinOrderAndEveryCharacterHasASyllable)
{
    std::string previous;
    int characters = 0;
    for (int zone = 16; zone <= 87; ++zone) {
        for (int position = 1; position <= 94; ++position) {
            const int code = zone * 100 + position;
            if (zone == 55 && position > 89)
                continue;
            const char* syllable = CHZ2PinYin::LookupSyllable(code);
            ASSERT_NE(syllable, nullptr) << code;
            for (const char* p = syllable; *p; ++p)
                ASSERT_TRUE(*p >= 'A' && *p <= 'Z') << code;
            if (zone <= 55) {
                EXPECT_LE(previous, syllable) << code;
                previous = syllable;
            }
            ++characters;
        }
    }
    EXPECT_EQ(characters, 6763);
}

TEST(CHZ2PinYin, OnlyGb2312ChineseCharactersHaveSyllables)
{
    EXPECT_EQ(CHZ2PinYin::GetSyllable(L'a'), nullptr);
    EXPECT_EQ(CHZ2PinYin::GetSyllable(L'、'), nullptr);
    EXPECT_EQ(CHZ2PinYin::GetSyllable(L'張'), nullptr); // traditional form, GBK only
    EXPECT_EQ(CHZ2PinYin::GetSyllable(static_cast<wchar_t>(0x20000)), nullptr);
}

} // namespace
