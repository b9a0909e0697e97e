// printf-style formatting with the Windows meaning of the conversions, so format strings
// are written as they were on Windows.
//
// FormatW (wide result): %s %ls %ws a wide string; %S %hs a narrow (UTF-8) string;
//   %c a wide character; %C %hc a narrow one.
// FormatA (UTF-8 result): %s %hs narrow; %S %ls %ws wide; %c narrow; %C %lc wide.
// Both: %d %i %u %x %X %o with h, hh, l (32-bit, as Windows' long), ll, I64, I32,
//   I (pointer-sized), z, j, t; %f %e %g %a with L for long double; %p as Windows prints
//   it (upper-case hex, zero-padded); flags - + space # 0, width and precision (also *);
//   %% is '%'. A null string prints "(null)". %n writes nothing. An unknown conversion
//   is copied as written.
#pragma once

#include <cstdarg>
#include <string>

namespace vl {

std::wstring FormatW(const wchar_t* fmt, ...);
std::wstring VFormatW(const wchar_t* fmt, va_list args);
std::string FormatA(const char* fmt, ...);
std::string VFormatA(const char* fmt, va_list args);

} // namespace vl
