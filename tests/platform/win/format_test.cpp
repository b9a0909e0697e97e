/*
 * Checks the printf-style formatters by comparing what they return with literal text, for wide
 * output in FormatW and VFormatW and narrow output in FormatA. The wide and narrow cases sit in
 * tables whose results are computed while the array is built, and a loop then compares them. Long
 * output and the va_list form have tests of their own.
 */
#include "win/format.h"
#include "win/types.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>

namespace {

// Plain %s and %c take wide arguments here, while %S, %hs, %C and %hc take narrow ones, read as
// UTF-8. An unknown conversion is copied through and uses up no argument: in "%y %d" the 1 still
// reaches %d.
TEST(FormatW, WindowsMeaningOfConversions)
{
    struct Case {
        const wchar_t* expected;
        // Holds the finished string, so the argument pointers given to the formatter need not
        // outlive the initializer.
        std::wstring actual;
    } cases[] = {
        {L"x 5", vl::FormatW(L"%s %d", L"x", 5)},
        {L"x", vl::FormatW(L"%ls", L"x")},
        {L"x", vl::FormatW(L"%ws", L"x")},
        {L"中文 narrow", vl::FormatW(L"%S narrow", "\xE4\xB8\xAD\xE6\x96\x87")},
        {L"中文", vl::FormatW(L"%hs", "\xE4\xB8\xAD\xE6\x96\x87")},
        {L"A中", vl::FormatW(L"%c%c", L'A', L'中')},
        {L"B", vl::FormatW(L"%C", 'B')},
        {L"B", vl::FormatW(L"%hc", 'B')},
        {L"-9223372036854775808", vl::FormatW(L"%I64d", INT64_MIN)},
        {L"18446744073709551615", vl::FormatW(L"%I64u", UINT64_MAX)},
        {L"fedcba9876543210", vl::FormatW(L"%I64x", 0xFEDCBA9876543210ull)},
        {L"-9223372036854775808", vl::FormatW(L"%lld", INT64_MIN)},
        {L"12345678901", vl::FormatW(L"%Id", static_cast<size_t>(12345678901ull))},
        {L"ab   |", vl::FormatW(L"%-5s|", L"ab")},
        {L"   ab|", vl::FormatW(L"%5s|", L"ab")},
        {L"abc", vl::FormatW(L"%.3s", L"abcdef")},
        {L"003.1", vl::FormatW(L"%05.1f", 3.14159)},
        {L"ff FF 0xff 377", vl::FormatW(L"%x %X %#x %o", 255, 255, 255, 255)},
        {L"100%", vl::FormatW(L"%d%%", 100)},
        // Windows' long is 32 bits wide.
        {L"-1 4294967295", vl::FormatW(L"%ld %lu", LONG{-1}, DWORD{0xFFFFFFFFu})},
        {L"ffffffff", vl::FormatW(L"%x", -1)},
        {L"-1 255", vl::FormatW(L"%hd %hhu", 0xFFFF, 0x1FF)},
        {L"  42|42  |", vl::FormatW(L"%*d|%-*d|", 4, 42, -4, 42)},
        {L"3.14", vl::FormatW(L"%.*f", 2, 3.14159)},
        {L"+7  7", vl::FormatW(L"%+d %2d", 7, 7)},
        {L"1.5e+10", vl::FormatW(L"%g", 1.5e10)},
        {L"(null)", vl::FormatW(L"%s", static_cast<const wchar_t*>(nullptr))},
        {L"(null)", vl::FormatW(L"%S", static_cast<const char*>(nullptr))},
        {L"0000000000001234", vl::FormatW(L"%p", reinterpret_cast<void*>(0x1234))},
        {L"%y 1", vl::FormatW(L"%y %d", 1)},
        {L"end %", vl::FormatW(L"end %")},
        {L"", vl::FormatW(L"")},
    };
    // One side is a std::wstring, so the comparison is by content and not by pointer.
    for (const auto& c : cases)
        EXPECT_EQ(c.actual, c.expected);
}

// Output must grow with its arguments: 10000 characters come through whole, and a width of 300
// pads the single digit with 299 blanks.
TEST(FormatW, LongArgumentsAreNotCut)
{
    std::wstring big(10000, L'z');
    EXPECT_EQ(vl::FormatW(L"<%s>", big.c_str()), L"<" + big + L">");
    EXPECT_EQ(vl::FormatW(L"%300d", 1).size(), 300u);
}

// Passes its variable arguments on as a va_list, the only way to reach VFormatW from a test. The
// format must match the arguments, since nothing checks them here.
std::wstring ThroughVaList(const wchar_t* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    std::wstring s = vl::VFormatW(fmt, args);
    // Must run before the return, so the result is first kept in s.
    va_end(args);
    return s;
}

TEST(FormatW, VaListFormMatches)
{
    EXPECT_EQ(ThroughVaList(L"%s=%d", L"n", 3), L"n=3");
}

// The roles are swapped against FormatW: %S, %ls and %C take wide arguments and come out as UTF-8.
// With "%.4s", four bytes would hold one three-byte character and a third of the next, so only the
// first three bytes are written.
TEST(FormatA, NarrowMeaningOfConversions)
{
    struct Case {
        const char* expected;
        std::string actual;
    } cases[] = {
        {"x 5", vl::FormatA("%s %d", "x", 5)},
        {"\xE4\xB8\xAD\xE6\x96\x87", vl::FormatA("%S", L"中文")},
        {"\xE4\xB8\xAD\xE6\x96\x87", vl::FormatA("%ls", L"中文")},
        {"\xE4\xB8\xAD", vl::FormatA("%C", L'中')},
        {"c", vl::FormatA("%c", 'c')},
        // Precision counts bytes but never splits a character.
        {"\xE4\xB8\xAD", vl::FormatA("%.4s", "\xE4\xB8\xAD\xE6\x96\x87")},
        {"  ab", vl::FormatA("%4s", "ab")},
        {"-9223372036854775808", vl::FormatA("%I64d", INT64_MIN)},
        {"50%", vl::FormatA("%d%%", 50)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.actual, c.expected);
}

} // namespace
