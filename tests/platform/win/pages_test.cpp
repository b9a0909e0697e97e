#include "win/pages.h"
#include "win/sanitizer.h"

#include <gtest/gtest.h>

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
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

// The kernel's huge page size, 0 where it has none.
size_t HugePage()
{
    std::ifstream f("/sys/kernel/mm/transparent_hugepage/hpage_pmd_size");
    size_t n = 0;
    return f >> n ? n : 0;
}

struct Range {
    uintptr_t from = 0, to = 0;
};

// The parts of [from, to) in mappings marked for huge pages ("hg" in /proc/self/smaps).
std::vector<Range> MarkedForHugePages(uintptr_t from, uintptr_t to)
{
    std::vector<Range> marked;
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    Range vma;
    while (std::getline(smaps, line)) {
        uintptr_t a = 0, b = 0;
        if (std::sscanf(line.c_str(), "%" SCNxPTR "-%" SCNxPTR " ", &a, &b) == 2 && line.find(':') > line.find(' ')) {
            vma = {a, b};
            continue;
        }
        if (line.rfind("VmFlags:", 0) != 0)
            continue;
        std::istringstream flags(line.substr(8));
        std::string flag;
        bool hg = false;
        while (flags >> flag)
            hg = hg || flag == "hg";
        const uintptr_t lo = std::max(vma.from, from), hi = std::min(vma.to, to);
        if (!hg || lo >= hi)
            continue;
        if (!marked.empty() && marked.back().to == lo)
            marked.back().to = hi;
        else
            marked.push_back({lo, hi});
    }
    return marked;
}

TEST(Pages, HugePagesAskedForOnlyWhereWholeOnesFit)
{
    const size_t huge = HugePage();
    if (huge == 0)
        GTEST_SKIP() << "the kernel has no transparent huge pages";
    // Offsets in pages from a huge page's start, and the huge pages expected inside.
    const size_t P = kPage, H = huge;
    struct Case {
        size_t start, bytes;
        bool asked;
        size_t markedFrom, markedTo;
    } cases[] = {
        {0, 2 * H, true, 0, 2 * H},               // two whole pages
        {P, 3 * H - 2 * P, true, H, 2 * H},        // ragged ends: the one page between them
        {P, H, false, 0, 0},                       // a page's worth, but across a boundary
        {0, H - P, false, 0, 0},                   // less than one
    };
    for (const Case& c : cases) {
        const size_t span = 4 * H;
        auto* region =
            static_cast<char*>(mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        ASSERT_NE(region, MAP_FAILED);
        const uintptr_t base = (reinterpret_cast<uintptr_t>(region) + H - 1) & ~uintptr_t(H - 1);
        const std::string which = std::to_string(c.start) + "+" + std::to_string(c.bytes);
        EXPECT_EQ(vl::AskForHugePages(reinterpret_cast<void*>(base + c.start), c.bytes), c.asked) << which;
        // The marked parts as offsets from the aligned base, so that a failure reads as the table.
        std::vector<std::pair<size_t, size_t>> marked, want;
        for (const Range& r : MarkedForHugePages(uintptr_t(region), uintptr_t(region) + span))
            marked.emplace_back(r.from - base, r.to - base);
        if (c.asked)
            want.emplace_back(c.markedFrom, c.markedTo);
        EXPECT_EQ(marked, want) << which;
        munmap(region, span);
    }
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
    const size_t warm = size_t(6) << 20;
    vl::WarmHeapTop(warm);
    auto* after = static_cast<char*>(sbrk(0));
    if (size_t(after - before) < warm) {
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
    // The whole huge pages of the new top were asked for as such, before they were made
    // present. How far the mark reaches is the kernel's: the heap's later growth can join the
    // marked mapping, so only its least is checked (the rounding is checked above, on a
    // mapping of the test's own).
    if (const size_t huge = HugePage(); huge != 0 && huge <= warm / 3) {
        size_t marked = 0;
        for (const Range& r : MarkedForHugePages(uintptr_t(before), uintptr_t(after)))
            marked += r.to - r.from;
        if (marked < huge) {
            std::fprintf(stderr, "%zu bytes of the top marked for huge pages\n", marked);
            std::_Exit(1);
        }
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
