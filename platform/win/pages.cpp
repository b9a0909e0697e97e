#include "pages.h"

#include "files.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <system_error>
#include <thread>

namespace vl {

namespace {

// The allocator's own pad for the heap's growth (mallopt(3)).
constexpr int kDefaultTopPad = 128 * 1024;

// The kernel's transparent huge page, 0 where it has none.
size_t HugePageBytes() noexcept
{
    static const size_t bytes = [] {
        std::string text;
        const unsigned long long n = ReadFileStart("/sys/kernel/mm/transparent_hugepage/hpage_pmd_size", text, 32)
            ? std::strtoull(text.c_str(), nullptr, 10)
            : 0;
        // Only a power of two larger than a page is a size the masks below can use.
        return n > size_t(getpagesize()) && (n & (n - 1)) == 0 ? size_t(n) : size_t(0);
    }();
    return bytes;
}

} // namespace

bool AskForHugePages(void* start, size_t bytes) noexcept
{
    const uintptr_t huge = HugePageBytes();
    if (huge == 0)
        return false;
    const uintptr_t from = (reinterpret_cast<uintptr_t>(start) + huge - 1) & ~(huge - 1);
    const uintptr_t to = (reinterpret_cast<uintptr_t>(start) + bytes) & ~(huge - 1);
    if (to <= from)
        return false;
    return madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE) == 0;
}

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
        std::thread([start, after] {
            // Made present by the kernel, an ordinary page still costs its first write from
            // the program where a virtual machine shadows the page tables: the GUI thread
            // took 0.7 to 0.9 ms to fill each fresh window surface of 600 KB, with no fault
            // of its own. A huge page is one entry for 512 pages, made there once.
            AskForHugePages(start, size_t(after - start));
            MakePagesPresent(start, size_t(after - start));
        }).detach();
    } catch (const std::system_error&) {
    }
}

} // namespace vl
