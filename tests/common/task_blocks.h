// Records filled the way a server hands them out: texts and item blocks from the task
// allocator, for the tests of the records' free and copy routines.
#pragma once

#include "com/runtime.h"

#include <algorithm>
#include <initializer_list>
#include <string>

namespace vltest {

inline LPWSTR TaskText(const wchar_t* text)
{
    return vl::com::TaskStrDup(text);
}

template <class Item>
Item* TaskBlock(std::initializer_list<Item> items)
{
    auto* block = static_cast<Item*>(CoTaskMemAlloc(sizeof(Item) * items.size()));
    std::copy(items.begin(), items.end(), block);
    return block;
}

// A text as the test output shows it: "<null>" for a null one.
inline std::wstring Shown(const wchar_t* text)
{
    return text ? text : L"<null>";
}

} // namespace vltest
