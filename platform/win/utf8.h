// Cutting UTF-8 text to a number of bytes without splitting a character: wire fields of a
// fixed width, log lines of a bounded length.
#pragma once

#include <cstddef>
#include <string_view>

namespace vl {

// The length of the longest prefix of `utf8` of at most `maxBytes` bytes that does not end
// inside a character: a cut steps back over the continuation bytes of the character it
// would split. A text no longer than maxBytes is kept whole.
size_t Utf8CutLength(std::string_view utf8, size_t maxBytes);
inline std::string_view Utf8Cut(std::string_view utf8, size_t maxBytes)
{
    return utf8.substr(0, Utf8CutLength(utf8, maxBytes));
}

} // namespace vl
