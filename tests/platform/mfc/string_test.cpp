// CString: the members the windows use, with MFC's clamping of out-of-range arguments.
#include "mfc/afx.h"

#include "com/bstr.h"

#include <gtest/gtest.h>

// Runs CString through formatting, extraction, searching, editing, trimming, tokenizing, raw
// buffers and narrow or BSTR conversion. The tests share no strings, but within a test later
// expectations often build on earlier edits to the same object. Where a member changes the string
// and also returns a count, length or reference, both results matter. Many arguments are out of
// range on purpose, to pin clamping instead of failure.
TEST(CStringTest, FormatTakesWindowsConversions)
{
    CString s;
    // In a wide format %S takes the narrow string, here UTF-8. %05.1f rounds to 3.1 and pads with
    // zeros to five characters, giving 003.1.
    s.Format(L"%s=%d (%S) %c %05.1f", L"号码", -42, "utf8 文本", L'字', 3.14159);
    EXPECT_EQ(s, L"号码=-42 (utf8 文本) 字 003.1");
    s.AppendFormat(L"|%I64d|%x", 1234567890123LL, 255u);
    EXPECT_EQ(s, L"号码=-42 (utf8 文本) 字 003.1|1234567890123|ff");
}

// The operation is a plain function pointer, so a row's lambda cannot capture; the string arrives
// as its argument.
struct ExtractCase {
    const wchar_t* what;
    CString (*op)(const CString&);
    const wchar_t* expected;
};

TEST(CStringTest, ExtractionClampsLikeMfc)
{
    const CString s(L"0123456789");
    // A negative start becomes 0 before the count applies, so Mid(-3, 2) is "01", while a negative
    // count in Left gives an empty string.
    const ExtractCase cases[] = {
        {L"Mid inside", [](const CString& x) { return x.Mid(3, 4); }, L"3456"},
        {L"Mid to end", [](const CString& x) { return x.Mid(7); }, L"789"},
        {L"Mid start past end", [](const CString& x) { return x.Mid(20, 2); }, L""},
        {L"Mid negative start", [](const CString& x) { return x.Mid(-3, 2); }, L"01"},
        {L"Mid count past end", [](const CString& x) { return x.Mid(8, 50); }, L"89"},
        {L"Left too many", [](const CString& x) { return x.Left(50); }, L"0123456789"},
        {L"Left negative", [](const CString& x) { return x.Left(-1); }, L""},
        {L"Right some", [](const CString& x) { return x.Right(3); }, L"789"},
        {L"Right too many", [](const CString& x) { return x.Right(11); }, L"0123456789"},
        {L"SpanIncluding", [](const CString& x) { return x.SpanIncluding(L"0123"); }, L"0123"},
        {L"SpanExcluding", [](const CString& x) { return x.SpanExcluding(L"5"); }, L"01234"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.op(s), c.expected) << c.what;
}

TEST(CStringTest, SearchingAndReplacing)
{
    CString s(L"a,b,,c,b");
    EXPECT_EQ(s.Find(L'b'), 2);
    // Starting at 3 skips the b at index 2, and the result still counts from the start of the
    // string.
    EXPECT_EQ(s.Find(L'b', 3), 7);
    EXPECT_EQ(s.Find(L",,"), 3);
    EXPECT_EQ(s.Find(L"x"), -1);
    EXPECT_EQ(s.Find(L'a', 100), -1);
    EXPECT_EQ(s.ReverseFind(L','), 6);
    EXPECT_EQ(s.FindOneOf(L"cx"), 5);
    EXPECT_EQ(s.Replace(L"b", L"蓝色"), 2);
    EXPECT_EQ(s, L"a,蓝色,,c,蓝色");
    // An empty search text matches nowhere, so the string stays as it is.
    EXPECT_EQ(s.Replace(L"", L"x"), 0);
    EXPECT_EQ(s.Replace(L',', L';'), 4);
    EXPECT_EQ(s.Remove(L';'), 4);
    EXPECT_EQ(s, L"a蓝色c蓝色");
}

TEST(CStringTest, TrimmingAndCase)
{
    CString s(L" \t hello World \r\n");
    s.Trim();
    EXPECT_EQ(s, L"hello World");
    CString t(L"xxabcxx");
    t.Trim(L'x');
    EXPECT_EQ(t, L"abc");
    CString u(L"--==ab==--");
    // The argument is a set of characters, not a prefix: the left trim leaves "ab==--", then the
    // right trim removes only the dashes.
    u.TrimLeft(L"-=").TrimRight(L"-");
    EXPECT_EQ(u, L"ab==");
    CString all(L"   ");
    all.TrimRight();
    EXPECT_TRUE(all.IsEmpty());
    CString c(L"MixEd 中文");
    EXPECT_EQ(CString(c).MakeUpper(), L"MIXED 中文");
    EXPECT_EQ(CString(c).MakeLower(), L"mixed 中文");
    EXPECT_EQ(CString(L"abc").MakeReverse(), L"cba");
    EXPECT_EQ(CString(L"Apple").CompareNoCase(L"aPPLE"), 0);
    EXPECT_LT(CString(L"apple").CompareNoCase(L"Banana"), 0);
    EXPECT_GT(CString(L"apples").CompareNoCase(L"APPLE"), 0);
    EXPECT_EQ(CString(L"b").Compare(L"a"), 1);
}

TEST(CStringTest, InsertDeleteAndTokens)
{
    CString s(L"ace");
    EXPECT_EQ(s.Insert(1, L'b'), 4);
    EXPECT_EQ(s.Insert(100, L"fg"), 6);
    EXPECT_EQ(s.Insert(-5, L"_"), 7);
    EXPECT_EQ(s, L"_abcefg");
    EXPECT_EQ(s.Delete(0), 6);
    // The string is "abcefg" here, so a count of 100 from index 4 removes just "fg".
    EXPECT_EQ(s.Delete(4, 100), 4);
    EXPECT_EQ(s.Delete(10), 4);
    EXPECT_EQ(s, L"abce");

    CString list(L";one;;two;three");
    std::vector<std::wstring> tokens;
    int pos = 0;
    // pos is both cursor and end flag: it turns -1 when no token is left, so it is tested after
    // the call. Runs of separators yield no empty tokens.
    for (CString tok = list.Tokenize(L";", pos); pos != -1; tok = list.Tokenize(L";", pos))
        tokens.push_back(tok.str());
    EXPECT_EQ(tokens, (std::vector<std::wstring>{L"one", L"two", L"three"}));
}

TEST(CStringTest, BuffersAndConversions)
{
    CString s;
    wchar_t* buf = s.GetBuffer(16);
    wcscpy(buf, L"written");
    // Without an argument the length comes from the terminator that wcscpy wrote.
    s.ReleaseBuffer();
    EXPECT_EQ(s.GetLength(), 7);
    s.GetBuffer(3)[2] = L'I';
    // An explicit length cuts "wrItten" to its first three characters.
    s.ReleaseBuffer(3);
    EXPECT_EQ(s, L"wrI");

    CStringA narrow("号码 123");
    CString wide(narrow);
    EXPECT_EQ(wide, L"号码 123");
    EXPECT_EQ(CStringA(wide), narrow);
    EXPECT_EQ(wide.GetAt(99), L'\0');

    BSTR b = CString(L"中文 bstr").AllocSysString();
    // Two Chinese characters, a space and four letters make 7; the length is not in bytes.
    EXPECT_EQ(SysStringLen(b), 7u);
    EXPECT_STREQ(b, L"中文 bstr");
    SysFreeString(b);

    EXPECT_EQ(CString(L'x', 3) + L"yz" + CString(L"!"), L"xxxyz!");
    EXPECT_TRUE(CString(L"a") < CString(L"b"));
}
