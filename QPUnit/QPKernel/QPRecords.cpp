#include "QPRecords.h"

#include <cstring>

namespace qpk {

namespace {

// The longest prefix of at most `maxBytes` bytes that does not end inside a UTF-8 character.
size_t CutLength(const char* text, size_t length, size_t maxBytes)
{
    if (length <= maxBytes)
        return length;
    size_t n = maxBytes;
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
        --n;
    return n;
}

} // namespace

void CopyText(char* dst, size_t size, const char* src)
{
    if (!dst || size == 0)
        return;
    if (!src) {
        dst[0] = '\0';
        return;
    }
    size_t n = CutLength(src, std::strlen(src), size - 1);
    std::memcpy(dst, src, n);
    dst[n] = '\0';
}

std::string CutText(std::string_view text, size_t maxBytes)
{
    return std::string(text.substr(0, CutLength(text.data(), text.size(), maxBytes)));
}

} // namespace qpk
