// Blocks of one size for objects made by the ten thousand at once and let go one by one, in
// any order and from any thread (the contacts of a synchronised address book). Made one by
// one on the heap, such objects spend most of their making in page faults (pages.h); the pool
// cuts its blocks from slabs whose pages it has made present a run ahead of the blocks it
// hands out.
#pragma once

#include <cstddef>
#include <mutex>

namespace vl {

class BlockPool {
public:
    // Blocks of `blockSize` bytes (at least a pointer's), aligned to 16.
    explicit BlockPool(size_t blockSize) noexcept;
    BlockPool(const BlockPool&) = delete;
    BlockPool& operator=(const BlockPool&) = delete;
    // Gives back the slabs; every block must have been given back before.
    ~BlockPool();

    // A block, or null when no memory is left.
    void* Allocate() noexcept;
    // Takes back a block this pool gave; null is ignored.
    void Free(void* block) noexcept;

    size_t BlockSize() const noexcept { return m_blockSize; }
    // Slabs held, with blocks in use or kept for the next ones.
    size_t SlabCount() const noexcept;

private:
    struct Slab;
    Slab* NewSlab() noexcept;
    void ReleaseSlab(Slab* slab) noexcept;
    void Open(Slab* slab) noexcept;
    void Close(Slab* slab) noexcept;
    void MakePresent(Slab* slab, const char* upTo) noexcept;

    mutable std::mutex m_lock;
    const size_t m_blockSize;
    Slab* m_open = nullptr; // slabs with room, the one blocks come from first
    size_t m_slabs = 0;
};

} // namespace vl
