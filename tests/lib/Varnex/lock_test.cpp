// The lock family: the counting lock only counts, the critical-section lock excludes other
// threads and stays re-entrant for its holder, the guard holds a lock for its scope.
#include "LockClass.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>
#include <type_traits>

namespace {

// Whether another thread can take the lock within the time given; it lets it go again.
bool OtherThreadTakes(CVLCriticalSectionLock& lock, std::chrono::milliseconds within)
{
    std::atomic<bool> taken{false};
    std::thread other([&] {
        lock.Lock();
        taken = true;
        lock.UnLock();
    });
    auto deadline = std::chrono::steady_clock::now() + within;
    while (!taken && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    bool within_time = taken;
    if (!within_time) {
        // Let the waiting thread in so that it can end.
        lock.UnLock();
    }
    other.join();
    return within_time;
}

}  // namespace

TEST(VLLocks, InterlockCountsLocksAgainstUnlocks)
{
    CVLInterlockLock lock;
    EXPECT_FALSE(lock.IsLock());
    lock.Lock();
    lock.Lock();
    lock.UnLock();
    EXPECT_TRUE(lock.IsLock());
    lock.UnLock();
    EXPECT_FALSE(lock.IsLock());

    // TryLock never fails: it takes one more count.
    EXPECT_TRUE(lock.TryLock());
    EXPECT_TRUE(lock.TryLock());
    EXPECT_TRUE(lock.IsLock());
    CVLInterlockLock copy(lock);
    lock.UnLock();
    lock.UnLock();
    EXPECT_FALSE(lock.IsLock());
    EXPECT_TRUE(copy.IsLock());
}

TEST(VLLocks, InterlockCountsFromManyThreads)
{
    CVLInterlockLock lock;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 10000; ++i) {
                lock.Lock();
                lock.UnLock();
            }
            lock.Lock();
        });
    for (auto& t : threads)
        t.join();
    for (int t = 0; t < 3; ++t)
        lock.UnLock();
    EXPECT_TRUE(lock.IsLock());
    lock.UnLock();
    EXPECT_FALSE(lock.IsLock());
}

TEST(VLLocks, CriticalSectionTryLockByHolderFails)
{
    CVLCriticalSectionLock lock;
    EXPECT_FALSE(lock.IsLock());
    EXPECT_TRUE(lock.TryLock());
    EXPECT_TRUE(lock.IsLock());
    EXPECT_FALSE(lock.TryLock());
    // Another thread is refused too, and does not wait.
    auto other = std::async(std::launch::async, [&] { return lock.TryLock(); });
    EXPECT_FALSE(other.get());
    lock.UnLock();
    EXPECT_FALSE(lock.IsLock());
    EXPECT_TRUE(OtherThreadTakes(lock, std::chrono::seconds(1)));
}

TEST(VLLocks, NestedPairsLeaveTheLockFreeForOthers)
{
    CVLCriticalSectionLock lock;
    lock.Lock();
    lock.Lock();
    lock.UnLock();
    EXPECT_TRUE(lock.IsLock()) << "one UnLock of two leaves the holder inside";
    EXPECT_FALSE(OtherThreadTakes(lock, std::chrono::milliseconds(100)));

    // OtherThreadTakes let the waiter in with the holder's last UnLock; two fresh pairs now.
    EXPECT_FALSE(lock.IsLock());
    lock.Lock();
    lock.Lock();
    lock.UnLock();
    lock.UnLock();
    EXPECT_FALSE(lock.IsLock());
    EXPECT_TRUE(OtherThreadTakes(lock, std::chrono::seconds(1)));
}

TEST(VLLocks, UnlockFromAThreadThatDoesNotHoldItChangesNothing)
{
    CVLCriticalSectionLock lock;
    lock.Lock();
    std::thread([&] { lock.UnLock(); }).join();
    EXPECT_TRUE(lock.IsLock());
    lock.UnLock();
    lock.UnLock();  // one too many: nothing to leave
    EXPECT_FALSE(lock.IsLock());
    EXPECT_TRUE(OtherThreadTakes(lock, std::chrono::seconds(1)));
}

TEST(VLLocks, CriticalSectionExcludesOtherThreads)
{
    CVLCriticalSectionLock lock;
    int counter = 0;
    std::atomic<int> inside{0};
    std::atomic<bool> overlapped{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 2000; ++i) {
                CVLAutoLock guard(&lock);
                if (++inside > 1)
                    overlapped = true;
                ++counter;
                --inside;
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_FALSE(overlapped);
    EXPECT_EQ(counter, 8000);
}

TEST(VLLocks, GuardHoldsForItsScope)
{
    CVLCriticalSectionLock section;
    CVLInterlockLock counter;
    {
        CVLAutoLock a(&section);
        CVLAutoLock b(&counter);
        EXPECT_TRUE(section.IsLock());
        EXPECT_TRUE(counter.IsLock());
    }
    EXPECT_FALSE(section.IsLock());
    EXPECT_FALSE(counter.IsLock());
    EXPECT_TRUE(OtherThreadTakes(section, std::chrono::seconds(1)));
}

TEST(VLLocks, LocksAreDeletedThroughTheirInterface)
{
    static_assert(std::has_virtual_destructor_v<CVLAuotoLockBase>);
    static_assert(!std::is_copy_constructible_v<CVLCriticalSectionLock>);
    static_assert(!std::is_copy_assignable_v<CVLCriticalSectionLock>);
    // A copied guard would unlock once more than it locked.
    static_assert(!std::is_copy_constructible_v<CVLAutoLock>);
    static_assert(!std::is_copy_assignable_v<CVLAutoLock>);
    // Destroyed while held by this thread: the section is left before it goes.
    std::unique_ptr<CVLAuotoLockBase> lock = std::make_unique<CVLCriticalSectionLock>();
    lock->Lock();
    lock->Lock();
    lock.reset();
    SUCCEED();
}
