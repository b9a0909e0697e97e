#include "CalendarConvert.h"

#include <unicode/ucal.h>

#include <memory>

namespace {

// ICU counts Chinese years from 2637 BCE; the lunar year that begins in 2023 is 4660.
constexpr int kChineseEpochOffset = 2637;

const wchar_t* const kStems[10] = {L"甲", L"乙", L"丙", L"丁", L"戊", L"己", L"庚", L"辛", L"壬", L"癸"};
const wchar_t* const kBranches[12] = {L"子", L"丑", L"寅", L"卯", L"辰", L"巳",
                                      L"午", L"未", L"申", L"酉", L"戌", L"亥"};
const wchar_t* const kAnimals[12] = {L"鼠", L"牛", L"虎", L"兔", L"龙", L"蛇",
                                     L"马", L"羊", L"猴", L"鸡", L"狗", L"猪"};
const wchar_t* const kMonths[12] = {L"正月", L"二月", L"三月", L"四月", L"五月", L"六月",
                                    L"七月", L"八月", L"九月", L"十月", L"冬月", L"腊月"};
const wchar_t* const kDayTens[3] = {L"初", L"十", L"廿"};
const wchar_t* const kDayUnits[10] = {L"十", L"一", L"二", L"三", L"四", L"五", L"六", L"七", L"八", L"九"};

struct CalendarCloser {
    void operator()(UCalendar* calendar) const { ucal_close(calendar); }
};
using CalendarPtr = std::unique_ptr<UCalendar, CalendarCloser>;

// Both calendars count days in UTC, so a day at noon is the same day in both; ICU's
// Chinese calendar does its astronomy in China time whatever the zone.
struct Calendars {
    CalendarPtr gregorian;
    CalendarPtr chinese;
    bool ok = false;

    Calendars()
    {
        UErrorCode status = U_ZERO_ERROR;
        static const UChar kUtc[] = u"UTC";
        gregorian.reset(ucal_open(kUtc, -1, "en@calendar=gregorian", UCAL_GREGORIAN, &status));
        chinese.reset(ucal_open(kUtc, -1, "zh@calendar=chinese", UCAL_TRADITIONAL, &status));
        ok = U_SUCCESS(status) && gregorian && chinese;
        if (ok) {
            ucal_setAttribute(gregorian.get(), UCAL_LENIENT, 0);
            ucal_setAttribute(chinese.get(), UCAL_LENIENT, 0);
        }
    }
};

Calendars& ThreadCalendars()
{
    thread_local Calendars calendars;
    return calendars;
}

struct LunarDay {
    int year, month, day;
    bool leap;
};

bool ToLunar(Calendars& c, UDate when, LunarDay& out)
{
    UErrorCode status = U_ZERO_ERROR;
    ucal_setMillis(c.chinese.get(), when, &status);
    out.year = ucal_get(c.chinese.get(), UCAL_EXTENDED_YEAR, &status) - kChineseEpochOffset;
    out.month = ucal_get(c.chinese.get(), UCAL_MONTH, &status) + 1;
    out.leap = ucal_get(c.chinese.get(), UCAL_IS_LEAP_MONTH, &status) != 0;
    out.day = ucal_get(c.chinese.get(), UCAL_DATE, &status);
    return U_SUCCESS(status);
}

bool GregorianNoon(Calendars& c, int year, int month, int day, UDate& when)
{
    if (month < 1 || month > 12 || day < 1 || day > 31)
        return false;
    UErrorCode status = U_ZERO_ERROR;
    ucal_clear(c.gregorian.get());
    ucal_setDateTime(c.gregorian.get(), year, month - 1, day, 12, 0, 0, &status);
    when = ucal_getMillis(c.gregorian.get(), &status);
    if (U_FAILURE(status))
        return false;
    // Non-lenient ICU refuses 2023-02-30; read back to be sure nothing rolled over.
    return ucal_get(c.gregorian.get(), UCAL_DATE, &status) == day && U_SUCCESS(status);
}

bool InRange(int lunarYear)
{
    return lunarYear >= CCalendarConvert::kFirstLunarYear && lunarYear <= CCalendarConvert::kLastLunarYear;
}

// The Gregorian day of a lunar date, when that date exists.
bool FromLunar(Calendars& c, const LunarDay& lunar, SYSTEMTIME& solar)
{
    if (!InRange(lunar.year) || lunar.month < 1 || lunar.month > 12 || lunar.day < 1 || lunar.day > 30)
        return false;
    UErrorCode status = U_ZERO_ERROR;
    UCalendar* chinese = c.chinese.get();
    ucal_clear(chinese);
    ucal_set(chinese, UCAL_EXTENDED_YEAR, lunar.year + kChineseEpochOffset);
    ucal_set(chinese, UCAL_MONTH, lunar.month - 1);
    ucal_set(chinese, UCAL_IS_LEAP_MONTH, lunar.leap ? 1 : 0);
    ucal_set(chinese, UCAL_DATE, lunar.day);
    ucal_set(chinese, UCAL_HOUR_OF_DAY, 12);
    const UDate when = ucal_getMillis(chinese, &status);
    if (U_FAILURE(status))
        return false;
    // A leap flag on a month that has no leap twin, or day 30 of a short month, would be
    // moved elsewhere by ICU; converting back tells.
    LunarDay check{};
    if (!ToLunar(c, when, check) || check.year != lunar.year || check.month != lunar.month ||
        check.leap != lunar.leap || check.day != lunar.day)
        return false;
    ucal_setMillis(c.gregorian.get(), when, &status);
    SYSTEMTIME out{};
    out.wYear = static_cast<WORD>(ucal_get(c.gregorian.get(), UCAL_YEAR, &status));
    out.wMonth = static_cast<WORD>(ucal_get(c.gregorian.get(), UCAL_MONTH, &status) + 1);
    out.wDay = static_cast<WORD>(ucal_get(c.gregorian.get(), UCAL_DATE, &status));
    out.wDayOfWeek = static_cast<WORD>(ucal_get(c.gregorian.get(), UCAL_DAY_OF_WEEK, &status) - 1);
    if (U_FAILURE(status))
        return false;
    solar = out;
    return true;
}

std::wstring DayText(int day)
{
    if (day == 10)
        return L"初十";
    if (day == 20)
        return L"二十";
    if (day == 30)
        return L"三十";
    return std::wstring(kDayTens[day / 10]) + kDayUnits[day % 10];
}

} // namespace

BOOL CCalendarConvert::Gregorian2Lunar(const SYSTEMTIME& solar, SYSTEMTIME& lunar, BOOL& leap)
{
    Calendars& c = ThreadCalendars();
    UDate when = 0;
    LunarDay day{};
    if (!c.ok || !GregorianNoon(c, solar.wYear, solar.wMonth, solar.wDay, when) || !ToLunar(c, when, day) ||
        !InRange(day.year))
        return FALSE;
    SYSTEMTIME out{};
    out.wYear = static_cast<WORD>(day.year);
    out.wMonth = static_cast<WORD>(day.month);
    out.wDay = static_cast<WORD>(day.day);
    lunar = out;
    leap = day.leap ? TRUE : FALSE;
    return TRUE;
}

BOOL CCalendarConvert::Lunar2Gregorian(const SYSTEMTIME& lunar, BOOL leap, SYSTEMTIME& solar)
{
    Calendars& c = ThreadCalendars();
    return c.ok && FromLunar(c, {lunar.wYear, lunar.wMonth, lunar.wDay, leap != 0}, solar) ? TRUE : FALSE;
}

BOOL CCalendarConvert::Lunar_GetLunarString(int year, int month, int day, BOOL leap, std::wstring& yearName,
                                            std::wstring& animal, std::wstring& monthText, std::wstring& dayText)
{
    Calendars& c = ThreadCalendars();
    SYSTEMTIME solar{};
    if (!c.ok || !FromLunar(c, {year, month, day, leap != 0}, solar))
        return FALSE;
    Lunar_GetLunarYearString(year, yearName, animal);
    monthText = std::wstring(leap ? L"闰" : L"") + kMonths[month - 1];
    dayText = DayText(day);
    return TRUE;
}

BOOL CCalendarConvert::Lunar_GetLunarYearString(int year, std::wstring& yearName, std::wstring& animal)
{
    if (!InRange(year))
        return FALSE;
    // 1984 began a sixty-year cycle (甲子, the rat); any year 4 has stem and branch 0.
    const int cycle = (year - 4) % 60;
    yearName = std::wstring(kStems[cycle % 10]) + kBranches[cycle % 12];
    animal = kAnimals[cycle % 12];
    return TRUE;
}
