/*
 * Finds where UTF-8 text can be cut without splitting a character.
 */
#include "win/utf8.h"

namespace vl {

size_t Utf8CutLength(std::string_view utf8, size_t maxBytes)
{
    if (utf8.size() <= maxBytes)
        return utf8.size();
    size_t cut = maxBytes;
    // For the bytes 61 C3 A9 and a limit of 2, index 2 is a continuation byte, so the cut moves to
    // 1.
    while (cut > 0 && (static_cast<unsigned char>(utf8[cut]) & 0xC0) == 0x80)
        --cut;
    return cut;
}

} // namespace vl
