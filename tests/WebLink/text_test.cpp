// The text conversions of the web client's transport.
#include "HttpConnect.h"

#include <gtest/gtest.h>

namespace {

using namespace weblink;

// Checks the two escaping routines for outgoing values against tables of input and expected text.
// UrlEncode escapes every UTF-8 byte, letters included, while EncodeValue escapes just what its
// rows show to be needed and takes a flag for spaces.
TEST(WebLinkText, UrlEncodeWritesEveryUtf8ByteAsTwoUpperCaseDigits)
{
    struct Case {
        std::wstring in;
        std::wstring out;
    };
    const Case cases[] = {
        {L"a b", L"%61%20%62"},
        {L"ok", L"%6F%6B"},
        {L"", L""},
        // Bytes below 0x10 keep their leading zero.
        {L"\t\n", L"%09%0A"},
        {std::wstring(1, L'\0'), L"%00"},
        {L"中", L"%E4%B8%AD"},
        {L"&=%+#", L"%26%3D%25%2B%23"},
        {L"\U0001F600", L"%F0%9F%98%80"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HttpConnect::UrlEncode(c.in), c.out);
}

// A percent sign is escaped too, or "100%" would read as a broken escape; here "100%25" results.
TEST(WebLinkText, EncodeValueLeavesIdsAndTimesAloneAndEscapesWhatWouldSplitTheQuery)
{
    struct Case {
        std::wstring in;
        bool keepSpaces;
        std::wstring out;
    };
    const Case cases[] = {
        {L"2015-09-30 10:00:00", true, L"2015-09-30 10:00:00"},
        {L"2015-09-30 10:00:00", false, L"2015-09-30%2010:00:00"},
        {L"13800138000", false, L"13800138000"},
        {L"7,8,9", false, L"7,8,9"},
        {L"+8613800138000", false, L"%2B8613800138000"},
        {L"1&orgId=2#x", false, L"1%26orgId%3D2%23x"},
        {L"100%", true, L"100%25"},
        {L"中", true, L"%E4%B8%AD"},
        {L"a\r\nb", true, L"a%0D%0Ab"},
    };
    // The flag is printed because the first two rows share one input and differ in it alone.
    for (const Case& c : cases)
        EXPECT_EQ(HttpConnect::EncodeValue(c.in, c.keepSpaces), c.out) << c.keepSpaces;
}

} // namespace
