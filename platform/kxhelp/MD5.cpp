#include "MD5.h"

#include "Crypto.h"

std::string CMD5::EncodeLowerCase(std::string_view bytes)
{
    unsigned char digest[16];
    if (!kxhelp::crypto::Md5(bytes, digest))
        return {};
    static const char kHex[] = "0123456789abcdef";
    std::string text;
    text.reserve(sizeof digest * 2);
    for (unsigned char byte : digest) {
        text += kHex[byte >> 4];
        text += kHex[byte & 0x0F];
    }
    return text;
}
