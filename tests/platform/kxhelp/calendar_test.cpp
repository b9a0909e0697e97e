/*
 * Tests the conversion between Gregorian and Chinese lunar dates and the Chinese texts for lunar
 * years, months and days. One table of known dates is run in both directions, and a walk over 179
 * years checks that the lunar days follow on and that month starts convert back. Refused dates are
 * passed with outputs already filled, to show that a failure leaves them as they were.
 */
#include "kxhelp/CalendarConvert.h"
#include "kxhelp/SOperation.h"

#include <gtest/gtest.h>

namespace {

// Sets only the date fields and checks nothing, so it can also carry lunar dates and impossible
// ones such as February 30.
SYSTEMTIME Day(int year, int month, int day)
{
    SYSTEMTIME t{};
    t.wYear = static_cast<WORD>(year);
    t.wMonth = static_cast<WORD>(month);
    t.wDay = static_cast<WORD>(day);
    return t;
}

// The texts belong to the lunar date, so 21 January 2023 has the year name of 2022. A leap month
// repeats the number of the month before it, and only leap separates them: 20 February and 22
// March 2023 are both day 1 of month 2.
struct LunarCase {
    const char* name;
    int year, month, day; // Gregorian
    int lunarYear, lunarMonth, lunarDay;
    bool leap;
    const wchar_t* yearName;
    const wchar_t* animal;
    const wchar_t* monthText;
    const wchar_t* dayText;
};

const LunarCase kCases[] = {
    {"new year 2023", 2023, 1, 22, 2023, 1, 1, false, L"癸卯", L"兔", L"正月", L"初一"},
    {"new year's eve before it", 2023, 1, 21, 2022, 12, 30, false, L"壬寅", L"虎", L"腊月", L"三十"},
    {"leap second month 2023", 2023, 3, 22, 2023, 2, 1, true, L"癸卯", L"兔", L"闰二月", L"初一"},
    {"ordinary second month 2023", 2023, 2, 20, 2023, 2, 1, false, L"癸卯", L"兔", L"二月", L"初一"},
    {"leap fourth month 2020", 2020, 5, 23, 2020, 4, 1, true, L"庚子", L"鼠", L"闰四月", L"初一"},
    {"leap eleventh month 2033", 2033, 12, 22, 2033, 11, 1, true, L"癸丑", L"牛", L"闰冬月", L"初一"},
    {"first year the windows list", 1922, 1, 28, 1922, 1, 1, false, L"壬戌", L"狗", L"正月", L"初一"},
    {"mid-autumn 2024", 2024, 9, 17, 2024, 8, 15, false, L"甲辰", L"龙", L"八月", L"十五"},
    {"last supported year", 2100, 2, 9, 2100, 1, 1, false, L"庚申", L"猴", L"正月", L"初一"},
};

TEST(CCalendarConvert, GregorianToLunarWithTexts)
{
    for (const auto& c : kCases) {
        SYSTEMTIME lunar{};
        // Starts non-zero, so an ordinary month fails the leap check below if the conversion never
        // writes the flag.
        BOOL leap = -1;
        ASSERT_TRUE(CCalendarConvert::Gregorian2Lunar(Day(c.year, c.month, c.day), lunar, leap)) << c.name;
        EXPECT_EQ(lunar.wYear, c.lunarYear) << c.name;
        EXPECT_EQ(lunar.wMonth, c.lunarMonth) << c.name;
        EXPECT_EQ(lunar.wDay, c.lunarDay) << c.name;
        EXPECT_EQ(leap != 0, c.leap) << c.name;

        std::wstring yearName, animal, monthText, dayText;
        // Takes the converter's own output, leap flag included, so the two functions are tested as
        // a chain.
        ASSERT_TRUE(CCalendarConvert::Lunar_GetLunarString(lunar.wYear, lunar.wMonth, lunar.wDay, leap, yearName,
                                                           animal, monthText, dayText))
            << c.name;
        EXPECT_EQ(yearName, c.yearName) << c.name;
        EXPECT_EQ(animal, c.animal) << c.name;
        EXPECT_EQ(monthText, c.monthText) << c.name;
        EXPECT_EQ(dayText, c.dayText) << c.name;
    }
}

TEST(CCalendarConvert, LunarToGregorianFindsTheSameDays)
{
    for (const auto& c : kCases) {
        SYSTEMTIME solar{};
        // The flag picks between months of the same number: lunar 2023-2-1 gives 20 February
        // without it and 22 March with it.
        ASSERT_TRUE(CCalendarConvert::Lunar2Gregorian(Day(c.lunarYear, c.lunarMonth, c.lunarDay), c.leap, solar))
            << c.name;
        EXPECT_EQ(solar.wYear, c.year) << c.name;
        EXPECT_EQ(solar.wMonth, c.month) << c.name;
        EXPECT_EQ(solar.wDay, c.day) << c.name;
    }
}

// Walks every day the windows can show: the lunar days must follow one another without a
// gap (a month of 29 or 30 days, then day 1 of the next month, its leap twin or the next
// year), and the first day of every lunar month must convert back to the same day.
TEST(CCalendarConvert, EveryDayFrom1922To2100FollowsOnAndConvertsBack)
{
    SYSTEMTIME previous{};
    BOOL previousLeap = FALSE;
    // The first day has no predecessor to be compared with.
    bool first = true;
    // Counts changes into a leap month. The expected 179 * 7 / 19 is 1253 / 19, which integer
    // division makes 65, so 63 to 67 pass.
    int leapMonths = 0;
    for (int year = 1922; year <= 2100; ++year) {
        for (int month = 1; month <= 12; ++month) {
            const int days = CSOperation::SOPT_GetDayCountByYearAndMonth(year, month);
            for (int day = 1; day <= days; ++day) {
                SYSTEMTIME lunar{};
                BOOL leap = FALSE;
                ASSERT_TRUE(CCalendarConvert::Gregorian2Lunar(Day(year, month, day), lunar, leap))
                    << year << '-' << month << '-' << day;
                // Inside a month the day just goes up by one; any other step must be a valid month
                // change.
                if (!first && lunar.wDay != previous.wDay + 1) {
                    ASSERT_EQ(lunar.wDay, 1) << year << '-' << month << '-' << day;
                    ASSERT_TRUE(previous.wDay == 29 || previous.wDay == 30) << year << '-' << month << '-' << day;
                    // A leap twin keeps month and year number and only turns the flag on, as on 22
                    // March 2023. The month after it passes as nextMonth, since that test ignores
                    // previousLeap.
                    const bool leapTwin = leap && !previousLeap && lunar.wMonth == previous.wMonth;
                    const bool nextMonth = !leap && lunar.wMonth == previous.wMonth + 1 && lunar.wYear == previous.wYear;
                    // Month 12 must lead to month 1 of the following lunar year: 21 January 2023
                    // is 2022-12-30 and the next day is 2023-1-1.
                    const bool nextYear = !leap && lunar.wMonth == 1 && previous.wMonth == 12 &&
                                          lunar.wYear == previous.wYear + 1;
                    ASSERT_TRUE(leapTwin || nextMonth || nextYear) << year << '-' << month << '-' << day;
                    leapMonths += leapTwin ? 1 : 0;
                }
                if (lunar.wDay == 1) {
                    SYSTEMTIME back{};
                    // Without the leap flag, the first day of a leap month would come back as that
                    // of its ordinary twin, about a month early.
                    ASSERT_TRUE(CCalendarConvert::Lunar2Gregorian(lunar, leap, back))
                        << year << '-' << month << '-' << day;
                    ASSERT_TRUE(back.wYear == year && back.wMonth == month && back.wDay == day)
                        << year << '-' << month << '-' << day;
                }
                previous = lunar;
                previousLeap = leap;
                first = false;
            }
        }
    }
    // Seven leap months in every nineteen years.
    EXPECT_NEAR(leapMonths, 179 * 7 / 19, 2);
}

TEST(CCalendarConvert, DayTexts)
{
    // The days lie around the points where the wording changes: 10 is 初十 but 11 is 十一, and 20 is
    // 二十 but 21 begins with 廿.
    const struct {
        int day;
        const wchar_t* text;
    } cases[] = {{1, L"初一"},  {9, L"初九"},  {10, L"初十"}, {11, L"十一"}, {19, L"十九"},
                 {20, L"二十"}, {21, L"廿一"}, {29, L"廿九"}, {30, L"三十"}};
    for (const auto& c : cases) {
        // Lunar 2023 month 1 has 29 days, month 2 has 30.
        std::wstring yearName, animal, monthText, dayText;
        // The month must have 30 days for the last row to be accepted. Month 1 would refuse it.
        ASSERT_TRUE(CCalendarConvert::Lunar_GetLunarString(2023, 2, c.day, FALSE, yearName, animal, monthText, dayText));
        EXPECT_EQ(dayText, c.text) << c.day;
    }
}

TEST(CCalendarConvert, RefusesDatesThatDoNotExistAndLeavesTheOutputs)
{
    // No case uses year 1, so a written output would show.
    const SYSTEMTIME untouched = Day(1, 2, 3);
    const struct {
        const char* name;
        SYSTEMTIME lunar;
        BOOL leap;
    } lunarCases[] = {
        {"no leap third month in 2023", Day(2023, 3, 1), TRUE},
        {"day 30 of a 29-day month", Day(2023, 1, 30), FALSE},
        {"month 13", Day(2023, 13, 1), FALSE},
        {"day 0", Day(2023, 1, 0), FALSE},
        {"before the supported years", Day(1899, 6, 1), FALSE},
        {"after them", Day(2101, 1, 1), FALSE},
    };
    // Both functions must refuse the same lunar dates. Month 1 of 2023 runs from 22 January to 19
    // February, 10 + 19 = 29 days, so its day 30 does not exist.
    for (const auto& c : lunarCases) {
        SYSTEMTIME solar = untouched;
        EXPECT_FALSE(CCalendarConvert::Lunar2Gregorian(c.lunar, c.leap, solar)) << c.name;
        EXPECT_EQ(solar.wYear, untouched.wYear) << c.name;
        std::wstring yearName = L"x", animal, monthText, dayText;
        EXPECT_FALSE(CCalendarConvert::Lunar_GetLunarString(c.lunar.wYear, c.lunar.wMonth, c.lunar.wDay, c.leap,
                                                            yearName, animal, monthText, dayText))
            << c.name;
        EXPECT_EQ(yearName, L"x") << c.name;
    }

    // The supported range is cut by lunar year, so its Gregorian edges do not fall on 1 January:
    // 30 January 1900 is too early and 29 January 2101 too late.
    const struct {
        const char* name;
        SYSTEMTIME solar;
    } solarCases[] = {
        {"february 30", Day(2023, 2, 30)},
        {"february 29 of a common year", Day(2023, 2, 29)},
        {"month 0", Day(2023, 0, 10)},
        {"still lunar 1899", Day(1900, 1, 30)},
        {"already lunar 2101", Day(2101, 1, 29)},
    };
    for (const auto& c : solarCases) {
        SYSTEMTIME lunar = untouched;
        // 7 is neither TRUE nor FALSE, so storing either one would be noticed.
        BOOL leap = 7;
        EXPECT_FALSE(CCalendarConvert::Gregorian2Lunar(c.solar, lunar, leap)) << c.name;
        EXPECT_EQ(lunar.wYear, untouched.wYear) << c.name;
        EXPECT_EQ(leap, 7) << c.name;
    }
}

TEST(CCalendarConvert, YearNamesRunTheSixtyYearCycle)
{
    // 1984 opens a cycle and 2043, 59 years on, closes it. 2024 is 40 years on: 40 % 10 = 0 gives
    // 甲 again, and 40 % 12 = 4 gives the fifth animal, 龙.
    const struct {
        int year;
        const wchar_t* name;
        const wchar_t* animal;
    } cases[] = {{1984, L"甲子", L"鼠"}, {2043, L"癸亥", L"猪"}, {1980, L"庚申", L"猴"}, {2024, L"甲辰", L"龙"}};
    for (const auto& c : cases) {
        std::wstring name, animal;
        ASSERT_TRUE(CCalendarConvert::Lunar_GetLunarYearString(c.year, name, animal));
        EXPECT_EQ(name, c.name) << c.year;
        EXPECT_EQ(animal, c.animal) << c.year;
    }
    std::wstring name, animal;
    EXPECT_FALSE(CCalendarConvert::Lunar_GetLunarYearString(0, name, animal));
}

} // namespace
