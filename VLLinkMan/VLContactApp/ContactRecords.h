// Deep copy and release of contact content under the task-allocator rule of
// VLContactApp_i.h: one allocator (CoTaskMemAlloc) for every text, header and item block.
#pragma once

#include "VLContactApp_i.h"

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
// Frees a task-memory text (null and the shared empty text are fine).
void FreeTaskText(LPWSTR text);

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

// Copies source into target: each non-null text (a null one leaves the target's field as it
// was), the scalars, and each array that exists with a count above 0 (otherwise the target's
// array pointer becomes null). Pointers the target held are overwritten, not freed. False
// when either record is null, or when an allocation failed (what was copied stays).
bool CopyContactInfo(_structVLLM_CONTACTINFO* target, const _structVLLM_CONTACTINFO* source);

// New task-memory arrays with `count` zero-filled items (count may be 0: no item block).
_structVLLM_PHONEINFO_ARRAY* NewPhoneArray(int count);
_structVLLM_IMINFO_ARRAY* NewImArray(int count);
_structVLLM_EMAILINFO_ARRAY* NewEmailArray(int count);

// The releases of VLContactApp_i.h with the shared empty text passed by (null is fine).
void FreePhoneArray(_structVLLM_PHONEINFO_ARRAY* array);
void FreeImArray(_structVLLM_IMINFO_ARRAY* array);
void FreeEmailArray(_structVLLM_EMAILINFO_ARRAY* array);

// Frees everything the record points to and clears it; the record itself is the caller's.
void FreeContactInfo(_structVLLM_CONTACTINFO* info);

// Free the texts and blocks of the trade and member-group records (the headers themselves
// too: they are task-memory blocks handed out by the store).
void FreeTradeInfoArray(tagTradeInfoArray* array);
void FreeMemberDetailArray(tagMemberDetailArray* array);
void FreeMemberGroupArray(tagMemberGroupArray* array);

} // namespace vl::contacts
