// Gregorian <-> Chinese lunar calendar, with leap months and the texts the windows show
// (year name "癸卯", animal "兔", month "正月" or "闰二月", day "初一"). The arithmetic is
// ICU's Chinese calendar. A lunar date is a SYSTEMTIME whose wYear is the Gregorian number
// of the year in which that lunar year begins (癸卯 = 2023), wMonth 1 to 12 and wDay 1 to 30;
// leap months carry the leap flag beside it. Supported: the lunar years 1900 to 2100,
// i.e. the Gregorian days from 1900-01-31 to 2101-01-28. Every call returns non-zero on
// success and leaves its out-arguments untouched on failure.
#pragma once

#include "win/types.h"

#include <string>

class CCalendarConvert {
public:
    static constexpr int kFirstLunarYear = 1900;
    static constexpr int kLastLunarYear = 2100;

    static BOOL Gregorian2Lunar(const SYSTEMTIME& solar, SYSTEMTIME& lunar, BOOL& leap);
    static BOOL Lunar2Gregorian(const SYSTEMTIME& lunar, BOOL leap, SYSTEMTIME& solar);

    // Texts of an existing lunar date: year name, animal of the year, month text (with
    // "闰" for a leap month), day text.
    static BOOL Lunar_GetLunarString(int year, int month, int day, BOOL leap, std::wstring& yearName,
                                     std::wstring& animal, std::wstring& monthText, std::wstring& dayText);
    // Year name and animal of a lunar year.
    static BOOL Lunar_GetLunarYearString(int year, std::wstring& yearName, std::wstring& animal);
};
