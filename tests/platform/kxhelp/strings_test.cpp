#include "kxhelp/DateTimeOPT.h"
#include "kxhelp/TString.h"

#include "com/runtime.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <cwchar>
#include <cwctype>
#include <vector>

namespace {

TEST(CTString, CopiesAndNull)
{
    wchar_t* heap = CTString::AllocAndCopy(L"张三 abc");
    ASSERT_NE(heap, nullptr);
    EXPECT_STREQ(heap, L"张三 abc");
    std::free(heap);
    EXPECT_EQ(CTString::AllocAndCopy(nullptr), nullptr);

    wchar_t* task = CTString::CoAllocAndCopy(L"");
    ASSERT_NE(task, nullptr);
    EXPECT_STREQ(task, L"");
    CoTaskMemFree(task);
    EXPECT_EQ(CTString::CoAllocAndCopy(nullptr), nullptr);
}

TEST(CStrAutoFree, EveryCopyLivesAsLongAsTheObject)
{
    CStrAutoFree keeper;
    std::vector<wchar_t*> copies;
    for (int i = 0; i < 200; ++i) {
        const std::wstring text = L"text " + std::to_wstring(i);
        copies.push_back(keeper.Copy(text.c_str()));
    }
    for (int i = 0; i < 200; ++i)
        EXPECT_EQ(std::wstring(copies[i]), L"text " + std::to_wstring(i));
    EXPECT_EQ(keeper.Copy(nullptr), nullptr);
}

TEST(CDateTimeOPT, CurrentDateTimeText)
{
    const std::wstring now = CDateTimeOPT::GetCurrentDTString();
    const std::wstring shape = L"dddd-dd-dd dd:dd:dd";
    ASSERT_EQ(now.size(), shape.size()) << now;
    for (size_t i = 0; i < shape.size(); ++i)
        EXPECT_TRUE(shape[i] == L'd' ? std::iswdigit(now[i]) != 0 : now[i] == shape[i]) << now;
    EXPECT_TRUE(CDateTimeOPT::IsDate(now.substr(0, 10)));
}

TEST(CDateTimeOPT, IsDate)
{
    const struct {
        const wchar_t* text;
        bool date;
    } cases[] = {
        {L"1980-01-01", true},
        {L"1980-1-1", true},
        {L"1980/12/31", true},
        {L"1980.2.29", true},
        {L"1980年2月29日", true},
        {L"1980-01-01 00:00:00", true},
        {L"1980-01-01T00:00:00+0800", true},
        {L"1981-02-29", false}, // not a leap year
        {L"1980-13-01", false},
        {L"1980-00-10", false},
        {L"1980-01-32", false},
        {L"1980-01/01", false}, // mixed separators
        {L"80-01-01", false},
        {L"1899-12-31", false},
        {L"2999-01-01", false}, // in the future
        {L"", false},
        {L"abc", false},
        {L"1980-01-01x", false},
        {L"1980年2月29", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CDateTimeOPT::IsDate(c.text) != 0, c.date) << c.text;
}

TEST(CStringOPT, IsNumber)
{
    EXPECT_TRUE(CStringOPT::IsNumber(L"518000"));
    EXPECT_TRUE(CStringOPT::IsNumber(L"0"));
    EXPECT_FALSE(CStringOPT::IsNumber(L""));
    EXPECT_FALSE(CStringOPT::IsNumber(L"51800a"));
    EXPECT_FALSE(CStringOPT::IsNumber(L"-1"));
    EXPECT_FALSE(CStringOPT::IsNumber(L" 1"));
    EXPECT_FALSE(CStringOPT::IsNumber(L"１２")); // full-width digits
}

} // namespace
