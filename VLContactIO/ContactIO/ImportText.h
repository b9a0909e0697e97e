// Text rules of the import and export: the rows are UTF-8 in memory, while their limits are
// bytes of the system's ANSI code page (GBK), and the contact records are wide.
#pragma once

#include <string>
#include <string_view>

namespace contactio {

// Bytes the text takes once written in GBK.
size_t AnsiLength(std::wstring_view text);
size_t AnsiLength(std::string_view utf8);
// The longest prefix of whole characters that fits in maxBytes GBK bytes; a double-byte
// character is never split.
std::wstring CutAnsi(std::wstring_view text, size_t maxBytes);
// The first maxChars characters.
std::wstring CutChars(std::wstring_view text, size_t maxChars);

std::wstring Wide(std::string_view utf8);
std::string Narrow(std::wstring_view text);

// Blanks (space, tab, CR, LF) trimmed on both sides.
std::wstring TrimW(std::wstring_view text);
std::string TrimA(std::string_view text);
// The blanks TrimA and TrimW take off.
inline bool IsBlankA(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}
void ReplaceAllW(std::wstring& text, std::wstring_view from, std::wstring_view to);
bool EqualNoCaseW(std::wstring_view a, std::wstring_view b);

} // namespace contactio
