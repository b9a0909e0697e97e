/*
 * Checks the clock, conversion and tick functions from win/kernel.h. FILETIME values are compared
 * as one 64-bit count of 100-nanosecond units since the start of 1601, which Ticks puts together
 * from the two halves. Two readings of the wall clock may differ by up to five seconds, since time
 * passes between the calls.
 */
#include "win/kernel.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <unistd.h>

namespace {

uint64_t Ticks(const FILETIME& ft)
{
    // Widened before the shift, as shifting a 32-bit value by 32 is undefined.
    return (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

// The time defaults to midnight. wDayOfWeek is left unset, so the expected weekday has to come
// from elsewhere, as in the table of the round-trip test.
SYSTEMTIME Make(WORD y, WORD mo, WORD d, WORD h = 0, WORD mi = 0, WORD s = 0, WORD ms = 0)
{
    SYSTEMTIME st;
    st.wYear = y;
    st.wMonth = mo;
    st.wDay = d;
    st.wHour = h;
    st.wMinute = mi;
    st.wSecond = s;
    st.wMilliseconds = ms;
    return st;
}

// Sets TZ for one test and puts the old value back.
class TimeZone {
public:
    explicit TimeZone(const char* tz)
    {
        if (const char* old = std::getenv("TZ")) {
            m_had = true;
            // Copied, because the pointer from getenv may no longer be valid after setenv.
            m_old = old;
        }
        setenv("TZ", tz, 1);
        tzset();
    }
    ~TimeZone()
    {
        if (m_had)
            setenv("TZ", m_old.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    // Tells a TZ that was not set from one that was set but empty, so that the destructor restores
    // either state.
    bool m_had = false;
    std::string m_old;
};

TEST(Time, LocalTimeFollowsTzAndSystemTimeIsUtc)
{
    // The POSIX spelling needs no zone files where tzdata is missing.
    TimeZone zone(::access("/usr/share/zoneinfo/Asia/Shanghai", R_OK) == 0 ? "Asia/Shanghai" : "CST-8");
    SYSTEMTIME local, utc;
    GetLocalTime(&local);
    GetSystemTime(&utc);
    FILETIME localFt, utcFt;
    ASSERT_TRUE(SystemTimeToFileTime(&local, &localFt));
    ASSERT_TRUE(SystemTimeToFileTime(&utc, &utcFt));
    // 10000000 units make a second. The unsigned difference is cast to signed, so a local time
    // behind UTC comes out negative and not huge.
    auto diffSeconds = static_cast<int64_t>(Ticks(localFt) - Ticks(utcFt)) / 10000000;
    // Both spellings of the zone mean eight hours ahead of UTC, 28800 seconds: in the POSIX form a
    // minus stands for east.
    EXPECT_NEAR(static_cast<double>(diffSeconds), 8 * 3600.0, 5.0);
    EXPECT_GE(local.wYear, 2024);
    EXPECT_LE(local.wDayOfWeek, 6);

    // Changing TZ while running is picked up by the next call.
    TimeZone utcZone("UTC0");
    // The zones nest: utcZone is destroyed first and puts the eight-hour zone back, then zone
    // restores what was there before the test.
    GetLocalTime(&local);
    GetSystemTime(&utc);
    ASSERT_TRUE(SystemTimeToFileTime(&local, &localFt));
    ASSERT_TRUE(SystemTimeToFileTime(&utc, &utcFt));
    EXPECT_NEAR(static_cast<double>(static_cast<int64_t>(Ticks(localFt) - Ticks(utcFt)) / 10000000), 0.0, 5.0);
}

TEST(Time, SystemTimeToFileTimeAndBack)
{
    struct Case {
        SYSTEMTIME st;
        // For example, 1970-01-01 is 134774 days after 1601-01-01; times 86400 seconds and
        // 10000000 units that is 116444736000000000.
        uint64_t ticks;
        // Sunday counts as 0, so the 4 of 1970-01-01 is a Thursday.
        WORD dayOfWeek;
    } cases[] = {
        {Make(1601, 1, 1), 0, 1},
        {Make(1970, 1, 1), 116444736000000000ull, 4},
        {Make(1900, 3, 1), 94405824000000000ull, 4},
        {Make(2000, 2, 29, 12, 34, 56, 789), 125963012967890000ull, 2},
        {Make(2038, 1, 19, 3, 14, 8), 137919572480000000ull, 2},
    };
    for (const auto& c : cases) {
        FILETIME ft;
        ASSERT_TRUE(SystemTimeToFileTime(&c.st, &ft)) << c.st.wYear;
        EXPECT_EQ(Ticks(ft), c.ticks) << c.st.wYear;
        SYSTEMTIME back;
        ASSERT_TRUE(FileTimeToSystemTime(&ft, &back));
        EXPECT_EQ(back.wYear, c.st.wYear);
        EXPECT_EQ(back.wMonth, c.st.wMonth);
        EXPECT_EQ(back.wDay, c.st.wDay);
        EXPECT_EQ(back.wHour, c.st.wHour);
        EXPECT_EQ(back.wMinute, c.st.wMinute);
        EXPECT_EQ(back.wSecond, c.st.wSecond);
        EXPECT_EQ(back.wMilliseconds, c.st.wMilliseconds);
        EXPECT_EQ(back.wDayOfWeek, c.dayOfWeek) << c.st.wYear;
    }
}

TEST(Time, SystemTimeToFileTimeRefusesImpossibleDates)
{
    // Each date has one thing wrong: 1900 and 2001 are no leap years, hour 24 and second 60 are
    // just past their ranges, and 1600-12-31 is the day before the count begins.
    for (const SYSTEMTIME& st : {Make(1900, 2, 29), Make(2001, 2, 29), Make(2024, 4, 31), Make(2024, 13, 1),
                                 Make(2024, 0, 1), Make(2024, 1, 0), Make(2024, 1, 1, 24), Make(2024, 1, 1, 0, 60),
                                 Make(2024, 1, 1, 0, 0, 60), Make(2024, 1, 1, 0, 0, 0, 1000), Make(1600, 12, 31)}) {
        FILETIME ft;
        SetLastError(0);
        EXPECT_FALSE(SystemTimeToFileTime(&st, &ft)) << st.wYear << "-" << st.wMonth << "-" << st.wDay;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    }
    // The counterpart to the refused 29ths of February: 2024 is a leap year.
    SYSTEMTIME leap = Make(2024, 2, 29);
    FILETIME ft;
    EXPECT_TRUE(SystemTimeToFileTime(&leap, &ft));
}

TEST(Time, FileTimeNowMatchesSystemTime)
{
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    SYSTEMTIME st;
    GetSystemTime(&st);
    FILETIME fromSt;
    ASSERT_TRUE(SystemTimeToFileTime(&st, &fromSt));
    EXPECT_NEAR(static_cast<double>(static_cast<int64_t>(Ticks(fromSt) - Ticks(now))) / 1e7, 0.0, 5.0);
}

TEST(Time, TickCountsAreMonotonicMilliseconds)
{
    DWORD before = GetTickCount();
    ULONGLONG before64 = GetTickCount64();
    Sleep(20);
    DWORD after = GetTickCount();
    ULONGLONG after64 = GetTickCount64();
    // The bound lies a little under the 20 ms slept, to allow for rounding. Unsigned subtraction
    // stays right even if the 32-bit count wraps in between: 5 - 0xFFFFFFFB is 10.
    EXPECT_GE(after - before, 18u);
    EXPECT_LT(after - before, 1000u);
    EXPECT_GE(after64 - before64, 18u);
    // The 64-bit count is read second, so its low half may be slightly ahead. If it were behind,
    // the unsigned difference would wrap to a huge value and fail.
    EXPECT_LE(static_cast<DWORD>(after64) - after, 5u);
}

} // namespace
