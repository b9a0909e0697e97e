// Deep copy and release of contact content under the task-allocator rule of
// VLContactApp_i.h: one allocator (CoTaskMemAlloc) for every text, header and item block.
#pragma once

#include "VLContactApp_records.h"

#include <cstring>
#include <string_view>

namespace vl::contacts {

// A task-memory copy of a wide text (characters plus terminator); null for a null text or
// when the allocation fails.
LPWSTR TaskCopy(const wchar_t* text);
LPWSTR TaskCopy(std::wstring_view text);

// The one empty text the tree's contacts share instead of a block each (a synchronised book
// is mostly empty fields). It reads as any empty text, copies into a block of its own, and
// the Free routines here pass it by; it must never reach CoTaskMemFree.
LPWSTR SharedEmptyText();

// The one empty phone list and e-mail list the tree's contacts share when the store holds
// none for them (most contacts have no e-mail address): a contact that has one knows its list
// is empty and never asks the store for it again. They read as any empty list, copy as no
// list, and the Free routines here pass them by; they must never reach CoTaskMemFree nor be
// filled.
_structVLLM_PHONEINFO_ARRAY* SharedEmptyPhoneArray();
_structVLLM_EMAILINFO_ARRAY* SharedEmptyEmailArray();

// A zero-filled task-memory block of `count` items; null for a count of 0 or less or when
// the allocation fails.
template <class Item>
Item* TaskAllocItems(int count)
{
    if (count <= 0)
        return nullptr;
    void* block = CoTaskMemAlloc(sizeof(Item) * size_t(count));
    if (block)
        std::memset(block, 0, sizeof(Item) * size_t(count));
    return static_cast<Item*>(block);
}

// New task-memory arrays with `count` zero-filled items (count may be 0: no item block).
_structVLLM_PHONEINFO_ARRAY* NewPhoneArray(int count);
_structVLLM_IMINFO_ARRAY* NewImArray(int count);
_structVLLM_EMAILINFO_ARRAY* NewEmailArray(int count);


} // namespace vl::contacts
