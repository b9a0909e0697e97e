#include "win/pages.h"
#include "win/sanitizer.h"

#include <gtest/gtest.h>

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <thread>
#include <vector>

namespace {

const size_t kPage = size_t(getpagesize());

size_t ResidentPages(void* start, size_t bytes)
{
    std::vector<unsigned char> in((bytes + kPage - 1) / kPage);
    if (mincore(start, bytes, in.data()) != 0)
        return 0;
    size_t n = 0;
    for (unsigned char c : in)
        n += c & 1;
    return n;
}

TEST(Pages, MadePresentWithWhatTheyHoldKept)
{
    const size_t pages = 64;
    auto* region = static_cast<unsigned char*>(
        mmap(nullptr, pages * kPage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(region, MAP_FAILED);
    // A few pages written before, the rest never touched.
    for (size_t i = 0; i < pages; i += 8)
        region[i * kPage + 5] = static_cast<unsigned char>(i + 1);
    const size_t before = ResidentPages(region, pages * kPage);
    EXPECT_LT(before, pages);
    if (!vl::MakePagesPresent(region, pages * kPage)) {
        munmap(region, pages * kPage);
        GTEST_SKIP() << "the kernel cannot make pages present ahead";
    }
    EXPECT_EQ(ResidentPages(region, pages * kPage), pages);
    for (size_t i = 0; i < pages; ++i)
        EXPECT_EQ(region[i * kPage + 5], i % 8 == 0 ? static_cast<unsigned char>(i + 1) : 0) << i;
    munmap(region, pages * kPage);
}

TEST(Pages, RefusesARangeThatIsNotAllMapped)
{
    auto* region = static_cast<char*>(mmap(nullptr, 3 * kPage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(region, MAP_FAILED);
    munmap(region + kPage, kPage);
    EXPECT_FALSE(vl::MakePagesPresent(region, 3 * kPage));
    // A read-only mapping cannot be made present for writing.
    mprotect(region, kPage, PROT_READ);
    EXPECT_FALSE(vl::MakePagesPresent(region, kPage));
    munmap(region, kPage);
    munmap(region + 2 * kPage, kPage);
}

// Run in a fresh process: the heap then holds as little free as a program's at its start.
[[noreturn]] void WarmTheTopAndLook()
{
    // As the program sets them: blocks of a few megabytes come from the heap, and a top of
    // that size stays.
    mallopt(M_MMAP_THRESHOLD, 4 << 20);
    mallopt(M_TRIM_THRESHOLD, 8 << 20);
    auto* before = static_cast<char*>(sbrk(0));
    vl::WarmHeapTop(size_t(2) << 20);
    auto* after = static_cast<char*>(sbrk(0));
    if (size_t(after - before) < (size_t(2) << 20)) {
        std::fprintf(stderr, "the heap grew by %td bytes\n", after - before);
        std::_Exit(1);
    }
    // The new top's last pages: present once the other thread is through.
    char* tail = after - 256 * kPage;
    size_t resident = 0;
    for (int i = 0; i < 200 && resident < 256; ++i) {
        resident = ResidentPages(tail, 256 * kPage);
        if (resident < 256)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (resident != 256) {
        std::fprintf(stderr, "%zu of 256 pages present\n", resident);
        std::_Exit(1);
    }
    // The heap still serves, from the warmed top.
    std::vector<char> block(1 << 20, 'x');
    std::_Exit(block.back() == 'x' ? 0 : 1);
}

TEST(PagesDeathTest, TheHeapsNewTopBecomesPresentOnAnotherThread)
{
    if (VL_ADDRESS_SANITIZER)
        GTEST_SKIP() << "the sanitizer's allocator does not grow the heap";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(WarmTheTopAndLook(), testing::ExitedWithCode(0), "");
}

} // namespace
