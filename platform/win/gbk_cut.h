// Cutting GBK text to a field of a fixed byte width without splitting a character: call-control
// wire fields, the contact exchange files, import records.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vl {

// The one cut of GBK text, by code page 936's own table: a byte from 0x81 to 0xFE with a
// byte after it leads a two-byte character; any other byte (ASCII, 0x80 the euro sign, 0xFF)
// is a character of its own. Fields of a fixed byte width are cut only between characters.
size_t GbkCharLength(std::string_view gbk, size_t i);
// The length of the longest prefix of whole characters that fits in maxBytes.
size_t GbkFit(std::string_view gbk, size_t maxBytes);
// The bytes one character takes once written in GBK (a character GBK lacks becomes one '?').
size_t GbkWidth(wchar_t c);
// The longest prefix of whole characters that takes at most maxBytes once written in GBK.
std::wstring CutToGbkWidth(std::wstring_view text, size_t maxBytes);
std::string CutUtf8ToGbkWidth(std::string_view utf8, size_t maxBytes);

} // namespace vl
