// Routines for records whose texts and item blocks are task-allocator blocks of their own
// (the servers' memory rule for what they hand out), named by a function that lists a
// record's texts. The records' own routines (<Lib>_records.h) are built from these.
#pragma once

#include "com/owned_record.h"

namespace vl {

// A record whose texts (`textsOf(record)` names them) are task blocks of its own: the texts
// freed and the record cleared; the record itself is the caller's (null is fine).
template <class Record, class TextsOf>
void FreeTaskRecord(Record* record, TextsOf textsOf)
{
    if (!record)
        return;
    FreeTexts(textsOf(*record));
    *record = {};
}

// Copies source into target member for member, the texts as the target's own task blocks
// (whatever the target held is not freed). False when either is null or memory runs out; the
// target is then zeroed and holds nothing to free.
template <class Record, class TextsOf>
bool CopyTaskRecord(Record* target, const Record* source, TextsOf textsOf)
{
    if (!target)
        return false;
    *target = source ? *source : Record {};
    if (source && OwnTaskTexts(textsOf(*target)))
        return true;
    *target = {};
    return false;
}

// An item block handed out from the task allocator whose items' texts are task blocks too
// (`textsOf(item)` names them): every item's texts, then the block, freed; the pointer and
// the count cleared. A null block is fine whatever the count says.
template <class Item, class Count, class TextsOf>
void FreeTaskItems(Item*& items, Count& count, TextsOf textsOf)
{
    for (Count i = 0; items && i < count; ++i)
        FreeTexts(textsOf(items[i]));
    CoTaskMemFree(items);
    items = nullptr;
    count = 0;
}

// A copy of `sourceCount` items at `source` in a task block of its own, each item's texts its
// own (null texts stay null). No items (or none to read) is a success with a null block.
// False when memory runs out: nothing is left behind and the target is empty.
template <class Item, class Count, class TextsOf>
bool CopyTaskItems(Item*& items, Count& count, const Item* source, Count sourceCount, TextsOf textsOf)
{
    items = nullptr;
    count = 0;
    if (!source || sourceCount <= 0)
        return true;
    auto* block = static_cast<Item*>(CoTaskMemAlloc(sizeof(Item) * size_t(sourceCount)));
    if (!block)
        return false;
    for (Count i = 0; i < sourceCount; ++i) {
        block[i] = source[i];
        if (!OwnTaskTexts(textsOf(block[i]))) {
            for (Count made = 0; made < i; ++made)
                FreeTexts(textsOf(block[made]));
            CoTaskMemFree(block);
            return false;
        }
    }
    items = block;
    count = sourceCount;
    return true;
}

} // namespace vl
