#include "TextCodeConvertor.h"

#include "win/codepage.h"

std::string CTextCodeConvertor::ConvertUnicodeToANSI(std::wstring_view text)
{
    return vl::WideToGbk(text);
}

std::string CTextCodeConvertor::ConvertUnicodeToUtf8(std::wstring_view text)
{
    return vl::WideToUtf8(text);
}

std::string CTextCodeConvertor::EncodeURI(std::string_view ansiBytes)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(ansiBytes.size() * 3);
    for (char c : ansiBytes) {
        const unsigned char byte = static_cast<unsigned char>(c);
        const bool unreserved = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                                (byte >= '0' && byte <= '9') || byte == '-' || byte == '_' || byte == '.' ||
                                byte == '~';
        if (unreserved) {
            out += c;
        } else {
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 0x0F];
        }
    }
    return out;
}
