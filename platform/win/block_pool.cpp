#include "block_pool.h"

#include "pages.h"
#include "sanitizer.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <new>

#if VL_ADDRESS_SANITIZER
#include <sanitizer/asan_interface.h>
#define VL_POOL_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define VL_POOL_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define VL_POOL_POISON(p, n) ((void)(p), (void)(n))
#define VL_POOL_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace vl {

namespace {

// Slabs are aligned to their size, so a block finds its slab by masking its address.
constexpr size_t kSlabBytes = size_t(2) << 20;
// Pages made present ahead at a time: 64 of them, so a small pool holds little it does not use.
constexpr size_t kPresentRun = size_t(256) << 10;
constexpr size_t kBlockAlign = 16;
// The slab's own record, ahead of its blocks.
constexpr size_t kHeaderBytes = 64;
static_assert(kHeaderBytes % kBlockAlign == 0);

} // namespace

struct BlockPool::Slab {
    Slab* prev = nullptr;
    Slab* next = nullptr;
    bool open = false;
    void* freed = nullptr; // blocks given back, each holding the next
    char* fresh = nullptr; // the first block never handed out
    char* end = nullptr;   // past the last whole block
    char* present = nullptr;
    size_t used = 0;
};

BlockPool::BlockPool(size_t blockSize) noexcept
    : m_blockSize((std::max(blockSize, sizeof(void*)) + kBlockAlign - 1) / kBlockAlign * kBlockAlign)
{
}

BlockPool::~BlockPool()
{
    while (m_open) {
        Slab* slab = m_open;
        Close(slab);
        ReleaseSlab(slab);
    }
}

BlockPool::Slab* BlockPool::NewSlab() noexcept
{
    static_assert(sizeof(Slab) <= kHeaderBytes);
    if (m_blockSize > kSlabBytes - kHeaderBytes)
        return nullptr;
    void* memory = std::aligned_alloc(kSlabBytes, kSlabBytes);
    if (!memory)
        return nullptr;
    auto* slab = new (memory) Slab;
    char* base = static_cast<char*>(memory);
    slab->fresh = base + kHeaderBytes;
    slab->end = slab->fresh + (kSlabBytes - kHeaderBytes) / m_blockSize * m_blockSize;
    slab->present = base;
    VL_POOL_POISON(slab->fresh, size_t(base + kSlabBytes - slab->fresh));
    return slab;
}

void BlockPool::ReleaseSlab(Slab* slab) noexcept
{
    VL_POOL_UNPOISON(slab, kSlabBytes);
    slab->~Slab();
    std::free(slab);
    --m_slabs;
}

void BlockPool::Open(Slab* slab) noexcept
{
    slab->open = true;
    slab->prev = nullptr;
    slab->next = m_open;
    if (m_open)
        m_open->prev = slab;
    m_open = slab;
}

void BlockPool::Close(Slab* slab) noexcept
{
    if (slab->prev)
        slab->prev->next = slab->next;
    else
        m_open = slab->next;
    if (slab->next)
        slab->next->prev = slab->prev;
    slab->prev = slab->next = nullptr;
    slab->open = false;
}

void BlockPool::MakePresent(Slab* slab, const char* upTo) noexcept
{
    const char* slabEnd = reinterpret_cast<const char*>(slab) + kSlabBytes;
    while (slab->present < upTo) {
        const size_t run = std::min(kPresentRun, size_t(slabEnd - slab->present));
        MakePagesPresent(slab->present, run);
        slab->present += run;
    }
}

void* BlockPool::Allocate() noexcept
{
    std::lock_guard lock(m_lock);
    Slab* slab = m_open;
    if (!slab) {
        slab = NewSlab();
        if (!slab)
            return nullptr;
        ++m_slabs;
        Open(slab);
    }
    void* block = nullptr;
    if (slab->freed) {
        block = slab->freed;
        VL_POOL_UNPOISON(block, m_blockSize);
        slab->freed = *static_cast<void**>(block);
    } else {
        block = slab->fresh;
        slab->fresh += m_blockSize;
        MakePresent(slab, slab->fresh);
        VL_POOL_UNPOISON(block, m_blockSize);
    }
    ++slab->used;
    if (!slab->freed && slab->fresh == slab->end)
        Close(slab);
    return block;
}

void BlockPool::Free(void* block) noexcept
{
    if (!block)
        return;
    auto* slab = reinterpret_cast<Slab*>(reinterpret_cast<uintptr_t>(block) & ~uintptr_t(kSlabBytes - 1));
    std::lock_guard lock(m_lock);
    *static_cast<void**>(block) = slab->freed;
    slab->freed = block;
    VL_POOL_POISON(block, m_blockSize);
    --slab->used;
    if (!slab->open)
        Open(slab);
    // An empty slab goes back unless it is the only one with room: a block taken and given
    // back over and over at a slab's edge then does not make and drop a slab each time.
    if (slab->used == 0 && (m_open != slab || slab->next)) {
        Close(slab);
        ReleaseSlab(slab);
    }
}

size_t BlockPool::SlabCount() const noexcept
{
    std::lock_guard lock(m_lock);
    return m_slabs;
}

} // namespace vl
