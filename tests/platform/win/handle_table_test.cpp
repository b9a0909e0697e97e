/*
 * Checks a table that hands out numeric ids for shared objects and looks them up again. The tests
 * follow an id from Add through Get to Remove, then cover refused input, the wrap of the id
 * counter and use from several threads. Get may run on any thread, while FindOnWritingThread is
 * called only from the thread that adds and removes.
 */
#include "win/handle_table.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

namespace {

TEST(HandleTable, RemovedIdFindsNothingAndIsNotHandedOutAgain)
{
    vl::HandleTable<int> table;
    auto first = table.Add(std::make_shared<int>(1));
    ASSERT_NE(first, 0u);
    EXPECT_EQ(*table.Get(first), 1);

    // Remove hands the object back to the caller, so it can still be used after its id has stopped
    // working.
    auto removed = table.Remove(first);
    ASSERT_TRUE(removed);
    EXPECT_EQ(*removed, 1);
    EXPECT_FALSE(table.Get(first));
    EXPECT_FALSE(table.Remove(first));

    auto second = table.Add(std::make_shared<int>(2));
    EXPECT_NE(second, first);
    EXPECT_FALSE(table.Get(first));
    EXPECT_EQ(*table.Get(second), 2);
}

TEST(HandleTable, RefusesNullAndUnknownIds)
{
    vl::HandleTable<int> table;
    EXPECT_EQ(table.Add(nullptr), 0u);
    EXPECT_FALSE(table.Get(0));
    EXPECT_FALSE(table.Get(12345));
    EXPECT_EQ(table.Size(), 0u);
}

TEST(HandleTable, WrapAroundSkipsZeroAndAllOnes)
{
    // The constructor argument is the first id to hand out. After 0xFFFFFFFE come 0xFFFFFFFF and
    // 0, which are both skipped, so the next id is 1.
    vl::HandleTable<int> table(0xFFFFFFFEu);
    EXPECT_EQ(table.Add(std::make_shared<int>(1)), 0xFFFFFFFEu);
    EXPECT_EQ(table.Add(std::make_shared<int>(2)), 1u);
    EXPECT_EQ(table.Add(std::make_shared<int>(3)), 2u);
}

TEST(HandleTable, IdsFromManyThreadsAreDistinct)
{
    vl::HandleTable<int> table;
    constexpr int kThreads = 4, kEach = 2000;
    // Sized before the threads start, so each thread appends only to its own inner vector and
    // needs no lock.
    std::vector<std::vector<uint32_t>> ids(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // The index t is captured by value because the loop goes on changing it while the threads
        // run.
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                auto id = table.Add(std::make_shared<int>(i));
                ids[t].push_back(id);
                // Odd rounds are removed again: of 4 x 2000 = 8000 ids, 4000 entries stay, yet all
                // 8000 ids must differ.
                if (i % 2)
                    table.Remove(id);
            }
        });
    }
    for (auto& th : threads)
        th.join();
    std::set<uint32_t> all;
    for (auto& v : ids)
        all.insert(v.begin(), v.end());
    EXPECT_EQ(all.size(), static_cast<size_t>(kThreads * kEach));
    EXPECT_EQ(all.count(0u), 0u);
    EXPECT_EQ(table.Size(), static_cast<size_t>(kThreads * kEach / 2));
}

TEST(HandleTable, TheWritingThreadFindsTheTablesOwnEntryWhileOthersRead)
{
    vl::HandleTable<int> table;
    auto kept = table.Add(std::make_shared<int>(7));
    // This is a pointer to the table's own shared_ptr, not a copy, so it is good only while the
    // entry stays in the table.
    const std::shared_ptr<int>* entry = table.FindOnWritingThread(kept);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->get(), table.Get(kept).get());
    EXPECT_EQ(table.FindOnWritingThread(0), nullptr);
    EXPECT_EQ(table.FindOnWritingThread(kept + 1000), nullptr);

    // Readers on other threads take the lock while this thread adds, finds and removes.
    constexpr int kRounds = 2000;
    std::atomic<bool> stop{false};
    std::atomic<long> wrong{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < 2; ++r)
        readers.emplace_back([&] {
            while (!stop) {
                auto v = table.Get(kept);
                if (!v || *v != 7)
                    ++wrong;
                // Looks up ids the writer may be adding or removing at that moment. Finding
                // nothing is fine, but a value found must be one the writer stored, 0 to 1999.
                for (uint32_t id = kept + 1; id < kept + 64; ++id)
                    if (auto o = table.Get(id); o && (*o < 0 || *o >= kRounds))
                        ++wrong;
            }
        });
    for (int round = 0; round < kRounds; ++round) {
        auto id = table.Add(std::make_shared<int>(round));
        // Must be read before Remove, which ends the entry it points to.
        auto* found = table.FindOnWritingThread(id);
        EXPECT_TRUE(found && **found == round);
        table.Remove(id);
        EXPECT_EQ(table.FindOnWritingThread(id), nullptr);
    }
    // The readers loop until this is set, so joining them first would never return.
    stop = true;
    for (auto& t : readers)
        t.join();
    EXPECT_EQ(wrong.load(), 0);
    // The pointer taken at the start still reaches the same object after 2000 adds and removes of
    // other entries.
    EXPECT_EQ(*entry, table.Get(kept));
}

} // namespace
