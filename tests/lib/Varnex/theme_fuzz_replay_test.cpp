// The theme fuzz target's seeds, replayed through the same function in this build: the
// project's tree whole and a section or two at a time, a GB2312 theme and one of extreme
// values, each whole and cut short.
#include "lib/Varnex/theme_fuzz_entry.h"

#include "SkinResourceManager.h"

#include <algorithm>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace fs = std::filesystem;

TEST(ThemeFuzzSeeds, EachSeedAndItsCutsReadWithoutAFault)
{
    const char* src = std::getenv("VELMOR_SOURCE_DIR");
    const fs::path folder = fs::path(src ? src : ".") / "fuzz" / "seeds" / "varnex_theme_fuzz";
    size_t count = 0;
    for (auto& entry : fs::directory_iterator(folder)) {
        if (!entry.is_regular_file())
            continue; // the corpus below
        std::ifstream in(entry.path(), std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
        SCOPED_TRACE(entry.path().filename().string());
        EXPECT_EQ(varnexfuzz::FuzzTheme(bytes.data(), bytes.size()), 0);
        // Cut at a few places: unfinished files are refused, not half read.
        for (size_t cut : {size_t(0), size_t(1), bytes.size() / 3, bytes.size() / 2, bytes.size() - 1})
            varnexfuzz::FuzzTheme(bytes.data(), std::min(cut, bytes.size()));
        ++count;
    }
    EXPECT_GT(count, 0u) << folder;
}

// Each input starts from no records: one that kept the records of the input before it made
// the fuzzer's leak check fire on every input that read more than its predecessor.
TEST(ThemeFuzzSeeds, AnInputLeavesNoRecordsBehind)
{
    const char* src = std::getenv("VELMOR_SOURCE_DIR");
    const fs::path file = fs::path(src ? src : ".") / "fuzz" / "seeds" / "varnex_theme_fuzz" / "full_tree.xml";
    std::ifstream in(file, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    ASSERT_FALSE(bytes.empty()) << file;
    EXPECT_EQ(varnexfuzz::FuzzTheme(bytes.data(), bytes.size()), 0);
    for (int type : {int(eSRT_Static), int(eSRT_Button), int(eSRT_MainFrame), int(eSRT_ScrollBarControl)})
        EXPECT_EQ(CSkinResourceManager::GetAssignResourceByType(type), nullptr) << type;
}

// What the fuzzer kept from its runs, so that a short run starts deep: each entry once, whole.
TEST(ThemeFuzzSeeds, CorpusEntriesReadWithoutAFault)
{
    const char* src = std::getenv("VELMOR_SOURCE_DIR");
    const fs::path folder = fs::path(src ? src : ".") / "fuzz" / "seeds" / "varnex_theme_fuzz" / "corpus";
    size_t count = 0;
    for (auto& entry : fs::directory_iterator(folder)) {
        std::ifstream in(entry.path(), std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
        SCOPED_TRACE(entry.path().filename().string());
        EXPECT_EQ(varnexfuzz::FuzzTheme(bytes.data(), bytes.size()), 0);
        ++count;
    }
    EXPECT_GT(count, 0u) << folder;
}
