// Pages made present ahead of their first write. A fresh page becomes present through a page
// fault at its first write; on a virtual machine a fault costs several microseconds, more than
// filling the page, so memory written by the megabyte is cheaper made present in one call.
#pragma once

#include <cstddef>

namespace vl {

// Makes the pages of [start, start + bytes) present and writable, their contents unchanged
// (`start` page-aligned), 64 KB at a time. False when the kernel cannot (before Linux 5.14; the pages then come
// by faults, as anywhere) or the range is not all mapped.
bool MakePagesPresent(void* start, size_t bytes) noexcept;

// Asks that the whole huge pages inside [start, start + bytes) be made huge pages when they
// become present (madvise(MADV_HUGEPAGE)): one fault and one entry where there were 512. True
// when there was such a page and the kernel took the request; false where it has no
// transparent huge pages or refuses, and the pages then come as ordinary ones.
bool AskForHugePages(void* start, size_t bytes) noexcept;

// Grows the top of the heap by about `bytes` and makes those pages present on a thread of
// their own, huge pages where whole ones fit, so that the allocations of a start-up land on
// them without faulting on the thread that makes the windows. The allocator's thresholds
// must let the heap grow in place and keep its top: blocks of the heap's free size are not
// mapped apart (M_MMAP_THRESHOLD) and a top of `bytes` is not handed back (M_TRIM_THRESHOLD).
// Nothing is done where they do not, where the allocator does not grow the heap (a
// sanitizer's) or where no thread can be made.
void WarmHeapTop(size_t bytes);

} // namespace vl
