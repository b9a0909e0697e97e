/*
 * Turns GUIDs into registry-style text and back, narrowing wide strings for the shared ASCII
 * parser.
 */
#include "com/guid.h"

#include <cwchar>

namespace vl::com {

std::wstring GuidToString(const GUID& g)
{
    // Holds 38 characters and the terminator.
    wchar_t buf[40];
    std::swprintf(buf, 40, L"{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", unsigned(g.Data1),
        unsigned(g.Data2), unsigned(g.Data3), g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4],
        g.Data4[5], g.Data4[6], g.Data4[7]);
    return buf;
}

std::optional<GUID> GuidFromString(const std::wstring& s)
{
    std::string narrow;
    narrow.reserve(s.size());
    for (wchar_t c : s) {
        // Tested before the cast, which would turn U+0130 into 0x30, the digit '0'.
        if (c > 0x7f)
            return std::nullopt;
        narrow.push_back(char(c));
    }
    return ParseGuid(narrow.c_str(), narrow.size());
}

} // namespace vl::com
