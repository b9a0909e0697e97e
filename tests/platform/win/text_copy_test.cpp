/*
 * Checks vl::CopyText, which puts as much of a text into a fixed-size field as fits, terminates it
 * and zeroes the rest. The table tests fill the field with x before each copy, so a position left
 * unwritten shows in the comparison. Narrow text is cut only between whole UTF-8 characters.
 */
#include "win/text_copy.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Every position of a field after the copy, the zeroed tail included.
template <class Ch, size_t N>
std::basic_string<Ch> Whole(const Ch (&field)[N])
{
    // Built with the length N, because a string made from the pointer alone would stop at the
    // first zero and hide the tail.
    return std::basic_string<Ch>(field, N);
}

TEST(CopyText, WideFieldsAreCutTerminatedAndZeroedBehind)
{
    struct Case {
        const wchar_t* text;
        std::wstring field; // all five positions
    };
    // Five positions hold four characters and the terminator, so "abcd" fits exactly and "abcdef"
    // loses its last two.
    const Case cases[] = {
        {nullptr, std::wstring(5, L'\0')},
        {L"", std::wstring(5, L'\0')},
        {L"ab", std::wstring(L"ab\0\0\0", 5)},
        {L"abcd", std::wstring(L"abcd\0", 5)},  // exact fit
        {L"abcdef", std::wstring(L"abcd\0", 5)},  // overflow
        {L"中文号码长", std::wstring(L"中文号码\0", 5)},
    };
    for (const Case& c : cases) {
        wchar_t field[5];
        std::wmemset(field, L'x', 5); // an older, longer text
        vl::CopyText(field, c.text);
        EXPECT_EQ(Whole(field), c.field) << (c.text ? c.text : L"(null)");

        std::wmemset(field, L'x', 5);
        // A std::wstring cannot be null, so the null row passes an empty text here and expects the
        // same zeroed field.
        vl::CopyText(field, std::wstring(c.text ? c.text : L""));
        EXPECT_EQ(Whole(field), c.field) << "owned text";
    }
}

TEST(CopyText, ASourceFieldWithoutTerminatorIsReadOnlyAsFarAsTheTargetTakes)
{
    const wchar_t source[4] = {L'1', L'2', L'3', L'4'}; // no terminator
    wchar_t field[3];
    // The target takes '1', '2' and a terminator. A copy that measured the source first would read
    // past its four elements.
    vl::CopyText(field, source);
    EXPECT_EQ(Whole(field), std::wstring(L"12\0", 3));
}

TEST(CopyText, ABufferGivenByPointerAndSize)
{
    wchar_t buffer[8];
    std::wmemset(buffer, L'x', 8);
    vl::CopyText(buffer, 4, std::wstring(L"abcdef"));
    EXPECT_EQ(std::wstring(buffer, 8), std::wstring(L"abc\0xxxx", 8)) << "nothing written past the size";
    // A size of zero leaves no room even for a terminator, so the buffer must still begin with the
    // 'a' of the copy above.
    vl::CopyText(buffer, 0, std::wstring(L"abcdef"));
    vl::CopyText(static_cast<wchar_t*>(nullptr), 4, L"abc");
    EXPECT_EQ(buffer[0], L'a') << "a zero size writes nothing";
}

TEST(CopyText, NarrowFieldsAreNeverCutInsideACharacter)
{
    struct Case {
        const char* text;
        std::string field; // all six bytes
    };
    // Each of these Chinese characters takes three bytes, and the field has five for text. Two of
    // them need six, so one stays and three zeros follow; "ab" and one character need exactly
    // five.
    const Case cases[] = {
        {nullptr, std::string(6, '\0')},
        {"", std::string(6, '\0')},
        {"12345", std::string("12345\0", 6)},  // exact fit
        {"1234567", std::string("12345\0", 6)},  // overflow
        {"会话", std::string("会\0\0\0", 6)},  // the second character does not fit whole
        {"a会话", std::string("a会\0\0", 6)},
        {"ab会", std::string("ab会\0", 6)},
    };
    for (const Case& c : cases) {
        char field[6];
        std::memset(field, 'x', 6);
        vl::CopyText(field, c.text);
        EXPECT_EQ(Whole(field), c.field) << (c.text ? c.text : "(null)");

        std::memset(field, 'x', 6);
        vl::CopyText(field, std::string_view(c.text ? c.text : ""));
        EXPECT_EQ(Whole(field), c.field) << "view";
    }
}

} // namespace
