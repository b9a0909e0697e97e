#include "text.h"

#include "com/runtime.h"

#include <cstring>

namespace vl::database {

std::string ToUtf8(std::wstring_view text)
{
    std::string out;
    out.reserve(text.size());
    for (wchar_t wc : text) {
        auto c = static_cast<uint32_t>(wc);
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            c = 0xFFFD;
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::wstring FromUtf8(const char* text, size_t length)
{
    std::wstring out;
    if (!text)
        return out;
    out.reserve(length);
    auto s = reinterpret_cast<const unsigned char*>(text);
    size_t i = 0;
    while (i < length) {
        unsigned char b = s[i];
        uint32_t c;
        size_t extra;
        if (b < 0x80) {
            out += wchar_t(b);
            ++i;
            continue;
        } else if ((b & 0xE0) == 0xC0) {
            c = b & 0x1F;
            extra = 1;
        } else if ((b & 0xF0) == 0xE0) {
            c = b & 0x0F;
            extra = 2;
        } else if ((b & 0xF8) == 0xF0) {
            c = b & 0x07;
            extra = 3;
        } else {
            out += wchar_t(0xFFFD);
            ++i;
            continue;
        }
        size_t j = 1;
        for (; j <= extra && i + j < length && (s[i + j] & 0xC0) == 0x80; ++j)
            c = (c << 6) | (s[i + j] & 0x3F);
        static constexpr uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
        if (j <= extra || c < kMin[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            c = 0xFFFD;
        out += wchar_t(c);
        i += j;
    }
    return out;
}

LPWSTR CopyToTaskMem(std::wstring_view text)
{
    return vl::com::TaskStrDup(text);
}

std::wstring QuotesToDoubleQuotes(std::wstring_view text)
{
    std::wstring out(text);
    for (wchar_t& c : out)
        if (c == L'\'')
            c = L'"';
    return out;
}

void CopyToFixed(wchar_t* dest, size_t count, std::wstring_view text)
{
    if (!dest || count == 0)
        return;
    size_t n = std::min(text.size(), count - 1);
    std::wmemcpy(dest, text.data(), n);
    for (size_t i = n; i < count - 1; ++i)
        dest[i] = 0;
}

} // namespace vl::database
