// MD5 digests as the system stores and sends them (password hashes): 32 lower-case
// hexadecimal digits. The bytes hashed are the caller's; a password is hashed in the ANSI
// code page (CTextCodeConvertor::ConvertUnicodeToANSI) so the service sees the digest it
// always saw.
#pragma once

#include <string>
#include <string_view>

class CMD5 {
public:
    static std::string EncodeLowerCase(std::string_view bytes);
};
