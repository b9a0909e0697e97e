/*
 * Turns a dotted version text into one 32-bit number, and that number into decimal text.
 */
#include "VersionNumber.h"

#include <cmath>
#include <cwchar>
#include <vector>

namespace shell {

uint32_t VersionTextToNumber(const std::wstring& text, int& parts)
{
    std::vector<std::wstring> pieces;
    size_t start = 0;
    // At the last piece `dot` is text.size(), so `start` goes one past it and ends the loop. An
    // empty text gives no pieces and 0.
    while (start <= text.size()) {
        size_t dot = text.find(L'.', start);
        if (dot == std::wstring::npos)
            dot = text.size();
        if (dot > start)
            pieces.push_back(text.substr(start, dot - start));
        start = dot + 1;
    }
    parts = int(pieces.size());
    uint32_t sum = 0;
    for (size_t i = 0; i < pieces.size(); ++i) {
        const int k = int(pieces.size() - 1 - i);
        // A negative part counts as its unsigned 32-bit value.
        const uint32_t value = uint32_t(std::wcstoll(pieces[i].c_str(), nullptr, 10));
        const double added = double(sum) + double(value) * std::pow(1000.0, k);
        // Reduced modulo 2^32 while still a double, since converting a double beyond the integer's
        // range is undefined.
        sum = uint32_t(uint64_t(std::fmod(std::trunc(added), 4294967296.0)));
    }
    return sum;
}

std::wstring FormatVersionNumber(const std::wstring& text, int& parts)
{
    return std::to_wstring(VersionTextToNumber(text, parts));
}

} // namespace shell
