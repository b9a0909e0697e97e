// Text conversions. In memory narrow text is UTF-8 and wide text is wchar_t; GBK (code
// page 936, the system's ANSI code page) is met only where a peer or a shared file reads
// it, and converted there with these helpers.
//
// A character the target cannot hold becomes '?'. Malformed UTF-8 or UTF-16, and wide
// values that are not characters, become U+FFFD, as Windows' own UTF-8 conversion does.
#pragma once

#include "win/types.h"

#include <string>
#include <string_view>

namespace vl {

std::wstring Utf8ToWide(std::string_view utf8);
std::string WideToUtf8(std::wstring_view wide);

std::wstring GbkToWide(std::string_view gbk);
std::string WideToGbk(std::wstring_view wide);
std::string GbkToUtf8(std::string_view gbk);
std::string Utf8ToGbk(std::string_view utf8);

// UTF-16 code units as wire fields carry them (surrogate pairs joined and split).
std::wstring Utf16ToWide(std::u16string_view utf16);
std::wstring Utf16ToWide(const uint16_t* units, size_t count);
std::u16string WideToUtf16(std::wstring_view wide);

} // namespace vl

#define CP_ACP 0u
#define CP_OEMCP 1u
#define CP_MACCP 2u
#define CP_THREAD_ACP 3u
#define CP_UTF8 65001u

#define MB_PRECOMPOSED 0x00000001u
#define MB_ERR_INVALID_CHARS 0x00000008u
#define WC_COMPOSITECHECK 0x00000200u
#define WC_DEFAULTCHAR 0x00000040u
#define WC_NO_BEST_FIT_CHARS 0x00000400u
#define WC_ERR_INVALID_CHARS 0x00000080u

// Windows semantics: the ANSI, OEM and thread code pages are 936; a length of -1 means
// "up to and including the terminator" (the count returned includes it); an output
// size of 0 asks for the size needed; a buffer too small gives 0 and
// ERROR_INSUFFICIENT_BUFFER; an unknown code page gives 0 and ERROR_INVALID_PARAMETER.
int MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCSTR lpMultiByteStr, int cbMultiByte,
                        LPWSTR lpWideCharStr, int cchWideChar);
// For CP_UTF8 lpDefaultChar and lpUsedDefaultChar must be null, as on Windows.
int WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWSTR lpWideCharStr, int cchWideChar,
                        LPSTR lpMultiByteStr, int cbMultiByte, LPCSTR lpDefaultChar, LPBOOL lpUsedDefaultChar);
