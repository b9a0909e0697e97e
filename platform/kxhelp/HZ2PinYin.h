// Chinese characters to pinyin letters: one toneless syllable per character of GB2312's
// 6,763 Chinese characters, u-umlaut written as u (吕 lu, 略 lue). A character with several
// readings has the one GB2312 files it under in level 1 (重 ZHONG, 行 XING, 长 CHANG,
// 乐 LE) and its everyday reading in level 2.
#pragma once

#include "win/types.h"

#include <string>
#include <string_view>

class CHZ2PinYin {
public:
    // Upper-case syllable of a GB2312 zone-position code (zone * 100 + position, zones 16
    // to 87); null for symbol zones, empty positions and anything out of range.
    static const char* LookupSyllable(int code);

    // The same for one character; null when it is not a Chinese character of GB2312.
    static const char* GetSyllable(wchar_t ch);

    // Lower-case syllables run together ("张三" -> "zhangsan") / their first letters
    // ("zs"). ASCII characters are kept as they are; any other character without a
    // syllable gives one space, so the syllables of the rest keep their places.
    static std::wstring GetFullPinyin(std::wstring_view text);
    static std::wstring GetInitials(std::wstring_view text);
};
