#include "win/block_pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

namespace {

// Each block filled with its own number, so two blocks that overlap show as a wrong number.
struct Marked {
    void* block;
    uint32_t mark;
};

void Fill(const Marked& m, size_t size)
{
    auto* words = static_cast<uint32_t*>(m.block);
    std::fill(words, words + size / sizeof(uint32_t), m.mark);
}

bool Intact(const Marked& m, size_t size)
{
    const auto* words = static_cast<const uint32_t*>(m.block);
    return std::all_of(words, words + size / sizeof(uint32_t), [&](uint32_t w) { return w == m.mark; });
}

// A block of the pool, filled with `mark` and kept in `into`; false when the pool gave none.
bool TakeMarked(vl::BlockPool& pool, uint32_t mark, std::vector<Marked>& into)
{
    const Marked m {pool.Allocate(), mark};
    if (!m.block)
        return false;
    Fill(m, pool.BlockSize());
    into.push_back(m);
    return true;
}

bool AllIntact(const std::vector<Marked>& blocks, size_t size)
{
    return std::all_of(blocks.begin(), blocks.end(), [&](const Marked& m) { return Intact(m, size); });
}

void GiveBack(vl::BlockPool& pool, const std::vector<Marked>& blocks)
{
    for (const Marked& m : blocks)
        pool.Free(m.block);
}

TEST(BlockPool, BlocksAreAlignedApartAndOutliveTheSlabTheyStartIn)
{
    // Block sizes as asked, rounded up to 16 and to a pointer's size at least.
    const struct {
        size_t asked;
        size_t given;
    } sizes[] = {{1, 16}, {16, 16}, {17, 32}, {248, 256}, {4000, 4000}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(size.asked);
        vl::BlockPool pool(size.asked);
        ASSERT_EQ(pool.BlockSize(), size.given);
        // Enough blocks for several slabs.
        const uint32_t count = uint32_t(5 * (size_t(2) << 20) / size.given) + 7;
        std::vector<Marked> blocks;
        for (uint32_t i = 0; i < count; ++i) {
            ASSERT_TRUE(TakeMarked(pool, i, blocks));
            ASSERT_EQ(reinterpret_cast<uintptr_t>(blocks.back().block) % 16, 0u);
        }
        EXPECT_GE(pool.SlabCount(), 5u);
        EXPECT_TRUE(AllIntact(blocks, pool.BlockSize()));
        GiveBack(pool, blocks);
        // One empty slab is kept for what comes next.
        EXPECT_EQ(pool.SlabCount(), 1u);
    }
}

TEST(BlockPool, BlocksFreedInAnyOrderAreTakenAgainBeforeNewSlabs)
{
    vl::BlockPool pool(256);
    std::mt19937 random(7);
    std::vector<Marked> live;
    uint32_t next = 0;
    for (int i = 0; i < 30000; ++i)
        ASSERT_TRUE(TakeMarked(pool, next++, live));
    const size_t slabs = pool.SlabCount();
    // Half go back in random order; as many come again, mixed with more going back.
    std::shuffle(live.begin(), live.end(), random);
    for (size_t i = 0; i < 15000; ++i)
        pool.Free(live[i].block);
    live.erase(live.begin(), live.begin() + 15000);
    for (int round = 0; round < 15000; ++round) {
        ASSERT_TRUE(TakeMarked(pool, next++, live));
        if (round % 3 == 0) {
            const size_t at = random() % live.size();
            pool.Free(live[at].block);
            live.erase(live.begin() + ptrdiff_t(at));
        }
    }
    EXPECT_LE(pool.SlabCount(), slabs);
    EXPECT_TRUE(AllIntact(live, pool.BlockSize()));
    GiveBack(pool, live);
    EXPECT_EQ(pool.SlabCount(), 1u);
}

TEST(BlockPool, OneBlockTakenAndGivenBackAtASlabsEdgeKeepsTwoSlabs)
{
    vl::BlockPool pool(1024);
    std::vector<void*> full;
    while (pool.SlabCount() < 2)
        full.push_back(pool.Allocate());
    pool.Free(full.back());
    full.pop_back();
    for (int i = 0; i < 1000; ++i) {
        void* block = pool.Allocate();
        ASSERT_NE(block, nullptr);
        pool.Free(block);
        EXPECT_EQ(pool.SlabCount(), 2u);
    }
    for (void* block : full)
        pool.Free(block);
}

TEST(BlockPool, RefusesBlocksLargerThanASlab)
{
    vl::BlockPool pool(size_t(4) << 20);
    EXPECT_EQ(pool.Allocate(), nullptr);
    EXPECT_EQ(pool.SlabCount(), 0u);
    pool.Free(nullptr);
}

TEST(BlockPool, ThreadsTakeAndGiveBackEachOthersBlocks)
{
    vl::BlockPool pool(64);
    constexpr int kThreads = 4;
    constexpr int kPerThread = 40000;
    // Each thread makes its blocks, then gives back those of the next thread.
    std::vector<std::vector<Marked>> made(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kPerThread; ++i)
                if (!TakeMarked(pool, uint32_t(t * kPerThread + i), made[size_t(t)]))
                    return;
        });
    for (auto& thread : threads)
        thread.join();
    threads.clear();
    for (const auto& blocks : made) {
        ASSERT_EQ(blocks.size(), size_t(kPerThread));
        EXPECT_TRUE(AllIntact(blocks, pool.BlockSize()));
    }
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            GiveBack(pool, made[size_t((t + 1) % kThreads)]);
            // Blocks are made while others are given back.
            for (int i = 0; i < 1000; ++i)
                pool.Free(pool.Allocate());
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(pool.SlabCount(), 1u);
}

} // namespace
