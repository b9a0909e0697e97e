#include "win/handle_table.h"

#include <gtest/gtest.h>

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
    vl::HandleTable<int> table(0xFFFFFFFEu);
    EXPECT_EQ(table.Add(std::make_shared<int>(1)), 0xFFFFFFFEu);
    EXPECT_EQ(table.Add(std::make_shared<int>(2)), 1u);
    EXPECT_EQ(table.Add(std::make_shared<int>(3)), 2u);
}

TEST(HandleTable, IdsFromManyThreadsAreDistinct)
{
    vl::HandleTable<int> table;
    constexpr int kThreads = 4, kEach = 2000;
    std::vector<std::vector<uint32_t>> ids(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                auto id = table.Add(std::make_shared<int>(i));
                ids[t].push_back(id);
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

} // namespace
