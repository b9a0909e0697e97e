/*
 * Backs the task-allocator copies and the stored quote form declared in the header, and fills
 * fixed arrays.
 */
#include "text.h"

#include "com/runtime.h"

#include <algorithm>
#include <cwchar>

namespace vl::database {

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
    // Leaves room for the last element: count 4 and "abcdef" copy "abc" into elements 0 to 2.
    size_t n = std::min(text.size(), count - 1);
    std::wmemcpy(dest, text.data(), n);
    for (size_t i = n; i < count - 1; ++i)
        dest[i] = 0;
}

} // namespace vl::database
