// Copying a text into a fixed-size field of a record: cut to what fits before the
// terminator, always terminated, and the rest of the field zeroed so that a record handed on
// carries nothing of an older text. A null source reads as "". Narrow fields hold UTF-8 and
// are never cut inside a character.
#pragma once

#include "win/utf8.h"

#include <cstddef>
#include <cstring>
#include <cwchar>
#include <string_view>

namespace vl {

inline void CopyText(wchar_t* field, size_t count, std::wstring_view text)
{
    if (!field || count == 0)
        return;
    const size_t n = text.size() < count - 1 ? text.size() : count - 1;
    if (n)
        std::wmemcpy(field, text.data(), n);
    std::wmemset(field + n, 0, count - n);
}

// The source is read no further than the field can take, so a field of another record that
// lost its terminator is cut, not overrun.
inline void CopyText(wchar_t* field, size_t count, const wchar_t* text)
{
    CopyText(field, count, text && count ? std::wstring_view(text, wcsnlen(text, count - 1)) : std::wstring_view());
}

inline void CopyText(char* field, size_t size, std::string_view utf8)
{
    if (!field || size == 0)
        return;
    const size_t n = Utf8CutLength(utf8, size - 1);
    if (n)
        std::memcpy(field, utf8.data(), n);
    std::memset(field + n, 0, size - n);
}

// One byte past the cut is read, to tell whether the cut falls inside a character.
inline void CopyText(char* field, size_t size, const char* utf8)
{
    CopyText(field, size, utf8 ? std::string_view(utf8, strnlen(utf8, size)) : std::string_view());
}

// A field given as an array: its whole size is the bound.
template <class Ch, size_t N, class Text>
void CopyText(Ch (&field)[N], const Text& text)
{
    CopyText(static_cast<Ch*>(field), N, text);
}

} // namespace vl
