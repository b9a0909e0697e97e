// Text conversions of the database: the file holds UTF-8, the interface UTF-16 texts
// (wchar_t here), and every string handed out is a task-allocator block.
#pragma once

#include "win/codepage.h"
#include "win/types.h"

#include <string>
#include <string_view>

namespace vl::database {

inline std::string ToUtf8(std::wstring_view text) { return vl::WideToUtf8(text); }
inline std::wstring FromUtf8(std::string_view text) { return vl::Utf8ToWide(text); }

// A caller's text argument: a null pointer reads as an empty text.
inline std::wstring_view ArgText(const wchar_t* text) { return text ? std::wstring_view(text) : std::wstring_view(); }

// A new CoTaskMemAlloc copy of text (null only when the allocation failed).
LPWSTR CopyToTaskMem(std::wstring_view text);

// Every single quote replaced by a double quote: the form memo texts, group-message names and
// system-message texts are stored (and searched) in.
std::wstring QuotesToDoubleQuotes(std::wstring_view text);

// Copies text into a fixed character array: at most count - 1 characters, the rest of the
// array up to its last element zeroed (the last element itself is left as it was).
void CopyToFixed(wchar_t* dest, size_t count, std::wstring_view text);

} // namespace vl::database
