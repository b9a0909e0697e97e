// Text code conversion where text leaves or enters the client: the ANSI code page (GBK,
// code page 936), UTF-8, and URL encoding of ANSI bytes.
#pragma once

#include <string>
#include <string_view>

class CTextCodeConvertor {
public:
    // GBK bytes; a character GBK cannot hold becomes '?'.
    static std::string ConvertUnicodeToANSI(std::wstring_view text);
    static std::string ConvertUnicodeToUtf8(std::wstring_view text);

    // Percent-encodes every byte except the letters, digits and "-_.~" that RFC 3986 leaves
    // unreserved, as '%' and two upper-case hex digits, so the result can stand as a query
    // parameter value whatever the text holds ("张三" in GBK -> "%D5%C5%C8%FD").
    static std::string EncodeURI(std::string_view ansiBytes);
};
