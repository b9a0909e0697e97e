#include "QPRecords.h"

#include "win/utf8.h"

#include <cstring>

namespace qpk {

void CopyText(char* dst, size_t size, const char* src)
{
    if (!dst || size == 0)
        return;
    if (!src) {
        dst[0] = '\0';
        return;
    }
    const size_t n = vl::Utf8CutLength(src, size - 1);
    std::memcpy(dst, src, n);
    dst[n] = '\0';
}

std::string CutText(std::string_view text, size_t maxBytes)
{
    return std::string(vl::Utf8Cut(text, maxBytes));
}

} // namespace qpk
