#include "pages.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <system_error>
#include <thread>

namespace vl {

namespace {

// The allocator's own pad for the heap's growth (mallopt(3)).
constexpr int kDefaultTopPad = 128 * 1024;

} // namespace

bool MakePagesPresent(void* start, size_t bytes) noexcept
{
    // A run at a time: while the kernel makes a run present the process's mappings are held
    // for reading, and another thread's next mapping (a library it loads, a thread it starts)
    // waits for the run, not the megabytes. A kernel without the call refuses it at once, as
    // it refuses a read-only range.
    constexpr size_t kRun = size_t(64) << 10;
    auto* at = static_cast<char*>(start);
    for (char* const end = at + bytes; at < end; at += kRun)
        if (madvise(at, std::min(kRun, size_t(end - at)), MADV_POPULATE_WRITE) != 0)
            return false;
    return true;
}

void WarmHeapTop(size_t bytes)
{
    // A block a page larger than all the heap has free makes the heap grow, by the pad more
    // than it asks; freed, it joins the top again, which stays while it is under the trim
    // threshold.
    const size_t freeBytes = mallinfo2().fordblks;
    const char* before = static_cast<const char*>(sbrk(0));
    mallopt(M_TOP_PAD, int(bytes));
    char* probe = static_cast<char*>(std::malloc(freeBytes + 4096));
    mallopt(M_TOP_PAD, kDefaultTopPad);
    std::free(probe);
    // A block mapped apart, or a top handed back when the block was freed, leaves nothing.
    char* const after = static_cast<char*>(sbrk(0));
    if (!probe || after <= before || probe >= after)
        return;
    auto* start = reinterpret_cast<char*>(reinterpret_cast<uintptr_t>(probe) & ~uintptr_t(getpagesize() - 1));
    try {
        std::thread([start, after] { MakePagesPresent(start, size_t(after - start)); }).detach();
    } catch (const std::system_error&) {
    }
}

} // namespace vl
