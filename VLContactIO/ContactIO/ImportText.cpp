#include "ImportText.h"

#include "win/codepage.h"
#include "win/gbk_cut.h"

#include <cwctype>
#include <type_traits>

namespace contactio {

namespace {

// ASCII is one GBK byte a character, so the byte counts and cuts of an ASCII text need no
// conversion; most fields of an import (numbers, mailboxes, postcodes, empty ones) are.
template <class Char>
bool IsAscii(std::basic_string_view<Char> text)
{
    for (Char c : text)
        if (static_cast<std::make_unsigned_t<Char>>(c) > 0x7F)
            return false;
    return true;
}

bool IsBlankW(wchar_t c)
{
    return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n';
}

} // namespace

size_t AnsiLength(std::wstring_view text)
{
    return IsAscii(text) ? text.size() : vl::WideToGbk(text).size();
}

size_t AnsiLength(std::string_view utf8)
{
    return IsAscii(utf8) ? utf8.size() : vl::Utf8ToGbk(utf8).size();
}

std::wstring CutAnsi(std::wstring_view text, size_t maxBytes)
{
    if (IsAscii(text))
        return std::wstring(text.substr(0, maxBytes));
    return vl::CutToGbkWidth(text, maxBytes);
}

std::wstring CutChars(std::wstring_view text, size_t maxChars)
{
    return std::wstring(text.substr(0, maxChars));
}

std::wstring Wide(std::string_view utf8)
{
    return vl::Utf8ToWide(utf8);
}

std::string Narrow(std::wstring_view text)
{
    return vl::WideToUtf8(text);
}

std::wstring TrimW(std::wstring_view text)
{
    size_t b = 0, e = text.size();
    while (b < e && IsBlankW(text[b]))
        ++b;
    while (e > b && IsBlankW(text[e - 1]))
        --e;
    return std::wstring(text.substr(b, e - b));
}

std::string TrimA(std::string_view text)
{
    size_t b = 0, e = text.size();
    while (b < e && IsBlankA(text[b]))
        ++b;
    while (e > b && IsBlankA(text[e - 1]))
        --e;
    return std::string(text.substr(b, e - b));
}

void ReplaceAllW(std::wstring& text, std::wstring_view from, std::wstring_view to)
{
    if (from.empty())
        return;
    for (size_t pos = text.find(from); pos != std::wstring::npos; pos = text.find(from, pos + to.size()))
        text.replace(pos, from.size(), to);
}

bool EqualNoCaseW(std::wstring_view a, std::wstring_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::towlower(a[i]) != std::towlower(b[i]))
            return false;
    return true;
}

} // namespace contactio
